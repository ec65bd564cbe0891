// Recording a mic: 30 s of the demo lecturer (H.264 320 x 240 at 10 frames
// a second and AAC 22,050 Hz stereo), fed as in real time, through
//   Boxwriter: the writer library's core (fragmented MP4, flushed per
//              fragment) as the engines use it,
//   Plain:     a bare unfragmented libavformat mp4 muxer fed the same
//              packets (trailer written at the end).
// Each reports microseconds per second of media (counter us_per_media_s)
// and the file's size (counter bytes); compare the two for the cost and
// the size overhead of the fragments.
//   Killed:    ten writers (forked) killed with SIGKILL after 7.3 s, 9.6 s,
//              ... of media; each kill's loss is printed, and counter
//              max_loss_s is the longest stretch of pictures fed but not
//              decodable from what a writer left.
// The writers' clock of arrival follows the media's time, as live.
// Run: build/bin/bench_av_record

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "outside/boxwriter/Mp4Writer.h"
#include "tests/peer/DemoLecturer.h"

namespace {

constexpr int kSeconds = 30;

struct Media {
  std::vector<fakepeer::LecturerVideo::Frame> video;
  std::vector<std::vector<uint8_t>> audio;
};

const Media& media() {
  static Media m = [] {
    Media x;
    x.video = fakepeer::lecture_stream(kSeconds * 10);
    fakepeer::LecturerAudio enc;
    while (x.audio.size() < static_cast<size_t>(kSeconds * 22050 / 1024 + 1)) {
      auto f = enc.next();
      if (!f.empty()) x.audio.push_back(std::move(f));
    }
    return x;
  }();
  return m;
}

// The writer's clock of arrival as the media brings its frames: each frame
// arrives at its own time, as in a live recording (fed faster than that, the
// writer would take every frame as arriving at once).
int64_t media_ms = 0;
boxwriter::Mp4Writer::Clock media_clock() {
  return [] { return media_ms; };
}

// Calls `video(i)` and `audio(a)` in the order real time brings them, the
// clock at each frame's time; the first `frames` pictures (all: 0).
template <typename V, typename A>
void interleave(V video, A audio, size_t frames = 0) {
  const Media& m = media();
  const size_t n = frames == 0 ? m.video.size() : std::min(frames, m.video.size());
  size_t a = 0;
  for (size_t i = 0; i < n; ++i) {
    media_ms = static_cast<int64_t>(i) * 100;
    video(i);
    while (a < m.audio.size() && static_cast<int64_t>(a) * 1024 * 10 < static_cast<int64_t>(i + 1) * 22050) {
      media_ms = static_cast<int64_t>(a) * 1024 * 1000 / 22050;
      audio(a++);
    }
  }
}

// The first `frames` pictures (all: 0) and their sound into a writer, as a
// live recording gets them.
void feed(boxwriter::Mp4Writer& w, size_t frames = 0) {
  const Media& m = media();
  interleave(
      [&](size_t i) {
        const auto& f = m.video[i];
        w.add_video(f.data.data(), static_cast<int32_t>(f.data.size()), f.key, f.number + 1);
      },
      [&](size_t a) { w.add_audio(m.audio[a].data(), static_cast<int32_t>(m.audio[a].size())); }, frames);
}

std::filesystem::path out_file(const char* name) { return std::filesystem::temp_directory_path() / name; }

void BM_Boxwriter(benchmark::State& state) {
  media();  // made before the timing
  const auto file = out_file("bench_av_record_boxwriter.mp4");
  for (auto _ : state) {
    std::filesystem::remove(file);  // the writer never opens over a file
    boxwriter::Mp4Writer w(file, 22050, 2, media_clock());
    if (!w.ok()) {
      state.SkipWithError("the writer did not open its file");
      break;
    }
    feed(w);
    w.close();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  state.counters["us_per_media_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
  std::filesystem::remove(file);
}

void BM_Plain(benchmark::State& state) {
  const Media& m = media();
  const auto file = out_file("bench_av_record_plain.mp4");
  for (auto _ : state) {
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "mp4", file.c_str());
    AVStream* v = avformat_new_stream(oc, nullptr);
    v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codecpar->codec_id = AV_CODEC_ID_H264;
    v->codecpar->width = 320;
    v->codecpar->height = 240;
    v->time_base = AVRational{1, 10};
    const auto sets = boxwriter::annexb_parameter_sets(m.video[0].data);
    v->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(v->codecpar->extradata, sets.data(), sets.size());
    v->codecpar->extradata_size = static_cast<int>(sets.size());
    AVStream* a = avformat_new_stream(oc, nullptr);
    a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    a->codecpar->codec_id = AV_CODEC_ID_AAC;
    a->codecpar->sample_rate = 22050;
    av_channel_layout_default(&a->codecpar->ch_layout, 2);
    a->codecpar->frame_size = 1024;
    a->time_base = AVRational{1, 22050};
    const auto asc = boxwriter::aac_config(22050, 2);
    a->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(a->codecpar->extradata, asc.data(), 2);
    a->codecpar->extradata_size = 2;
    avio_open(&oc->pb, file.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(oc, nullptr) < 0) {
      state.SkipWithError("header");
      break;
    }
    AVPacket* pkt = av_packet_alloc();
    auto write = [&](int stream, const uint8_t* d, size_t n, int64_t pts, int64_t dur, AVRational tb, bool key) {
      av_new_packet(pkt, static_cast<int>(n));
      std::memcpy(pkt->data, d, n);
      pkt->stream_index = stream;
      pkt->pts = pkt->dts = av_rescale_q(pts, tb, oc->streams[stream]->time_base);
      pkt->duration = av_rescale_q(dur, tb, oc->streams[stream]->time_base);
      pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
      av_interleaved_write_frame(oc, pkt);
    };
    interleave(
        [&](size_t i) {
          const auto& f = m.video[i];
          write(0, f.data.data(), f.data.size(), static_cast<int64_t>(i), 1, AVRational{1, 10}, f.key);
        },
        [&](size_t i) {
          write(1, m.audio[i].data(), m.audio[i].size(), static_cast<int64_t>(i) * 1024, 1024, AVRational{1, 22050},
                true);
        });
    av_write_trailer(oc);
    av_packet_free(&pkt);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  state.counters["us_per_media_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
  std::filesystem::remove(file);
}

// Pictures decodable from a file (a killed writer's: no trailer).
int decodable_pictures(const std::filesystem::path& file) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(ic, nullptr);
  const int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int pictures = 0;
  if (vi >= 0) {
    const AVCodec* c = avcodec_find_decoder(ic->streams[vi]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(dec, ic->streams[vi]->codecpar);
    avcodec_open2(dec, c, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
      if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) == 0) {
        while (avcodec_receive_frame(dec, frame) == 0) ++pictures;
      }
      av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, frame) == 0) ++pictures;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
  }
  avformat_close_input(&ic);
  return pictures;
}

void BM_Killed(benchmark::State& state) {
  const Media& m = media();
  const auto file = out_file("bench_av_record_killed.mp4");
  double max_loss = 0;
  for (auto _ : state) {
    for (int run = 0; run < 10; ++run) {
      // 7.3 s, 9.6 s, ...: cuts at every place of the key frames' period.
      const size_t fed = std::min<size_t>(73 + 23 * static_cast<size_t>(run), m.video.size());
      std::filesystem::remove(file);
      int ready[2];
      if (::pipe(ready) != 0) {
        state.SkipWithError("pipe");
        return;
      }
      const pid_t child = ::fork();
      if (child == 0) {
        boxwriter::Mp4Writer w(file, 22050, 2, media_clock());
        feed(w, fed);
        const char c = 1;
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
      }
      char c = 0;
      (void)!::read(ready[0], &c, 1);
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      ::close(ready[0]);
      ::close(ready[1]);
      const double loss = static_cast<double>(static_cast<int>(fed) - decodable_pictures(file)) / 10.0;
      std::printf("kill %d after %.1f s of media: %.1f s lost\n", run + 1, static_cast<double>(fed) / 10.0, loss);
      max_loss = std::max(max_loss, loss);
    }
  }
  state.counters["max_loss_s"] = max_loss;
  std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(BM_Boxwriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Killed)->Unit(benchmark::kMillisecond)->Iterations(1);
