// The prize scroller and the bonus window's shake without widgets, on a
// manual clock: empty lists, the roUp tick and step with many lines waiting,
// MaxCount's range, one end report per rest, moving between lines, and the
// shake's eight-second limit.

#include <gtest/gtest.h>

#include "client/room/gifts/effects/PrizeScrollModel.h"

namespace client::room {
namespace {

std::vector<PrizeLine> Lines(int n) {
  std::vector<PrizeLine> lines(static_cast<size_t>(n));
  for (auto& l : lines) {
    l.parts.push_back({PrizePart::Kind::Text, u"1. ", "", 1, 0, 20, 28});
    l.parts.push_back({PrizePart::Kind::Text, u"恭喜", "", 1, 2, 40, 28});
  }
  return lines;
}

PrizeScrollModel::Options Strip() {
  PrizeScrollModel::Options o;
  o.layout = PrizeLayout::roUp;
  o.item_height = 28;
  o.height = 28;
  o.width = 510;
  return o;
}

TEST(PrizeScrollModel, EmptyScrollerShowsNoLinesAndNeverReportsTheEnd) {
  PrizeScrollModel m(Strip(), {}, 0);
  int ends = 0;
  m.SetOnEndLoop([&] { ++ends; });
  EXPECT_EQ(m.item_index(), -1);
  const auto span = m.VisibleLines();
  EXPECT_LT(span.last, span.first);
  m.AdvanceTo(60'000);
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(m.animating());
  EXPECT_FALSE(m.NextDue().has_value());
}

TEST(PrizeScrollModel, ManyWaitingLinesShortenTheTickAndGrowTheStepUpToHalfTheHeight) {
  PrizeScrollModel many(Strip(), Lines(200), 0);
  many.AdvanceTo(30);  // the first tick, started with the delay
  EXPECT_EQ(many.tick_ms(), 10);
  EXPECT_EQ(many.draw_top(), -(200 / 20 + 1));  // 11: below the cap of 14

  PrizeScrollModel more(Strip(), Lines(500), 0);
  more.AdvanceTo(30);
  EXPECT_EQ(more.draw_top(), -14);  // 500 / 20 + 1 = 26, capped at 28 / 2

  PrizeScrollModel few(Strip(), Lines(3), 0);
  few.AdvanceTo(30);
  EXPECT_EQ(few.tick_ms(), 30);  // 30 / max(3 - 5, 10) * 10
  EXPECT_EQ(few.draw_top(), -1);
}

TEST(PrizeScrollModel, MaxCountOutsideItsRangeIsIgnored) {
  PrizeScrollModel m(Strip(), {}, 0);
  EXPECT_EQ(m.max_count(), 500);
  for (const int32_t bad : {-1, 15001}) {
    m.SetMaxCount(bad);
    EXPECT_EQ(m.max_count(), 500);
  }
  for (const int32_t good : {0, 600, 15000}) {
    m.SetMaxCount(good);
    EXPECT_EQ(m.max_count(), good);
  }
}

TEST(PrizeScrollModel, ScrollsEveryLineThenReportsTheEndOncePerRest) {
  PrizeScrollModel m(Strip(), Lines(3), 0);
  int ends = 0;
  m.SetOnEndLoop([&] { ++ends; });
  m.AdvanceTo(2'000);
  EXPECT_EQ(m.item_index(), 2);
  EXPECT_FALSE(m.animating());
  EXPECT_EQ(ends, 0);
  m.AdvanceTo(10'000);
  EXPECT_EQ(ends, 1);
  m.AdvanceTo(60'000);
  EXPECT_EQ(ends, 1);  // resting on: no second report
  // Going back scrolls again and the next rest reports again.
  m.PriorItem();
  EXPECT_EQ(m.item_index(), 1);
  m.AdvanceTo(70'000);
  EXPECT_EQ(ends, 2);
}

TEST(PrizeScrollModel, MovingBetweenLines) {
  PrizeScrollModel m(Strip(), Lines(5), 0);
  EXPECT_EQ(m.item_index(), 0);
  m.NextItem();
  m.NextItem();
  EXPECT_EQ(m.item_index(), 2);
  EXPECT_EQ(m.draw_top(), 0);
  m.PriorItem();
  EXPECT_EQ(m.item_index(), 1);
  m.FirstItem();
  EXPECT_EQ(m.item_index(), 0);
  m.PriorItem();  // on the first line: stays
  EXPECT_EQ(m.item_index(), 0);
  m.SetItemIndex(99);
  EXPECT_EQ(m.item_index(), 4);
  m.SetItemIndex(-7);
  EXPECT_EQ(m.item_index(), -1);
  EXPECT_EQ(m.LineNumberText(0), u"1. ");
  EXPECT_EQ(m.LineNumberText(41), u"42. ");
  const auto span = m.VisibleLines();  // 2 × 28 / 28 − 1 = 1 line past the first
  EXPECT_EQ(span.first, 0);
  EXPECT_EQ(span.last, 1);
  m.Clear();
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.item_index(), -1);
}

TEST(PrizeScrollModel, PausedScrollerMovesNothingUntilResumed) {
  PrizeScrollModel m(Strip(), Lines(3), 0);
  m.SetPauseAnimate(true);
  m.AdvanceTo(5'000);
  EXPECT_EQ(m.item_index(), 0);
  EXPECT_EQ(m.draw_top(), 0);
  m.SetPauseAnimate(false);
  m.AdvanceTo(8'000);
  EXPECT_EQ(m.item_index(), 2);
}

TEST(ShakeOrbit, SquareOrbitRoundsThenBack) {
  ShakeOrbit shake({100, 200}, 1, 0);
  const ShakeOrbit::Point expected[] = {{117, 200}, {117, 183}, {100, 183}, {100, 200}};
  int64_t t = 0;
  for (int step = 0; step < 20; ++step) {
    t += ShakeOrbit::kIntervalMs;
    const auto s = shake.OnTimer(t);
    EXPECT_FALSE(s.done);
    EXPECT_EQ(s.position, expected[step % 4]);
  }
  const auto end = shake.OnTimer(t + ShakeOrbit::kIntervalMs);  // one round asked: over
  EXPECT_TRUE(end.done);
  EXPECT_EQ(end.position, (ShakeOrbit::Point{100, 200}));
}

TEST(ShakeOrbit, PastEightSecondsItReturnsAndResumesTheScroller) {
  ShakeOrbit shake({10, 10}, 1000, 0);
  PrizeScrollModel m(Strip(), Lines(3), 0);
  m.SetPauseAnimate(true);
  int64_t t = 0;
  ShakeOrbit::Step s;
  int steps = 0;
  do {
    t += ShakeOrbit::kIntervalMs;
    s = shake.OnTimer(t);
    ++steps;
  } while (!s.done && steps < 1000);
  EXPECT_TRUE(s.done);
  EXPECT_GE(t, ShakeOrbit::kMaxDurationMs);
  EXPECT_LT(t, ShakeOrbit::kMaxDurationMs + ShakeOrbit::kIntervalMs + 1);
  EXPECT_EQ(s.position, (ShakeOrbit::Point{10, 10}));
  m.SetPauseAnimate(false);  // what the window does when the shake is over
  m.AdvanceTo(t + 5'000);
  EXPECT_EQ(m.item_index(), 2);
}

}  // namespace
}  // namespace client::room
