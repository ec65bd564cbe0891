#pragma once

// The frame of the user's own mic while the user speaks: a title bar (level
// picture, nick, remaining mic time, doll count), the mic panel in send mode
// (the camera's preview and the level bars) under a background picture, and
// a bottom bar with 视 音 缩 录. Its state and rules live in
// SendMicFrameModel; this widget paints them and turns clicks into model
// calls. Private frames float their 25-pixel bar over the panel's bottom
// edge while the mouse is over it, and can be dragged by the title bar or
// the picture.
//
// Threads: the user-interface thread. The countdown timer runs only while
// the frame shows and counts down.

#include <QLabel>
#include <QPoint>
#include <QWidget>
#include <array>
#include <filesystem>

#include "client/av/core/SendMicFrameModel.h"
#include "client/av/ui/AVPanel.h"
#include "client/av/ui/MicFrameBase.h"
#include "client/av/ui/MicFrameMouse.h"

namespace client {
class TPNGButton;
}

namespace av {

class AVSendFrame : public MicFrameBase {
  Q_OBJECT

 public:
  explicit AVSendFrame(QWidget* parent = nullptr, AVPanelLogic::SendEngineFactory make_engine = nullptr,
                       const platform::Clock* clock = nullptr);
  ~AVSendFrame() override;

  SendMicFrameModel& model() { return model_; }
  AVPanel& panel() { return *aveng_; }

  // The room's calls.
  void SetAudioIndex(int32_t nAudioDevIndex) { model_.SetAudioIndex(nAudioDevIndex); }
  void SetIsPrivate(bool Value);
  void SetViewStyle(int ALeft, int ATop);

  client::TPNGButton* button(MicButton b) const { return buttons_[static_cast<size_t>(b)]; }
  QLabel* lblNick() const { return lblUserNick_; }
  QLabel* lblTime() const { return lblTime_; }
  QLabel* lblWawa() const { return lblWawa_; }
  QLabel* imgVideoBack() const { return imgVideoBack_; }
  QWidget* pnlTop() const { return pnlTop_; }
  QWidget* pnlVideoBottom() const { return pnlVideoBottom_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  bool frame_is_private() const override { return model_.IsPrivate(); }
  bool countdown_running() const override { return model_.CountdownRunning(); }
  QWidget* bottom_bar() const override { return pnlVideoBottom_; }
  void layout_parts() override;

 private:
  void sync();

  AVPanel* aveng_;
  SendMicFrameModel model_;
  QWidget* pnlTop_;
  QLabel* imgLevel_;
  QLabel* lblUserNick_;
  QLabel* lblTime_;
  QLabel* lblWawa_;
  QLabel* imgVideoBack_;
  std::u16string backFile_;
  QWidget* pnlVideoBottom_;
  std::array<client::TPNGButton*, static_cast<size_t>(MicButton::Count)> buttons_{};
  MicFrameMouse mouse_;
};

}  // namespace av
