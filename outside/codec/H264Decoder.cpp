#include "outside/codec/H264Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "platform/Settings.h"

namespace codec {

int64_t max_decode_pixels() {
  const int64_t v = platform::settings()->integer("Media", "MaxDecodePixels", 921600);
  return v > 0 ? v : 921600;
}

std::unique_ptr<H264Decoder> H264Decoder::create(int64_t max_pixels) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) return nullptr;
  std::unique_ptr<H264Decoder> d(new H264Decoder());
  d->ctx_ = avcodec_alloc_context3(codec);
  d->frame_ = av_frame_alloc();
  d->last_ = av_frame_alloc();
  d->packet_ = av_packet_alloc();
  if (d->ctx_ == nullptr || d->frame_ == nullptr || d->last_ == nullptr || d->packet_ == nullptr) return nullptr;
  // One thread and low delay: each call gives its own picture back.
  d->ctx_->thread_count = 1;
  d->ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  d->ctx_->max_pixels = max_pixels;
  if (avcodec_open2(d->ctx_, codec, nullptr) < 0) return nullptr;
  return d;
}

H264Decoder::~H264Decoder() {
  sws_freeContext(sws_);
  av_packet_free(&packet_);
  av_frame_free(&last_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

int32_t H264Decoder::decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t& key) {
  key = 0;
  if (in == nullptr || out == nullptr || len < 1 || len > kMaxInput) return 0;
  input_.assign(in, in + len);
  input_.resize(static_cast<size_t>(len) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  av_packet_unref(packet_);
  packet_->data = input_.data();
  packet_->size = len;
  if (avcodec_send_packet(ctx_, packet_) < 0) {
    packet_->data = nullptr;
    packet_->size = 0;
    return -1;
  }
  packet_->data = nullptr;
  packet_->size = 0;
  // Drained: the last picture of this input is the one shown.
  bool got = false;
  while (avcodec_receive_frame(ctx_, frame_) == 0) {
    av_frame_unref(last_);
    av_frame_move_ref(last_, frame_);
    got = true;
  }
  if (!got) return -1;
  if (last_->width <= 0 || last_->height <= 0) return -1;
  sws_ = sws_getCachedContext(sws_, last_->width, last_->height, static_cast<AVPixelFormat>(last_->format), kOutWidth,
                              kOutHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws_ == nullptr) return -1;
  // Bottom-up rows: start at the last row and step backwards.
  uint8_t* dst[4] = {out + static_cast<size_t>(kOutHeight - 1) * kOutWidth * 3, nullptr, nullptr, nullptr};
  const int dst_stride[4] = {-kOutWidth * 3, 0, 0, 0};
  if (sws_scale(sws_, last_->data, last_->linesize, 0, last_->height, dst, dst_stride) != kOutHeight) return -1;
  key = (last_->key_frame || last_->pict_type == AV_PICTURE_TYPE_I) ? 1 : 0;
  av_frame_unref(last_);
  return kPictureBytes;
}

}  // namespace codec
