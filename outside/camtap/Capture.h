// One capture object of the capture library: the chosen devices and formats,
// and while running one video thread and one audio thread that call the
// caller's callbacks.
//
// Threads: the operations come from the caller's threads, one at a time
// (one mutex orders them); stops join the medium's thread, so no callback
// runs after they return. Callbacks must not call back into the object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "outside/camtap/VideoSource.h"
#include "outside/camtap/include/Camtap.h"
#include "media/wavegate/CaptureSource.h"
#include "media/wavegate/PortAudio.h"

namespace camtap {

inline constexpr size_t kNameUnits = 130;  // 260 bytes, terminator included
inline constexpr int kLevelCount = 11;

struct Callbacks {
  CamtapVideoCallback video = nullptr;
  CamtapAudioCallback audio = nullptr;
  CamtapRgbCallback rgb = nullptr;
  void* user = nullptr;
};

class Capture {
 public:
  explicit Capture(Callbacks callbacks);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  int32_t device_count(int32_t type) const;
  // Fills `out` (kNameUnits units); false for an unknown type.
  bool device_name(int32_t index, char16_t* out, int32_t type) const;
  bool set_video(int32_t width, int32_t height, int32_t frame_rate, const char16_t* device);
  bool set_audio(int32_t channels, int32_t rate, int32_t bits, const char16_t* device);
  bool set_url(const char* url);
  std::string url() const;

  bool start();
  void stop();
  bool start_video();
  void stop_video();
  bool start_audio();
  void stop_audio();

  bool video_running() const;
  bool audio_running() const;

 private:
  struct VideoChoice {
    VideoDevice device;
    int width = 320, height = 240, frame_rate = 10;
  };
  bool start_video_locked();
  void stop_video_locked();
  bool start_audio_locked();
  void stop_audio_locked();
  struct VideoRun;
  struct AudioRun;
  void run_video(std::unique_ptr<VideoRun> run);
  void run_audio(std::unique_ptr<AudioRun> run);

  const Callbacks callbacks_;
  // Held from creation to destruction, so the sound system is set up and let
  // go on the caller's thread, never on the audio thread.
  media::PortAudioUse portaudio_;

  mutable std::mutex mutex_;  // the fields below; never taken by the threads
  std::optional<VideoChoice> video_;
  std::optional<std::u16string> audio_;  // the input's display name
  std::string url_;
  std::thread video_thread_;
  std::shared_ptr<VideoSource> video_source_;
  std::thread audio_thread_;
  std::shared_ptr<media::LatestBufferStore> audio_store_;
  std::atomic<bool> video_stop_{false};
};

}  // namespace camtap
