// The media libraries' hot paths beside plain library loops doing the same
// work: decode (FAAD2 alone vs the player), encode (libavcodec alone vs the
// capture pass), the spectrum analyser, and the video render vs libswscale.
#include <benchmark/benchmark.h>

#include <neaacdec.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "media/include/Picshow.h"
#include "media/picshow/DibRender.h"
#include "media/spectrum/SpectrumAnalyzer.h"
#include "media/wavegate/AudioCapture.h"
#include "media/wavegate/AudioPlayer.h"
#include "tests/media/AacClip.h"
#include "tests/media/Pcm.h"

namespace {

// Each benchmark makes its input before the timed loop, from fixed seeds or formulas, so that a
// library loop and the media class beside it work on the same data. The audio ones build their
// decoder, player or encoder inside the loop, so opening and closing it counts towards the time,
// and they report through realtime() how much faster than playback they ran. The spectrum and
// video ones set up once and time the repeated call alone.
constexpr double kClipSeconds = 20.0;

// 20 s of 22,050 Hz stereo, as the service streams it.
const std::vector<media_test::Packet>& clip() {
  // Encoded once, at the first call, and shared by both decode benchmarks; they call this before
  // their loops, so the encoding is not timed.
  static const auto packets = [] {
    std::vector<int16_t> pcm;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 1500);
    const size_t frames = static_cast<size_t>(22050 * kClipSeconds);
    for (size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / 22050;
      // No clamp is needed before the cast: the two sines together peak at 12000, and the noise
      // would have to reach almost 14 times its deviation of 1500 to pass 32767.
      const auto s = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t) +
                                          4000 * std::sin(2 * std::numbers::pi * 1250 * t) + noise(rng));
      pcm.push_back(s);
      pcm.push_back(s);
    }
    return media_test::encode_clip(pcm, 22050, 2, FF_PROFILE_AAC_LOW, 128000);
  }();
  return packets;
}

