/*
 * Converts between a slider's value and its thumb's pixel position. Range and size changes run
 * from value to pixel through layout(), while presses and drags run from pixel to value through
 * place_left().
 */
#include "client/base/SliderRange.h"

#include <algorithm>
#include <cmath>

namespace client {

bool SliderRange::Update(int64_t min, int64_t max, int64_t value) {
  if (min < 0) min = 0;
  // Keeps max above min, so layout() never divides by zero.
  if (max <= min) max = min + 1;
  value = std::clamp(value, min, max);
  if (min != min_ || max != max_) {
    min_ = min;
    max_ = max;
  }
  const bool changed = value != value_;
  value_ = value;
  layout();
  return changed;
}

void SliderRange::SetGeometry(int width, int thumb_width) {
  width_ = std::max(0, width);
  thumb_width_ = std::max(0, thumb_width);
  layout();
}

void SliderRange::layout() {
  const int usable = std::max(0, width_ - thumb_width_);
  tick_ = static_cast<double>(usable) / static_cast<double>(max_ - min_);
  // With width 80, thumb 12 and range 0 to 100, the tick is 0.68 and value 50 puts the thumb at
  // 34.
  left_ = static_cast<int>(std::lround(static_cast<double>(value_ - min_) * tick_));
}

int SliderRange::MaxLeft() const { return static_cast<int>(std::lround(static_cast<double>(max_ - min_) * tick_)); }

bool SliderRange::place_left(int left) {
  if (tick_ <= 0) return false;
  left_ = std::clamp(left, 0, MaxLeft());
  const double units = static_cast<double>(FillWidth() - thumb_width_ / 2) / tick_;
  const int64_t value = std::clamp<int64_t>(min_ + std::llround(units), min_, max_);
  // The thumb keeps its new pixel even when the value stays, so small drags add up.
  if (value == value_) return false;
  value_ = value;
  return true;
}

bool SliderRange::PressAt(int x) { return place_left(x - thumb_width_ / 2); }

bool SliderRange::DragBy(int dx) { return place_left(left_ + dx); }

}  // namespace client
