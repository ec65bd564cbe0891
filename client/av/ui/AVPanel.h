#pragma once

// TVTAVPanel: the black 320 x 240 panel the mic frames put on screen. It
// becomes a receiver or a sender (the user's own mic, with its preview) on
// Open, keeps the frames' settings before that, runs the video step and the
// level poll on two timers of its own while receiving, and paints through
// the video display without erasing its background first.
//
// Threads: the user-interface thread.

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "client/av/core/AVPanelInterface.h"
#include "client/av/core/AVPanelLogic.h"
#include "client/av/ui/VideoDisplay.h"

#include <QPointer>

namespace av {

class ScaleVideoWindow;

class AVPanel : public QWidget, public IAVPanel {
  Q_OBJECT

 public:
  explicit AVPanel(QWidget* parent = nullptr, AVPanelLogic::EngineFactory make_engine = nullptr,
                   AVPanelLogic::SendEngineFactory make_send_engine = nullptr);
  ~AVPanel() override;

  void Open(const std::u16string& AVIP, uint16_t AVPort, uint32_t Token, uint8_t IsSend) override;
  void Close() override;
  void EnableAudio(bool IsEnable) override;
  void EnableVideo(bool IsEnable) override;
  void SetAudioVolume(int32_t nValue) override;
  void SetVideoMode(uint16_t wVideoMode) override;
  void SetBackgroudFile(const std::u16string& sNormalBkg, const std::u16string& sCloseBkg,
                        const std::u16string& sMicBmp) override;
  void SetRtmpURL(const std::u16string& strRtmp) override;
  void SetAudioDrvIndex(int32_t nAudioDrvIndex) override;
  void SetVideoDrvIndex(int32_t nVideoDrvIndex) override;
  void SetFrameRate(int32_t nFrameRate) override;
  void SetVideoRate(int32_t nVideoRate) override;
  void SetNetType(uint32_t nNetType) override;
  uint8_t Capture(const std::u16string& strPath) override;
  bool SaveAVFileBegin(const std::u16string& strPath) override;
  void SaveAVFileEnd() override;
  void ScaleVideo() override;

  AVPanelLogic& logic() { return logic_; }
  // The zoom window, once the zoom button made it.
  ScaleVideoWindow* zoomWindow() const;
  QSize sizeHint() const override { return {320, 240}; }

 signals:
  void OnVideoOutEvent();
  void OnFFTOutEvent(const int32_t* AFFTData, int32_t AFFTLength);
  void OnVolumeEvent(uint32_t AVolume);
  void OnClick();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void update_timers();
  // The mic closed or passed on: its zoom window goes, with its last picture.
  void hide_zoom();

  AVPanelLogic logic_;
  VideoDisplay display_;
  QTimer video_timer_;
  QTimer level_timer_;
  std::shared_ptr<VideoDisplayModel> zoom_model_ = std::make_shared<VideoDisplayModel>();
  QPointer<ScaleVideoWindow> zoom_window_;
};

}  // namespace av
