#include <exception>
#include <new>

#include "outside/boxwriter/Boxwriter.h"
#include "outside/boxwriter/Mp4Writer.h"

using boxwriter::Mp4Writer;

namespace {
Mp4Writer* writer(void* h) { return static_cast<Mp4Writer*>(h); }
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* CreateMP4Convert(const char* utf8, int32_t rate, int32_t ch,
                                                               int32_t /*bits*/) {
  if (utf8 == nullptr || *utf8 == 0) return nullptr;
  try {
    auto* w = new Mp4Writer(std::filesystem::path(utf8), rate, ch);
    if (!w->ok()) {
      delete w;
      return nullptr;
    }
    return w;
  } catch (const std::exception&) {
    return nullptr;
  }
}

__attribute__((visibility("default"))) void MP4InitMP4(void* h) {
  if (h != nullptr) writer(h)->init();
}

__attribute__((visibility("default"))) void MP4AddAudioStream(void* h, const uint8_t* data, int32_t len) {
  if (h != nullptr) writer(h)->add_audio(data, len);
}

__attribute__((visibility("default"))) void MP4AddVedioStream(void* h, const uint8_t* data, int32_t len, uint8_t key,
                                                               int32_t frameNo) {
  if (h != nullptr) writer(h)->add_video(data, len, key != 0, frameNo);
}

__attribute__((visibility("default"))) void MP4CloseFile(void* h) {
  if (h != nullptr) writer(h)->close();
}

__attribute__((visibility("default"))) void DestroyMP4Convert(void* h) { delete writer(h); }
}
