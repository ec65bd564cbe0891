#pragma once

// A strictly increasing millisecond tick for stamping what a mic sends: the
// system tick, or the last result + 1 when the tick has not moved on since.
// Ticks are compared as the caches compare them (a signed difference), so
// the stamps keep following time across the 32-bit tick's wrap.
//
// Threads: one source per sending thread; not shared.

#include <cstdint>

namespace platform {
class Clock;
}

namespace av {

class TGetTick {
 public:
  explicit TGetTick(const platform::Clock* clock = nullptr);
  uint32_t GetTick();
  uint32_t Tick() { return GetTick(); }

 private:
  const platform::Clock* clock_;
  uint32_t last_tick_ = 0;
  bool started_ = false;  // the first tick is taken as it is
};

}  // namespace av
