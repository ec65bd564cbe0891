// Sending the own mic: what the capture library and the send engine cost.
//
// Video (BM_SendVideo/<width>): the library's test card at width x (width *
// 3 / 4), as fast as it is made (Camera/Clock=free) -> conversion -> libx264
// -> the send engine -> a loopback centre that accepted the registration.
// Process CPU per frame (CLOCK_PROCESS_CPUTIME_ID), and the same as a share
// of one core at 10 frames a second. BM_PlainVideo/<width> is the plain loop
// beside it: the same card -> libswscale YUV420P -> libavcodec libx264 with
// the same settings, its draw, conversion and encode timed apart (thread
// CPU). ratio = full path / plain loop.
//
// Audio: BM_PlainAudio is the plain loop, a 440 Hz tone at 22,050 Hz
// stereo through what the library does to each 1,024-sample buffer before
// its callback, timed apart (thread CPU, p50 and p99 in microseconds): the
// spectrum of the levels (analyse), the 16-bit to float planar conversion
// (convert) and libavcodec's AAC LC at 64 kbit/s (encode, the encoder on
// its own). BM_SendAudio: the library's "Test tone" in real time for 30 s;
// for each frame, from the moment the library hands it to the engine (the
// callback) to its datagram's arrival at the centre's socket (engine): p50,
// p99 and max in microseconds, and each stage's share of a frame's whole
// path at p50 and at p99 (the plain loop's stages plus the engine's). The
// codec's own delay (1,024 samples at 22,050 Hz, 46.4 ms) is a wait for
// samples, not work, and is in none of these figures.
// Run: build/bin/bench_av_send

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/av/core/SendEngine.h"
#include "media/spectrum/SpectrumAnalyzer.h"
#include "outside/camtap/TestCard.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "tests/peer/MediaBytes.h"

namespace {

double cpu_seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void use_settings(const char* clock) {
  platform::replace_settings(platform::Settings()
                                 .with("Paths", "ProgramFolder", platform::executable_folder().string())
                                 .with("Camera", "Input", "pattern")
                                 .with("Camera", "Clock", clock)
                                 .with("Audio", "Input", "tone")
                                 .with("Media", "RegistrationToken", "0")
                                 .with("Timing", "CaptureSwitchPauseMs", "0")
                                 .with("Timing", "CaptureDeviceSwitchPauseMs", "0"));
}

// A centre on a socket of its own: it accepts every registration and notes
// when each audio record (by its Index) arrives.
class LoopbackCentre {
 public:
  LoopbackCentre() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackCentre() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    const uint8_t wake = 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    sendto(fd_, &wake, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }
  uint64_t packets() const { return packets_; }
  std::vector<int64_t> audio_arrivals() {
    std::lock_guard lock(mutex_);
    return audio_;
  }

 private:
  void run() {
    std::vector<uint8_t> buf(4096);
    while (!stop_) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const ssize_t got = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got <= 0) continue;
      const int64_t at = now_us();
      const std::span<const uint8_t> d(buf.data(), static_cast<size_t>(got));
      if (fakepeer::command_of(d, 28) == 5015) {
        const auto answer = fakepeer::sender_answer(0);
        sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
        continue;
      }
      if (const auto p = fakepeer::read_channel_packet(d)) {
        ++packets_;
        if (p->channel == 2 && p->payload.size() >= 16) {
          int32_t index = 0;
          std::memcpy(&index, p->payload.data() + 4, 4);
          std::lock_guard lock(mutex_);
          if (index >= 0 && static_cast<size_t>(index) < 100000) {
            if (audio_.size() <= static_cast<size_t>(index)) audio_.resize(static_cast<size_t>(index) + 1, 0);
            audio_[static_cast<size_t>(index)] = at;
          }
        }
      }
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> packets_{0};
  std::mutex mutex_;
  std::vector<int64_t> audio_;
  std::thread thread_;
};

// The library's exports with the video size and the audio callback of the
// benchmark's choosing.
struct Wrapped {
  static inline std::shared_ptr<const av::CamtapExports> real;
  static inline int width = 320, height = 240;
  static inline av::CamtapExports::AudioCallback audio = nullptr;
  static inline std::mutex mutex;
  static inline std::vector<int64_t> callbacks;  // by frame, when the engine got it

