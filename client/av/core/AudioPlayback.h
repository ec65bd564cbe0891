#pragma once

// The binding of the audio library ("libWavegate.so" in the program folder):
// one process-wide loader (AcquireAACCodec / ReleaseAACCodec), a player of
// raw AAC frames with its spectrum callback (TAACAudioPlayer), and the sound
// device lists for the settings dialog (TAVDevice). Without the library
// every operation answers 0 or does nothing.
//
// Threads: a player is used by one thread at a time (its owner orders
// them); the spectrum callback runs inside AudioPlayData on its caller's
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Library;
}

namespace av {

inline constexpr const char* kWavegateFile = "libWavegate.so";

class TAACCodecBase {
 public:
  static std::shared_ptr<platform::Library> AcquireAACCodec();
  static void ReleaseAACCodec();
  static int32_t count();
  static bool Init();
};

class TAACAudioPlayer {
 public:
  // The levels the library reports (its block of 30 slots).
  using TOnFFTData = std::function<void(const int32_t* fftOut)>;

  explicit TAACAudioPlayer(TOnFFTData CallBackFFT = nullptr);
  ~TAACAudioPlayer();
  TAACAudioPlayer(const TAACAudioPlayer&) = delete;
  TAACAudioPlayer& operator=(const TAACAudioPlayer&) = delete;

  bool Init() const { return handle_ != nullptr; }
  int32_t InitAudioPlayer(int32_t nSampleRate, int32_t nChannels, int32_t nPCMBitSize);
  int32_t AudioPlayData(const uint8_t* instream, int32_t nInDataSize);
  int32_t GetVolume();
  void SetVolume(int32_t aVolume);
  void SetFFT(bool bVal);
  bool FFT() const { return fft_; }

  // The C callback handed to the library; `user` is the player.
  static void AACPlayerFFTCallback(intptr_t user, int32_t* fftOut);

 private:
  using CreateFn = void*();
  using InitFn = int32_t(void*, int32_t, int32_t, int32_t, void (*)(intptr_t, int32_t*), intptr_t);
  using PlayFn = int32_t(void*, const uint8_t*, int32_t);
  using GetVolumeFn = int32_t(void*);
  using SetVolumeFn = void(void*, int32_t);
  using SetFftFn = void(void*, int32_t);
  using DestroyFn = void(void*);

  const TOnFFTData on_fft_;
  std::shared_ptr<platform::Library> library_;
  void* handle_ = nullptr;
  bool fft_ = false;
};

class TAVDevice {
 public:
  TAVDevice();
  ~TAVDevice();
  TAVDevice(const TAVDevice&) = delete;
  TAVDevice& operator=(const TAVDevice&) = delete;

  // Type 1 input devices, 3 output devices. Without the library the count
  // is left as it was.
  void GetCapDevCount(int32_t nType, int32_t& nDevCount);
  // The name up to its terminator (at most 149 units); empty without the library.
  void GetCapDevName(int32_t nType, int32_t nDevIndex, std::u16string& aDevName);

 private:
  std::shared_ptr<platform::Library> library_;
};

}  // namespace av
