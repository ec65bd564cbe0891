#include "outside/camtap/H264Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace camtap {

H264Encoder::~H264Encoder() {
  av_packet_free(&packet_);
  av_frame_free(&picture_);
  avcodec_free_context(&ctx_);
}

bool H264Encoder::open(int width, int height, int frame_rate) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return false;
  ctx_ = avcodec_alloc_context3(codec);
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (ctx_ == nullptr || picture_ == nullptr || packet_ == nullptr) return false;
  ctx_->width = width;
  ctx_->height = height;
  ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx_->time_base = AVRational{1, frame_rate};
  ctx_->framerate = AVRational{frame_rate, 1};
  ctx_->gop_size = kKeyInterval;
  ctx_->keyint_min = kKeyInterval;
  ctx_->max_b_frames = 0;
  ctx_->bit_rate = kBitRate;
  ctx_->rc_max_rate = kBitRate;
  ctx_->rc_buffer_size = kBitRate;
  ctx_->thread_count = 1;
  av_opt_set(ctx_->priv_data, "preset", "veryfast", 0);
  av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
  av_opt_set(ctx_->priv_data, "x264-params", "repeat-headers=1:scenecut=0:annexb=1:log=0", 0);
  if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = width;
  picture_->height = height;
  return av_frame_get_buffer(picture_, 0) >= 0;
}

bool H264Encoder::encode(const std::function<void(const uint8_t*, size_t, bool)>& out) {
  if (ctx_ == nullptr) return false;
  picture_->pts = pts_;
  picture_->pict_type = pts_ % kKeyInterval == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  ++pts_;
  if (avcodec_send_frame(ctx_, picture_) < 0) return false;
  while (avcodec_receive_packet(ctx_, packet_) >= 0) {
    if (packet_->size > 0) out(packet_->data, static_cast<size_t>(packet_->size), (packet_->flags & AV_PKT_FLAG_KEY) != 0);
    av_packet_unref(packet_);
  }
  return true;
}

}  // namespace camtap