void realtime(benchmark::State& state, double seconds_per_iteration) {
  // The library multiplies the value by the iterations and divides by the time: a 20 s clip
  // decoded in 40 ms shows as 500.
  state.counters["x_realtime"] = benchmark::Counter(seconds_per_iteration, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodePlainFaad2(benchmark::State& state) {
  const auto& packets = clip();
  for (auto _ : state) {
    NeAACDecHandle h = NeAACDecOpen();
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->defObjectType = MAIN;
    c->defSampleRate = 22050;
    c->outputFormat = FAAD_FMT_16BIT;
    // The changed configuration has to be set before NeAACDecInit, which starts the decoder with
    // it.
    NeAACDecSetConfiguration(h, c);
    unsigned long rate = 0;
    unsigned char channels = 0;
    // Init looks at the first packet to find the rate and channels; the loop below still decodes
    // from that packet on.
    NeAACDecInit(h, const_cast<unsigned char*>(packets[0].data()), packets[0].size(), &rate, &channels);
    for (const auto& p : packets) {
      NeAACDecFrameInfo info{};
      benchmark::DoNotOptimize(NeAACDecDecode(h, &info, const_cast<unsigned char*>(p.data()), p.size()));
    }
    NeAACDecClose(h);
  }
  realtime(state, kClipSeconds);
}
BENCHMARK(BM_DecodePlainFaad2)->Unit(benchmark::kMillisecond);

void BM_DecodeAudioPlayer(benchmark::State& state) {
  const auto& packets = clip();
  int32_t sum = 0;
  for (auto _ : state) {
    media::AudioPlayer player(
        [](media::WaveOutRing& ring, const media::OutputFormat& f) { return media::open_sink("null", ring, f); });
    // The address of sum travels as the integer user value and the callback casts it back, so sum
    // must outlive the player; it is declared outside the loop for that. Adding one element of the
    // block gives the callback's data a use.
    player.init(22050, 2, 16, [](intptr_t user, int32_t* b) { *reinterpret_cast<int32_t*>(user) += b[12]; },
                reinterpret_cast<intptr_t>(&sum));
    player.set_spectrum(true);
    player.set_volume(80);
    for (const auto& p : packets) player.play(p.data(), static_cast<int32_t>(p.size()));
  }
  benchmark::DoNotOptimize(sum);
  realtime(state, kClipSeconds);
}
BENCHMARK(BM_DecodeAudioPlayer)->Unit(benchmark::kMillisecond);

// 100 capture buffers (1,024 stereo frames at 22,050 Hz) of a sine or of a
// speech-like mix (harmonics under a syllable envelope, with noise).
std::vector<std::vector<uint8_t>> capture_buffers(bool speech) {
  std::vector<std::vector<uint8_t>> out;
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 600);
  size_t n = 0;
  for (int b = 0; b < 100; ++b) {
    std::vector<uint8_t> buf(4096);
    // n runs on across the buffers while i restarts, so the signal continues from one buffer to
    // the next without a jump. A buffer of 4096 bytes is 1024 frames of two 16-bit samples.
    for (size_t i = 0; i < 1024; ++i, ++n) {
      const double t = static_cast<double>(n) / 22050;
      double v = 12000 * std::sin(2 * std::numbers::pi * 1000 * t);
      if (speech) {
        const double f0 = 140 + 30 * std::sin(2 * std::numbers::pi * 3 * t);
        // The envelope moves between 0 and 1 four times a second, so the harmonics fade out fully
        // and come back; the noise is added after it and stays in the gaps.
        const double env = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
        v = 0;
        for (int h = 1; h <= 12; ++h) v += env * 3000.0 / h * std::sin(2 * std::numbers::pi * f0 * h * t);
        v += noise(rng);
      }
      // Clamped first, because converting a double outside the range of int16_t is undefined. The
      // step to unsigned makes the shift below work on the plain bit pattern.
      const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
      for (int c = 0; c < 2; ++c) {
        // Low byte first, the same in both channels: 0x1234 is stored as 34 12. The plain encode
        // loop reads these bytes back as int16_t, which fits a little-endian machine.
        buf[i * 4 + c * 2] = static_cast<uint8_t>(s & 0xFF);
        buf[i * 4 + c * 2 + 1] = static_cast<uint8_t>(s >> 8);
      }
    }
    out.push_back(std::move(buf));
  }
  return out;
}

// 102,400 frames at 22,050 Hz, about 4.64 s.
constexpr double kBuffersSeconds = 100 * 1024 / 22050.0;

void BM_EncodePlainLibavcodec(benchmark::State& state) {
  const auto buffers = capture_buffers(state.range(0) != 0);
  for (auto _ : state) {
    media::AacEncoder encoder;
    encoder.open(22050, 2);
    std::vector<uint8_t> out(1536);
    size_t bytes = 0;
    for (const auto& b : buffers) {
      // A buffer holds 1024 frames, the length of one AAC-LC frame, hence one receive for each
      // send. The output buffer is overwritten each time, and the encoder is not drained after the
      // last buffer.
      encoder.send(reinterpret_cast<const int16_t*>(b.data()));
      bytes += encoder.receive(out);
    }
    benchmark::DoNotOptimize(bytes);
  }
  realtime(state, kBuffersSeconds);
}
BENCHMARK(BM_EncodePlainLibavcodec)->Arg(0)->Arg(1)->ArgName("speech")->Unit(benchmark::kMillisecond);

void BM_EncodeCapturePass(benchmark::State& state) {
  const auto buffers = capture_buffers(state.range(0) != 0);
  int frames = 0;
  for (auto _ : state) {
    auto store = std::make_shared<media::LatestBufferStore>(media::CaptureFormat{});
    // The pass shares the store with this function and is driven by hand through pass(), with both
    // of its durations at zero.
    media::AudioEncoderThread pass(store, media::CaptureFormat{}, std::chrono::milliseconds(0),
                                   std::chrono::milliseconds(0));
    pass.set_callback([](const uint8_t*, int32_t, uint32_t, int32_t, intptr_t user,
                         int32_t*) { ++*reinterpret_cast<int*>(user); },
                      reinterpret_cast<intptr_t>(&frames));
    pass.set_spectrum(true);
    for (const auto& b : buffers) {
      // Put comes before pass, one for one, so that each pass has a new buffer waiting in the
      // store.
      store->put(b.data(), b.size());
      pass.pass();
    }
  }
  benchmark::DoNotOptimize(frames);
  realtime(state, kBuffersSeconds);
}
BENCHMARK(BM_EncodeCapturePass)->Arg(0)->Arg(1)->ArgName("speech")->Unit(benchmark::kMillisecond);

void BM_Spectrum2048(benchmark::State& state) {
  const auto pcm = media_test::sine16(1000, 16000, 44100, 2, 2048);
  // One analyser and one output block serve all iterations, so constructing them is not timed.
  media::SpectrumAnalyzer a;
  int32_t block[30] = {};
  const media::WaveFormat f{1, 2, 44100, 88200, 4, 16};
  for (auto _ : state) {
    a.analyse(pcm.data(), pcm.size(), f, block);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_Spectrum2048);

std::vector<uint8_t> video_frame(int w, int h) {
  std::vector<uint8_t> f(media::frame_row_bytes(w) * static_cast<size_t>(h));
  // As 7 is odd, the bytes run through all 256 values before they repeat: 0, 7, 14 and so on to
  // 252, then 3.
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7);
  return f;
}

// Takes the finished pixels and draws nothing, so the figure holds the render's work without a
// display's.
void null_present(void*, const uint32_t* px, int, int, int) { benchmark::DoNotOptimize(px); }
int always(void*) { return 1; }

void BM_PicshowShow(benchmark::State& state) {
  const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
  const auto frame = video_frame(640, 480);
  media::DibRender r;
  r.init(640, 480);
  PicshowTarget t{nullptr, &always, &null_present};
  // The 640x480 picture is enlarged by 1.25 each way for 800x600 and keeps its size in the second
  // run, which shows the cost without scaling.
  r.set_window(&t, 0, 0, dw, dh);
  r.start();
  for (auto _ : state) r.show(frame.data());
}
BENCHMARK(BM_PicshowShow)->Args({800, 600})->Args({640, 480})->Unit(benchmark::kMicrosecond);

void BM_SwscalePointBgr24ToBgra(benchmark::State& state) {
  const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
  const auto frame = video_frame(640, 480);
  std::vector<uint8_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
  // Made once outside the loop, so that its set-up is not timed, and freed after it. SWS_POINT
  // takes the nearest source pixel without blending.
  SwsContext* ctx = sws_getContext(640, 480, AV_PIX_FMT_BGR24, dw, dh, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                   nullptr);
  const uint8_t* src[1] = {frame.data()};
  // The row length comes from the same function that sized the frame, so the two agree if rows are
  // padded.
  const int src_stride[1] = {static_cast<int>(media::frame_row_bytes(640))};
  uint8_t* dst[1] = {out.data()};
  const int dst_stride[1] = {dw * 4};
  for (auto _ : state) {
    // The whole picture goes in as one slice, from row 0 and 480 rows high.
    sws_scale(ctx, src, src_stride, 0, 480, dst, dst_stride);
    benchmark::DoNotOptimize(out.data());
  }
  sws_freeContext(ctx);
}
BENCHMARK(BM_SwscalePointBgr24ToBgra)->Args({800, 600})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace
