// The block pool and the containers: one table of the edge cases, plus a
// multi-threaded get/put run for ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/transport/BlockPool.h"
#include "engine/transport/DataStructure.h"

namespace transport {
namespace {

// Checks the block pool and the containers through their public calls, with most cases as named
// lambdas in one table that a parameterised test runs one by one. Each lambda builds its own pool
// or container, so the rows share no state and can run in any order. The two helpers at the top
// read a HashList through its iterator and its links. Separate tests follow for trimming, for
// destroying a pool with a block still out, and for four threads using one pool.
std::vector<uint32_t> keys_in_order(const HashList<int>& list) {
  std::vector<uint32_t> keys;
  for (const auto& item : list) keys.push_back(item.Key);
  return keys;
}

// Walks the links both ways and checks they agree with Header, Tail and Count.
void expect_links_consistent(const HashList<int>& list) {
  std::vector<const HashList<int>::Item*> forward;
  // Stays null for an empty list, so the checks after the loop then demand a null Tail and a Count
  // of 0.
  const HashList<int>::Item* prior = nullptr;
  for (auto* item = list.Header(); item; item = item->Next) {
    EXPECT_EQ(item->Prior, prior);
    forward.push_back(item);
    prior = item;
  }
  EXPECT_EQ(list.Tail(), prior);
  EXPECT_EQ(static_cast<int32_t>(forward.size()), list.Count());
  std::vector<const HashList<int>::Item*> backward;
  for (auto* item = list.Tail(); item; item = item->Prior) backward.push_back(item);
  std::reverse(backward.begin(), backward.end());
  // Compares item addresses, not keys, so both directions must pass through the very same nodes.
  EXPECT_EQ(forward, backward);
}

struct Case {
  std::string name;
  // Returns void, as the ASSERT_ macros need. A failed ASSERT_ leaves only this lambda, but the
  // test is still marked as failed.
  std::function<void()> check;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    {"RealSizeIsPrefixRoundedToFour",
     [] {
       // Eight bytes of prefix plus the block size, rounded up to a multiple of four: 2048 gives
       // 2056, 1 gives 9 and so 12, 5 gives 13 and so 16, and 0 leaves the bare prefix of 8.
       EXPECT_EQ(BlockPool(2048).RealBlockSize(), 2056u);
       EXPECT_EQ(BlockPool(1).RealBlockSize(), 12u);
       EXPECT_EQ(BlockPool(5).RealBlockSize(), 16u);
       EXPECT_EQ(BlockPool(0).RealBlockSize(), 8u);
     }},
    {"BlockSizeComesFromPoolLargerIsOneOff",
     [] {
       BlockPool pool(2048);
       void* a = pool.GetMemBlock(2048);
       ASSERT_NE(a, nullptr);
       // One request makes a whole chunk of 100 blocks, and Length counts the blocks made, not
       // those in use.
       EXPECT_EQ(pool.Length(), 100);
       void* b = pool.GetMemBlock(2049);
       ASSERT_NE(b, nullptr);
       EXPECT_EQ(pool.Length(), 100);                     // the one-off block made no pool block
       // The flag lies in the prefix, four bytes before the pointer the caller gets.
       EXPECT_EQ(static_cast<unsigned char*>(b)[-4], 1);  // one-off flag
       EXPECT_EQ(static_cast<unsigned char*>(a)[-4], 0);
       std::memset(b, 0xAB, 2049);  // the whole request is usable (ASan checks)
       EXPECT_EQ(pool.RefCount(a), 1);
       EXPECT_EQ(pool.RefCount(b), 1);
       pool.DecRef(b);
       pool.DecRef(a);
     }},
    {"NothingMadeBeforeFirstRequest", [] { EXPECT_EQ(BlockPool(2048).Length(), 0); }},
    {"LastBlockOfChunkFirstAndZeroFilled",
     [] {
       BlockPool pool(64);
       auto* first = static_cast<unsigned char*>(pool.GetMemBlock(64));
       auto* second = static_cast<unsigned char*>(pool.GetMemBlock(64));
       // Blocks are handed out from the end of the chunk towards its start, so the first lies one
       // real block size above the second: 72 bytes for a block size of 64.
       EXPECT_EQ(first - second, static_cast<std::ptrdiff_t>(pool.RealBlockSize()));
       EXPECT_TRUE(std::all_of(first, first + 64, [](unsigned char c) { return c == 0; }));
       pool.DecRef(first);
       pool.DecRef(second);
     }},
    {"HundredAndFirstHeldBlockGrowsTo200",
     [] {
       BlockPool pool(2048);
       std::vector<void*> held;
       // A request below the block size still takes a whole block, so 100 requests of 100 bytes
       // use up the first chunk.
       for (int i = 0; i < 100; ++i) held.push_back(pool.GetMemBlock(100));
       EXPECT_EQ(pool.Length(), 100);
       held.push_back(pool.GetMemBlock(100));
       EXPECT_EQ(pool.Length(), 200);
       // A set drops duplicates, so equal sizes mean that no block was handed out twice.
       EXPECT_EQ(std::set<void*>(held.begin(), held.end()).size(), held.size());
       for (void* p : held) pool.DecRef(p);
       held.clear();
       for (int i = 0; i < 200; ++i) held.push_back(pool.GetMemBlock(1));
       EXPECT_EQ(pool.Length(), 200);  // never shrinks, reuses what it has
       for (void* p : held) pool.DecRef(p);
     }},
    {"DecRefAtZeroChangesNothing",
     [] {
       BlockPool pool(32);
       void* a = pool.GetMemBlock(32);
       pool.DecRef(a);
       pool.DecRef(a);  // already 0: no second return to the free list
       EXPECT_EQ(pool.RefCount(a), 0);
       void* b = pool.GetMemBlock(32);
       void* c = pool.GetMemBlock(32);
       // The block returned last is handed out first. Had the second DecRef put it on the free
       // list again, c would be the same block as b.
       EXPECT_EQ(b, a);
       EXPECT_NE(c, a);
       pool.DecRef(b);
       pool.DecRef(c);
     }},
    {"IncRefNeedsOneDecRefMore",
     [] {
       BlockPool pool(32);
       void* a = pool.GetMemBlock(8);
       pool.IncRef(a);
       EXPECT_EQ(pool.RefCount(a), 2);
       pool.DecRef(a);
       EXPECT_EQ(pool.RefCount(a), 1);
       void* b = pool.GetMemBlock(8);
       EXPECT_NE(b, a);  // still held once, not back on the free list
       pool.DecRef(a);
       EXPECT_EQ(pool.RefCount(a), 0);
       void* c = pool.GetMemBlock(8);
       EXPECT_EQ(c, a);
       pool.DecRef(b);
       pool.DecRef(c);
     }},
    {"ReusedBlockKeepsItsBytes",
     [] {
       BlockPool pool(2048);
       auto* a = static_cast<char*>(pool.GetMemBlock(2048));
       // Ten bytes include the terminating zero, which the string comparison below relies on.
       std::memcpy(a, "old bytes", 10);
       pool.DecRef(a);
       // Only the memory of a new chunk is seen to be zero; a reused block still carries the last
       // holder's data, so a caller must not count on cleared bytes.
       auto* b = static_cast<char*>(pool.GetMemBlock(16));
       ASSERT_EQ(b, a);
       EXPECT_STREQ(b, "old bytes");
       pool.DecRef(b);
     }},
    {"HashListAddExistingKeyKeepsPlaceAndCount",
     [] {
       HashList<int> list(16);
       list.Add(1, 10);
       list.Add(2, 20);
       list.Add(3, 30);
       // Adding a key that is present replaces its value in place: 10 becomes 11, while key 1
       // stays at the front and the count stays 3.
       list.Add(1, 11);
       EXPECT_EQ(list.Count(), 3);
       EXPECT_EQ(keys_in_order(list), (std::vector<uint32_t>{1, 2, 3}));
       int v = 0;
       EXPECT_TRUE(list.GetValue(1, v));
       EXPECT_EQ(v, 11);
       expect_links_consistent(list);
     }},
    {"HashListRemoveHeadTailOnly",
     [] {
       HashList<int> list(4);  // fewer buckets than keys: chains are shared
       for (uint32_t k = 1; k <= 5; ++k) list.Add(k, static_cast<int>(k * 10));
       EXPECT_TRUE(list.Remove(1));  // head
       expect_links_consistent(list);
       EXPECT_EQ(keys_in_order(list), (std::vector<uint32_t>{2, 3, 4, 5}));
       EXPECT_TRUE(list.Remove(5));  // tail
       expect_links_consistent(list);
       EXPECT_TRUE(list.Remove(3));  // middle
       expect_links_consistent(list);
       EXPECT_EQ(keys_in_order(list), (std::vector<uint32_t>{2, 4}));
       EXPECT_FALSE(list.Remove(3));
       EXPECT_TRUE(list.Remove(2));
       // Removing the last item has to clear both ends of the list; a stale Header or Tail would
       // break the Add that follows.
       EXPECT_TRUE(list.Remove(4));  // the only item
       expect_links_consistent(list);
       EXPECT_EQ(list.Header(), nullptr);
       EXPECT_EQ(list.Tail(), nullptr);
       list.Add(9, 90);  // usable again after being emptied
       expect_links_consistent(list);
       EXPECT_EQ(keys_in_order(list), (std::vector<uint32_t>{9}));
     }},
    {"HashListModifyAndClear",
     [] {
       HashList<int> list(8);
       // Modify does not insert: an absent key gives false.
       EXPECT_FALSE(list.Modify(7, 1));
       list.Add(7, 70);
       list.Add(8, 80);
       EXPECT_TRUE(list.Modify(7, 71));
       int v = 0;
       EXPECT_TRUE(list.GetValue(7, v));
       EXPECT_EQ(v, 71);
       list.Clear();
       EXPECT_EQ(list.Count(), 0);
       EXPECT_FALSE(list.GetValue(7, v));
       expect_links_consistent(list);
     }},
    {"NumHashListSameKeyTwiceNewerFirst",
     [] {
       NumHashList<int> table(8);
       table.Add(5, 1);
       // Unlike HashList, this table keeps both entries. Lookup and Remove act on the newer one,
       // so removing key 5 once brings the older value 1 back into view.
       table.Add(5, 2);
       EXPECT_EQ(table.Count(), 2);
       int v = 0;
       EXPECT_TRUE(table.GetValue(5, v));
       EXPECT_EQ(v, 2);
       EXPECT_TRUE(table.Remove(5));
       EXPECT_EQ(table.Count(), 1);
       EXPECT_TRUE(table.GetValue(5, v));
       EXPECT_EQ(v, 1);
       EXPECT_TRUE(table.Remove(5));
       EXPECT_FALSE(table.GetValue(5, v));
       EXPECT_FALSE(table.Remove(5));
       EXPECT_EQ(table.Count(), 0);
     }},
    {"NumHashListOnDeleteNode",
     [] {
       // Declared outside the inner scope because the table's destructor still calls the callback,
       // which writes here.
       std::vector<int> deleted;
       {
         NumHashList<int> table(3);
         table.SetOnDeleteNode([&](const int& v) { deleted.push_back(v); });
         table.Add(1, 10);
         table.Add(4, 40);  // same bucket as 1, in front of it
         table.Add(2, 20);
         EXPECT_TRUE(table.Modify(2, 20));  // same value: no notice
         EXPECT_TRUE(table.Modify(2, 21));
         EXPECT_FALSE(table.Modify(9, 1));
         EXPECT_TRUE(table.Remove(1));
         // Modify reported the value it replaced, 20, and not the new 21; Remove then reported 10.
         EXPECT_EQ(deleted, (std::vector<int>{20, 10}));
         deleted.clear();
       }  // destruction clears: bucket by bucket, each chain from the front
       // With three buckets, keys 1 and 4 share bucket 1 and key 2 is in bucket 2. After the
       // removal of key 1, clearing meets 40 first and then 21, the current value of key 2.
       EXPECT_EQ(deleted, (std::vector<int>{40, 21}));
     }},
    {"NumHashListKeysWrapByUnsignedModulo",
     [] {
       NumHashList<int> table(7);
       table.Add(0xFFFFFFFFu, 1);
       // 4294967295 % 7 is 3, so this adds key 3 to the same bucket, in front of the large key.
       // The lookup must compare the full key to get past it, and the index must be computed
       // unsigned, since a signed -1 % 7 would be negative.
       table.Add(0xFFFFFFFFu % 7, 2);
       int v = 0;
       EXPECT_TRUE(table.GetValue(0xFFFFFFFFu, v));
       EXPECT_EQ(v, 1);
     }},
    {"ZeroBucketsRefused",
     [] {
       // The bucket index is a remainder by the bucket count, so a count of zero would divide by
       // zero.
       EXPECT_THROW(NumHashList<int>(0), std::invalid_argument);
       EXPECT_THROW(HashList<int>(0), std::invalid_argument);
     }},
    {"ThreadStackLastInFirstOut",
     [] {
       ThreadStack<int> stack;
       int v = -1;
       EXPECT_FALSE(stack.PopItem(v));
       EXPECT_FALSE(stack.PeekItem(v));
       // A failed pop or peek leaves the output variable as it was.
       EXPECT_EQ(v, -1);
       stack.PushItem(1);
       stack.PushItem(2);
       EXPECT_TRUE(stack.PeekItem(v));
       EXPECT_EQ(v, 2);
       EXPECT_EQ(stack.ItemCount(), 2);
       EXPECT_TRUE(stack.PopItem(v));
       EXPECT_EQ(v, 2);
       EXPECT_TRUE(stack.PopItem(v));
       EXPECT_EQ(v, 1);
       EXPECT_EQ(stack.ItemCount(), 0);
     }},
};

// Needs no fixture state, as each row's lambda creates what it uses.
class PoolAndContainers : public ::testing::TestWithParam<Case> {};

TEST_P(PoolAndContainers, Case) {
  GetParam().check();
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EdgeCases, PoolAndContainers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Trimming gives whole idle chunks back, newest first, down to the mark; a
// chunk with a block still held stays, and so does the order in which the
// remaining free blocks are handed out.
TEST(BlockPoolTrim, IdleChunksGoBackDownToTheMark) {
  struct Row {
    const char* name;
    int32_t high_water;
    bool hold_in_newest_chunk;
    int32_t want_released;
  };
  // The 500 blocks lie in five chunks of 100. Whole chunks go while the length is above the mark,
  // so a mark of 250 passes 300 and ends at 200, below the mark. With the newest chunk busy and a
  // mark of 200, three older chunks go instead; with a mark of 0, the 100 blocks of the busy chunk
  // remain.
  const Row rows[] = {
      {"down to two chunks", 200, false, 300},
      {"a mark between chunks", 250, false, 300},
      {"at the size already", 500, false, 0},
      {"all of them", 0, false, 500},
      {"the newest chunk busy", 200, true, 300},
      {"the newest chunk busy, mark 0", 0, true, 400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BlockPool pool(64);
    std::vector<void*> blocks;
    for (int i = 0; i < 500; ++i) blocks.push_back(pool.GetMemBlock(64));
    ASSERT_EQ(pool.Length(), 500);
    // The last block handed out lies in the newest chunk.
    void* held = row.hold_in_newest_chunk ? blocks.back() : nullptr;
    // A chunk can go only when all its blocks are back, so one held block is enough to pin its
    // chunk.
    for (void* b : blocks) {
      if (b != held) pool.DecRef(b);
    }
    EXPECT_EQ(pool.Trim(row.high_water), row.want_released);
    EXPECT_EQ(pool.Length(), 500 - row.want_released);
    if (held != nullptr) {
      // The busy chunk stayed; its block is still the caller's.
      std::memset(held, 0x5A, 64);
      EXPECT_EQ(pool.RefCount(held), 1);
      pool.DecRef(held);
    }
    // Every block left is handed out once, and the pool grows again past them.
    std::set<void*> again;
    // By now the held block is back too, so exactly Length() blocks are free and the loop takes
    // them without growth. With everything trimmed it does not run at all, and the request after
    // it starts from an empty pool.
    for (int i = 0; i < pool.Length(); ++i) {
      void* b = pool.GetMemBlock(64);
      // Writes to the full block, so that memory wrongly given back by Trim would show up under
      // AddressSanitizer.
      std::memset(b, 0xA5, 64);
      EXPECT_TRUE(again.insert(b).second);
    }
    void* grown = pool.GetMemBlock(64);
    EXPECT_NE(grown, nullptr);
    pool.DecRef(grown);
    for (void* b : again) pool.DecRef(b);
  }
}

#ifndef NDEBUG
// Compiled only without NDEBUG, because the check is an assert. The statement runs in a child
// process, so the block that is never returned does not affect the other tests, and the text is
// matched against that process's stderr.
TEST(BlockPoolDeathTest, DestroyWhileBlocksHeldAsserts) {
  EXPECT_DEATH(
      {
        BlockPool pool(16);
        pool.GetMemBlock(16);
      },
      "still held");
}
#endif

// Four threads take and return blocks, sharing some through IncRef/DecRef.
// Each writes a pattern into its block and checks it survived: a block handed
// to two holders at once would be overwritten.
TEST(BlockPoolStress, FourThreadsGetAndPut) {
  BlockPool pool(2048);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::pair<unsigned char*, unsigned char>> held;
      for (int i = 0; i < kRounds; ++i) {
        // Every 17th request exceeds the block size and takes the one-off path; the others ask for
        // 16 to 2015 bytes, so the 16 bytes of pattern always fit.
        const uint32_t size = (i % 17 == 0) ? 3000 : static_cast<uint32_t>(16 + i % 2000);
        auto* p = static_cast<unsigned char*>(pool.GetMemBlock(size));
        // Thread t uses marks from t * 50 to t * 50 + 49, at most 199, so two threads never write
        // the same value. Within a thread, the at most 41 blocks held come from consecutive rounds
        // and differ as well.
        const auto mark = static_cast<unsigned char>(t * 50 + i % 50);
        std::memset(p, mark, 16);
        if (i % 5 == 0) {
          pool.IncRef(p);
          pool.DecRef(p);
        }
        held.emplace_back(p, mark);
        // Flushes at 41 blocks, and in the last round whatever is left, so that nothing is held
        // when the pool is destroyed.
        if (held.size() > 40 || i + 1 == kRounds) {
          for (auto [h, m] : held) {
            // The pattern must be checked before DecRef; afterwards another thread may already own
            // the block and write to it.
            if (std::any_of(h, h + 16, [m](unsigned char c) { return c != m; })) mismatches.fetch_add(1);
            pool.DecRef(h);
          }
          held.clear();
        }
      }
    });
  }
  // The threads use the pool and the counter by reference, so they must have ended before either
  // is read or destroyed.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GE(pool.Length(), 100);
  EXPECT_LE(pool.Length(), 200);  // at most 4 × 41 blocks are held at once
}

}  // namespace
}  // namespace transport
