/*
 * Computes where the prize lines stand at a given time, without a timer or widget of its own. It
 * keeps two deadlines: anim_due_ for the next movement and wait_due_ for the rest on the last
 * line. AdvanceTo runs those that are due in time order, and the caller asks NextDue when to come
 * back. In the upward layout, movement leads through NextItem to the last line, where the
 * animation stops, the wait runs and on_end_loop_ is called.
 */
#include "client/room/gifts/effects/PrizeScrollModel.h"

#include <algorithm>
#include <string>

namespace client::room {

PrizeScrollModel::PrizeScrollModel(Options options, std::vector<PrizeLine> lines, int64_t now_ms)
    : options_(options), lines_(std::move(lines)), now_ms_(now_ms) {
  for (const PrizeLine& line : lines_) {
    int32_t width = 0;
    // Parts 40 wide once and 24 wide three times, with spacing 3, give 43 + 75 = 118. The widest
    // line sets where the sideways layouts wrap.
    for (const PrizePart& part : line.parts) width += part.width * std::max<int32_t>(part.count, 1) + options_.spacing;
    draw_width_ = std::max(draw_width_, width);
  }
  FirstItem();
}

void PrizeScrollModel::AdvanceTo(int64_t now_ms) {
  for (;;) {
    const bool anim = anim_due_ && *anim_due_ <= now_ms;
    const bool wait = wait_due_ && *wait_due_ <= now_ms;
    if (!anim && !wait) break;
    // On a tie the animation goes first, since movement cancels a wait due at the same moment.
    if (anim && (!wait || *anim_due_ <= *wait_due_)) {
      // Model time is set to the deadline, not to the caller's time, so a late call replays each
      // tick at the moment it was due.
      now_ms_ = *anim_due_;
      AnimationTick();
    } else {
      now_ms_ = *wait_due_;
      WaitTick();
    }
  }
  now_ms_ = std::max(now_ms_, now_ms);
}

std::optional<int64_t> PrizeScrollModel::NextDue() const {
  if (anim_due_ && wait_due_) return std::min(*anim_due_, *wait_due_);
  return anim_due_ ? anim_due_ : wait_due_;
}

// An empty list passes this test too (index -1, count 0), which is why the callers check the count
// as well.
bool PrizeScrollModel::LastRests() const { return item_index_ == count() - 1 && draw_top_ <= 0; }

void PrizeScrollModel::StartAnimation(int32_t interval_ms) {
  tick_ms_ = interval_ms;
  animating_ = true;
  anim_due_ = now_ms_ + interval_ms;
}

void PrizeScrollModel::StopAnimation() {
  animating_ = false;
  anim_due_.reset();
  // Stopped on the resting last line: the end of the list is reported once
  // the wait has passed.
  if (count() > 0 && LastRests()) wait_due_ = now_ms_ + options_.wait_ms;
}

void PrizeScrollModel::Repaint() {
  if (on_repaint_) on_repaint_();
}

void PrizeScrollModel::AnimationTick() {
  if (!anim_due_) return;
  // Only movement is held: a wait already running on the last line still expires during a pause.
  if (pause_) {
    // Paused: the timer keeps its beat and moves nothing.
    anim_due_ = now_ms_ + std::max(tick_ms_, 10);
    return;
  }
  anim_due_.reset();
  if (count() > 0 && LastRests()) wait_due_ = now_ms_ + options_.wait_ms;
  Repaint();
  bool running = true;
  int32_t tick = options_.delay_ms;
  const int32_t waiting = count() - item_index_;
  switch (options_.layout) {
    case PrizeLayout::roLeft:
      draw_left_ -= options_.step;
      if (draw_left_ + draw_width_ < 0) draw_left_ = options_.width;
      break;
    case PrizeLayout::roRight:
      draw_left_ += options_.step;
      if (draw_left_ > options_.width) draw_left_ = -draw_width_;
      break;
    case PrizeLayout::roUp:
      // Integer division makes the tick shorter in stages: with a 30 ms delay, up to 15 waiting
      // lines give 30, 16 to 20 give 20, and more give the minimum of 10.
      tick = std::max(options_.delay_ms / std::max(waiting - 5, 10) * 10, 10);
      if (item_index_ == count() - 1 && draw_top_ < 2) {
        running = false;
      } else {
        // The stride grows as well: with step 1, 40 waiting lines move 40 / 20 + 1 = 3 pixels a
        // tick, at most half the strip's height.
        draw_top_ -= std::min(waiting * options_.step / 20 + 1, options_.height / 2);
        if (draw_top_ + options_.item_height < 0) NextItem();
      }
      break;
    case PrizeLayout::roDown:
      tick = std::max(options_.delay_ms / std::max(waiting - 5, 10) * 10, 10);
      if (item_index_ == count() - 1 && draw_top_ >= 0) {
        running = false;
      } else {
        draw_top_ += std::min(waiting * options_.step / 10 + 1, options_.height);
        if (draw_top_ > options_.item_height) NextItem();
      }
      break;
  }
  if (!running) return StopAnimation();
  // NextItem may have switched the animation off on the last line.
  if (!animating_) return;
  StartAnimation(tick);
  // Still moving, so the wait armed at the start of this tick is dropped; otherwise a moving
  // single line would report the end.
  wait_due_.reset();
}

void PrizeScrollModel::WaitTick() {
  wait_due_.reset();
  // Checked again because PriorItem may have left the last line while the wait was running.
  if (count() > 0 && LastRests()) {
    del_count_ = 0;
    if (on_end_loop_) on_end_loop_();
  }
}

void PrizeScrollModel::NextItem() {
  if (item_index_ >= count() - 1) {
    const bool stop = options_.layout == PrizeLayout::roUp ? draw_top_ <= 0 : draw_top_ < options_.height;
    if (stop) StopAnimation();
  } else {
    ++item_index_;
    draw_top_ = options_.layout == PrizeLayout::roUp ? std::max(draw_top_ - options_.item_height, 0) : 1;
    if (item_index_ == count() - 1 && draw_top_ <= 0) {
      StopAnimation();
    } else {
      StartAnimation(options_.delay_ms);
    }
  }
  Repaint();
}

void PrizeScrollModel::PriorItem() {
  if (item_index_ <= 0) {
    draw_top_ = 0;
  } else {
    --item_index_;
    draw_top_ = 0;
    // Restarts a list that had stopped on its last line, so it scrolls forward again from here.
    StartAnimation(options_.delay_ms);
  }
  Repaint();
}

void PrizeScrollModel::FirstItem() {
  SetItemIndex(0);
  draw_top_ = 0;
  StartAnimation(options_.delay_ms);
  Repaint();
}

void PrizeScrollModel::SetItemIndex(int32_t index) {
  // An empty list has both bounds at -1, the index that stands for no line.
  item_index_ = std::clamp(index, -1, count() - 1);
  Repaint();
}

void PrizeScrollModel::Clear() {
  lines_.clear();
  item_index_ = -1;
  Repaint();
  draw_top_ = 0;
  del_count_ = 0;
  draw_width_ = 0;
}

void PrizeScrollModel::SetMaxCount(int32_t count) {
  // A value outside the range is ignored and the previous limit stays.
  if (count >= 0 && count <= kMaxCountLimit) max_count_ = count;
}

PrizeScrollModel::Span PrizeScrollModel::VisibleLines() const {
  Span s;
  s.first = std::max(item_index_, 0);
  // Strip and line both 28 high give 2 - 1 = 1 extra line: the one leaving and the one coming in.
  // An empty list gives 0 to -1, so a loop over the span does nothing.
  s.last = std::min(s.first + std::max(2 * options_.height / std::max(options_.item_height, 1) - 1, 0), count() - 1);
  return s;
}

std::u16string PrizeScrollModel::LineNumberText(int32_t k) const {
  const std::string digits = std::to_string(int64_t{k} + del_count_ + 1) + ". ";
  return {digits.begin(), digits.end()};
}

ShakeOrbit::ShakeOrbit(Point origin, int32_t rounds, int64_t now_ms)
    : old_(origin), now_(origin), started_ms_(now_ms), total_(rounds) {}

ShakeOrbit::Step ShakeOrbit::OnTimer(int64_t now_ms) {
  // Ends when the rounds are used up or the time limit is reached; zero or negative rounds end on
  // the first call.
  if (count_ <= kStepsPerRound && now_ms - started_ms_ < kMaxDurationMs && total_ > 0) {
    // Right, up, left, down: four steps close a small square.
    switch (count_ % 4) {
      case 0: now_.x += kStepPx; break;
      case 1: now_.y -= kStepPx; break;
      case 2: now_.x -= kStepPx; break;
      default: now_.y += kStepPx; break;
    }
    if (++count_ >= kStepsPerRound) {
      --total_;
      count_ = 0;
    }
    return {now_, false};
  }
  total_ = 0;
  // old_ is never changed, so the last step lands on the start even if time ran out in the middle
  // of a square.
  now_ = old_;
  return {old_, true};
}

}  // namespace client::room
