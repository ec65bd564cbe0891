// Turning what a video source delivers into what the capture library hands
// on: the encoder's YUV420P picture (at the configured size) and the preview
// (320 x 240, 24-bit BGR, rows bottom-up). Sources give packed BGR24 (the
// test card), YUYV or MJPEG (cameras). Scaling and conversion go through
// libswscale; MJPEG is decoded with libavcodec first. Contexts are made on
// the first picture of a format and kept, so a steady stream allocates
// nothing per picture.
//
// Threads: one converter per video thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace camtap {

enum class RawFormat { Bgr24, Yuyv, Mjpeg };

inline constexpr int kPreviewWidth = 320;
inline constexpr int kPreviewHeight = 240;
inline constexpr size_t kPreviewBytes = size_t{kPreviewWidth} * kPreviewHeight * 3;

class FrameConverter {
 public:
  FrameConverter() = default;
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts one raw picture of width x height. `yuv`: a YUV420P frame with
  // its buffers (any size; null: none wanted). `preview`: room for
  // kPreviewBytes (null: none wanted). False when the picture could not be
  // read (a broken MJPEG picture, a short buffer).
  bool convert(RawFormat format, const uint8_t* data, size_t size, int width, int height, AVFrame* yuv,
               uint8_t* preview);

 private:
  SwsContext* yuv_sws_ = nullptr;
  SwsContext* preview_sws_ = nullptr;
  AVCodecContext* mjpeg_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* decoded_ = nullptr;
};

}  // namespace camtap
