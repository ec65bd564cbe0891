#pragma once

// What a mic panel does without widgets: it keeps the settings the frames
// give it before it opens, makes the engine of the mode asked for on Open
// (the receive engine, or the send engine of the user's own mic), forwards
// every later call to the active engine, and raises the panel's three events.
//
// Threads: the user-interface thread (the events too, except as the
// engines document: the send engine's first-picture event comes from the
// capture thread, and the panel posts it on).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/av/core/AVPanelInterface.h"
#include "client/av/core/ReceiveEngine.h"
#include "client/av/core/SendEngine.h"
#include "client/av/core/VideoDisplayModel.h"

namespace av {

class AVPanelLogic final : public IAVPanel {
 public:
  using EngineFactory = std::function<std::unique_ptr<TAVReceEngine>(VideoDisplayModel&)>;
  using SendEngineFactory = std::function<std::unique_ptr<TAVSendEngine>(VideoDisplayModel&)>;

  // `make_engine` null: a TAVReceEngine over the process's media settings;
  // `make_send_engine` null: a TAVSendEngine over the process's settings.
  explicit AVPanelLogic(EngineFactory make_engine = nullptr, std::shared_ptr<avnet::MediaLog> log = nullptr,
                        SendEngineFactory make_send_engine = nullptr);
  ~AVPanelLogic() override;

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

  // The panel's events.
  std::function<void()> OnVideoOutEvent;
  std::function<void(const int32_t* AFFTData, int32_t AFFTLength)> OnFFTOutEvent;
  std::function<void(uint32_t AVolume)> OnVolumeEvent;

  // The panel's timers and painting.
  void StepVideo(uint32_t now);
  void StepLevels();
  void DrawFrame();

  VideoDisplayModel& display() { return display_; }
  // The zoom window's display and how to show it, handed to every engine.
  void SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::function<void()> show);
  TAVReceEngine* receive_engine() { return rece_.get(); }
  TAVSendEngine* send_engine() { return send_.get(); }
  bool is_send() const { return is_send_; }
  bool receiving() const { return !is_send_ && rece_ && rece_->Active(); }
  bool sending() const { return is_send_ && send_ && send_->Active(); }

  // The kept settings (tests).
  struct Kept {
    uint16_t video_mode = 0;
    int32_t frame_rate = 8;
    int32_t video_rate = 0;
    uint32_t video_cache = 1500;
    uint32_t audio_cache = 1500;
    int32_t video_drv = 0;
    int32_t audio_drv = 0;
    std::u16string normal_bkg, close_bkg, mic_bmp, rtmp;
    uint32_t net_type = 0;
  };
  const Kept& kept() const { return kept_; }

 private:
  void open_send(uint32_t ip, uint16_t port, uint32_t token);

  const EngineFactory make_engine_;
  const SendEngineFactory make_send_engine_;
  const std::shared_ptr<avnet::MediaLog> log_;
  VideoDisplayModel display_;
  Kept kept_;
  bool is_send_ = false;
  std::shared_ptr<VideoDisplayModel> zoom_;
  std::function<void()> show_zoom_;
  std::unique_ptr<TAVReceEngine> rece_;
  std::unique_ptr<TAVSendEngine> send_;
};

}  // namespace av
