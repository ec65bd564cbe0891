/*
 * Checks the arithmetic that ties a slider's value to pixel positions, in both directions. A test
 * gives the range its track and thumb widths through SetGeometry and its limits and value through
 * Update, then either sets a value and reads the thumb and fill positions, or presses and drags
 * and reads the value. SetMin, SetMax, SetValue, PressAt and DragBy return whether the value
 * changed, which is not the same as whether a limit or the thumb moved.
 */
#include "client/base/SliderRange.h"

#include <gtest/gtest.h>

using client::SliderRange;

namespace {

// 80 pixels wide with a 12-pixel thumb over 0..100: 0.68 pixels per unit.
SliderRange standard() {
  SliderRange r;
  r.SetGeometry(80, 12);
  r.Update(0, 100, 0);
  return r;
}

}  // namespace

TEST(SliderRange, RangeUpdateMendsBoundsAndReportsOnlyRealChanges) {
  SliderRange r;
  EXPECT_EQ(r.Min(), 0);
  EXPECT_EQ(r.Max(), 100);
  EXPECT_EQ(r.Value(), 0);

  // The maximum goes from 100 to 1, yet the result is false because the value was 0 and still
  // fits.
  EXPECT_FALSE(r.SetMax(0));
  EXPECT_EQ(r.Max(), 1) << "a maximum not above the minimum becomes minimum + 1";
  EXPECT_FALSE(r.SetMin(-5));
  EXPECT_EQ(r.Min(), 0) << "a negative minimum becomes 0";

  EXPECT_FALSE(r.SetMax(100)) << "a new range alone changes no value";
  EXPECT_EQ(r.Max(), 100);
  EXPECT_TRUE(r.SetValue(150));
  EXPECT_EQ(r.Value(), 100) << "clamped to the maximum";
  EXPECT_FALSE(r.SetValue(100)) << "the same value again is no change";
  EXPECT_FALSE(r.SetValue(100000));

  EXPECT_TRUE(r.SetMax(60)) << "a lower maximum clamps the value";
  EXPECT_EQ(r.Value(), 60);
  // The new minimum also passes the maximum of 60, so the maximum is pushed to 71 and the value
  // goes from 60 to 70.
  EXPECT_TRUE(r.SetMin(70)) << "a minimum above the value raises it";
  EXPECT_EQ(r.Min(), 70);
  EXPECT_EQ(r.Max(), 71);
  EXPECT_EQ(r.Value(), 70);
}

TEST(SliderRange, GeometryPlacesThumbAndFill) {
  SliderRange r = standard();
  // The thumb can travel 80 - 12 = 68 pixels over 100 units. The fill ends at the middle of the
  // thumb, so its width is the thumb's left edge plus 6.
  EXPECT_DOUBLE_EQ(r.Tick(), 0.68);
  EXPECT_EQ(r.ThumbLeft(), 0);
  EXPECT_EQ(r.FillWidth(), 6);
  r.SetValue(50);
  EXPECT_EQ(r.ThumbLeft(), 34);
  EXPECT_EQ(r.FillWidth(), 40);
  EXPECT_EQ(r.MaxLeft(), 68);
  r.SetValue(100);
  EXPECT_EQ(r.ThumbLeft(), 68);
  r.SetGeometry(180, 12);
  EXPECT_EQ(r.ThumbLeft(), 168) << "a resize places the thumb from the value";
}

TEST(SliderRange, PressAndDragTurnPixelsIntoValues) {
  struct Case {
    const char* what;
    int press_x;
    int drag;
    int left;
    int64_t value;
  };
  // A press puts the thumb's left edge 6 pixels before the cursor: 46 gives 40, and 40 / 0.68 =
  // 58.8 rounds to 59. Dragging 3 more pixels gives 43, and 43 / 0.68 = 63.2 rounds to 63.
  const Case cases[] = {
      {"press centres the thumb under the cursor", 46, 0, 40, 59},
      {"press left of the track", -30, 0, 0, 0},
      {"press right of the track", 500, 0, 68, 100},
      {"drag far right stops at the end", 46, 1000, 68, 100},
      {"drag far left stops at the start", 46, -1000, 0, 0},
      {"a small drag moves by pixels", 46, 3, 43, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SliderRange r = standard();
    r.PressAt(c.press_x);
    if (c.drag != 0) r.DragBy(c.drag);
    EXPECT_EQ(r.ThumbLeft(), c.left);
    EXPECT_EQ(r.Value(), c.value);
  }
}

TEST(SliderRange, PressReportsChangeOnlyWhenTheValueMoves) {
  SliderRange r = standard();
  EXPECT_TRUE(r.PressAt(46));
  EXPECT_FALSE(r.PressAt(46));
  EXPECT_FALSE(r.DragBy(0));
  // 0.68 pixels a unit: single pixels move the thumb, and over a few of
  // them the value follows, even when one pixel alone rounds to the same.
  int64_t before = r.Value();
  for (int i = 0; i < 5; ++i) r.DragBy(1);
  EXPECT_EQ(r.ThumbLeft(), 45);
  EXPECT_GT(r.Value(), before);
}

// With no room to travel the tick is 0, so pixels cannot be turned into values and the value of 40
// has to survive both press and drag.
TEST(SliderRange, NarrowerThanItsThumbIgnoresTheMouse) {
  SliderRange r;
  r.SetGeometry(10, 12);
  r.Update(0, 100, 40);
  EXPECT_EQ(r.Tick(), 0.0);
  EXPECT_EQ(r.ThumbLeft(), 0);
  EXPECT_FALSE(r.PressAt(8));
  EXPECT_FALSE(r.DragBy(30));
  EXPECT_EQ(r.Value(), 40);
  EXPECT_EQ(r.ThumbLeft(), 0);
}

TEST(SliderRange, RangeNotStartingAtZeroCountsFromItsMinimum) {
  SliderRange r;
  r.SetGeometry(80, 12);
  r.Update(10, 20, 15);
  EXPECT_DOUBLE_EQ(r.Tick(), 6.8);
  EXPECT_EQ(r.ThumbLeft(), 34) << "round(5 x tick)";
  EXPECT_EQ(r.MaxLeft(), 68);
  r.PressAt(6);
  EXPECT_EQ(r.Value(), 10) << "the left end is the minimum";
  r.PressAt(6 + 68);
  EXPECT_EQ(r.Value(), 20);
  r.PressAt(6 + 34);
  EXPECT_EQ(r.Value(), 15);
}