  static int32_t video_property(void* h, int32_t, int32_t, int32_t fps, const char16_t* dev) {
    return real->SetVideoCapDevProperty(h, width, height, fps, dev);
  }
  static void on_audio(const uint8_t* d, uint32_t n, int64_t ts, const int32_t* levels, void* user) {
    {
      std::lock_guard lock(mutex);
      callbacks.push_back(now_us());
    }
    audio(d, n, ts, levels, user);
  }
  static void* create(av::CamtapExports::VideoCallback v, av::CamtapExports::AudioCallback a,
                      av::CamtapExports::RgbCallback r, void* user) {
    audio = a;
    return real->CreateWavegate(v, &on_audio, r, user);
  }
  static std::shared_ptr<const av::CamtapExports> table() {
    real = av::TCamtapBase::AcquireCamtap();
    if (!real) return nullptr;
    auto t = std::make_shared<av::CamtapExports>(*real);
    t->SetVideoCapDevProperty = &video_property;
    t->CreateWavegate = &create;
    return t;
  }
};

void BM_SendVideo(benchmark::State& state) {
  use_settings("free");
  Wrapped::width = static_cast<int>(state.range(0));
  Wrapped::height = Wrapped::width * 3 / 4;
  const auto table = Wrapped::table();
  if (!table) {
    state.SkipWithError("libCamtapx.so did not load");
    return;
  }
  LoopbackCentre centre;
  av::VideoDisplayModel display;
  display.SetHost(320, 240, true);
  std::mutex m;
  std::condition_variable cv;
  uint64_t frames = 0;
  display.SetOnUpdate([&] {
    std::lock_guard lock(m);
    ++frames;
    cv.notify_all();
  });
  av::TAVSendEngine::Options o;
  o.capture.exports = table;
  auto engine = std::make_unique<av::TAVSendEngine>(display, o);
  engine->Open(0, 0x0100007F, centre.port(), 0);
  engine->SetAudioSend(false);
  constexpr uint64_t kFrames = 200;
  double cpu = 0;
  uint64_t measured = 0;
  for (auto _ : state) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return frames >= 20; });  // past the start
    const uint64_t from = frames;
    const double c0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    cv.wait(lock, [&] { return frames >= from + kFrames; });
    cpu += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    measured += frames - from;
    frames = 0;
  }
  engine.reset();  // joins the library's threads while it is still loaded
  av::TCamtapBase::ReleaseCamtap();
  Wrapped::real.reset();
  const double per_frame = cpu / static_cast<double>(measured);
  state.counters["cpu_us_per_frame"] = per_frame * 1e6;
  state.counters["core_pct_at_10fps"] = per_frame * 10 * 100;
  state.counters["datagrams"] = static_cast<double>(centre.packets());
}
BENCHMARK(BM_SendVideo)->Arg(320)->Arg(640)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainVideo(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = w;
  ctx->height = h;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = AVRational{1, 10};
  ctx->framerate = AVRational{10, 1};
  ctx->gop_size = ctx->keyint_min = 20;
  ctx->max_b_frames = 0;
  ctx->bit_rate = ctx->rc_max_rate = 150000;
  ctx->rc_buffer_size = 150000;
  ctx->thread_count = 1;
  av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0:annexb=1:log=0", 0);
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    state.SkipWithError("no libx264");
    return;
  }
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = w;
  f->height = h;
  av_frame_get_buffer(f, 0);
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
  std::vector<uint8_t> card;
  double draw = 0, convert = 0, encode = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    camtap::draw_card(w, h, static_cast<uint16_t>(n), static_cast<uint32_t>(n * 100), card);
    const double t1 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    av_frame_make_writable(f);
    const uint8_t* src[1] = {card.data()};
    const int stride[1] = {w * 3};
    sws_scale(sws, src, stride, 0, h, f->data, f->linesize);
    const double t2 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    f->pts = n;
    f->pict_type = n % 20 == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    avcodec_send_frame(ctx, f);
    while (avcodec_receive_packet(ctx, pkt) >= 0) av_packet_unref(pkt);
    const double t3 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    draw += t1 - t0;
    convert += t2 - t1;
    encode += t3 - t2;
    ++n;
  }
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&ctx);
  state.counters["cpu_us_per_frame"] = (draw + convert + encode) / static_cast<double>(n) * 1e6;
  state.counters["draw_us"] = draw / static_cast<double>(n) * 1e6;
  state.counters["convert_us"] = convert / static_cast<double>(n) * 1e6;
  state.counters["encode_us"] = encode / static_cast<double>(n) * 1e6;
}
BENCHMARK(BM_PlainVideo)->Arg(320)->Arg(640)->Iterations(600)->Unit(benchmark::kMicrosecond);

double percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]);
}

// The plain loop's per-frame figures, for BM_SendAudio's shares.
struct Stage {
  double p50_us = 0, p99_us = 0;
};
Stage plain_analyse, plain_convert, plain_encode;

