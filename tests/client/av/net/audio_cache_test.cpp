/*
 * Feeds numbered, time-stamped audio packets to a TAudioCache and checks which frames come out,
 * when, and which are refused or reported lost. The first packet ties its time stamp to the
 * clock's tick; a frame is due 1500 ms after that point plus its distance in time stamps. The
 * fixture turns the cache's own thread off, so frames move when a test calls Step, and its
 * handlers note the results in played and lost. The last test uses the output thread, and so needs
 * a mutex and a wait.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "client/av/net/AudioCache.h"
#include "platform/Clock.h"
#include "tests/client/av/net/MediaPackets.h"
#include "tests/peer/Body.h"

using namespace avnet_test;
using avnet::TAudioCache;

namespace {

struct AudioFixture : ::testing::Test {
  platform::ManualClock clock{5000};
  std::shared_ptr<avnet::RecordingMediaLog> log = std::make_shared<avnet::RecordingMediaLog>();
  std::vector<int32_t> played;  // Index of every frame out
  std::vector<std::pair<int32_t, int32_t>> lost;
  std::unique_ptr<TAudioCache> cache;

  // Replaces the fixture's cache, so a test can call it again with other settings after SetUp.
  // Both handlers are set before Open.
  void make(avnet::MediaSettings s = {}) {
    TAudioCache::Options o;
    o.settings = s;
    o.clock = &clock;
    o.log = log;
    o.start_thread = false;
    cache = std::make_unique<TAudioCache>(o);
    cache->SetOnAudioCacheOut([this](const uint8_t* p, int32_t n) {
      const fakepeer::BodyView v({p, static_cast<size_t>(n)});
      // A frame comes out with its 16-byte header still on it: index at offset 4, payload length
      // at offset 12.
      EXPECT_EQ(static_cast<size_t>(n), 16u + static_cast<size_t>(v.i32(12)));
      played.push_back(v.i32(4));
    });
    cache->SetOnAudioLostPack([this](TAudioCache&, int32_t index, int32_t num) { lost.emplace_back(index, num); });
    cache->Open();
  }
  void SetUp() override { make(); }

  // Returns what the cache returns: the packet's position in time order among the waiting frames,
  // or -1 when refused.
  int32_t add(int32_t index, uint32_t time) {
    const Bytes p = audio_packet(index, time);
    return cache->AddSmallFrame(p.data(), static_cast<int32_t>(p.size()));
  }
  // Steps the cache every 30 ms for `ms`, moving the clock.
  void run_for(uint32_t ms) {
    // Rounds up to whole steps: 1600 ms takes 54 steps and moves the clock 1620 ms, while 1500 ms
    // is exactly 50 steps.
    for (uint32_t t = 0; t < ms; t += 30) {
      clock.advance(std::chrono::milliseconds(30));
      cache->Step(clock.tick_ms());
    }
  }
};

}  // namespace

TEST_F(AudioFixture, RefusesMalformedInactiveAndDuplicatePackets) {
  Bytes p = audio_packet(0, 100);
  // One byte short of the header; the next call has the header but lacks the last payload byte.
  EXPECT_EQ(cache->AddSmallFrame(p.data(), 15), -1);
  EXPECT_EQ(cache->AddSmallFrame(p.data(), static_cast<int32_t>(p.size()) - 1), -1);
  EXPECT_EQ(cache->AddSmallFrame(nullptr, 56), -1);
  EXPECT_EQ(add(0, 100), 0);
  // Duplicates are told by time stamp, not by index: index 1 is new here but still refused, and is
  // taken once its time is 1020 ms-style distinct, as 120 is.
  EXPECT_EQ(add(1, 100), -1);  // same FrameTime
  EXPECT_EQ(cache->refused_duplicate(), 1u);
  EXPECT_EQ(add(1, 120), 1);
  EXPECT_EQ(cache->refused_duplicate(), 1u);
  EXPECT_EQ(cache->FrameCacheCount(), 2u);
  cache->Close();
  EXPECT_EQ(cache->FrameCacheCount(), 0u);
  EXPECT_EQ(add(2, 140), -1);
}

TEST_F(AudioFixture, FirstFrameLeavesAfterTheDelayAndOnePerStep) {
  const uint32_t t0 = clock.tick_ms();
  add(0, 1000);
  add(1, 1020);
  add(2, 1040);
  // The tick is passed to Step directly and the clock stands still. Frames 0, 1 and 2 are due at
  // t0 + 1500, 1520 and 1540, so 1499 is one tick early.
  cache->Step(t0 + 1499);
  EXPECT_TRUE(played.empty());
  cache->Step(t0 + 1500);
  EXPECT_EQ(played, (std::vector<int32_t>{0}));
  cache->Step(t0 + 1560);  // two are due, one leaves per step
  EXPECT_EQ(played, (std::vector<int32_t>{0, 1}));
  cache->Step(t0 + 1561);
  EXPECT_EQ(played, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(lost.empty());
}

TEST_F(AudioFixture, LatePacketPlaysInTimeOrder) {
  EXPECT_EQ(add(0, 1000), 0);
  EXPECT_EQ(add(2, 1040), 1);
  EXPECT_EQ(add(3, 1060), 2);
  // Frame 1 goes in between times 1000 and 1040, hence position 1. No loss is reported, because
  // the gap is judged when frames leave, not when they arrive.
  EXPECT_EQ(add(1, 1020), 1);  // arrives late, within the delay
  run_for(1700);
  EXPECT_EQ(played, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(lost.empty());
}

TEST_F(AudioFixture, GapInFrameNumbersIsReported) {
  add(5, 1000);
  add(9, 1020);  // 6, 7, 8 never came
  run_for(1600);
  EXPECT_EQ(played, (std::vector<int32_t>{5, 9}));
  // The report names the frame after the gap and the number missing before it: 9 - 5 - 1 = 3.
  EXPECT_EQ(lost, (std::vector<std::pair<int32_t, int32_t>>{{9, 3}}));
  EXPECT_EQ(log->count_console("音频包丢失"), 1u);
}

TEST_F(AudioFixture, LossCountStaysPositiveForFarNumbers) {
  // The lowest and highest int32_t values. The true gap, 4294967294, does not fit the signed
  // count, so the largest positive value is expected instead of a negative one.
  add(-2147483647 - 1, 1000);
  add(2147483647, 1020);
  run_for(1600);
  EXPECT_EQ(lost, (std::vector<std::pair<int32_t, int32_t>>{{2147483647, 2147483647}}));
}

TEST_F(AudioFixture, NoLossLineWithoutHandler) {
  // Without a loss handler the gap is not logged either, yet both frames still play.
  cache->SetOnAudioLostPack(nullptr);
  add(5, 1000);
  add(9, 1020);
  run_for(1600);
  EXPECT_EQ(played.size(), 2u);
  EXPECT_EQ(log->count_console("音频包丢失"), 0u);
}

TEST_F(AudioFixture, FarFromDueRestartsTheCache) {
  add(0, 1000);
  add(1, 1020);
  // Frame 0 was due 1500 ms after arrival, so it is now 10001 ms late, just past the limit. Frame
  // 1 is only 9981 ms late but is dropped with it.
  clock.advance(std::chrono::milliseconds(1500 + 10001));  // far behind: late by more than 10 s
  cache->Step(clock.tick_ms());
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(cache->FrameCacheCount(), 0u);
  EXPECT_EQ(cache->restarts(), 1u);
  EXPECT_EQ(log->count_console("音频缓存:超时间戮太多,重启"), 1u);
  // The time base is forgotten: the next packet starts a new one.
  const uint32_t t1 = clock.tick_ms();
  add(7, 90000);
  cache->Step(t1 + 1500);
  EXPECT_EQ(played, (std::vector<int32_t>{7}));
  EXPECT_TRUE(lost.empty());  // frame numbering restarted too
}

TEST_F(AudioFixture, SenderClockJumpAheadRestarts) {
  add(0, 1000);
  cache->Step(clock.tick_ms() + 1500);
  add(1, 1000 + 20000);  // 20 s ahead of the time base
  // Frame 1 is due at 21500 ms after the start, 19970 ms away at this step. Too early restarts the
  // cache just as too late does.
  cache->Step(clock.tick_ms() + 1530);
  EXPECT_EQ(played, (std::vector<int32_t>{0}));
  EXPECT_EQ(cache->restarts(), 1u);
}

TEST_F(AudioFixture, ItemsAtOrBelowTheFloorAreRefused) {
  // Before any release the floor is the time base minus the delay.
  EXPECT_EQ(add(10, 5000), 0);
  // The floor itself, 3500, is refused and 3501 is taken. That frame sorts ahead of index 10, so
  // it plays first despite arriving later.
  EXPECT_EQ(add(1, 5000 - 1500), -1);
  EXPECT_EQ(add(2, 5000 - 1499), 0);
  run_for(1500);
  ASSERT_EQ(played, (std::vector<int32_t>{2, 10}));
  // After a release the floor is the last released time.
  EXPECT_EQ(add(3, 5000), -1);
  EXPECT_EQ(add(4, 4999), -1);
  EXPECT_EQ(cache->refused_late(), 3u);
  EXPECT_EQ(add(11, 5001), 0);
  // Far behind the floor (beyond the restart window) is a clock jump: taken.
  EXPECT_EQ(add(12, 5000 - 10001), 0);
}

TEST_F(AudioFixture, FloorTestSurvivesTheTickWrap) {
  EXPECT_EQ(add(0, 0xFFFFFFF0u), 0);
  // 0x10 is 32 ms after 0xFFFFFFF0 when the difference is taken modulo 2^32; a plain comparison
  // would put it first or refuse it.
  EXPECT_EQ(add(1, 0x10u), 1);  // after the wrap: later, not earlier
  run_for(1600);
  EXPECT_EQ(played, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(add(2, 0xFFFFFFF8u), -1);
  EXPECT_EQ(add(3, 0x20u), 0);
}

TEST_F(AudioFixture, CapRefusesMore) {
  avnet::MediaSettings s;
  s.audio_cache_max_items = 3;
  // A new cache, since the one from SetUp was built with the default cap.
  make(s);
  EXPECT_EQ(add(0, 100), 0);
  EXPECT_EQ(add(1, 120), 1);
  EXPECT_EQ(add(2, 140), 2);
  EXPECT_EQ(add(3, 160), -1);
  EXPECT_EQ(cache->refused_full(), 1u);
}

TEST_F(AudioFixture, NothingLeavesWithoutHandler) {
  cache->SetOnAudioCacheOut(nullptr);
  add(0, 100);
  run_for(2000);
  // The frame is over 500 ms past due by now, but with nowhere to go it is kept, not discarded.
  EXPECT_EQ(cache->FrameCacheCount(), 1u);
}

TEST(AudioCacheThread, OutputThreadReleasesOnTheClock) {
  platform::ManualClock clock{100};
  TAudioCache::Options o;
  o.clock = &clock;
  o.settings.cache_step_ms = 1;
  TAudioCache cache(o);
  std::mutex m;
  std::condition_variable cv;
  std::vector<int32_t> played;
  cache.SetOnAudioCacheOut([&](const uint8_t* p, int32_t n) {
    const fakepeer::BodyView v({p, static_cast<size_t>(n)});
    std::lock_guard lock(m);
    played.push_back(v.i32(4));
    cv.notify_all();
  });
  cache.Open();
  for (int32_t i = 0; i < 5; ++i) {
    const Bytes p = audio_packet(i, 1000u + 20u * static_cast<uint32_t>(i));
    ASSERT_GE(cache.AddSmallFrame(p.data(), static_cast<int32_t>(p.size())), 0);
  }
  // The last frame is due 1580 ms after the first arrived, so one move of the clock makes all five
  // due. The wait below runs on real time.
  clock.advance(std::chrono::milliseconds(1600));
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return played.size() == 5; }));
  EXPECT_EQ(played, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // Unlock before Close, so that a handler call on the output thread cannot be stuck on m during
  // the shutdown. Close comes while m, cv and played still exist; they are declared after the
  // cache and so destroyed before it.
  lock.unlock();
  cache.Close();
}
