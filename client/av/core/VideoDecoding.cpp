#include "client/av/core/VideoDecoding.h"

#include <string>

#include "client/av/core/SharedLibrary.h"
#include "platform/Library.h"

namespace av {

namespace {
SharedLibrary& codec_library() {
  static SharedLibrary library(kCodecFile);
  return library;
}
}  // namespace

std::shared_ptr<platform::Library> TAVCodeBase::AcquireAVCodec() { return codec_library().Acquire(); }
void TAVCodeBase::ReleaseAVCodec() { codec_library().Release(); }
int32_t TAVCodeBase::count() { return codec_library().count(); }
bool TAVCodeBase::Init() { return codec_library().loaded(); }

TVDeCode::TVDeCode(std::shared_ptr<avnet::MediaLog> log)
    : log_(log ? std::move(log) : avnet::silent_media_log()), library_(TAVCodeBase::AcquireAVCodec()) {
  if (!library_) return;
  auto* create = library_->function<CreateFn>("CreateVDecoder");
  init_ = library_->function<InitFn>("InitVDecoder");
  destroy_ = library_->function<DestroyFn>("DestroyVDecoder");
  try {
    handle_ = create != nullptr ? create() : nullptr;
  } catch (...) {
    handle_ = nullptr;
  }
  // Bound once, with a handle.
  if (handle_ != nullptr) decode_ = library_->function<DecodeFn>("VDecode");
}

TVDeCode::~TVDeCode() {
  if (handle_ != nullptr && destroy_ != nullptr) destroy_(handle_);
  handle_ = nullptr;
  if (library_) {
    library_.reset();
    TAVCodeBase::ReleaseAVCodec();
  }
}

void TVDeCode::InitVDecoder() {
  if (handle_ != nullptr && init_ != nullptr) init_(handle_);
}

int32_t TVDeCode::VDecode(const uint8_t* instream, int32_t len, uint8_t* outstream) {
  if (decode_ == nullptr || handle_ == nullptr) return 0;
  int32_t key = 0;
  int32_t n = 0;
  try {
    n = decode_(handle_, instream, len, outstream, &key);
  } catch (...) {
    return 0;
  }
  key_ = key;
  if (n > kPictureBytes) {
    log_->daily("VDecode: " + std::to_string(n) + " bytes is more than a picture");
    return 0;
  }
  return n;
}

int32_t TVDeCode::decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) {
  key = 0;
  // The library writes a whole picture; a smaller room cannot take one.
  if (capacity < kPictureBytes) return 0;
  const int32_t n = VDecode(in, len, out);
  key = key_;
  return n;
}

}  // namespace av
