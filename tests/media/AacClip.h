#pragma once

// Raw AAC clips made with plain libavcodec, for feeding players in tests and
// benchmarks. Independent of the library's own encoder on purpose.
#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace media_test {

using Packet = std::vector<uint8_t>;

// Encodes interleaved 16-bit PCM into raw AAC packets (no ADTS), flushing the
// encoder at the end so every input frame comes out.
inline std::vector<Packet> encode_clip(const std::vector<int16_t>& pcm, int rate, int channels,
                                       int profile = FF_PROFILE_AAC_LOW, int64_t bit_rate = 128000) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr) throw std::runtime_error("no aac encoder");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = rate;
  av_channel_layout_default(&ctx->ch_layout, channels);
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->profile = profile;
  ctx->bit_rate = bit_rate;
  ctx->time_base = AVRational{1, rate};
  if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("cannot open aac encoder");
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = ctx->frame_size;
  frame->sample_rate = rate;
  av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  std::vector<Packet> out;
  const auto drain = [&] {
    while (avcodec_receive_packet(ctx, packet) >= 0) {
      out.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  const size_t frames = pcm.size() / static_cast<size_t>(channels);
  int64_t pts = 0;
  for (size_t at = 0; at < frames; at += static_cast<size_t>(ctx->frame_size)) {
    av_frame_make_writable(frame);
    for (int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->data[c]);
      for (int i = 0; i < ctx->frame_size; ++i) {
        const size_t f = at + static_cast<size_t>(i);
        plane[i] = f < frames ? pcm[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f : 0.0f;
      }
    }
    frame->pts = pts;
    pts += ctx->frame_size;
    avcodec_send_frame(ctx, frame);
    drain();
  }
  avcodec_send_frame(ctx, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

}  // namespace media_test
