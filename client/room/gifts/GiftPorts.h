#pragma once

// What the room's gift actions ask of the windows they open: the slide
// effect that plays fireworks, the room's sub-windows (bag, clock, red
// envelope, web app) and the yes/no tip dialog. User-interface thread only.
// A port the room does not set (tests that need only part of the room)
// keeps its do-nothing default.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace client::room {

// The firework effect: one window for the program, driven by these
// operations; the default shows nothing.
class ISlideEffect {
 public:
  virtual ~ISlideEffect() = default;
  // A run is playing.
  virtual bool GetActive() const { return false; }
  // Adds `times` plays, at most `max_times` left after the current one.
  virtual void AddTimes(int32_t /*times*/, int32_t /*max_times*/) {}
  // Prepares a run of the frames in `frames`, `interval_ms` per frame, over
  // the chat centre.
  virtual void InitSlidForm(const std::filesystem::path& /*frames*/, int32_t /*interval_ms*/) {}
  // The description below the frames, shown as plain text.
  virtual void SetBottomText(std::u16string_view /*text*/) {}
  virtual void ShowSlidForm(int32_t /*times*/) {}
};

// A web app to open.
struct WebAppRequest {
  std::u16string caption;
  int32_t width = 0;   // client size
  int32_t height = 0;
  bool scroll_bars = true;
  std::u16string url;  // carries the own password hash: never logged
  bool operator==(const WebAppRequest&) const = default;
};

class GiftWindows {
 public:
  virtual void ShowBag() {}
  virtual void ShowClock() {}
  // Opens the red-envelope dialog for one use.
  virtual void ShowHongBao(int64_t /*own_money*/) {}
  virtual void ShowWebApp(const WebAppRequest& /*request*/) {}

 protected:
  ~GiftWindows() = default;
};

// The yes/no tip dialog; true for "是". Without a dialog every question is
// answered "否".
class TipDialog {
 public:
  virtual bool AskYes(std::u16string_view /*text*/) { return false; }

 protected:
  ~TipDialog() = default;
};

}  // namespace client::room
