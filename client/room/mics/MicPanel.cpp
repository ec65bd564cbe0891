/*
 * Builds and lays out the strip of mic controls by hand, without a Qt layout. The constructor
 * creates the buttons and sliders with their starting values, and resizeEvent sets their geometry
 * whenever the width changes. Nothing here acts on a click or a slider move: the room code
 * connects to the widgets through the accessors.
 */
#include "client/room/mics/MicPanel.h"

namespace client::room {

MicPanel::MicPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlMic"));
  btnPubMic_ = new QPushButton(QStringLiteral("上麦"), this);
  btnPubMic_->setObjectName(QStringLiteral("btnPubMic"));
  btnInLine_ = new QPushButton(QStringLiteral("麦克"), this);
  btnInLine_->setObjectName(QStringLiteral("btnInLine"));
  btnInLine_->setCheckable(true);
  btnInLine_->setToolTip(QStringLiteral("关闭麦克"));
  btnOutLine_ = new QPushButton(QStringLiteral("声音"), this);
  btnOutLine_->setObjectName(QStringLiteral("btnOutLine"));
  btnOutLine_->setCheckable(true);
  btnOutLine_->setToolTip(QStringLiteral("关闭声音"));
  btnMixer_ = new QPushButton(QStringLiteral("混音设置"), this);
  btnMixer_->setObjectName(QStringLiteral("PNGButton1"));
  trdVolumeSend_ = new VolumeTrackBar(this);
  trdVolumeSend_->setObjectName(QStringLiteral("trdVolumeSend"));
  trdVolumeSend_->SetToolTip(QStringLiteral("麦克音量调节"));
  trdVolumeSend_->SetMinValue(0);
  trdVolumeSend_->SetMaxValue(100);
  // 50 here and 100 for playback equal the controller's own starting slider values; keep the pairs
  // alike, as nothing is connected yet to report them.
  trdVolumeSend_->SetValue(50);
  trdVolumeRece_ = new VolumeTrackBar(this);
  trdVolumeRece_->setObjectName(QStringLiteral("trdVolumeRece"));
  trdVolumeRece_->SetToolTip(QStringLiteral("播放音量调节"));
  trdVolumeRece_->SetMinValue(0);
  trdVolumeRece_->SetMaxValue(100);
  trdVolumeRece_->SetValue(100);
  // Comes last because resizeEvent uses all six children.
  resize(200, kHeight);
}

void MicPanel::SetQueueDown(bool down) { btnPubMic_->setText(down ? QStringLiteral("下麦") : QStringLiteral("上麦")); }

void MicPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width();
  btnPubMic_->setGeometry(4, 4, 56, 26);
  btnInLine_->setGeometry(64, 4, 46, 26);
  btnOutLine_->setGeometry(114, 4, 46, 26);
  btnMixer_->setGeometry(164, 4, std::max(60, w - 168), 26);
  // At width 200, half is 94: the sliders cover 4 to 98 and 102 to 196, leaving a 4 pixel margin
  // and gap.
  const int half = (w - 12) / 2;
  trdVolumeSend_->setGeometry(4, 36, half, 22);
  trdVolumeRece_->setGeometry(8 + half, 36, half, 22);
}

}  // namespace client::room
