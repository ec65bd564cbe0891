#pragma once

// The binding of the outside capture library ("libCamtapx.so" in the program
// folder): TCamtapBase, the process-wide loader whose thirteen exports are
// bound once when it loads, and TCamtap, one capture object whose three
// events the library's threads raise.
//
// Threads: create, switch and free on the user-interface thread (the library
// sets its sound system up there); the events run on the library's video and
// audio threads. Stop, StopAudio, StopVideo and the destructor join those
// threads: never call them from an event.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Library;
}

namespace av {

inline constexpr const char* kCamtapFile = "libCamtapx.so";

// The library's exports, in its own argument order. Any may be null (a
// missing export): the call it would make answers 0 or does nothing.
struct CamtapExports {
  using VideoCallback = void (*)(const uint8_t* data, uint32_t size, int64_t time_stamp, uint8_t key, void* user);
  using AudioCallback = void (*)(const uint8_t* data, uint32_t size, int64_t time_stamp, const int32_t* levels11,
                                 void* user);
  using RgbCallback = void (*)(const uint8_t* data, uint32_t size, void* user);

  void* (*CreateWavegate)(VideoCallback, AudioCallback, RgbCallback, void* user) = nullptr;
  void (*DestroyWavegate)(void* handle) = nullptr;
  int32_t (*GetCapDevCount)(void* handle, int32_t* count, int32_t type) = nullptr;
  int32_t (*GetCapDevName)(void* handle, int32_t index, char16_t* name, int32_t type) = nullptr;
  int32_t (*SetVideoCapDevProperty)(void* handle, int32_t width, int32_t height, int32_t frame_rate,
                                    const char16_t* device) = nullptr;
  int32_t (*SetAudioCapDevProperty)(void* handle, int32_t channels, int32_t rate, int32_t bits,
                                    const char16_t* device) = nullptr;
  int32_t (*SetRTMPURL)(void* handle, const char* url) = nullptr;
  int32_t (*Start)(void* handle) = nullptr;
  void (*Stop)(void* handle) = nullptr;
  void (*StartAudio)(void* handle) = nullptr;
  void (*StopAudio)(void* handle) = nullptr;
  void (*StartVideo)(void* handle) = nullptr;
  void (*StopVideo)(void* handle) = nullptr;
};

class TCamtapBase {
 public:
  // The bound exports with one more reference on the library, or null when
  // it did not load (nothing counted then).
  static std::shared_ptr<const CamtapExports> AcquireCamtap();
  static void ReleaseCamtap();
  static int32_t count();
  static bool Init();
};

inline constexpr int32_t kCamtapVideo = 0;
inline constexpr int32_t kCamtapAudio = 1;

class TCamtap {
 public:
  using TOnVideoData = std::function<void(const uint8_t* data, uint32_t cbSize, int64_t timeStamp, bool isKeyFrame)>;
  using TOnAudioData =
      std::function<void(const uint8_t* data, uint32_t cbSize, int64_t timeStamp, const int32_t* fftOut)>;
  using TOnVideoDataRGB = std::function<void(const uint8_t* data, uint32_t cbSize)>;

  // `exports`: a table to use instead of the library (tests); null: the
  // library through TCamtapBase.
  TCamtap(TOnVideoData CallBackVideo, TOnAudioData CallBackAudio, TOnVideoDataRGB CallVideoDataRGB,
          std::shared_ptr<const CamtapExports> exports = nullptr);
  // Stop, DestroyWavegate, release.
  ~TCamtap();
  TCamtap(const TCamtap&) = delete;
  TCamtap& operator=(const TCamtap&) = delete;

  bool Init() const { return handle_ != nullptr; }
  bool Running() const { return run_; }

  bool GetCapDevCount(int32_t& nDevCount, int32_t nType);
  bool GetCapDevName(int32_t nIndex, std::u16string& strDevName, int32_t nType);
  // An empty device name is passed as none (null).
  bool SetVideoCapDevProperty(int32_t nImageWidth, int32_t nImageHeight, const std::u16string& strDeviceID,
                              int32_t nFrameRate);
  bool SetAudioCapDevProperty(int32_t nChannels, int32_t nSamplesPerSec, const std::u16string& strDeviceID,
                              int32_t wBitsPerSample);
  // An empty address is passed as null.
  bool SetRTMPURL(const std::string& strUrlName);
  bool Start();
  void Stop();
  void StartAudio();
  void StopAudio();
  void StartVideo();
  void StopVideo();

 private:
  static void on_video(const uint8_t* data, uint32_t size, int64_t ts, uint8_t key, void* user);
  static void on_audio(const uint8_t* data, uint32_t size, int64_t ts, const int32_t* levels, void* user);
  static void on_rgb(const uint8_t* data, uint32_t size, void* user);

  const TOnVideoData on_video_;
  const TOnAudioData on_audio_;
  const TOnVideoDataRGB on_rgb_;
  std::shared_ptr<const CamtapExports> exports_;
  bool from_library_ = false;
  void* handle_ = nullptr;
  bool run_ = false;
};

}  // namespace av
