// The C exports of libCamtapx.so over the capture object.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include "outside/camtap/Capture.h"
#include "outside/camtap/include/Camtap.h"
#include "platform/Library.h"

using camtap::Capture;

namespace {

Capture* of(void* handle) { return static_cast<Capture*>(handle); }

// No exception leaves the library.
template <class Fn>
auto guarded(Fn&& fn, decltype(fn()) failed) noexcept -> decltype(fn()) {
  try {
    return fn();
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" {

void* CreateWavegate(CamtapVideoCallback video, CamtapAudioCallback audio, CamtapRgbCallback rgb, void* user) {
  // libavcodec and the libraries it loads (cairo's pixman among them) keep
  // caches in their own globals for the life of the process. In a program that
  // does not link them and loads and unloads this library, they would go with
  // it and leave those caches where nothing reaches them, at every load.
  // libavcodec is therefore kept loaded; this library itself still goes.
  platform::keep_loaded_for_life(&avcodec_version);
  return guarded([&]() -> void* { return new Capture(camtap::Callbacks{video, audio, rgb, user}); }, nullptr);
}

void DestroyWavegate(void* handle) {
  guarded([&] { delete of(handle); return 0; }, 0);
}

int32_t GetCapDevCount(void* handle, int32_t* count, int32_t type) {
  if (handle == nullptr || count == nullptr || (type != CAMTAP_VIDEO && type != CAMTAP_AUDIO)) return 0;
  return guarded([&]() -> int32_t { *count = of(handle)->device_count(type); return 1; }, 0);
}

int32_t GetCapDevName(void* handle, int32_t index, char16_t* name, int32_t type) {
  if (handle == nullptr || name == nullptr) return 0;
  return guarded([&]() -> int32_t { return of(handle)->device_name(index, name, type) ? 1 : 0; }, 0);
}

int32_t SetVideoCapDevProperty(void* handle, int32_t width, int32_t height, int32_t frame_rate,
                               const char16_t* device) {
  if (handle == nullptr) return 0;
  return guarded([&]() -> int32_t { return of(handle)->set_video(width, height, frame_rate, device) ? 1 : 0; }, 0);
}

int32_t SetAudioCapDevProperty(void* handle, int32_t channels, int32_t rate, int32_t bits, const char16_t* device) {
  if (handle == nullptr) return 0;
  return guarded([&]() -> int32_t { return of(handle)->set_audio(channels, rate, bits, device) ? 1 : 0; }, 0);
}

int32_t SetRTMPURL(void* handle, const char* url) {
  if (handle == nullptr) return 0;
  return guarded([&]() -> int32_t { return of(handle)->set_url(url) ? 1 : 0; }, 0);
}

int32_t Start(void* handle) {
  if (handle == nullptr) return 0;
  return guarded([&]() -> int32_t { return of(handle)->start() ? 1 : 0; }, 0);
}

void Stop(void* handle) {
  if (handle != nullptr) guarded([&] { of(handle)->stop(); return 0; }, 0);
}

void StartAudio(void* handle) {
  if (handle != nullptr) guarded([&] { of(handle)->start_audio(); return 0; }, 0);
}

void StopAudio(void* handle) {
  if (handle != nullptr) guarded([&] { of(handle)->stop_audio(); return 0; }, 0);
}

void StartVideo(void* handle) {
  if (handle != nullptr) guarded([&] { of(handle)->start_video(); return 0; }, 0);
}

void StopVideo(void* handle) {
  if (handle != nullptr) guarded([&] { of(handle)->stop_video(); return 0; }, 0);
}

}  // extern "C"
