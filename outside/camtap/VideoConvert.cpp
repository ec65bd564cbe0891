#include "outside/camtap/VideoConvert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace camtap {

FrameConverter::~FrameConverter() {
  sws_freeContext(yuv_sws_);
  sws_freeContext(preview_sws_);
  av_frame_free(&decoded_);
  av_packet_free(&packet_);
  avcodec_free_context(&mjpeg_);
}

namespace {

// Accurate rounding and full chroma interpolation: the preview stays within a
// step or two of the source on smooth pictures.
constexpr int kScaleFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// JPEG pictures come in libavcodec's full-range formats; they are scaled as
// the plain format with the range said explicitly.
AVPixelFormat plain_format(AVPixelFormat f, bool& full_range) {
  full_range = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: full_range = false; return f;
  }
}

// A context as libswscale caches it, with the source's range set whenever
// the context was made anew.
SwsContext* scaler(SwsContext* old, int sw, int sh, AVPixelFormat sf, bool full, int dw, int dh, AVPixelFormat df) {
  SwsContext* ctx = sws_getCachedContext(old, sw, sh, sf, dw, dh, df, kScaleFlags, nullptr, nullptr, nullptr);
  if (ctx != nullptr && ctx != old) {
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(ctx, coefficients, full ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
  }
  return ctx;
}

}  // namespace

bool FrameConverter::convert(RawFormat format, const uint8_t* data, size_t size, int width, int height, AVFrame* yuv,
                             uint8_t* preview) {
  if (data == nullptr || width <= 0 || height <= 0) return false;
  const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
  int strides[4] = {0, 0, 0, 0};
  AVPixelFormat src_format = AV_PIX_FMT_BGR24;
  bool full_range = false;
  int src_w = width, src_h = height;
  switch (format) {
    case RawFormat::Bgr24:
      if (size < size_t(width) * height * 3) return false;
      strides[0] = width * 3;
      break;
    case RawFormat::Yuyv:
      if (size < size_t(width) * height * 2) return false;
      src_format = AV_PIX_FMT_YUYV422;
      strides[0] = width * 2;
      break;
    case RawFormat::Mjpeg: {
      if (mjpeg_ == nullptr) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (codec == nullptr) return false;
        mjpeg_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        decoded_ = av_frame_alloc();
        if (mjpeg_ == nullptr || packet_ == nullptr || decoded_ == nullptr) return false;
        mjpeg_->thread_count = 1;
        if (avcodec_open2(mjpeg_, codec, nullptr) < 0) {
          avcodec_free_context(&mjpeg_);
          return false;
        }
      }
      // The packet points at the caller's bytes; the decoder copies what it keeps.
      packet_->data = const_cast<uint8_t*>(data);
      packet_->size = static_cast<int>(size);
      const int sent = avcodec_send_packet(mjpeg_, packet_);
      packet_->data = nullptr;
      packet_->size = 0;
      if (sent < 0 || avcodec_receive_frame(mjpeg_, decoded_) < 0) return false;
      src_format = plain_format(static_cast<AVPixelFormat>(decoded_->format), full_range);
      src_w = decoded_->width;
      src_h = decoded_->height;
      for (int i = 0; i < 4; ++i) {
        planes[i] = decoded_->data[i];
        strides[i] = decoded_->linesize[i];
      }
      break;
    }
  }
  bool ok = true;
  if (yuv != nullptr) {
    yuv_sws_ = scaler(yuv_sws_, src_w, src_h, src_format, full_range, yuv->width, yuv->height, AV_PIX_FMT_YUV420P);
    ok = yuv_sws_ != nullptr && av_frame_make_writable(yuv) >= 0 &&
         sws_scale(yuv_sws_, planes, strides, 0, src_h, yuv->data, yuv->linesize) > 0;
  }
  if (preview != nullptr && ok) {
    preview_sws_ =
        scaler(preview_sws_, src_w, src_h, src_format, full_range, kPreviewWidth, kPreviewHeight, AV_PIX_FMT_BGR24);
    // Bottom-up: start at the last row and step backwards.
    uint8_t* dst[4] = {preview + (kPreviewHeight - 1) * kPreviewWidth * 3, nullptr, nullptr, nullptr};
    const int dst_strides[4] = {-kPreviewWidth * 3, 0, 0, 0};
    ok = preview_sws_ != nullptr && sws_scale(preview_sws_, planes, strides, 0, src_h, dst, dst_strides) > 0;
  }
  if (format == RawFormat::Mjpeg) av_frame_unref(decoded_);
  return ok;
}

}  // namespace camtap
