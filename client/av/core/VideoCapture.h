#pragma once

// The capture side of the user's own mic: configures the capture library for
// 320 x 240 at 10 frames a second and 2 x 22,050 Hz x 16 bits, puts the
// media headers on what it delivers, and shows the preview (the picture and
// the sound levels) on the panel's display.
//
// Threads: Open, Stop and the switches on the user-interface thread (the
// switching pauses block it briefly); the library's events on its video and
// audio threads. The flags those threads read are atomics; the frame buffer,
// the audio record and the frame numbers belong to this object and the one
// library thread that fills each. The 11 levels are atomics: the audio thread
// writes them, the picture thread passes them on and clears them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/av/core/Camtap.h"
#include "client/av/core/VideoDisplayModel.h"
#include "client/av/net/MediaWire.h"

namespace platform {
class Clock;
}

namespace av {

inline constexpr int32_t kMaxAudioFrame = 885;
inline constexpr int32_t kAudioRecordSize = 901;  // 16-byte header + 885

class TVideoCapture {
 public:
  using TOnOutVideo = std::function<void(const uint8_t* AVideo, int32_t ASize, bool isKeyFrame,
                                         const avnet::TVideoFramePackHeader& vfph)>;
  using TOnOutAudio = std::function<void(uint8_t* AVideo, int32_t ASize, const int32_t* fftOut)>;

  struct Options {
    std::shared_ptr<const CamtapExports> exports;  // null: the library
    const platform::Clock* clock = nullptr;        // null: the system clock
    // The pauses of the audio switch and of a device change (settings
    // Timing/CaptureSwitchPauseMs, Timing/CaptureDeviceSwitchPauseMs).
    std::chrono::milliseconds switch_pause{200};
    std::chrono::milliseconds device_switch_pause{500};
    // How a pause is taken; null: sleeping the calling thread.
    std::function<void(std::chrono::milliseconds)> pause;
    // Options from the process's settings.
    static Options from_settings();
  };

  explicit TVideoCapture(VideoDisplayModel& display);
  TVideoCapture(VideoDisplayModel& display, Options options);
  // Stops when connected (joins the library's threads), closes the display.
  ~TVideoCapture();
  TVideoCapture(const TVideoCapture&) = delete;
  TVideoCapture& operator=(const TVideoCapture&) = delete;

  // Set before Open; the events run on the library's threads.
  void SetOnOutVideo(TOnOutVideo fn) { on_out_video_ = std::move(fn); }
  void SetOnOutAudio(TOnOutAudio fn) { on_out_audio_ = std::move(fn); }
  // The zoom window's model and whether it is shown now; its pictures come
  // from the library's thread while `visible` is set.
  void SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::shared_ptr<std::atomic<bool>> visible,
               std::function<void()> hide);

  bool Open();
  void Stop();
  void SetVideoSend(bool AIsOn);
  void SetAudioSend(bool AIsOn);
  void SetAudioDrvIndex(int32_t nAudioDrvIndex);
  void SetVolume(int32_t nVolume);
  void ClearVolumeData();
  void SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp);
  void SetVideoMode(int NewMode);
  void ReDrawLastFrame();
  int32_t Capture(const std::filesystem::path& APath);
  std::u16string GetVideoDrvName(int32_t AIndex) const;

  int32_t VideoDrvIndex() const { return video_drv_index_; }
  void SetVideoDrvIndex(int32_t i) { video_drv_index_ = i; }
  int32_t AudioDrvIndex() const { return audio_drv_index_; }
  int32_t VideoFrameRate() const { return video_frame_rate_; }
  void SetVideoFrameRate(int32_t r) { video_frame_rate_ = r; }
  bool Connected() const { return connected_.load(); }
  bool HasVideoDrv() const { return video_drv_count_ > 0; }
  int32_t VideoDrvCount() const { return video_drv_count_; }
  bool SendVideo() const { return send_video_.load(); }
  bool SendAudio() const { return send_audio_.load(); }
  const std::string& RtmpPath() const { return rtmp_path_; }
  void SetRtmpPath(std::string path) { rtmp_path_ = std::move(path); }
  std::array<int32_t, 11> Levels() const;
  TCamtap& camtap() { return *camtap_; }

 private:
  void configure_and_start();
  void count_devices();
  void work_out_audio_name();
  void pause(std::chrono::milliseconds ms);
  uint32_t now() const;

  void on_video(const uint8_t* data, uint32_t size, int64_t ts, bool key);
  void on_audio(const uint8_t* data, uint32_t size, int64_t ts, const int32_t* levels);
  void on_rgb(const uint8_t* data, uint32_t size);

  const Options options_;
  VideoDisplayModel& display_;
  TOnOutVideo on_out_video_;
  TOnOutAudio on_out_audio_;
  std::shared_ptr<VideoDisplayModel> zoom_;
  std::shared_ptr<std::atomic<bool>> zoom_visible_;
  std::function<void()> hide_zoom_;

  std::atomic<bool> send_video_{true};
  std::atomic<bool> send_audio_{true};
  std::atomic<bool> connected_{false};
  std::atomic<bool> muted_{false};  // the microphone's volume is 0
  std::array<std::atomic<int32_t>, 11> levels_{};
  std::atomic<uint32_t> tick_count_{0};

  // User-interface thread.
  int32_t video_drv_count_ = 0;
  int32_t video_drv_index_ = 0;
  int32_t audio_drv_index_ = 0;
  std::u16string video_name_;
  std::u16string audio_name_;
  int32_t video_frame_rate_ = 10;
  uint32_t last_video_buffer_time_ = 0;
  std::string rtmp_path_;

  // The library's video thread.
  int32_t video_frame_index_ = 0;
  std::unique_ptr<uint8_t[]> frame_buffer_;
  // The library's audio thread.
  int32_t audio_frame_index_ = 0;
  std::array<uint8_t, kAudioRecordSize> audio_record_{};

  // Last: its threads call into the fields above.
  std::unique_ptr<TCamtap> camtap_;
};

}  // namespace av
