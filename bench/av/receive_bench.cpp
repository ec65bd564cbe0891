// Decoding and showing received video: 300-frame streams of the demo
// lecturer at 640 x 480 and 320 x 240, through
//   Plain:   a bare libavcodec decode loop (no scaling, no copy),
//   VDecode: the decoder library as the client binds it (libCodec.so from
//            the program folder), scaled to 320 x 240 BGR24,
//   Shown:   VDecode, the display model's AddFrame, and a paint of the
//            picture into a 640 x 480 offscreen host.
// Each reports frames per second (one core); compare Shown with Plain.
// Paint: a new picture painted into a host of the mic panel's size
// (320 x 240) and the zoom window's smallest (264 x 216), as the window's
// thread does for each frame; paints a second (one core).
// Run: build/bin/bench_av_receive (offscreen Qt is selected here).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "client/av/core/VideoDecoding.h"
#include "client/av/core/VideoDisplayModel.h"
#include "client/av/ui/VideoDisplay.h"
#include "tests/peer/DemoLecturer.h"

namespace {

using Stream = std::vector<fakepeer::LecturerVideo::Frame>;

const Stream& stream(int width) {
  static std::map<int, Stream> streams;
  auto& s = streams[width];
  if (s.empty()) s = fakepeer::lecture_stream(300, width, width * 3 / 4);
  return s;
}

void Plain(benchmark::State& state) {
  const Stream& s = stream(static_cast<int>(state.range(0)));
  int64_t frames = 0;
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> buf;
    for (const auto& f : s) {
      buf.assign(f.data.begin(), f.data.end());
      buf.resize(f.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      pkt->data = buf.data();
      pkt->size = static_cast<int>(f.data.size());
      avcodec_send_packet(ctx, pkt);
      while (avcodec_receive_frame(ctx, frame) == 0) ++frames;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void Decode(benchmark::State& state, bool show) {
  const Stream& s = stream(static_cast<int>(state.range(0)));
  static int argc = 1;
  static char name[] = "bench_av_receive";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  QWidget host;
  host.resize(640, 480);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.show();
  av::VideoDisplayModel model;
  av::VideoDisplay display(&host, model);
  model.Open();
  QImage target(640, 480, QImage::Format_RGB32);
  std::vector<uint8_t> out(230677);
  int64_t frames = 0;
  for (auto _ : state) {
    av::TVDeCode dec;
    if (!dec.Init()) {
      state.SkipWithError("libCodec.so did not load from the program folder");
      return;
    }
    for (const auto& f : s) {
      int32_t key = 0;
      const int32_t n = dec.decode(f.data.data(), static_cast<int32_t>(f.data.size()), out.data(),
                                   static_cast<int32_t>(out.size()), key);
      if (n != av::kPictureBytes) continue;
      ++frames;
      if (show) {
        model.AddFrame(out.data(), n);
        QPainter p(&target);
        display.paint(p);
      }
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void Paint(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_av_receive";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  QWidget host;
  host.resize(width, height);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.show();
  av::VideoDisplayModel model;
  av::VideoDisplay display(&host, model);
  model.Open();
  QImage target(width, height, QImage::Format_RGB32);
  std::vector<uint8_t> picture(av::kPictureBytes);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  int64_t paints = 0;
  for (auto _ : state) {
    model.AddFrame(picture.data(), static_cast<int32_t>(picture.size()));
    QPainter p(&target);
    display.paint(p);
    ++paints;
  }
  state.counters["paints/s"] = benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kIsRate);
}

void VDecode(benchmark::State& state) { Decode(state, false); }
void Shown(benchmark::State& state) { Decode(state, true); }

const int qpa = [] {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return 0;
}();

}  // namespace

BENCHMARK(Plain)->Arg(640)->Arg(320)->Unit(benchmark::kMillisecond);
BENCHMARK(VDecode)->Arg(640)->Arg(320)->Unit(benchmark::kMillisecond);
BENCHMARK(Shown)->Arg(640)->Arg(320)->Unit(benchmark::kMillisecond);
BENCHMARK(Paint)->Args({320, 240})->Args({264, 216})->Unit(benchmark::kMicrosecond);
