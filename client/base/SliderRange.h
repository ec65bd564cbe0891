#pragma once

// The arithmetic of a horizontal volume slider, without widgets: the range
// and value (all three set through one update), the pixels per unit, where
// the thumb sits and how far the fill reaches, and what a press or a drag
// at a pixel makes of the value.
//
// The thumb is placed from the value's distance to the minimum, and a pixel
// turns back into minimum + units, so a range that does not start at 0
// places the thumb as one that does. A slider narrower than its thumb has no
// usable width: its tick is 0, the thumb stays at the left and mouse input
// is ignored (it would divide by the tick).

#include <cstdint>

namespace client {

class SliderRange {
 public:
  SliderRange() { layout(); }

  int64_t Min() const { return min_; }
  int64_t Max() const { return max_; }
  int64_t Value() const { return value_; }

  // The one range update: a negative minimum becomes 0, a maximum not above
  // the minimum becomes minimum + 1, the value is clamped into the range.
  // The thumb is placed from the value. True when the value changed.
  bool Update(int64_t min, int64_t max, int64_t value);
  bool SetMin(int64_t min) { return Update(min, max_, value_); }
  bool SetMax(int64_t max) { return Update(min_, max, value_); }
  bool SetValue(int64_t value) { return Update(min_, max_, value); }

  // The slider's width and its thumb's width, in pixels; the thumb is placed
  // from the value again.
  void SetGeometry(int width, int thumb_width);
  int Width() const { return width_; }
  int ThumbWidth() const { return thumb_width_; }

  // Pixels per unit: max(0, width - thumb width) / (max - min).
  double Tick() const { return tick_; }
  // The thumb's left edge and the fill's width (to the thumb's centre).
  int ThumbLeft() const { return left_; }
  int FillWidth() const { return left_ + thumb_width_ / 2; }
  // The rightmost left edge the thumb may take.
  int MaxLeft() const;

  // A press at x on the slider: the thumb's centre goes under the cursor
  // (clamped). True when the value changed.
  bool PressAt(int x);
  // The thumb dragged by dx pixels. True when the value changed.
  bool DragBy(int dx);

 private:
  void layout();
  bool place_left(int left);

  int64_t min_ = 0;
  int64_t max_ = 100;
  int64_t value_ = 0;
  int width_ = 80;
  int thumb_width_ = 12;
  double tick_ = 0;
  int left_ = 0;
};

}  // namespace client
