/*
 * Encodes 16-bit interleaved PCM to AAC packets through libavcodec. After a successful open, each
 * send converts one block to planar floats and queues it, and the caller then repeats receive
 * until it answers 0, since one block may yield no packet or several. The channel count is set
 * only at the very end of open, so send refuses to work after a failed one.
 */
#include "media/wavegate/AacEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace media {

AacEncoder::~AacEncoder() {
  // Drained before it is freed, so the encoder has nothing left to complain of.
  if (ctx_ != nullptr && packet_ != nullptr && avcodec_is_open(ctx_) && avcodec_send_frame(ctx_, nullptr) >= 0) {
    while (avcodec_receive_packet(ctx_, packet_) >= 0) av_packet_unref(packet_);
  }
  // These calls accept null pointers, so an object that was never opened, or only partly, is
  // released the same way.
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

AacEncoder::Profile AacEncoder::main_profile() { return Profile{FF_PROFILE_AAC_MAIN, 0}; }

AacEncoder::Profile AacEncoder::low_complexity_64k() { return Profile{FF_PROFILE_AAC_LOW, 64000}; }

bool AacEncoder::open(int rate, int channels) { return open(rate, channels, main_profile()); }

bool AacEncoder::open(int rate, int channels, Profile profile) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr || channels < 1 || channels > 2) return false;
  ctx_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (ctx_ == nullptr || frame_ == nullptr || packet_ == nullptr) return false;
  ctx_->sample_rate = rate;
  av_channel_layout_default(&ctx_->ch_layout, channels);
  ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx_->profile = profile.object_type;
  // Without an explicit rate, stereo gets 128,000 bit/s in total.
  ctx_->bit_rate = profile.bit_rate > 0 ? profile.bit_rate : 64000LL * channels;
  ctx_->cutoff = 0;  // the encoder's own choice
  // One tick is one sample, which is why send advances pts_ by kFrameSamples.
  ctx_->time_base = AVRational{1, rate};
  av_opt_set_int(ctx_->priv_data, "aac_tns", 0, 0);
  if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;

  // Format, sample count and layout must be set before av_frame_get_buffer, which sizes the planes
  // from them.
  frame_->format = AV_SAMPLE_FMT_FLTP;
  frame_->nb_samples = kFrameSamples;
  frame_->sample_rate = rate;
  if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0) return false;
  if (av_frame_get_buffer(frame_, 0) < 0) return false;
  channels_ = channels;
  return true;
}

bool AacEncoder::send(const int16_t* pcm) {
  // The encoder may still hold a reference to the buffer of an earlier send; making the frame
  // writable gives it fresh storage in that case.
  if (ctx_ == nullptr || channels_ == 0 || av_frame_make_writable(frame_) < 0) return false;
  for (int c = 0; c < channels_; ++c) {
    auto* plane = reinterpret_cast<float*>(frame_->data[c]);
    // Scales to -1.0 up to just below 1.0. In stereo, sample 1 of channel 1 is pcm[3].
    for (int i = 0; i < kFrameSamples; ++i) plane[i] = static_cast<float>(pcm[i * channels_ + c]) / 32768.0f;
  }
  frame_->pts = pts_;
  pts_ += kFrameSamples;
  return avcodec_send_frame(ctx_, frame_) >= 0;
}

size_t AacEncoder::receive(std::span<uint8_t> out) {
  if (ctx_ == nullptr) return 0;
  // A negative answer covers both "needs more input" and real errors; the caller sees 0 for
  // either.
  while (avcodec_receive_packet(ctx_, packet_) >= 0) {
    const size_t n = static_cast<size_t>(packet_->size);
    if (n <= out.size()) std::memcpy(out.data(), packet_->data, n);
    av_packet_unref(packet_);
    if (n <= out.size() && n > 0) return n;
  }
  return 0;
}

}  // namespace media
