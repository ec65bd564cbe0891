#pragma once

// The prize scroller without widgets: its lines, which line is first, how
// far the strip has moved, the animation and wait timers on an injected
// clock, and the end-of-list report; and the bonus window's shake. The
// widget paints what the model says and calls AdvanceTo with its clock.
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace client::room {

enum class PrizeLayout : uint8_t { roLeft, roRight, roUp, roDown };

// One part of a line: text in one of the scroller's font labels, or a
// picture stretched into its rectangle; drawn `count` times side by side.
struct PrizePart {
  enum class Kind : uint8_t { Text, Gif, Bmp };
  Kind kind = Kind::Text;
  std::u16string text;
  std::string picture;  // file of a picture part
  uint8_t count = 1;
  int32_t font_index = 0;
  int32_t width = 0;  // the rectangle relative to the line's origin
  int32_t height = 0;
};

struct PrizeLine {
  std::vector<PrizePart> parts;  // the first part is the line's number
};

class PrizeScrollModel {
 public:
  static constexpr int32_t kMaxCountLimit = 15000;

  struct Options {
    PrizeLayout layout = PrizeLayout::roUp;
    int32_t step = 1;
    int32_t fast_step = 5;
    int32_t delay_ms = 30;
    int32_t spacing = 3;
    int32_t item_height = 40;
    int32_t wait_ms = 3000;
    int32_t width = 150;
    int32_t height = 40;
  };

  // Lines enter only here. The scroller starts on its first line, animating.
  PrizeScrollModel(Options options, std::vector<PrizeLine> lines, int64_t now_ms);

  // Fires the timers due by `now_ms`, oldest first.
  void AdvanceTo(int64_t now_ms);
  // The time the next timer is due (none: both stopped).
  std::optional<int64_t> NextDue() const;

  void NextItem();
  void PriorItem();
  void FirstItem();
  void SetItemIndex(int32_t index);
  void Clear();

  // Accepted only within 0 .. 15000.
  void SetMaxCount(int32_t count);
  int32_t max_count() const { return max_count_; }
  void SetPauseAnimate(bool pause) { pause_ = pause; }
  bool pause_animate() const { return pause_; }
  void SetOnEndLoop(std::function<void()> fn) { on_end_loop_ = std::move(fn); }
  void SetOnRepaint(std::function<void()> fn) { on_repaint_ = std::move(fn); }

  int32_t count() const { return static_cast<int32_t>(lines_.size()); }
  int32_t item_index() const { return item_index_; }
  int32_t draw_top() const { return draw_top_; }
  int32_t draw_left() const { return draw_left_; }
  bool animating() const { return animating_; }
  bool waiting() const { return wait_due_.has_value(); }
  // The interval the animation timer was last started with.
  int32_t tick_ms() const { return tick_ms_; }
  const Options& options() const { return options_; }
  const PrizeLine& line(int32_t k) const { return lines_[static_cast<size_t>(k)]; }

  // The lines painted: first .. last (empty when last < first).
  struct Span {
    int32_t first = 0;
    int32_t last = -1;
  };
  Span VisibleLines() const;
  // The text of a line's number part: "<k + deleted + 1>. ".
  std::u16string LineNumberText(int32_t k) const;


 private:
  void AnimationTick();
  void WaitTick();
  void StartAnimation(int32_t interval_ms);
  void StopAnimation();
  void Repaint();
  bool LastRests() const;

  Options options_;
  std::vector<PrizeLine> lines_;
  int64_t now_ms_ = 0;
  int32_t item_index_ = -1;
  int32_t draw_top_ = 0;
  int32_t draw_left_ = 0;
  int32_t draw_width_ = 0;
  int32_t del_count_ = 0;
  int32_t max_count_ = 500;
  int32_t tick_ms_ = 0;
  bool pause_ = false;
  bool animating_ = false;
  std::optional<int64_t> anim_due_;
  std::optional<int64_t> wait_due_;
  std::function<void()> on_end_loop_;
  std::function<void()> on_repaint_;
};

// The bonus window's shake: a square orbit of 17-pixel steps every 55 ms,
// 20 steps a round, for as many rounds as asked and at most 8 seconds; then
// the window goes back and the scroller resumes.
class ShakeOrbit {
 public:
  static constexpr int32_t kStepPx = 17;
  static constexpr int32_t kIntervalMs = 55;
  static constexpr int32_t kStepsPerRound = 20;
  static constexpr int64_t kMaxDurationMs = 8000;

  struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
  };

  ShakeOrbit(Point origin, int32_t rounds, int64_t now_ms);

  struct Step {
    Point position;
    bool done = false;  // stop the timer, back at the origin, resume the scroller
  };
  Step OnTimer(int64_t now_ms);

 private:
  Point old_;
  Point now_;
  int32_t count_ = 0;
  int64_t started_ms_ = 0;
  int32_t total_ = 0;
};

}  // namespace client::room
