// The firework effect's run and placement without widgets: frames per play,
// the empty tick after each play, extending a run, stopping, hiding while
// the program is minimised, and where frames and the text line go.

#include <gtest/gtest.h>

#include <map>

#include "client/room/gifts/effects/SlideRun.h"

namespace client::room {
namespace {

// Frames as a table: number → kind.
SlideRun::FrameLookup Frames(std::map<int32_t, SlideFrameKind> table) {
  return [table = std::move(table)](int32_t i) {
    const auto it = table.find(i);
    return it == table.end() ? SlideFrameKind::None : it->second;
  };
}

SlideRun::FrameLookup PngFrames(int32_t count) {
  std::map<int32_t, SlideFrameKind> t;
  for (int32_t i = 0; i < count; ++i) t[i] = SlideFrameKind::Png;
  return Frames(t);
}

struct RunLog {
  int draws = 0;
  int ticks = 0;
  std::vector<int32_t> frames;
  bool ended = false;
};

// Ticks until the run ends (at most `limit` ticks).
RunLog RunToEnd(SlideRun& run, int limit = 10000) {
  RunLog log;
  while (log.ticks < limit) {
    const SlideRun::Tick t = run.OnTick(false);
    ++log.ticks;
    if (t.drawn != SlideFrameKind::None) {
      ++log.draws;
      log.frames.push_back(t.frame);
    }
    if (t.ended) {
      log.ended = true;
      EXPECT_FALSE(t.timer_on);
      break;
    }
    EXPECT_TRUE(t.timer_on);
  }
  return log;
}

TEST(SlideRun, FourPlaysOfTenFramesDrawFortyWithOneEmptyTickAfterEachPlay) {
  SlideRun run(PngFrames(10));
  EXPECT_FALSE(run.Active());
  EXPECT_TRUE(run.Show(4));
  EXPECT_TRUE(run.Active());
  const RunLog log = RunToEnd(run);
  EXPECT_EQ(log.draws, 40);
  EXPECT_EQ(log.ticks, 44);  // one tick without a frame after each play
  ASSERT_EQ(log.frames.size(), 40u);
  for (size_t i = 0; i < log.frames.size(); ++i) EXPECT_EQ(log.frames[i], static_cast<int32_t>(i % 10));
  EXPECT_TRUE(log.ended);
  EXPECT_EQ(run.state(), SlideRun::State::Idle);
  EXPECT_FALSE(run.Active());
}

TEST(SlideRun, FrameKinds) {
  const struct {
    const char* name;
    std::map<int32_t, SlideFrameKind> table;
    int draws;
    SlideFrameKind first;
  } cases[] = {
      {"gif only", {{0, SlideFrameKind::Gif}, {1, SlideFrameKind::Gif}}, 2, SlideFrameKind::Gif},
      {"png wins (the lookup answers png when both exist)", {{0, SlideFrameKind::Png}}, 1, SlideFrameKind::Png},
      {"frame 0 missing", {{1, SlideFrameKind::Png}, {2, SlideFrameKind::Png}}, 0, SlideFrameKind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlideRun run(Frames(c.table));
    run.Show(1);
    SlideRun::Tick first = run.OnTick(false);
    EXPECT_EQ(first.drawn, c.first);
    int draws = first.drawn != SlideFrameKind::None ? 1 : 0;
    int ticks = 1;
    while (!first.ended && ticks < 100) {
      first = run.OnTick(false);
      ++ticks;
      if (first.drawn != SlideFrameKind::None) ++draws;
    }
    EXPECT_EQ(draws, c.draws);
    EXPECT_TRUE(first.ended);
  }
}

TEST(SlideRun, MissingFrameZeroEndsAfterMaxTimesTicksDrawingNothing) {
  for (const int32_t plays : {1, 4, 7}) {
    SlideRun run(PngFrames(0));
    run.Show(plays);
    const RunLog log = RunToEnd(run);
    EXPECT_EQ(log.draws, 0);
    EXPECT_EQ(log.ticks, plays);
  }
}

TEST(SlideRun, HiddenWhileTheProgramIsMinimisedOrInactive) {
  SlideRun run(PngFrames(10));
  run.Show(2);
  EXPECT_TRUE(run.OnTick(false).visible);
  EXPECT_FALSE(run.OnTick(true).visible);
  const SlideRun::Tick back = run.OnTick(false);
  EXPECT_TRUE(back.visible);
  EXPECT_EQ(back.frame, 2);  // the run went on while hidden
}

TEST(SlideRun, StopEndsAtTheNextTickAndShowWhileRunningKeepsThePosition) {
  SlideRun run(PngFrames(10));
  run.Show(4);
  run.OnTick(false);
  run.OnTick(false);
  EXPECT_FALSE(run.Show(3));  // already running: plays reset, frame kept
  EXPECT_EQ(run.index(), 2);
  EXPECT_EQ(run.current_times(), 1);
  EXPECT_EQ(run.max_times(), 3);
  run.Stop();
  EXPECT_FALSE(run.Active());
  const SlideRun::Tick t = run.OnTick(false);
  EXPECT_TRUE(t.ended);
  EXPECT_EQ(run.state(), SlideRun::State::Idle);
  run.Stop();  // idle: nothing to stop
  EXPECT_EQ(run.state(), SlideRun::State::Idle);
}

TEST(SlideRun, DelayDefaultsToOneHundred) {
  SlideRun run(PngFrames(1));
  EXPECT_EQ(run.delay_ms(), 100);
  run.SetDelay(0);
  EXPECT_EQ(run.delay_ms(), 100);
  run.SetDelay(90);
  EXPECT_EQ(run.delay_ms(), 90);
}

TEST(SlideRun, AddTimesRows) {
  const struct {
    int32_t current, max, add, cap;
    int32_t new_current, new_max;
  } rows[] = {
      {1, 4, 2, 100, 1, 6},      // plenty of room: two more
      {3, 4, 2, 100, 3, 6},
      {1, -3, 2, 100, -2, -1},   // current past max + 1 is pulled back to it first
      {5, 4, 2, 100, 5, 6},      // exactly max + 1 stays
      {1, 100, 2, 100, 1, 101},  // 101 remaining would pass the cap of 100
      {1, 99, 2, 100, 1, 101},   // 100 remaining is allowed
      {2, 200, 2, 100, 2, 102},
      {1, 4, 2, 0, 1, 1},        // cap 0: nothing left after the current play
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.current << "/" << r.max << " +" << r.add << " cap " << r.cap);
    SlideRun run(PngFrames(1));
    run.Show(r.max);
    for (int32_t i = 1; i < r.current; ++i) {
      // Each play of one frame takes two ticks (the frame and the empty tick).
      run.OnTick(false);
      run.OnTick(false);
    }
    ASSERT_EQ(run.current_times(), r.current);
    run.AddTimes(r.add, r.cap);
    EXPECT_EQ(run.current_times(), r.new_current);
    EXPECT_EQ(run.max_times(), r.new_max);
  }
}

TEST(SlideRun, FiftyFireworksInARowNeverLeaveMoreThanOneHundredPlays) {
  SlideRun run(PngFrames(10));
  run.Show(4);
  for (int i = 0; i < 50; ++i) {
    run.AddTimes(2, 100);
    EXPECT_LE(run.max_times() - run.current_times(), 100);
    for (int k = 0; k < 3; ++k) run.OnTick(false);
  }
  EXPECT_TRUE(run.Active());
}

TEST(EffectPlacement, CentringRoundsTowardZero) {
  const struct {
    EffectRect target;
    int32_t w, h;
    EffectPoint expected;
  } rows[] = {
      {{0, 0, 500, 400}, 240, 240, {130, 80}},
      {{10, 20, 501, 401}, 240, 240, {140, 100}},   // odd target: halves of 261 and 161
      {{0, 0, 100, 100}, 241, 241, {-70, -70}},     // frame larger than the target: -141 / 2
      {{-5, -5, 0, 0}, 3, 3, {-6, -6}},
  };
  for (const auto& r : rows) EXPECT_EQ(CentreOver(r.target, r.w, r.h), r.expected);
  EXPECT_EQ(PlaceFrame({100, 100, 0, 0}, 241, 239), (EffectRect{-20, -19, 241, 239}));
  EXPECT_EQ(PlaceFrame({100, 100, 240, 240}, 240, 240), (EffectRect{100, 100, 240, 240}));
}

TEST(EffectPlacement, DescriptionLayouts) {
  const EffectRect frame{100, 200, 240, 240};  // right 340, bottom 440
  const struct {
    int32_t layout;
    EffectPoint expected;
  } rows[] = {
      {2, {(100 + 340 - 121) / 2, 440 - 3 * 27}},
      {1, {(100 + 340 - 121) / 2, 200 + (240 - 27) / 2}},
      {0, {(100 + 340 - 121) / 2, 200 - 3 * 27}},
      {7, {(100 + 340 - 121) / 2, 55}},  // an unknown layout keeps the top
      {-1, {(100 + 340 - 121) / 2, 55}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.layout);
    EXPECT_EQ(PlaceDescription(frame, 121, 27, r.layout, 55), r.expected);
  }
  // Negative halves round toward zero.
  EXPECT_EQ(PlaceDescription({-50, 0, 0, 0}, 1, 1, 1, 0).x, -50);  // -101 / 2 toward zero, not -51
}

}  // namespace
}  // namespace client::room
