#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Clock, ManualTickWrapsAtTwoToThe32) {
  platform::ManualClock clock(0xFFFFFFF0u);
  clock.advance(32ms);
  EXPECT_EQ(clock.tick_ms(), 16u);
  // Elapsed time across the wrap is still right by unsigned difference.
  EXPECT_EQ(static_cast<uint32_t>(clock.tick_ms() - 0xFFFFFFF0u), 32u);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  const auto start = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
  platform::ManualClock clock(1000, start);
  const uint32_t t0 = clock.tick_ms();
  std::this_thread::yield();
  EXPECT_EQ(clock.tick_ms(), t0);
  EXPECT_EQ(clock.now(), start);
  clock.advance(1500ms);
  EXPECT_EQ(clock.tick_ms(), 2500u);
  EXPECT_EQ(clock.now(), start + 1500ms);
  clock.set_tick(7);
  EXPECT_EQ(clock.tick_ms(), 7u);
  EXPECT_EQ(clock.now(), start + 1500ms);
}

TEST(Clock, SystemTickFollowsTheBootClock) {
  const uint32_t a = platform::system_clock().tick_ms();
  const uint32_t b = platform::GetTickCount();
  // Monotonic modulo 2^32: b is a short unsigned distance after a.
  EXPECT_LT(static_cast<uint32_t>(b - a), 60000u);
  EXPECT_GT(platform::system_clock().now().time_since_epoch().count(), 0);
}
