#pragma once

// The firework effect: numbered frames played over the chat area a given
// number of times, and one line of text placed against the frame. Both are
// child overlays of the room window raised over its chat area (a translucent
// top-level window needs a compositor and cannot be placed everywhere):
// transparent for the mouse, never focused, painting only the frame's
// pixels or the text. Each exists at most once in the program and is made
// on demand by the class operations below, never while the program closes
// down. A registered message re-centres a running slide over its target.
// User-interface thread only.

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "client/room/gifts/GiftPorts.h"
#include "client/room/gifts/effects/SlideRun.h"
#include "platform/Messages.h"

namespace client::room {

// Where the overlays live and what the program's state is (seams for tests).
struct SlideEnvironment {
  QPointer<QWidget> host;                  // the window the overlays are children of
  std::function<bool()> app_hidden;        // minimised or not active (null: the program's state)
  std::function<bool()> terminating;       // closing down (null: the application's)
};

class DescWindow final : public QWidget {
 public:
  static void InitDescForm(const EffectRect& parent_rect, std::u16string_view text, int32_t layout);
  static void ReSetPosition(const EffectRect& parent_rect);
  static void ShowDesc();
  static void HideDesc();
  static void CloseDescForm();
  static DescWindow* Instance();

  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit DescWindow(QWidget* host);
  void Place();

  QString text_;
  int32_t layout_ = static_cast<int32_t>(DescLayout::Bottom);
  EffectRect position_rect_;
};

class SlideWindow final : public QWidget {
 public:
  static void SetEnvironment(SlideEnvironment env);

  // Class operations; each answers the window's message handle (0: none).
  static platform::WindowHandle InitSlidForm(uint32_t slide_msg_id, const std::filesystem::path& slide_path,
                                             std::function<void()> on_begin, std::function<void()> on_end,
                                             QWidget* dest, int32_t slide_delay_ms);
  static platform::WindowHandle ShowSlidForm(int32_t max_times);
  static platform::WindowHandle AddTimes(int32_t times, int32_t max_times);
  static bool GetActive();
  static void SetDescText(std::u16string_view text, int32_t layout);
  static bool StopSlide();
  static void ShowSlide();
  static void HideSlide();
  static void ReSetPosition();
  static void CloseSlidForm();
  static SlideWindow* Instance();

  const SlideRun& run() const { return run_; }
  const QImage& frame() const { return frame_; }
  EffectRect bmp_rect() const { return bmp_rect_; }
  platform::WindowHandle handle() const { return handle_; }
  QTimer* timer() { return &timer_; }
  // Frames decoded in this run (one decode per file).
  size_t decoded_frames() const { return cache_.size(); }
  // Decode each tick instead (for the benchmark's comparison).
  void set_cache_frames(bool cache) { cache_frames_ = cache; }

  // One tick, as the timer runs it (public for tests and the benchmark).
  void OnTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit SlideWindow(QWidget* host);
  static SlideWindow* Ensure();
  static bool Terminating();
  static bool AppHidden();
  void StartRun();
  void SetPosition();
  bool DrawFrame(int32_t index, SlideFrameKind kind);
  EffectRect TargetRect() const;
  EffectRect Rect() const;
  std::filesystem::path FramePath(int32_t index, SlideFrameKind kind) const;
  intptr_t OnMessage(uint32_t msg, uintptr_t w, intptr_t l);

  SlideRun run_;
  QTimer timer_;
  QImage frame_;
  EffectRect bmp_rect_;
  uint32_t slide_msg_id_ = 0;
  std::filesystem::path slide_path_;  // folder and file-name prefix
  QPointer<QWidget> dest_;
  std::function<void()> on_begin_;
  std::function<void()> on_end_;
  std::map<std::filesystem::path, QImage> cache_;
  bool cache_frames_ = true;
  platform::WindowHandle handle_ = 0;
};

// The room's port: fireworks through the class operations, over the target
// the room names (its chat area).
class SlideEffect final : public ISlideEffect {
 public:
  // `target`: the widget the frames centre on; `slide_msg_id`: the
  // re-centre message.
  SlideEffect(SlideEnvironment env, std::function<QWidget*()> target, uint32_t slide_msg_id);

  bool GetActive() const override;
  void AddTimes(int32_t times, int32_t max_times) override;
  void InitSlidForm(const std::filesystem::path& frames, int32_t interval_ms) override;
  void SetBottomText(std::u16string_view text) override;
  void ShowSlidForm(int32_t times) override;

 private:
  std::function<QWidget*()> target_;
  uint32_t slide_msg_id_;
};

}  // namespace client::room
