#pragma once

// The mic controls of the room's left column, under the member list: the
// queue button ("上麦" / "下麦"), the microphone and speaker mute buttons,
// "混音设置" and the microphone and playback volume sliders.

#include <QPushButton>
#include <QWidget>

#include "client/widgets/VolumeTrackBar.h"

namespace client::room {

class MicPanel final : public QWidget {
 public:
  static constexpr int kHeight = 64;

  explicit MicPanel(QWidget* parent = nullptr);

  QPushButton* btnPubMic() const { return btnPubMic_; }
  QPushButton* btnInLine() const { return btnInLine_; }
  QPushButton* btnOutLine() const { return btnOutLine_; }
  QPushButton* btnMixer() const { return btnMixer_; }
  VolumeTrackBar* trdVolumeSend() const { return trdVolumeSend_; }
  VolumeTrackBar* trdVolumeRece() const { return trdVolumeRece_; }
  // The queue button's state: down shows "下麦".
  void SetQueueDown(bool down);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QPushButton* btnPubMic_;
  QPushButton* btnInLine_;
  QPushButton* btnOutLine_;
  QPushButton* btnMixer_;
  VolumeTrackBar* trdVolumeSend_;
  VolumeTrackBar* trdVolumeRece_;
};

}  // namespace client::room
