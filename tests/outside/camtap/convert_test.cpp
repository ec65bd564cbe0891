// The converter: what a camera gives (YUYV or MJPEG at 640 x 480) comes out
// as the preview (320 x 240 BGR, bottom-up) and the encoder's YUV420P within
// two steps a channel of the picture it started as.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "outside/camtap/VideoConvert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kW = 640, kH = 480;

// A smooth picture, as fields of the source's coordinates.
double luma(double x, double y) { return 60 + x * 0.15 + y * 0.1; }
double cb(double x, double) { return 100 + x * 0.05; }
double cr(double, double y) { return 150 - y * 0.05; }

uint8_t clip(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

struct Range {
  bool full = false;  // JPEG's full range, else the video range
};

// The BGR a (y, u, v) sample means.
void to_bgr(double y, double u, double v, Range r, uint8_t* bgr) {
  const double ky = r.full ? 1.0 : 255.0 / 219.0, kc = r.full ? 1.0 : 255.0 / 224.0;
  const double yy = (y - (r.full ? 0 : 16)) * ky, uu = (u - 128) * kc, vv = (v - 128) * kc;
  bgr[0] = clip(yy + 1.772 * uu);
  bgr[1] = clip(yy - 0.344136 * uu - 0.714136 * vv);
  bgr[2] = clip(yy + 1.402 * vv);
}

// The share of values within 2 of what they should be.
struct Agreement {
  size_t good = 0, all = 0;
  void add(int got, int want) {
    ++all;
    if (std::abs(got - want) <= 2) ++good;
  }
  double share() const { return all == 0 ? 0 : double(good) / double(all); }
};

void check(const std::function<bool(camtap::FrameConverter&, AVFrame*, uint8_t*)>& convert, Range range) {
  camtap::FrameConverter converter;
  AVFrame* yuv = av_frame_alloc();
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = 320;
  yuv->height = 240;
  ASSERT_GE(av_frame_get_buffer(yuv, 0), 0);
  std::vector<uint8_t> preview(camtap::kPreviewBytes);
  // Twice: the second picture goes through the kept contexts.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(convert(converter, yuv, preview.data()));
    Agreement bgr, planes;
    const auto video = [&](double v, bool chroma) {
      if (!range.full) return v;
      return chroma ? 128 + (v - 128) * 224.0 / 255.0 : 16 + v * 219.0 / 255.0;
    };
    for (int j = 0; j < 240; ++j) {
      for (int i = 0; i < 320; ++i) {
        const double x = 2 * i + 0.5, y = 2 * j + 0.5;  // the centre of the 2 x 2 block
        uint8_t want[3];
        to_bgr(luma(x, y), cb(x, y), cr(x, y), range, want);
        const uint8_t* got = preview.data() + (size_t(239 - j) * 320 + i) * 3;
        for (int c = 0; c < 3; ++c) bgr.add(got[c], want[c]);
        planes.add(yuv->data[0][j * yuv->linesize[0] + i], clip(video(luma(x, y), false)));
      }
    }
    for (int j = 0; j < 120; ++j) {
      for (int i = 0; i < 160; ++i) {
        const double x = 4 * i + 1.5, y = 4 * j + 1.5;
        planes.add(yuv->data[1][j * yuv->linesize[1] + i], clip(video(cb(x, y), true)));
        planes.add(yuv->data[2][j * yuv->linesize[2] + i], clip(video(cr(x, y), true)));
      }
    }
    EXPECT_GE(bgr.share(), 0.99) << "preview, round " << round;
    EXPECT_GE(planes.share(), 0.99) << "encoder picture, round " << round;
  }
  av_frame_free(&yuv);
}

TEST(FrameConverter, YuyvAtVgaBecomesThePreviewAndTheEncoderPicture) {
  std::vector<uint8_t> yuyv(size_t{kW} * kH * 2);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; x += 2) {
      uint8_t* p = yuyv.data() + (size_t(y) * kW + x) * 2;
      p[0] = clip(luma(x, y));
      p[1] = clip(cb(x + 0.5, y));
      p[2] = clip(luma(x + 1, y));
      p[3] = clip(cr(x + 0.5, y));
    }
  }
  check([&](camtap::FrameConverter& c, AVFrame* yuv, uint8_t* preview) {
    return c.convert(camtap::RawFormat::Yuyv, yuyv.data(), yuyv.size(), kW, kH, yuv, preview);
  }, Range{false});
}

std::vector<uint8_t> jpeg_of_the_picture() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (codec == nullptr) return {};
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = kW;
  ctx->height = kH;
  ctx->pix_fmt = AV_PIX_FMT_YUVJ422P;
  ctx->time_base = AVRational{1, 10};
  ctx->flags |= AV_CODEC_FLAG_QSCALE;
  ctx->global_quality = FF_QP2LAMBDA * 1;
  ctx->qmin = ctx->qmax = 1;
  std::vector<uint8_t> out;
  if (avcodec_open2(ctx, codec, nullptr) >= 0) {
    AVFrame* f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = kW;
    f->height = kH;
    av_frame_get_buffer(f, 0);
    f->quality = ctx->global_quality;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) f->data[0][y * f->linesize[0] + x] = clip(luma(x, y));
      for (int x = 0; x < kW / 2; ++x) {
        f->data[1][y * f->linesize[1] + x] = clip(cb(2 * x + 0.5, y));
        f->data[2][y * f->linesize[2] + x] = clip(cr(2 * x + 0.5, y));
      }
    }
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_send_frame(ctx, f) >= 0 && avcodec_receive_packet(ctx, pkt) >= 0) out.assign(pkt->data, pkt->data + pkt->size);
    av_packet_free(&pkt);
    av_frame_free(&f);
  }
  avcodec_free_context(&ctx);
  return out;
}

TEST(FrameConverter, MjpegAtVgaBecomesThePreviewAndTheEncoderPicture) {
  const auto jpeg = jpeg_of_the_picture();
  ASSERT_FALSE(jpeg.empty());
  check([&](camtap::FrameConverter& c, AVFrame* yuv, uint8_t* preview) {
    return c.convert(camtap::RawFormat::Mjpeg, jpeg.data(), jpeg.size(), kW, kH, yuv, preview);
  }, Range{true});
}

TEST(FrameConverter, BrokenOrShortInputGivesNothing) {
  camtap::FrameConverter c;
  std::vector<uint8_t> preview(camtap::kPreviewBytes, 7);
  const std::vector<uint8_t> junk(5000, 0x42);
  EXPECT_FALSE(c.convert(camtap::RawFormat::Mjpeg, junk.data(), junk.size(), kW, kH, nullptr, preview.data()));
  EXPECT_FALSE(c.convert(camtap::RawFormat::Yuyv, junk.data(), junk.size(), kW, kH, nullptr, preview.data()));
  EXPECT_FALSE(c.convert(camtap::RawFormat::Bgr24, nullptr, 0, kW, kH, nullptr, preview.data()));
  EXPECT_TRUE(std::all_of(preview.begin(), preview.end(), [](uint8_t b) { return b == 7; }));
}

}  // namespace
