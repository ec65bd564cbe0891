#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace media {

// libavcodec's AAC encoder set up as the capture side wants it: Main object
// type, 64 kbit/s a channel, no TNS, the encoder's own band width, raw
// packets (no ADTS). 16-bit interleaved input of 1,024 frames a call.
class AacEncoder {
 public:
  static constexpr int kFrameSamples = 1024;  // per channel

  AacEncoder() = default;
  ~AacEncoder();
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;

  // The object type and bit rate the capture library wants instead: LC at
  // 64 kbit/s for all channels together.
  struct Profile {
    int object_type;     // libavcodec's FF_PROFILE_AAC_* value
    int64_t bit_rate;    // 0: 64 kbit/s a channel
  };
  static Profile main_profile();
  static Profile low_complexity_64k();

  bool open(int rate, int channels);
  bool open(int rate, int channels, Profile profile);
  int channels() const { return channels_; }
  // The largest packet handed on: 768 bytes a channel.
  size_t max_output() const { return static_cast<size_t>(768 * channels_); }

  // Feeds one frame of kFrameSamples interleaved samples a channel.
  bool send(const int16_t* pcm);
  // The next packet, copied into `out`: its length, 0 when none is ready.
  // A packet larger than `out` is dropped (and the next one looked at).
  size_t receive(std::span<uint8_t> out);

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int channels_ = 0;
  int64_t pts_ = 0;
};

}  // namespace media
