#include "platform/Clock.h"

#include <time.h>

namespace platform {

uint32_t GetTickCount() {
  timespec ts{};
  // CLOCK_BOOTTIME keeps counting while the machine sleeps, as a tick since
  // boot should; fall back to the monotonic clock where it is missing.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps at 2^32 on purpose
}

uint32_t SystemClock::tick_ms() const { return GetTickCount(); }

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

namespace {
int64_t to_us(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}
}  // namespace

ManualClock::ManualClock(uint32_t tick, std::chrono::system_clock::time_point now)
    : tick_(tick), now_us_(to_us(now)) {}

uint32_t ManualClock::tick_ms() const { return tick_.load(std::memory_order_acquire); }

std::chrono::system_clock::time_point ManualClock::now() const {
  return std::chrono::system_clock::time_point(std::chrono::microseconds(now_us_.load(std::memory_order_acquire)));
}

void ManualClock::advance(std::chrono::milliseconds ms) {
  // Unsigned addition wraps modulo 2^32, like the real tick.
  tick_.fetch_add(static_cast<uint32_t>(static_cast<uint64_t>(ms.count())), std::memory_order_acq_rel);
  now_us_.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(ms).count(), std::memory_order_acq_rel);
}

void ManualClock::set_tick(uint32_t tick) { tick_.store(tick, std::memory_order_release); }

void ManualClock::set_now(std::chrono::system_clock::time_point now) {
  now_us_.store(to_us(now), std::memory_order_release);
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
