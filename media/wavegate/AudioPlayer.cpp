/*
 * Turns AAC frames into PCM in one reused buffer, measures their spectrum, scales them by the
 * volume and queues them for output. init() must come first, because play() drops frames while
 * there is no ring. The spectrum is taken before the volume is applied, so the figures given to
 * the callback do not depend on the volume setting. Volume and the spectrum switch are atomics
 * read once per decoded frame, so a change applies from a later frame on.
 */
#include "media/wavegate/AudioPlayer.h"

#include <algorithm>
#include <cmath>

namespace media {

AudioPlayer::AudioPlayer(SinkFactory sinks) : sinks_(std::move(sinks)) {}

AudioPlayer::~AudioPlayer() { release(); }

void AudioPlayer::release() {
  initialised_.store(false, std::memory_order_release);
  sink_.reset();  // stops the output before its ring goes
  ring_.reset();
  decoder_.reset();
  analyser_.reset();
  pcm_.reset();
}

bool AudioPlayer::init(int32_t, int32_t, int32_t, SpectrumCallback callback, intptr_t user) {
  release();
  analyser_ = std::make_unique<SpectrumAnalyzer>();
  decoder_ = std::make_unique<AacDecoder>();
  // 22,050 Hz streams come out of the decoder at twice the rate (implicit SBR).
  const int decoder_rate = 22050;
  const int output_rate = decoder_rate < 24000 ? decoder_rate * 2 : decoder_rate;
  ring_ = std::make_unique<WaveOutRing>();
  if (sinks_) sink_ = sinks_(*ring_, OutputFormat{output_rate, 2, 16});
  pcm_ = std::make_unique<uint8_t[]>(kPcmBytes);
  block_.fill(0);
  analysis_format_ = WaveFormat{1, 2, static_cast<uint32_t>(output_rate), 88200, 4, 16};
  callback_ = callback;
  user_ = user;
  initialised_.store(true, std::memory_order_release);
  return true;
}

int32_t AudioPlayer::volume() const { return volume_.load(std::memory_order_relaxed); }

void AudioPlayer::set_volume(int32_t percent) {
  // Tests the atomic flag and not ring_, since this may run on another thread while init()
  // replaces the pointers.
  if (!initialised_.load(std::memory_order_acquire)) return;
  volume_.store(percent, std::memory_order_relaxed);
}

// Scales little-endian 16-bit samples in place. Clamping comes before the conversion so that loud
// samples saturate instead of wrapping: at 200, 20000 becomes 32767. The floor rounds downwards,
// so at 50 a sample of 3 becomes 1 and -3 becomes -2. An odd last byte is left alone.
void AudioPlayer::apply_volume(uint8_t* pcm, size_t bytes, int32_t volume) {
  const double factor = volume / 100.0;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | (pcm[i + 1] << 8)));
    const double v = std::floor(std::clamp(s * factor, -32768.0, 32767.0));
    const auto out = static_cast<uint16_t>(static_cast<int16_t>(v));
    pcm[i] = static_cast<uint8_t>(out & 0xFF);
    pcm[i + 1] = static_cast<uint8_t>(out >> 8);
  }
}

void AudioPlayer::play(const uint8_t* frame, int32_t length) {
  if (!initialised() || frame == nullptr || length < 1) return;
  const size_t bytes = decoder_->decode(frame, static_cast<size_t>(length), pcm_.get(), kPcmBytes);
  if (bytes == 0) return;

  if (spectrum_.load(std::memory_order_relaxed)) {
    analyser_->analyse(pcm_.get(), bytes, analysis_format_, block_.data());
    if (callback_ != nullptr) {
      callback_(user_, block_.data());
      // The same array serves the next frame, so a callback must copy what it wants to keep.
      block_.fill(0);
    }
  }

  const int32_t volume = volume_.load(std::memory_order_relaxed);
  if (volume != 100) apply_volume(pcm_.get(), bytes, volume);

  // Without an output the decoded audio is discarded.
  if (sink_ == nullptr) return;
  ring_->queue(pcm_.get(), bytes);
  sink_->blocks_queued();
}

}  // namespace media
