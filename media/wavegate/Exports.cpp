// The C exports of libWavegate.so over the player, device lists and capture.
#include <new>

#include "media/include/Wavegate.h"
#include "media/wavegate/AudioCapture.h"
#include "media/wavegate/AudioPlayer.h"
#include "media/wavegate/DeviceList.h"

using media::AudioCapture;
using media::AudioPlayer;

namespace {
// The handle is cast back unchecked, so it must come from the matching Create function and not yet
// be destroyed.
AudioPlayer* player(void* h) { return static_cast<AudioPlayer*>(h); }
AudioCapture* capture(void* h) { return static_cast<AudioCapture*>(h); }
constexpr size_t kNameRoom = 150;  // what callers give, terminator included
}  // namespace

extern "C" {

// Answers null when memory runs out. The output is not opened until InitAudioPlayer.
void* CreateAudioPlayer(void) { return new (std::nothrow) AudioPlayer(); }

int32_t InitAudioPlayer(void* h, int32_t rate, int32_t channels, int32_t bits, WavegateSpectrumCallback callback,
                        intptr_t user) {
  if (h == nullptr) return 0;
  // C callers cannot handle a C++ exception, so a throw becomes the failure answer 0.
  try {
    return player(h)->init(rate, channels, bits, callback, user) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The 1 means only that the handle was not null: a null frame, a length below 1 or a player
// without init also gives 1.
int32_t AudioPlayData(void* h, const uint8_t* frame, int32_t length) {
  if (h == nullptr) return 0;
  player(h)->play(frame, length);
  return 1;
}

int32_t GetPlayVolume(void* h) { return h == nullptr ? 0 : player(h)->volume(); }

void SetPlayVolume(void* h, int32_t percent) {
  if (h != nullptr) player(h)->set_volume(percent);
}

void SetPlayFFT(void* h, int32_t on) {
  if (h != nullptr) player(h)->set_spectrum(on != 0);
}

void DestroyAudioPlay(void* h) { delete player(h); }

// A failed listing counts as 0 devices. Each call lists the devices afresh, so a count and a later
// index agree only while the devices stay the same.
void GetCapDevCount(int32_t type, int32_t* count) {
  if (count == nullptr) return;
  try {
    *count = static_cast<int32_t>(media::system_device_map(type).size());
  } catch (...) {
    *count = 0;
  }
}

void GetCapDevName(int32_t type, int32_t index, char16_t* name) {
  if (name == nullptr) return;
  // Emptied first, so the caller finds a terminated string even if listing the devices throws.
  name[0] = 0;
  try {
    media::copy_device_name(media::system_device_map(type), index, name, kNameRoom);
  } catch (...) {
  }
}

void* CreateAudioCapture(void) {
  try {
    return new AudioCapture();
  } catch (...) {
    return nullptr;
  }
}

// The three unnamed integers are ignored.
int32_t InitAudio(void* h, int32_t index, int32_t, int32_t, int32_t, WavegateFrameCallback callback,
                  intptr_t user) {
  if (h == nullptr) return 0;
  try {
    return capture(h)->init(index, callback, user) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// A null handle answers 0, the same as a failed start.
int32_t StartAudio(void* h) { return h != nullptr && capture(h)->start() ? 1 : 0; }
int32_t StopAudio(void* h) { return h != nullptr && capture(h)->stop() ? 1 : 0; }
int32_t GetCapVolume(void* h) { return h == nullptr ? 0 : capture(h)->volume(); }

void SetCapVolume(void* h, int32_t value) {
  if (h != nullptr) capture(h)->set_volume(value);
}

void SetCapFFT(void* h, int32_t on) {
  if (h != nullptr) capture(h)->set_spectrum(on != 0);
}

// Deleting null does nothing, so a failed create may be passed here.
void DestroyAudioCapture(void* h) { delete capture(h); }

}  // extern "C"
