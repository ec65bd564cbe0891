#include "tests/peer/DemoLecturer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace fakepeer {

namespace {

constexpr int kBlocks = 20;  // stamp blocks a row

void fill(Picture& p, int width, int height, int x, int y, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  const int x0 = std::clamp(x, 0, width), x1 = std::clamp(x + w, 0, width);
  const int y0 = std::clamp(y, 0, height), y1 = std::clamp(y + h, 0, height);
  for (int row = y0; row < y1; ++row) {
    uint8_t* px = p.data() + (static_cast<size_t>(row) * width + x0) * 3;
    for (int col = x0; col < x1; ++col, px += 3) {
      px[0] = b;
      px[1] = g;
      px[2] = r;
    }
  }
}

// Segments a..g of the digits 0-9 (bit 0 = a).
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void digit(Picture& p, int width, int height, int x, int y, int s, int d) {
  const int w = 8 * s, h = 14 * s, t = 2 * s;
  const uint8_t m = kSegments[d];
  const auto seg = [&](int bit, int sx, int sy, int sw, int sh) {
    if (m & (1 << bit)) fill(p, width, height, x + sx, y + sy, sw, sh, 200, 200, 60);
  };
  seg(0, 0, 0, w, t);
  seg(1, w - t, 0, t, h / 2);
  seg(2, w - t, h / 2, t, h / 2);
  seg(3, 0, h - t, w, t);
  seg(4, 0, h / 2, t, h / 2);
  seg(5, 0, 0, t, h / 2);
  seg(6, 0, h / 2 - t / 2, w, t);
}

// The encoders' own notes (capabilities, statistics) would mix with what the
// demo program prints; errors still show.
void quiet_encoders() { av_log_set_level(AV_LOG_ERROR); }

const AVCodec* x264() {
  quiet_encoders();
  const AVCodec* c = avcodec_find_encoder_by_name("libx264");
  if (c == nullptr) throw NoEncoder("libavcodec has no libx264 encoder: the test streams cannot be made");
  return c;
}

}  // namespace

Picture draw_card(int width, int height, uint16_t frame, uint32_t ms) {
  Picture p(static_cast<size_t>(width) * height * 3, 48);
  const int block = width / kBlocks;
  // Moving colour bars under the strip.
  // 75 % bars on a grey ground: soft enough for 150 kbit/s.
  static const uint8_t kBars[7][3] = {{191, 191, 191}, {32, 191, 191}, {191, 191, 32}, {32, 191, 32},
                                      {191, 32, 191},  {32, 32, 191},  {191, 32, 32}};
  const int bar_w = width / 7;
  const int shift = static_cast<int>(frame) * width / 50;
  for (int i = 0; i < 8; ++i) {
    const int x = (i * bar_w + shift) % (7 * bar_w) - bar_w;
    const auto& c = kBars[i % 7];
    fill(p, width, height, x, 2 * block + height / 10, bar_w, height / 3, c[0], c[1], c[2]);
  }
  // A box crossing diagonally.
  const int box = height / 6;
  const int span = width - box;
  const int pos = static_cast<int>(frame) * 7 % (2 * span);
  const int bx = pos < span ? pos : 2 * span - pos;
  fill(p, width, height, bx, height - box - height / 20 - (bx * (height / 3)) / std::max(span, 1), box, box, 80, 80, 170);
  // The clock "mm:ss.d".
  const int s = std::max(1, height / 120);
  const uint32_t tenths = ms / 100;
  const int digits[5] = {static_cast<int>(tenths / 6000 % 6), static_cast<int>(tenths / 600 % 10),
                         static_cast<int>(tenths / 100 % 6), static_cast<int>(tenths / 10 % 10),
                         static_cast<int>(tenths % 10)};
  int x = width / 2 - 30 * s;
  const int y = height - 18 * s;
  for (int i = 0; i < 5; ++i) {
    digit(p, width, height, x, y, s, digits[i]);
    x += 10 * s;
    if (i == 1 || i == 3) {  // ':' and '.'
      fill(p, width, height, x, y + (i == 1 ? 4 * s : 12 * s), 2 * s, 2 * s, 200, 200, 60);
      if (i == 1) fill(p, width, height, x, y + 9 * s, 2 * s, 2 * s, 200, 200, 60);
      x += 4 * s;
    }
  }
  // The stamp strip: 16 bits of frame number, 24 of milliseconds.
  const uint64_t bits = (uint64_t{frame} << 24) | (ms & 0xFFFFFF);
  for (int i = 0; i < 2 * kBlocks; ++i) {
    const bool one = (bits >> (39 - i)) & 1;
    const uint8_t v = one ? 255 : 0;
    fill(p, width, height, (i % kBlocks) * block, (i / kBlocks) * block, block, block, v, v, v);
  }
  return p;
}

