// The capture library's video encoder: libx264 through libavcodec, as the
// receiving side's decoder expects the stream: veryfast, zero latency, no
// B-frames, a key frame at the start and every 20 pictures, about 150 kbit/s
// under a VBV cap, parameter sets in band before every key frame, Annex B,
// one access unit per picture.
//
// Threads: one encoder per video thread; made at each start of video, so
// every start begins with a key frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace camtap {

class H264Encoder {
 public:
  static constexpr int kKeyInterval = 20;
  static constexpr int kBitRate = 150000;

  H264Encoder() = default;
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // False when libavcodec has no libx264 or it refuses the format.
  bool open(int width, int height, int frame_rate);
  // The picture the caller fills (YUV420P, width x height) before encode().
  AVFrame* picture() { return picture_; }
  // Encodes the picture; `out` gets each access unit (data, size, key).
  bool encode(const std::function<void(const uint8_t*, size_t, bool)>& out);
  // Pictures encoded since open().
  int64_t pictures() const { return pts_; }

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t pts_ = 0;
};

}  // namespace camtap
