#pragma once

// One H.264 decoder that gives every picture as 320 x 240 BGR24, rows
// bottom-up, whatever size the stream has. The input is network bytes: its
// length is checked, it is copied into a padded buffer of our own (the
// decoder reads a little past the end), and the picture size a stream may
// announce is capped so that a forged parameter set cannot make it allocate.

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace codec {

inline constexpr int kOutWidth = 320;
inline constexpr int kOutHeight = 240;
inline constexpr int32_t kPictureBytes = kOutWidth * kOutHeight * 3;  // 230,400
inline constexpr int32_t kMaxInput = 230477;

class H264Decoder {
 public:
  // Null when libavcodec has no H.264 decoder or it cannot be opened.
  static std::unique_ptr<H264Decoder> create(int64_t max_pixels);
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // kPictureBytes written to `out`, or 0 or less (nothing written).
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t& key);

 private:
  H264Decoder() = default;

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* last_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::vector<uint8_t> input_;
};

// Media/MaxDecodePixels of the process's settings.
int64_t max_decode_pixels();

}  // namespace codec