std::optional<Stamp> read_stamp(const uint8_t* bottom_up) {
  constexpr int kW = 320, kH = 240, kBlock = 16;
  uint64_t bits = 0;
  for (int i = 0; i < 2 * kBlocks; ++i) {
    const int bx = (i % kBlocks) * kBlock, by = (i / kBlocks) * kBlock;
    int sum = 0;
    for (int y = by + 4; y < by + 12; ++y) {
      const uint8_t* row = bottom_up + static_cast<size_t>(kH - 1 - y) * kW * 3;
      for (int x = bx + 4; x < bx + 12; ++x) sum += row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2];
    }
    const int mean = sum / (8 * 8 * 3);
    if (mean > 80 && mean < 176) return std::nullopt;
    bits = (bits << 1) | (mean >= 176 ? 1 : 0);
  }
  return Stamp{static_cast<uint16_t>(bits >> 24), static_cast<uint32_t>(bits & 0xFFFFFF)};
}

double psnr_bottom_up(const uint8_t* bottom_up, const Picture& top_down) {
  constexpr int kW = 320, kH = 240;
  double se = 0;
  for (int y = 0; y < kH; ++y) {
    const uint8_t* a = bottom_up + static_cast<size_t>(kH - 1 - y) * kW * 3;
    const uint8_t* b = top_down.data() + static_cast<size_t>(y) * kW * 3;
    for (int i = 0; i < kW * 3; ++i) {
      const double d = double(a[i]) - double(b[i]);
      se += d * d;
    }
  }
  const double mse = se / (kW * kH * 3.0);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct LecturerVideo::Impl {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  ~Impl() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

LecturerVideo::LecturerVideo(int width, int height, int gop, int kbps)
    : impl_(std::make_unique<Impl>()), width_(width), height_(height), gop_(gop) {
  const AVCodec* codec = x264();
  Impl& m = *impl_;
  m.ctx = avcodec_alloc_context3(codec);
  m.ctx->width = width;
  m.ctx->height = height;
  m.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  m.ctx->time_base = AVRational{1, 10};
  m.ctx->framerate = AVRational{10, 1};
  m.ctx->gop_size = gop;
  m.ctx->keyint_min = gop;
  m.ctx->max_b_frames = 0;
  m.ctx->bit_rate = int64_t{kbps} * 1000;
  m.ctx->rc_max_rate = int64_t{kbps} * 1000;
  m.ctx->rc_buffer_size = kbps * 1000;
  m.ctx->thread_count = 1;
  av_opt_set(m.ctx->priv_data, "preset", "veryfast", 0);
  av_opt_set(m.ctx->priv_data, "tune", "zerolatency", 0);
  av_opt_set(m.ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0:annexb=1", 0);
  if (avcodec_open2(m.ctx, codec, nullptr) < 0) throw NoEncoder("cannot open libx264");
  m.frame = av_frame_alloc();
  m.frame->format = AV_PIX_FMT_YUV420P;
  m.frame->width = width;
  m.frame->height = height;
  av_frame_get_buffer(m.frame, 0);
  m.packet = av_packet_alloc();
  m.sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                         nullptr, nullptr);
}

LecturerVideo::~LecturerVideo() = default;

LecturerVideo::Frame LecturerVideo::next(uint32_t ms) {
  Impl& m = *impl_;
  const uint16_t n = number_++;
  picture_ = draw_card(width_, height_, n, ms);
  av_frame_make_writable(m.frame);
  const uint8_t* src[1] = {picture_.data()};
  const int src_stride[1] = {width_ * 3};
  sws_scale(m.sws, src, src_stride, 0, height_, m.frame->data, m.frame->linesize);
  m.frame->pts = n;
  m.frame->pict_type = n % gop_ == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(m.ctx, m.frame) < 0) throw std::runtime_error("libx264 refused a picture");
  Frame out;
  out.number = n;
  // Zero latency: each picture comes out at once.
  while (avcodec_receive_packet(m.ctx, m.packet) == 0) {
    out.data.insert(out.data.end(), m.packet->data, m.packet->data + m.packet->size);
    out.key = out.key || (m.packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(m.packet);
  }
  return out;
}

struct LecturerAudio::Impl {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int64_t sample = 0;
  double tone_hz = 440.0;
  ~Impl() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

LecturerAudio::LecturerAudio(double tone_hz) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.tone_hz = tone_hz;
  quiet_encoders();
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr) throw NoEncoder("libavcodec has no aac encoder");
  m.ctx = avcodec_alloc_context3(codec);
  m.ctx->sample_rate = 22050;
  av_channel_layout_default(&m.ctx->ch_layout, 2);
  m.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  m.ctx->profile = FF_PROFILE_AAC_LOW;
  m.ctx->bit_rate = 64000;
  m.ctx->time_base = AVRational{1, 22050};
  if (avcodec_open2(m.ctx, codec, nullptr) < 0) throw NoEncoder("cannot open the aac encoder");
  m.frame = av_frame_alloc();
  m.frame->format = AV_SAMPLE_FMT_FLTP;
  m.frame->nb_samples = m.ctx->frame_size;
  m.frame->sample_rate = 22050;
  av_channel_layout_copy(&m.frame->ch_layout, &m.ctx->ch_layout);
  av_frame_get_buffer(m.frame, 0);
  m.packet = av_packet_alloc();
}

LecturerAudio::~LecturerAudio() = default;

std::vector<uint8_t> LecturerAudio::next() {
  Impl& m = *impl_;
  av_frame_make_writable(m.frame);
  const double amp = std::pow(10.0, -12.0 / 20.0);
  for (int i = 0; i < m.frame->nb_samples; ++i) {
    const int64_t s = m.sample + i;
    const bool beep = s % 22050 < 22050 / 20;
    const double f = beep ? 1000.0 : m.tone_hz;
    const auto v = static_cast<float>(amp * std::sin(2.0 * M_PI * f * double(s) / 22050.0));
    reinterpret_cast<float*>(m.frame->data[0])[i] = v;
    reinterpret_cast<float*>(m.frame->data[1])[i] = v;
  }
  m.frame->pts = m.sample;
  m.sample += m.frame->nb_samples;
  std::vector<uint8_t> out;
  if (avcodec_send_frame(m.ctx, m.frame) < 0) return out;
  while (avcodec_receive_packet(m.ctx, m.packet) == 0) {
    out.insert(out.end(), m.packet->data, m.packet->data + m.packet->size);
    av_packet_unref(m.packet);
  }
  return out;
}

std::vector<LecturerVideo::Frame> lecture_stream(int count, int width, int height, int gop) {
  LecturerVideo v(width, height, gop);
  std::vector<LecturerVideo::Frame> out;
  for (int i = 0; i < count; ++i) out.push_back(v.next(static_cast<uint32_t>(i) * 100));
  return out;
}

}  // namespace fakepeer