void BM_PlainAudio(benchmark::State& state) {
  constexpr int kRate = 22050, kChannels = 2, kSamples = 1024;
  av_log_set_level(AV_LOG_ERROR);  // the encoder's closing statistics
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = kRate;
  av_channel_layout_default(&ctx->ch_layout, kChannels);
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->profile = FF_PROFILE_AAC_LOW;
  ctx->bit_rate = 64000;
  ctx->time_base = AVRational{1, kRate};
  av_opt_set_int(ctx->priv_data, "aac_tns", 0, 0);
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    state.SkipWithError("no AAC encoder");
    avcodec_free_context(&ctx);
    return;
  }
  AVFrame* f = av_frame_alloc();
  f->format = AV_SAMPLE_FMT_FLTP;
  f->nb_samples = kSamples;
  f->sample_rate = kRate;
  av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout);
  av_frame_get_buffer(f, 0);
  AVPacket* pkt = av_packet_alloc();
  media::SpectrumAnalyzer analyser;
  const media::WaveFormat wave{1, kChannels, kRate, kRate * kChannels * 2, kChannels * 2, 16};
  std::array<int32_t, media::kSpectrumSlots> block{};
  std::vector<int16_t> pcm(kSamples * kChannels);
  std::vector<int64_t> analyse, convert, encode;  // nanoseconds
  int64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      const auto v = static_cast<int16_t>(
          12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(n * kSamples + i) / kRate));
      pcm[static_cast<size_t>(i) * kChannels] = pcm[static_cast<size_t>(i) * kChannels + 1] = v;
    }
    const double t0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    analyser.analyse(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2, wave, block.data());
    const double t1 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    av_frame_make_writable(f);
    for (int c = 0; c < kChannels; ++c) {
      auto* plane = reinterpret_cast<float*>(f->data[c]);
      for (int i = 0; i < kSamples; ++i) plane[i] = static_cast<float>(pcm[static_cast<size_t>(i * kChannels + c)]) / 32768.0f;
    }
    const double t2 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    f->pts = n * kSamples;
    avcodec_send_frame(ctx, f);
    while (avcodec_receive_packet(ctx, pkt) >= 0) av_packet_unref(pkt);
    const double t3 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    analyse.push_back(static_cast<int64_t>((t1 - t0) * 1e9));
    convert.push_back(static_cast<int64_t>((t2 - t1) * 1e9));
    encode.push_back(static_cast<int64_t>((t3 - t2) * 1e9));
    ++n;
  }
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&ctx);
  auto stage = [&](const char* name, const std::vector<int64_t>& v, Stage& out) {
    out.p50_us = percentile(v, 0.50) / 1000.0;
    out.p99_us = percentile(v, 0.99) / 1000.0;
    state.counters[std::string(name) + "_p50_us"] = out.p50_us;
    state.counters[std::string(name) + "_p99_us"] = out.p99_us;
  };
  stage("analyse", analyse, plain_analyse);
  stage("convert", convert, plain_convert);
  stage("encode", encode, plain_encode);
}
BENCHMARK(BM_PlainAudio)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SendAudio(benchmark::State& state) {
  use_settings("realtime");
  const auto table = Wrapped::table();
  if (!table) {
    state.SkipWithError("libCamtapx.so did not load");
    return;
  }
  LoopbackCentre centre;
  av::VideoDisplayModel display;
  std::vector<int64_t> delays;
  for (auto _ : state) {
    {
      std::lock_guard lock(Wrapped::mutex);
      Wrapped::callbacks.clear();
    }
    av::TAVSendEngine::Options o;
    o.capture.exports = table;
    o.capture.switch_pause = std::chrono::milliseconds(0);
    av::TAVSendEngine engine(display, o);
    engine.Open(0, 0x0100007F, centre.port(), 0);
    engine.SetVideoSend(false);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    engine.Close();
  }
  const auto arrivals = centre.audio_arrivals();
  std::lock_guard lock(Wrapped::mutex);
  // The n-th callback is the record numbered n; those before the centre's
  // answer never left.
  for (size_t i = 0; i < std::min(arrivals.size(), Wrapped::callbacks.size()); ++i)
    if (arrivals[i] != 0) delays.push_back(arrivals[i] - Wrapped::callbacks[i]);
  av::TCamtapBase::ReleaseCamtap();
  Wrapped::real.reset();
  state.counters["frames"] = static_cast<double>(delays.size());
  state.counters["p50_us"] = percentile(delays, 0.50);
  state.counters["p99_us"] = percentile(delays, 0.99);
  state.counters["max_us"] = delays.empty() ? 0 : static_cast<double>(*std::max_element(delays.begin(), delays.end()));
  state.counters["codec_ms"] = 1024.0 / 22050.0 * 1000.0;
  // Each stage's share of a frame's whole path, at p50 and at p99 (the
  // plain loop's stages stand for the library's, which run the same code).
  const double engine50 = percentile(delays, 0.50), engine99 = percentile(delays, 0.99);
  const double whole50 = plain_analyse.p50_us + plain_convert.p50_us + plain_encode.p50_us + engine50;
  const double whole99 = plain_analyse.p99_us + plain_convert.p99_us + plain_encode.p99_us + engine99;
  if (whole50 > 0 && whole99 > 0) {
    std::printf("audio frame's path p50 %.0f us: analyse %.0f %%, convert %.0f %%, encode %.0f %%, engine %.0f %%\n",
                whole50, 100 * plain_analyse.p50_us / whole50, 100 * plain_convert.p50_us / whole50,
                100 * plain_encode.p50_us / whole50, 100 * engine50 / whole50);
    std::printf("audio frame's path p99 %.0f us: analyse %.0f %%, convert %.0f %%, encode %.0f %%, engine %.0f %%\n",
                whole99, 100 * plain_analyse.p99_us / whole99, 100 * plain_convert.p99_us / whole99,
                100 * plain_encode.p99_us / whole99, 100 * engine99 / whole99);
  }
}
BENCHMARK(BM_SendAudio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
