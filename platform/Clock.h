#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/Export.h"

namespace platform {

// Milliseconds since boot as an unsigned 32-bit count that wraps after about
// 49.7 days. Compare ticks only by unsigned difference: `now - then`.
PLATFORM_API uint32_t GetTickCount();

// The clock that timing code reads, so tests can drive time by hand.
class PLATFORM_API Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since boot, wrapping like GetTickCount().
  virtual uint32_t tick_ms() const = 0;
  // The current wall-clock time.
  virtual std::chrono::system_clock::time_point now() const = 0;
};

class PLATFORM_API SystemClock final : public Clock {
 public:
  uint32_t tick_ms() const override;
  std::chrono::system_clock::time_point now() const override;
};

// A clock that moves only when told. Thread-safe: tests advance it from one
// thread while the code under test reads it on another.
class PLATFORM_API ManualClock final : public Clock {
 public:
  explicit ManualClock(uint32_t tick = 0,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{});
  uint32_t tick_ms() const override;
  std::chrono::system_clock::time_point now() const override;

  // Moves both the tick and the wall clock forward; the tick wraps at 2^32.
  void advance(std::chrono::milliseconds ms);
  void set_tick(uint32_t tick);
  void set_now(std::chrono::system_clock::time_point now);

 private:
  std::atomic<uint32_t> tick_;
  std::atomic<int64_t> now_us_;
};

// The process-wide system clock.
PLATFORM_API Clock& system_clock();

}  // namespace platform
