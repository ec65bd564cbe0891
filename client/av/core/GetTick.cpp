#include "client/av/core/GetTick.h"

#include "platform/Clock.h"

namespace av {

TGetTick::TGetTick(const platform::Clock* clock) : clock_(clock != nullptr ? clock : &platform::system_clock()) {}

uint32_t TGetTick::GetTick() {
  uint32_t t = clock_->tick_ms();
  // Not after the last one (the same millisecond, or the clock behind it):
  // one past the last. A plain unsigned comparison would hold every stamp
  // at last + 1 once the tick wrapped.
  // The first result is the tick itself, whatever half of the range it is in.
  if (started_ && static_cast<int32_t>(t - last_tick_) <= 0) t = last_tick_ + 1;
  started_ = true;
  last_tick_ = t;
  return t;
}

}  // namespace av
