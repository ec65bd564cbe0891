/*
 * Turns timer ticks into frame numbers and counts plays, and computes where pictures and text go.
 * Show sets the limit and starts at frame 0; each OnTick looks up the current number, and the
 * first missing one ends a play. The run ends once the play number passes the limit or Stop was
 * called, and that last tick returns the state to Idle.
 */
#include "client/room/gifts/effects/SlideRun.h"

#include <utility>

namespace client::room {

SlideRun::SlideRun(FrameLookup lookup) : lookup_(std::move(lookup)) {}

void SlideRun::SetFrames(FrameLookup lookup) { lookup_ = std::move(lookup); }

void SlideRun::SetDelay(int32_t delay_ms) {
  if (delay_ms > 0) delay_ms_ = delay_ms;
}

bool SlideRun::Show(int32_t max_times) {
  max_times_ = max_times;
  current_times_ = 1;
  if (state_ == State::Running) return false;
  index_ = 0;
  state_ = State::Running;
  return true;
}

void SlideRun::AddTimes(int32_t times, int32_t max_times) {
  // 64 bits: a caller's large counts must not wrap into a long run.
  if (current_times_ > max_times_ + 1) current_times_ = max_times_ + 1;
  // With limit 5 in play 2, adding 4 would leave 7. A cap of 10 allows it and the limit becomes 9;
  // a cap of 6 sets it to 6 + 2 = 8.
  const int64_t remaining = int64_t{max_times_} + times - current_times_;
  if (max_times >= remaining) {
    max_times_ += times;
  } else {
    max_times_ = max_times + current_times_;
  }
}

void SlideRun::Stop() {
  if (state_ == State::Running) state_ = State::Stop;
}

SlideRun::Tick SlideRun::OnTick(bool app_hidden) {
  Tick tick;
  const SlideFrameKind kind = lookup_ ? lookup_(index_) : SlideFrameKind::None;
  if (kind != SlideFrameKind::None) {
    tick.drawn = kind;
    tick.frame = index_;
  } else {
    // Past the last frame: the play is over, the next starts at frame 0.
    ++current_times_;
    // The increment below turns this into 0. The tick draws nothing, so three frames take four
    // ticks per play.
    index_ = -1;
  }
  ++index_;
  tick.timer_on = state_ == State::Running;
  if (current_times_ > max_times_) state_ = State::Stop;
  if (state_ == State::Stop) {
    state_ = State::Idle;
    tick.ended = true;
    tick.timer_on = false;
    return tick;
  }
  tick.visible = !app_hidden;
  return tick;
}

EffectPoint CentreOver(const EffectRect& target, int32_t width, int32_t height) {
  return {target.left + (target.width - width) / 2, target.top + (target.height - height) / 2};
}

EffectRect PlaceFrame(const EffectRect& window, int32_t picture_width, int32_t picture_height) {
  return {window.left + (window.width - picture_width) / 2, window.top + (window.height - picture_height) / 2,
          picture_width, picture_height};
}

EffectPoint PlaceDescription(const EffectRect& frame, int32_t width, int32_t height, int32_t layout,
                             int32_t current_top) {
  EffectPoint p{(frame.left + frame.right() - width) / 2, current_top};
  switch (layout) {
    case static_cast<int32_t>(DescLayout::Bottom):
      p.y = frame.bottom() - 3 * height;
      break;
    case static_cast<int32_t>(DescLayout::Centre):
      p.y = frame.top + (frame.height - height) / 2;
      break;
    case static_cast<int32_t>(DescLayout::Top):
      p.y = frame.top - 3 * height;
      break;
    default:
      break;
  }
  return p;
}

}  // namespace client::room
