#pragma once

// The sending chain of the user's own mic: the capture (TVideoCapture) ->
// slices of at most 900 bytes stamped with a strictly increasing tick ->
// the send client (video on channel 1, audio on channel 2) -> the media
// centre, and the recorder when one is open.
//
// Threads: Open, Close, the switches and the recorder's Begin/End on the
// user-interface thread; video and audio arrive on the capture library's two
// threads, which read the flags (atomics), own their tick source and the
// slicing buffer, and call BroadcastPack. The recorder is used under one
// mutex. No lock is held across a display call, a send or a join.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/av/core/GetTick.h"
#include "client/av/core/ReceiveEngine.h"
#include "client/av/core/VideoCapture.h"
#include "client/av/net/SendClient.h"
#include "client/av/net/ThreadNames.h"
#include "client/av/net/VideoSlices.h"

namespace av {

// A recording the send engine feeds: the receiving side's recorder plus the
// close that finishes the file.
class ISendRecorder : public IAVRecorder {
 public:
  virtual void close() = 0;
};

class TAVSendEngine {
 public:
  using TVolumeOutEvent = std::function<void(uint32_t AVolume)>;
  using TVideoOutEvent = std::function<void()>;
  using TFFTDataOutEvent = std::function<void(const int32_t* AFFTData, int32_t AFFTLength)>;
  // Opens a recording at the path; null when no writer opened.
  using RecorderFactory = std::function<std::shared_ptr<ISendRecorder>(const std::filesystem::path&)>;
  // Where a finished slice or audio record goes instead of the send client
  // (benchmarks); null: BroadcastPack.
  using Broadcast = std::function<void(uint32_t channel, const uint8_t* data, int32_t size)>;

  struct Options {
    TVideoCapture::Options capture = TVideoCapture::Options::from_settings();
    avnet::TSendClient::Options send;
    const platform::Clock* clock = nullptr;  // the ticks' clock; null: the system clock
    RecorderFactory open_recorder;           // null: libBoxwriter.so through TMP4Convert
    Broadcast broadcast;
  };

  explicit TAVSendEngine(VideoDisplayModel& display);
  TAVSendEngine(VideoDisplayModel& display, Options options);
  // Stops the capture (joins), disconnects, closes a recording, frees.
  ~TAVSendEngine();
  TAVSendEngine(const TAVSendEngine&) = delete;
  TAVSendEngine& operator=(const TAVSendEngine&) = delete;

  // The centre's IP as carried (first octet lowest).
  void Open(int32_t ADrv, uint32_t AIP, uint16_t APort, uint32_t AToken);
  void Close();
  void SetVideoSend(bool AIsOn);
  void SetAudioSend(bool AIsOn);
  void SetAudioDrvIndex(int32_t nAudioDrvIndex);
  void SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp);
  void SetVideoMode(int NewMode);
  void SetVideoFrameRate(int32_t NewFrameRate);
  void SetVideoRate(int32_t) {}
  void SetAudioVolume(int32_t nVolume);
  void SetRtmpURL(const std::string& strRtmp);
  void ScaleVideo();
  int32_t Capture(const std::filesystem::path& APath);
  void DrawFrame();
  // Closes a recording still open, then opens one at the path: true when
  // the writer opened.
  bool SaveAVFileBegin(const std::filesystem::path& strPath);
  void SaveAVFileEnd();
  bool Recording() const;

  bool Active() const { return active_.load(); }
  bool SendVideo() const { return send_video_.load(); }
  bool SendAudio() const { return send_audio_.load(); }
  bool HasVideo() const { return has_video_.load(); }
  void SetOnVolumeOut(TVolumeOutEvent fn) { on_volume_out_ = std::move(fn); }
  // Raised on the capture thread with the first frame after each Open.
  void SetOnVideoOut(TVideoOutEvent fn) { on_video_out_ = std::move(fn); }
  void SetOnFFTDataOut(TFFTDataOutEvent fn) { on_fft_out_ = std::move(fn); }
  // The zoom window: its model, its "shown" flag, and how to show and hide it.
  void SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::shared_ptr<std::atomic<bool>> visible,
               std::function<void()> show, std::function<void()> hide);

  TVideoCapture& capture() { return *capture_; }
  avnet::TSendClient& send_client() { return *send_; }

 private:
  void on_video(const uint8_t* frame, int32_t size, bool key);
  void on_audio(uint8_t* record, int32_t size);
  void broadcast(uint32_t channel, const uint8_t* data, int32_t size);
  void close_recorder();

  Options options_;
  // The name of this engine's threads ("tx<n>:<role>").
  const std::string thread_tag_ = avnet::NextMediaTag("tx");
  std::atomic<bool> active_{false};
  std::atomic<bool> send_video_{true};
  std::atomic<bool> send_audio_{true};
  std::atomic<bool> has_video_{false};
  std::string rtmp_path_;
  std::function<void()> show_zoom_;
  TVolumeOutEvent on_volume_out_;
  TVideoOutEvent on_video_out_;
  TFFTDataOutEvent on_fft_out_;

  // The capture's video thread.
  int32_t frame_index_ = 0;
  TGetTick video_tick_;
  avnet::TVideoSplitPackage slicer_;
  std::unique_ptr<uint8_t[]> code_buffer_;  // header + frame: 230,500 bytes
  // The capture's audio thread.
  TGetTick audio_tick_;

  mutable std::mutex recorder_mutex_;  // the one lock of the recording
  std::shared_ptr<ISendRecorder> recorder_;

  std::unique_ptr<avnet::TSendClient> send_;
  // Last: its threads call into the fields above.
  std::unique_ptr<TVideoCapture> capture_;
};

}  // namespace av
