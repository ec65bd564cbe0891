#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "media/spectrum/SpectrumAnalyzer.h"
#include "media/wavegate/AacDecoder.h"
#include "media/wavegate/AudioSink.h"
#include "media/wavegate/WaveOutRing.h"

namespace media {

using SpectrumCallback = void (*)(intptr_t user, int32_t* block30);

// One playback handle: decodes raw AAC frames, reports their spectrum and
// queues the PCM on the output ring.
//
// Threads: play(), the spectrum callback and init() run on the caller's
// thread (init() never concurrently with play()); the volume and spectrum
// setters may run on another thread; the sink's thread only reads queued
// blocks and advances the ring's done index.
class AudioPlayer {
 public:
  static constexpr size_t kPcmBytes = 15360;

  explicit AudioPlayer(SinkFactory sinks = settings_sink_factory());
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Rate, channels and bits are ignored: the streams are always 22,050 Hz
  // stereo, played at 44,100 Hz 16-bit. A second init releases what the
  // first made. An output that cannot be opened is not reported.
  bool init(int32_t rate, int32_t channels, int32_t bits, SpectrumCallback callback, intptr_t user);
  void play(const uint8_t* frame, int32_t length);

  int32_t volume() const;
  void set_volume(int32_t percent);  // ignored before init
  void set_spectrum(bool on) { spectrum_.store(on, std::memory_order_relaxed); }

  bool initialised() const { return ring_ != nullptr; }
  bool has_output() const { return sink_ != nullptr; }
  WaveOutRing* ring() { return ring_.get(); }

 private:
  void release();
  void apply_volume(uint8_t* pcm, size_t bytes, int32_t volume);

  SinkFactory sinks_;
  std::unique_ptr<AacDecoder> decoder_;
  std::unique_ptr<SpectrumAnalyzer> analyser_;
  std::unique_ptr<WaveOutRing> ring_;
  std::unique_ptr<AudioSink> sink_;  // after the ring: closed before it
  std::unique_ptr<uint8_t[]> pcm_;
  std::array<int32_t, kSpectrumSlots> block_{};
  WaveFormat analysis_format_;
  SpectrumCallback callback_ = nullptr;
  intptr_t user_ = 0;
  std::atomic<int32_t> volume_{100};
  std::atomic<bool> spectrum_{false};
  std::atomic<bool> initialised_{false};
};

}  // namespace media
