#pragma once

// The receiving chain of a mic panel: registration and media from the relay
// (TRecvClient) -> the audio and video jitter caches -> audio playback
// (TAudioReceive) and the video display (VideoDisplayModel), with hooks for
// the recorder and the zoom window.
//
// Threads: media arrive on the relay socket's receive thread and are only
// queued in the caches there; audio leaves on the audio cache's own thread
// (playback and the recorder hook); video is put together and decoded on
// the engine's decode thread (VideoDecodeThread), which hands each picture
// to the display's model (and the zoom window's and the recorder), and
// raises the video-out event there; everything else - StepVideo (which only
// asks the decode thread for a step), StepLevels and every public call - on
// the user-interface thread, whose timers the panel runs. Open, Close and
// the video switch wait for a step in flight before they touch the video
// cache, and a picture decoded after video was switched off is dropped. No
// sleep anywhere: teardown joins the socket threads (disconnect), the
// decode thread and the audio thread (the caches).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/av/core/AudioReceiver.h"
#include "client/av/core/VideoDecodeThread.h"
#include "client/av/core/VideoDisplayModel.h"
#include "client/av/net/AudioCache.h"
#include "client/av/net/ThreadNames.h"
#include "client/av/net/MediaSettings.h"
#include "client/av/net/RecvClient.h"
#include "client/av/net/VideoCache.h"

namespace platform {
class Clock;
}

namespace av {

// Where a recording takes the media (filled by the recorder); called under
// the engine's recorder mutex, audio on the audio thread, video on the
// decode thread.
class IAVRecorder {
 public:
  virtual ~IAVRecorder() = default;
  // The encoded audio bytes behind the 16-byte header.
  virtual void add_audio(const uint8_t* data, int32_t size) = 0;
  virtual void add_video(const uint8_t* encoded, int32_t size, int32_t frame_number, bool key) = 0;
};

class TAVReceEngine {
 public:
  using TVolumeOutEvent = std::function<void(uint32_t AVolume)>;
  using TVideoOutEvent = std::function<void()>;
  using TFFTDataOutEvent = std::function<void(const int32_t* AFFTData, int32_t AFFTLength)>;

  struct Options {
    avnet::MediaSettings settings;
    std::shared_ptr<avnet::MediaLog> log;  // null: silent
    const platform::Clock* clock = nullptr;  // null: the system clock
    bool start_threads = true;  // false: tests drive registration, scans and the audio cache
    // Makes each video cache's decoder; null: the Codec library (TVDeCode).
    std::function<std::unique_ptr<avnet::IVideoDecoder>()> make_decoder;
    // Decoding on a thread of its own; unset: as start_threads (false:
    // StepVideo decodes on the caller's thread, for tests on a manual clock).
    std::optional<bool> decode_thread;
  };

  explicit TAVReceEngine(VideoDisplayModel& display);
  TAVReceEngine(VideoDisplayModel& display, Options options);
  ~TAVReceEngine();
  TAVReceEngine(const TAVReceEngine&) = delete;
  TAVReceEngine& operator=(const TAVReceEngine&) = delete;

  // The centre's IP as carried (first octet lowest).
  void Open(uint32_t AIP, uint16_t APort, uint16_t ANetType, uint32_t AToken);
  void Close();
  void SetVideoRece(bool AIsOn);
  void SetAudioRece(bool AIsOn);
  void SetVideoCache(uint32_t ATime);
  void SetAudioCache(uint32_t ATime);
  void SetAudioVolume(int32_t nValue);
  void SetVideoMode(int NewMode);
  void SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp);
  // 1 with the picture written, else 0 (also when not active).
  int32_t Capture(const std::filesystem::path& APath);
  // Shows the zoom window when one is hooked in (nothing until then).
  void ScaleVideo();
  // Closes a recording still open, then opens a writer for strPath (22,050
  // Hz, 2 channels, 16 bits): true when the writer opened.
  bool SaveAVFileBegin(const std::filesystem::path& strPath);
  // Closes and frees the recording, when one is open.
  void SaveAVFileEnd();
  void DrawFrame();

  // The panel's timers: one video cache step (asked of the decode thread),
  // one level poll.
  void StepVideo(uint32_t now);
  void StepLevels();
  // Waits until the video steps asked for so far have run.
  void WaitVideoSteps();

  bool Active() const { return active_; }
  bool ReceAudio() const { return rece_audio_.load(); }
  bool ReceVideo() const { return rece_video_.load(); }
  bool HasVideo() const { return has_video_.load(); }
  void SetOnVolumeOut(TVolumeOutEvent fn) { on_volume_out_ = std::move(fn); }
  void SetOnVideoOut(TVideoOutEvent fn) { on_video_out_ = std::move(fn); }
  void SetOnFFTDataOut(TFFTDataOutEvent fn) { on_fft_out_ = std::move(fn); }

  // Hooks for the recorder and the zoom window; set from the UI thread. The
  // video-out handler is set before Open (the decode thread raises it).
  void SetRecorder(std::shared_ptr<IAVRecorder> recorder);
  void SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::function<void()> show);

  // A payload from the relay (its receive thread; tests call it directly).
  void OnAVPack(const uint8_t* p, int32_t n);

  avnet::TRecvClient& recv_client() { return *recv_; }
  avnet::TAudioCache& audio_cache() { return *audio_cache_; }
  avnet::TVideoCache& video_cache() { return *video_cache_; }
  TAudioReceive& audio_receive() { return audio_; }

 private:
  void on_audio_out(const uint8_t* p, int32_t n);
  void on_video_out(const uint8_t* p, int32_t n, const uint8_t* enc, int32_t enc_n, bool key);
  std::shared_ptr<VideoDisplayModel> zoom() const;

  const Options options_;
  // The name of this engine's threads ("rx<n>:<role>"): each mic's cost
  // reads apart in /proc and a profile.
  const std::string thread_tag_ = avnet::NextMediaTag("rx");
  const std::shared_ptr<avnet::MediaLog> log_;
  VideoDisplayModel& display_;
  TAudioReceive audio_;
  std::unique_ptr<avnet::TAudioCache> audio_cache_;
  std::unique_ptr<avnet::TVideoCache> video_cache_;

  bool active_ = false;
  std::atomic<bool> has_video_{false};
  std::atomic<bool> rece_video_{false};
  std::atomic<bool> rece_audio_{false};
  TVolumeOutEvent on_volume_out_;
  TVideoOutEvent on_video_out_;
  TFFTDataOutEvent on_fft_out_;

  std::mutex recorder_mutex_;  // the one lock of the recording
  std::shared_ptr<IAVRecorder> recorder_;
  // The engine's own recording (also set as recorder_); closed on End and
  // when the engine goes.
  std::shared_ptr<class TMP4Convert> mp4_;
  mutable std::mutex zoom_mutex_;
  std::shared_ptr<VideoDisplayModel> zoom_;
  std::function<void()> show_zoom_;

  // After the caches and hooks it steps into; joined before they go.
  std::unique_ptr<VideoDecodeThread> decode_;

  // Last: its sockets' threads call into the fields above.
  std::unique_ptr<avnet::TRecvClient> recv_;
};

}  // namespace av
