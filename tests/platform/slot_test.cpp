/*
 * Checks a holder that one thread may refill or empty while others use its content. Readers either
 * take a counted reference with load() or run a function on the object through call(), and both
 * keep the object alive after the slot has let go of it. The tests count live objects to catch
 * leaks and early destruction, first on one thread and then with writers and readers racing.
 */
#include "platform/Slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using platform::Guid;
using platform::IUnknown;
using platform::RefPtr;
using platform::Slot;
using namespace platform::literals;

namespace {

class ISink : public IUnknown {
 public:
  static constexpr Guid kIID = "{5A0F2E61-3C9D-4B88-9E27-7F14A0C3B5D2}"_guid;
  virtual uint64_t check() const = 0;

 protected:
  // Protected, so nobody can delete a sink through this interface. Its lifetime is left to the
  // reference count.
  ~ISink() = default;
};

// Two fields that always agree while the object is alive; a reader that
// sees them differ read a half-built or freed object.
class Sink final : public platform::RefCounted<ISink> {
 public:
  Sink(uint64_t value, std::atomic<int>* live) : a_(value), b_(~value), live_(live) { ++*live_; }
  ~Sink() override {
    a_ = 0;
    b_ = 0;
    --*live_;
  }
  // A value xor its complement has all bits set. Any other result means the pair does not match
  // and gives 0, so tests store only non-zero values.
  uint64_t check() const override { return (a_ ^ b_) == ~uint64_t{0} ? a_ : 0; }

 private:
  uint64_t a_;
  uint64_t b_;
  std::atomic<int>* live_;
};

// Has no reference count of its own, which makes the slot hold it by shared_ptr.
struct Manager {
  int value = 0;
};

}  // namespace

TEST(Slot, EmptySlotMakesTheCallANoOp) {
  Slot<ISink> slot;
  EXPECT_TRUE(slot.empty());
  EXPECT_FALSE(slot.load());
  bool called = false;
  EXPECT_FALSE(slot.call([&](ISink&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST(Slot, StoreReplacesAndExchangeGivesTheOldValue) {
  std::atomic<int> live{0};
  Slot<ISink> slot;
  slot.store(platform::make_ref<Sink>(1, &live));
  EXPECT_EQ(slot.load()->check(), 1u);
  RefPtr<ISink> old = slot.exchange(platform::make_ref<Sink>(2, &live));
  EXPECT_EQ(old->check(), 1u);
  uint64_t seen = 0;
  EXPECT_TRUE(slot.call([&](ISink& s) { seen = s.check(); }));
  EXPECT_EQ(seen, 2u);
  // This was the last reference to the first sink, so only the one in the slot remains.
  old = nullptr;
  EXPECT_EQ(live.load(), 1);
  slot.reset();
  EXPECT_EQ(live.load(), 0);
}

TEST(Slot, CountedReferenceKeepsTheObjectAliveWhileUsed) {
  std::atomic<int> live{0};
  Slot<ISink> slot(platform::make_ref<Sink>(7, &live));
  RefPtr<ISink> reader = slot.load();
  slot.store(nullptr);  // the owner lets go while a reader still uses it
  EXPECT_EQ(live.load(), 1);
  EXPECT_EQ(reader->check(), 7u);
  // The same inside call(): the owner replaces the value during the call.
  slot.store(platform::make_ref<Sink>(8, &live));
  // The reset drops the slot's own reference in the middle of the call, so call() must hold
  // another one until the function returns.
  slot.call([&](ISink& s) {
    slot.reset();
    EXPECT_EQ(s.check(), 8u);
  });
  // Sink 8 is gone; the one left is sink 7, held by the reader.
  EXPECT_EQ(live.load(), 1);
  reader = nullptr;
  EXPECT_EQ(live.load(), 0);
}

TEST(Slot, PlainObjectsAreHeldByShared) {
  static_assert(std::is_same_v<Slot<Manager>::Ref, std::shared_ptr<Manager>>);
  Slot<Manager> slot;
  EXPECT_FALSE(slot.call([](Manager&) {}));
  auto m = std::make_shared<Manager>();
  m->value = 5;
  slot.store(m);
  std::shared_ptr<Manager> got = slot.load();
  slot.reset();
  EXPECT_EQ(got->value, 5);
  // The two owners are m and got; the slot gave up its share in the reset.
  EXPECT_EQ(got.use_count(), 2);
}

// Run under ThreadSanitizer: owners store while readers load and call.
TEST(Slot, ConcurrentStoreAndLoad) {
  std::atomic<int> live{0};
  Slot<ISink> slot(platform::make_ref<Sink>(1, &live));
  constexpr int kWriters = 2;
  constexpr int kReaders = 4;
  constexpr int kRounds = 20000;
  // Holds all six threads until the last has started, so that their loops overlap.
  std::latch start(kWriters + kReaders);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        // Resets let readers meet an empty slot as well. They also cover round 0, where writer 0
        // would otherwise store the value 0 and look like a failure.
        if (i % 7 == 0) {
          slot.reset();
        } else {
          slot.store(platform::make_ref<Sink>(uint64_t(w) << 32 | uint64_t(i), &live));
        }
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        // Every stored value is non-zero; 0 means a torn or freed object.
        if (RefPtr<ISink> s = slot.load(); s && s->check() == 0) ++bad;
        slot.call([&](ISink& held) {
          if (held.check() == 0) ++bad;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  slot.reset();
  // Above 0 would mean a leaked reference, below 0 an object destroyed twice.
  EXPECT_EQ(live.load(), 0);
}
