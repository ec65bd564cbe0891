#pragma once

// The binding of the outside MP4 writer library (libBoxwriter.so in the
// program folder). TMP4ConvertBase is the process-wide loader; a TMP4Convert
// is one open file and takes a mic's frames as the engines' recorder.
//
// Threads: the writer orders its own calls (audio and video come from two
// threads); create and free on the user-interface thread.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/av/core/ReceiveEngine.h"

namespace platform {
class Library;
}

namespace av {

inline constexpr const char* kBoxwriterFile = "libBoxwriter.so";

class TMP4ConvertBase {
 public:
  static std::shared_ptr<platform::Library> AcquireMP4Convert();
  static void ReleaseMP4Convert();
  static int32_t count();
  static bool Init();
};

class TMP4Convert final : public IAVRecorder {
 public:
  TMP4Convert(const std::filesystem::path& FileName, int32_t nSampleRate, int32_t nChannels, int32_t nPCMBitSize);
  // Frees the writer (DestroyMP4Convert) and releases the library.
  ~TMP4Convert() override;
  TMP4Convert(const TMP4Convert&) = delete;
  TMP4Convert& operator=(const TMP4Convert&) = delete;

  // A writer handle exists.
  bool Init() const { return handle_ != nullptr; }
  void MP4InitMP4();
  void MP4AddAudioStream(const uint8_t* pInData, int32_t nLen);
  void MP4AddVedioStream(const uint8_t* pInData, int32_t nLen, uint8_t bKey, int32_t nThisID);
  void MP4CloseFile();

  void add_audio(const uint8_t* data, int32_t size) override { MP4AddAudioStream(data, size); }
  void add_video(const uint8_t* encoded, int32_t size, int32_t frame_number, bool key) override {
    MP4AddVedioStream(encoded, size, key ? 1 : 0, frame_number);
  }

 private:
  using CreateFn = void*(const char*, int32_t, int32_t, int32_t);
  using HandleFn = void(void*);
  using AudioFn = void(void*, const uint8_t*, int32_t);
  using VideoFn = void(void*, const uint8_t*, int32_t, uint8_t, int32_t);

  std::shared_ptr<platform::Library> library_;
  void* handle_ = nullptr;
  // Bound once at creation.
  HandleFn* init_ = nullptr;
  AudioFn* audio_ = nullptr;
  VideoFn* video_ = nullptr;
  HandleFn* close_ = nullptr;
  HandleFn* destroy_ = nullptr;
  bool closed_ = false;
};

}  // namespace av
