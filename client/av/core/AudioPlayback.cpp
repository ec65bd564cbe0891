#include "client/av/core/AudioPlayback.h"

#include <array>

#include "client/av/core/SharedLibrary.h"
#include "platform/Library.h"

namespace av {

namespace {
SharedLibrary& wavegate() {
  // Once loaded the audio library stays: unloading it takes the sound
  // system's client libraries with it, and loading those again and again
  // (a receiver's audio switched off and on) crashes inside them.
  static SharedLibrary library(kWavegateFile, true);
  return library;
}

template <typename Fn>
Fn* bound(const std::shared_ptr<platform::Library>& lib, const char* name) {
  return lib ? lib->function<Fn>(name) : nullptr;
}
}  // namespace

std::shared_ptr<platform::Library> TAACCodecBase::AcquireAACCodec() { return wavegate().Acquire(); }
void TAACCodecBase::ReleaseAACCodec() { wavegate().Release(); }
int32_t TAACCodecBase::count() { return wavegate().count(); }
bool TAACCodecBase::Init() { return wavegate().loaded(); }

TAACAudioPlayer::TAACAudioPlayer(TOnFFTData CallBackFFT)
    : on_fft_(std::move(CallBackFFT)), library_(TAACCodecBase::AcquireAACCodec()) {
  if (auto* create = bound<CreateFn>(library_, "CreateAudioPlayer")) {
    try {
      handle_ = create();
    } catch (...) {
      handle_ = nullptr;
    }
  }
}

TAACAudioPlayer::~TAACAudioPlayer() {
  if (handle_ != nullptr) {
    if (auto* destroy = bound<DestroyFn>(library_, "DestroyAudioPlay")) destroy(handle_);
    handle_ = nullptr;
  }
  if (library_) {
    library_.reset();
    TAACCodecBase::ReleaseAACCodec();
  }
}

int32_t TAACAudioPlayer::InitAudioPlayer(int32_t nSampleRate, int32_t nChannels, int32_t nPCMBitSize) {
  auto* init = bound<InitFn>(library_, "InitAudioPlayer");
  if (init == nullptr || handle_ == nullptr) return 0;
  return init(handle_, nSampleRate, nChannels, nPCMBitSize, &TAACAudioPlayer::AACPlayerFFTCallback,
              reinterpret_cast<intptr_t>(this));
}

int32_t TAACAudioPlayer::AudioPlayData(const uint8_t* instream, int32_t nInDataSize) {
  auto* play = bound<PlayFn>(library_, "AudioPlayData");
  if (play == nullptr || handle_ == nullptr) return 0;
  try {
    return play(handle_, instream, nInDataSize);
  } catch (...) {
    return 0;
  }
}

int32_t TAACAudioPlayer::GetVolume() {
  auto* get = bound<GetVolumeFn>(library_, "GetPlayVolume");
  return get != nullptr && handle_ != nullptr ? get(handle_) : 0;
}

void TAACAudioPlayer::SetVolume(int32_t aVolume) {
  if (auto* set = bound<SetVolumeFn>(library_, "SetPlayVolume"); set != nullptr && handle_ != nullptr) {
    set(handle_, aVolume);
  }
}

void TAACAudioPlayer::SetFFT(bool bVal) {
  auto* set = bound<SetFftFn>(library_, "SetPlayFFT");
  if (set == nullptr || handle_ == nullptr) return;
  set(handle_, bVal ? 1 : 0);
  fft_ = bVal;
}

void TAACAudioPlayer::AACPlayerFFTCallback(intptr_t user, int32_t* fftOut) {
  // Outside code calls this: nothing may escape.
  try {
    auto* self = reinterpret_cast<TAACAudioPlayer*>(user);
    if (self != nullptr && fftOut != nullptr && self->on_fft_) self->on_fft_(fftOut);
  } catch (...) {
  }
}

TAVDevice::TAVDevice() : library_(TAACCodecBase::AcquireAACCodec()) {}

TAVDevice::~TAVDevice() {
  if (library_) {
    library_.reset();
    TAACCodecBase::ReleaseAACCodec();
  }
}

void TAVDevice::GetCapDevCount(int32_t nType, int32_t& nDevCount) {
  using Fn = void(int32_t, int32_t*);
  if (auto* f = bound<Fn>(library_, "GetCapDevCount")) f(nType, &nDevCount);
}

void TAVDevice::GetCapDevName(int32_t nType, int32_t nDevIndex, std::u16string& aDevName) {
  using Fn = void(int32_t, int32_t, char16_t*);
  aDevName.clear();
  auto* f = bound<Fn>(library_, "GetCapDevName");
  if (f == nullptr) return;
  // The library writes at most 150 units with the terminator; the buffer is
  // cleared and larger, so a library that writes more cannot run past it,
  // and the name is cut at 149 units all the same.
  std::array<char16_t, 512> buf{};
  f(nType, nDevIndex, buf.data());
  buf[149] = 0;
  aDevName.assign(buf.data());
}

}  // namespace av
