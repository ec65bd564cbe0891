#pragma once

// The frame that shows one mic of the room: a title bar (the speaker's
// level picture, nick and remaining mic time, the close and doll buttons),
// the mic panel in receive mode under a background picture until its first
// picture, and a bottom bar of small buttons. Its state and rules live in
// RecvMicFrameModel; this widget paints them and turns clicks into model
// calls. Private frames (194 x 188) float their bar over the panel while
// the mouse is over it, and can be dragged by the title bar or the picture.
//
// Threads: the user-interface thread. Repaints stay inside the frame; the
// countdown timer runs only while the frame shows and counts down.

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "client/av/core/PrivateMicManager.h"
#include "client/av/core/RecvMicFrameModel.h"
#include "client/av/ui/AVPanel.h"
#include "client/av/ui/MicFrameBase.h"
#include "client/av/ui/MicFrameMouse.h"

namespace client {
class TPNGButton;
}

namespace av {

class SnapshotWindow;

class AVRecvFrame : public MicFrameBase, public IPrivateMicView {
  Q_OBJECT

 public:
  // `make_engine` null: the panel's own engine over the process's settings.
  explicit AVRecvFrame(QWidget* parent = nullptr, AVPanelLogic::EngineFactory make_engine = nullptr,
                       const platform::Clock* clock = nullptr);
  ~AVRecvFrame() override;

  RecvMicFrameModel& model() { return model_; }
  AVPanel& panel() { return *aveg_; }

  // IPrivateMicView
  void StopRecvAV() override { model_.StopRecvAV(); }
  void HideView() override { hide(); }
  void SetWaveOutVolume(int32_t AVolume) override { model_.SetWaveOutVolume(AVolume); }
  void Dispose() override { deleteLater(); }

  // The room's layout calls.
  void SetIsPrivate(bool Value);
  void SetSetPanelPos(int AType);
  void SetViewStyle(int ATop);

  // How a file URL reaches the desktop (snapshot window); null: the desktop.
  void SetOpener(std::function<void(const QUrl&)> open) { opener_ = std::move(open); }
  // False (tests): the snapshot window shows without its own event loop.
  void SetModalWindows(bool modal) { modal_ = modal; }
  SnapshotWindow* snapshotWindow() const { return fmSnapshot_; }

  client::TPNGButton* button(MicButton b) const { return buttons_[static_cast<size_t>(b)]; }
  QLabel* lblNick() const { return lblNick_; }
  QLabel* lblTime() const { return lblTime_; }
  QLabel* imgVideoBack() const { return imgVideoBack_; }
  QWidget* pnlBottom() const { return pnlBottom_; }
  QWidget* pnlTop() const { return pnlTop_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  bool frame_is_private() const override { return model_.IsPrivate(); }
  bool countdown_running() const override { return model_.CountdownRunning(); }
  QWidget* bottom_bar() const override { return pnlBottom_; }
  void layout_parts() override;

 private:
  void sync();
  void show_snapshot(const std::filesystem::path& folder, const std::filesystem::path& file);

  AVPanel* aveg_;
  RecvMicFrameModel model_;
  QWidget* pnlTop_;
  QLabel* imgLevel_;
  QLabel* lblNick_;
  QLabel* lblTime_;
  QLabel* imgVideoBack_;
  QWidget* pnlBottom_;
  std::array<client::TPNGButton*, static_cast<size_t>(MicButton::Count)> buttons_{};
  SnapshotWindow* fmSnapshot_ = nullptr;
  std::function<void(const QUrl&)> opener_;
  bool modal_ = true;
  MicFrameMouse mouse_;
};

}  // namespace av
