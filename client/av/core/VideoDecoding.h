#pragma once

// The binding of the video decoder library ("libCodec.so" in the program
// folder): one process-wide loader (AcquireAVCodec / ReleaseAVCodec) and one
// decoder per video cache (TVDeCode), which the cache drives through avnet's
// decoder interface.
//
// Threads: created and freed on the user-interface thread (with the video
// caches, so the loader's count changes there only); a decoder decodes on
// one thread at a time, its receive engine's decode thread.

#include <cstdint>
#include <memory>

#include "client/av/net/MediaLog.h"
#include "client/av/net/VideoDecoder.h"

namespace platform {
class Library;
}

namespace av {

inline constexpr const char* kCodecFile = "libCodec.so";
inline constexpr int32_t kPictureBytes = 320 * 240 * 3;  // 230,400

// The loader object: the library and whether it loaded.
class TAVCodeBase {
 public:
  static std::shared_ptr<platform::Library> AcquireAVCodec();
  static void ReleaseAVCodec();
  // References held now, and whether the library is loaded (tests).
  static int32_t count();
  static bool Init();
};

class TVDeCode final : public avnet::IVideoDecoder {
 public:
  explicit TVDeCode(std::shared_ptr<avnet::MediaLog> log = nullptr);
  ~TVDeCode() override;
  TVDeCode(const TVDeCode&) = delete;
  TVDeCode& operator=(const TVDeCode&) = delete;

  // A decoder handle exists.
  bool Init() const { return handle_ != nullptr; }
  void InitVDecoder();
  // The export's result (0 when not bound). A result above the picture's
  // 230,400 bytes is a failure (logged, 0).
  int32_t VDecode(const uint8_t* instream, int32_t len, uint8_t* outstream);
  int32_t nIsKeyFrame() const { return key_; }

  // avnet::IVideoDecoder
  bool usable() const override { return Init(); }
  void init() override { InitVDecoder(); }
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override;

 private:
  using CreateFn = void*();
  using InitFn = int32_t(void*);
  using DecodeFn = int32_t(void*, const uint8_t*, int32_t, uint8_t*, int32_t*);
  using DestroyFn = void(void*);

  const std::shared_ptr<avnet::MediaLog> log_;
  std::shared_ptr<platform::Library> library_;
  void* handle_ = nullptr;
  InitFn* init_ = nullptr;
  DecodeFn* decode_ = nullptr;
  DestroyFn* destroy_ = nullptr;
  int32_t key_ = 0;
};

}  // namespace av
