#pragma once

// The firework effect's run without widgets: which frame file each tick
// draws, how many plays are left, when the run ends; and where the frames
// and the description line go. The widget owns the timer and the windows and
// does what each tick's result says. User-interface thread only.

#include <cstdint>
#include <functional>

namespace client::room {

// Which file holds a frame number: the PNG wins over the GIF.
enum class SlideFrameKind : uint8_t { None, Png, Gif };

class SlideRun {
 public:
  enum class State : uint8_t { Idle, Running, Stop };

  // What a frame number finds on disk (injected: the widget looks in the
  // frame folder, tests answer from a table).
  using FrameLookup = std::function<SlideFrameKind(int32_t index)>;

  // The interval when none was set.
  static constexpr int32_t kDefaultDelayMs = 100;

  explicit SlideRun(FrameLookup lookup);

  // A new frame folder and interval for the next ticks (interval <= 0 keeps
  // the one set before).
  void SetFrames(FrameLookup lookup);
  void SetDelay(int32_t delay_ms);
  int32_t delay_ms() const { return delay_ms_; }

  // `max_times` plays from the first; starts a run unless one is running.
  // True when a run started (the widget re-centres and fires its begin).
  bool Show(int32_t max_times);
  // Adds `times` plays while at most `max_times` remain after the current one.
  void AddTimes(int32_t times, int32_t max_times);
  // A running run ends at its next tick.
  void Stop();

  bool Active() const { return state_ == State::Running; }
  State state() const { return state_; }
  int32_t index() const { return index_; }
  int32_t current_times() const { return current_times_; }
  int32_t max_times() const { return max_times_; }

  struct Tick {
    SlideFrameKind drawn = SlideFrameKind::None;  // a frame to draw (None: this tick draws nothing)
    int32_t frame = -1;                           // its number
    bool timer_on = false;                        // keep ticking
    bool ended = false;                           // hide, end event, close both windows
    bool visible = false;                         // shown (not ended, program neither minimised nor inactive)
  };
  // One timer tick; `app_hidden`: the program is minimised or not active.
  Tick OnTick(bool app_hidden);

 private:
  FrameLookup lookup_;
  State state_ = State::Idle;
  int32_t index_ = 0;
  int32_t max_times_ = 0;
  int32_t current_times_ = 0;
  int32_t delay_ms_ = kDefaultDelayMs;
};

// A rectangle in one coordinate system (right = left + width).
struct EffectRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t right() const { return left + width; }
  int32_t bottom() const { return top + height; }
  bool operator==(const EffectRect&) const = default;
};

struct EffectPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const EffectPoint&) const = default;
};

// The description line's place against the frame.
enum class DescLayout : int32_t { Top = 0, Centre = 1, Bottom = 2 };

// The effect's top-left centred over `target` (halves rounded toward zero).
EffectPoint CentreOver(const EffectRect& target, int32_t width, int32_t height);
// Where a picture goes inside the effect's current rectangle: its left and
// top plus half the difference in size (rounded toward zero).
EffectRect PlaceFrame(const EffectRect& window, int32_t picture_width, int32_t picture_height);
// The description's top-left against `frame`: centred across it; bottom:
// three text heights above its bottom edge; centre: centred; top: three
// text heights above its top. Other layouts keep `current_top`.
EffectPoint PlaceDescription(const EffectRect& frame, int32_t width, int32_t height, int32_t layout,
                             int32_t current_top);

}  // namespace client::room
