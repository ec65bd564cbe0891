#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "media/spectrum/SpectrumAnalyzer.h"
#include "media/wavegate/AacEncoder.h"
#include "media/wavegate/CaptureSource.h"
#include "media/wavegate/DeviceList.h"

namespace media {

using FrameCallback = void (*)(const uint8_t* frame, int32_t length, uint32_t tick, int32_t zero, intptr_t user,
                               int32_t* block30);

// Polls the store for its newest buffer, analyses and encodes it, and hands
// each packet to the callback, all on its own thread.
class AudioEncoderThread {
 public:
  AudioEncoderThread(std::shared_ptr<LatestBufferStore> store, const CaptureFormat& format,
                     std::chrono::milliseconds start_delay, std::chrono::milliseconds poll);
  ~AudioEncoderThread();

  bool ok() const { return encoder_ok_; }
  // Only while the thread is not running.
  void set_callback(FrameCallback callback, intptr_t user) {
    callback_ = callback;
    user_ = user;
  }
  // Answers true; starts nothing while running. A thread asked to stop is
  // joined before the next one starts, so two never share the encoder.
  void start();
  void request_stop();
  void join();

  // One pass of the thread's loop: takes the newest buffer when the gate is
  // open, analyses, encodes and calls back. Answers whether a buffer was
  // taken. Only on the encoder thread (or, with no thread running, a
  // benchmark's).
  bool pass();

  int32_t volume() const { return volume_.load(std::memory_order_relaxed); }
  void set_volume(int32_t v) { volume_.store(v, std::memory_order_relaxed); }
  void set_spectrum(bool on) { spectrum_.store(on, std::memory_order_relaxed); }

 private:
  void run();
  bool wait(std::chrono::milliseconds period);  // false once stop is requested

  std::shared_ptr<LatestBufferStore> store_;
  AacEncoder encoder_;
  bool encoder_ok_ = false;
  SpectrumAnalyzer analyser_;
  WaveFormat analysis_format_;
  std::array<int32_t, kSpectrumSlots> block_{};
  std::vector<uint8_t> copy_;
  std::vector<uint8_t> output_;
  FrameCallback callback_ = nullptr;
  intptr_t user_ = 0;
  std::atomic<int32_t> volume_{100};
  std::atomic<bool> spectrum_{false};
  const std::chrono::milliseconds start_delay_, poll_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded
  std::thread thread_;
};

// One capture handle: the input device, its source and the encoder thread.
// All operations run on the caller's thread(s) but not concurrently with
// one another; the setters may race the encoder thread (atomics).
class AudioCapture {
 public:
  struct Options {
    std::function<DeviceMap()> inputs;  // the input device list, in index order
    CaptureFactory open;
    std::chrono::milliseconds start_delay{600};
    std::chrono::milliseconds poll{10};
  };
  // Options from the process's settings (devices, Audio/Input, timing).
  static Options settings_options();

  explicit AudioCapture(Options options = settings_options());
  ~AudioCapture();

  bool init(int32_t index, FrameCallback callback, intptr_t user);
  bool start();
  bool stop();
  int32_t volume() const;
  void set_volume(int32_t value);
  void set_spectrum(bool on);

 private:
  Options options_;
  std::unique_ptr<CaptureSource> source_;
  std::unique_ptr<AudioEncoderThread> thread_;
};

}  // namespace media
