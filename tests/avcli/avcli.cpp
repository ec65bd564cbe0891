// avcli: the media transport from the command line, a fixture for tests.
//
//   avcli recv --centre HOST:PORT --token N [--net-type N] [--channels 1,2]
//              [--seconds S] [--timeout S] [--settings FILE]
//   avcli send --centre HOST:PORT --token N [--seconds S] [--fps 10]
//              [--audio-ms 46] [--timeout S] [--settings FILE]
//
// recv registers as a viewer, asks the relay for its channels, feeds the
// audio and video caches (the video decoder passes the encoded frame
// through) on the real clock and prints a line per frame the caches give
// out:
//   audio <FrameTime> <size>
//   video <FrameTime> <size> <key 0|1> <frame number>
// send registers as a mic's input and, once accepted, sends synthetic
// frames (video on channel 1, a key frame every 20; audio on channel 2),
// each payload starting with its frame number.
// Both end with one JSON summary line. Exit status: 0 registered and ran
// its time (or was stopped by SIGTERM/SIGINT); 2 refused; 3 no answer
// within --timeout (for recv also: nothing from the relay for --timeout
// once registered); 64 bad arguments. Standard output carries only these
// lines; the transport's trace goes to standard error.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/av/net/AudioCache.h"
#include "client/av/net/MediaSettings.h"
#include "client/av/net/MediaWire.h"
#include "client/av/net/RecvClient.h"
#include "client/av/net/SendClient.h"
#include "client/av/net/VideoCache.h"
#include "client/av/net/VideoSlices.h"
#include "engine/wire/Ipv4.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "tests/avcli/AvcliArgs.h"

namespace {

using Steady = std::chrono::steady_clock;
using avnet::TConnectState;

constexpr int kExitRefused = 2;
constexpr int kExitNoAnswer = 3;
constexpr int kExitUsage = 64;

// The transport's trace lines, on standard error.
class StderrLog final : public avnet::MediaLog {
 public:
  void console(const std::string& line) override { write("console: ", line); }
  void daily(const std::string& line) override { write("daily: ", line); }

 private:
  void write(const char* kind, const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s%s\n", kind, line.c_str());
  }
  std::mutex mutex_;
};

// Standard output, one whole line at a time from any thread.
class Out {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Reports the encoded frame as its picture: avcli prints what the caches
// give out and needs no real decoder.
struct PassThroughDecoder final : avnet::IVideoDecoder {
  bool usable() const override { return true; }
  void init() override {}
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override {
    key = 0;
    if (len <= 0 || len > capacity) return 0;
    std::memcpy(out, in, static_cast<size_t>(len));
    return len;
  }
};

// Waits up to `ms` for SIGTERM or SIGINT (blocked in every thread).
bool signalled_within(const sigset_t& set, int64_t ms) {
  ms = std::max<int64_t>(ms, 0);
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  return ::sigtimedwait(&set, nullptr, &ts) > 0;
}

int64_t ms_between(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

std::string address_text(uint32_t ip, uint16_t port) { return wire::ipv4_to_text(ip) + ":" + std::to_string(port); }

// The payload after a frame header: the frame number (little-endian) and a
// pattern of it, so a receiver can tell each frame's bytes are its own.
void fill_payload(uint8_t* p, size_t size, int32_t number) {
  for (size_t i = 0; i < size; ++i) {
    p[i] = i < 4 ? static_cast<uint8_t>(static_cast<uint32_t>(number) >> (8 * i))
                 : static_cast<uint8_t>(static_cast<uint32_t>(number) * 7u + i);
  }
}

int run_recv(const avcli::Args& a, const avnet::MediaSettings& ms, const sigset_t& stop, Out& out) {
  const auto log = std::make_shared<StderrLog>();
  avnet::TRecvClient::Options co;
  co.settings = ms;
  co.log = log;
  avnet::TRecvClient client(co);
  avnet::TAudioCache::Options ao;
  ao.settings = ms;
  ao.log = log;
  avnet::TAudioCache audio(ao);
  avnet::TVideoCache::Options vo;
  vo.settings = ms;
  vo.log = log;
  avnet::TVideoCache video(std::make_unique<PassThroughDecoder>(), vo);

  std::atomic<uint64_t> audio_frames{0};
  uint64_t video_frames = 0;  // main thread only
  audio.SetOnAudioCacheOut([&](const uint8_t* p, int32_t n) {
    if (n < avnet::kAudioHeaderSize) return;
    avnet::TAudioFramePackHeader h;
    std::memcpy(&h, p, sizeof h);
    out.line("audio " + std::to_string(h.FrameTime.get()) + " " + std::to_string(h.FrameSize.get()));
    ++audio_frames;
  });
  video.SetOnCacheOut([&](const uint8_t* p, int32_t n, const uint8_t*, int32_t encoded, bool key) {
    if (n < avnet::kVideoHeaderSize) return;
    avnet::TVideoFramePackHeader h;
    std::memcpy(&h, p, sizeof h);
    out.line("video " + std::to_string(h.FrameTime.get()) + " " + std::to_string(encoded) + " " +
             (key ? "1" : "0") + " " + std::to_string(h.FrameIndex.get()));
    ++video_frames;
  });
  client.SetOnAVPack([&](const uint8_t* p, int32_t n) {
    const int32_t kind = avnet::payload_kind({p, static_cast<size_t>(n)});
    if (kind == avnet::kAudioCmd) audio.AddSmallFrame(p, n);
    if (kind == avnet::kVideoCmd) video.AddSmallFrame(p, n);
  });
  client.SetChannleState(0, false);
  for (uint32_t c : a.channels) client.SetChannleState(c, true);
  audio.Open();
  video.Open();

  const auto started = Steady::now();
  client.Connect(a.centre_ip, a.centre_port, a.net_type, a.token);
  const auto timeout_ms = static_cast<int64_t>(a.timeout * 1000);
  bool registered = false;
  Steady::time_point ran_from{};
  Steady::time_point last_heard{};
  uint64_t heard = 0;
  std::string reason;
  int code = 0;
  for (;;) {
    if (signalled_within(stop, ms.cache_step_ms)) {
      reason = "signal";
      registered = registered || client.Connected();
      code = registered ? 0 : kExitNoAnswer;
      break;
    }
    const auto now = Steady::now();
    video.Step(platform::system_clock().tick_ms());
    if (!registered) {
      const TConnectState state = client.ConnectState();
      if (state == TConnectState::csSuccess) {
        registered = true;
        ran_from = last_heard = now;
      } else if (state == TConnectState::csFaild) {
        reason = "refused";
        code = kExitRefused;
        break;
      } else if (state == TConnectState::csTimeOut || ms_between(started, now) >= timeout_ms) {
        reason = "timeout";
        code = kExitNoAnswer;
        break;
      }
      continue;
    }
    if (a.seconds && ms_between(ran_from, now) >= static_cast<int64_t>(*a.seconds * 1000)) {
      reason = "seconds";
      break;
    }
    const uint64_t read = client.relay_udp().datagrams_read();
    if (read != heard) {
      heard = read;
      last_heard = now;
    } else if (ms_between(last_heard, now) >= timeout_ms) {
      reason = "centre lost";
      code = kExitNoAnswer;
      break;
    }
  }
  const uint32_t relay_ip = client.DSSenderIP();
  const uint16_t relay_port = client.DSSenderPort();
  client.DisConnect();  // says goodbye to the relay when registered
  audio.Close();
  video.Close();
  audio.SetOnAudioCacheOut(nullptr);  // the output thread prints nothing after the summary

  auto& relay = client.relay_udp();
  auto& centre = client.center_udp();
  const uint64_t echoes = relay.with_core([](const avnet::ChannelCore& c) { return c.echoes_dropped(); });
  nlohmann::json summary = {
      {"mode", "recv"},
      {"registered", registered},
      {"relay", registered ? nlohmann::json(address_text(relay_ip, relay_port)) : nlohmann::json(nullptr)},
      {"frames", {{"audio", audio_frames.load()}, {"video", video_frames}}},
      {"gaps_asked", relay.requests_sent()},
      {"datagrams_in", relay.datagrams_read() + centre.datagrams_read()},
      {"datagrams_out", relay.datagrams_sent() + centre.datagrams_sent()},
      {"duplicates_dropped", echoes + audio.refused_duplicate() + video.refused_duplicate()},
      {"late_dropped", audio.refused_late() + video.refused_late()},
      {"reason", reason},
  };
  out.line(summary.dump());
  return code;
}

int run_send(const avcli::Args& a, const avnet::MediaSettings& ms, const sigset_t& stop, Out& out) {
  const auto log = std::make_shared<StderrLog>();
  avnet::TSendClient::Options co;
  co.settings = ms;
  co.log = log;
  avnet::TSendClient client(co);

  const auto started = Steady::now();
  const auto timeout_ms = static_cast<int64_t>(a.timeout * 1000);
  client.Connect(a.centre_ip, a.centre_port, a.token);
  std::string reason;
  int code = 0;
  bool accepted = false;
  bool stopped = false;
  while (!accepted) {
    if (signalled_within(stop, 10)) {
      reason = "signal";
      stopped = true;
      accepted = client.Connected();
      code = accepted ? 0 : kExitNoAnswer;
      break;
    }
    const TConnectState state = client.ConnectState();
    if (state == TConnectState::csSuccess) {
      accepted = true;
    } else if (state == TConnectState::csFaild) {
      reason = "refused";
      code = kExitRefused;
      break;
    } else if (state == TConnectState::csTimeOut || ms_between(started, Steady::now()) >= timeout_ms) {
      reason = "timeout";
      code = kExitNoAnswer;
      break;
    }
  }

  uint64_t audio_frames = 0;
  uint64_t video_frames = 0;
  if (accepted && !stopped) {
    constexpr size_t kAudioBytes = 200;
    constexpr int32_t kKeyEvery = 20;
    const auto video_every = std::chrono::microseconds(static_cast<int64_t>(1e6 / a.fps));
    const auto audio_every = std::chrono::milliseconds(a.audio_ms);
    const auto ran_from = Steady::now();
    auto next_audio = ran_from;
    auto next_video = ran_from + std::chrono::milliseconds(5);
    uint32_t last_time = platform::system_clock().tick_ms() - 1;
    // Strictly increasing per sender, however many slices leave in one ms.
    const auto frame_time = [&] {
      const uint32_t tick = platform::system_clock().tick_ms();
      last_time = static_cast<int32_t>(tick - last_time) > 0 ? tick : last_time + 1;
      return last_time;
    };
    std::vector<uint8_t> buf(avnet::kVideoHeaderSize + 8000);
    avnet::TVideoSplitPackage splitter;
    for (;;) {
      const auto now = Steady::now();
      if (a.seconds && ms_between(ran_from, now) >= static_cast<int64_t>(*a.seconds * 1000)) {
        reason = "seconds";
        break;
      }
      if (now >= next_audio) {
        avnet::TAudioFramePackHeader h;
        h.Cmd = avnet::kAudioCmd;
        h.Index = static_cast<int32_t>(audio_frames);
        h.FrameTime = frame_time();
        h.FrameSize = static_cast<int32_t>(kAudioBytes);
        std::memcpy(buf.data(), &h, sizeof h);
        fill_payload(buf.data() + sizeof h, kAudioBytes, static_cast<int32_t>(audio_frames));
        client.BroadcastPack(2, buf.data(), static_cast<int32_t>(sizeof h + kAudioBytes));
        ++audio_frames;
        next_audio += audio_every;
        continue;
      }
      if (now >= next_video) {
        const auto f = static_cast<int32_t>(video_frames);
        const bool key = f % kKeyEvery == 0;
        const size_t size = key ? 2500 + static_cast<size_t>(f * 53 % 1000) : 300 + static_cast<size_t>(f * 97 % 1400);
        avnet::TVideoFramePackHeader h;
        h.CMD = avnet::kVideoCmd;
        h.FrameIndex = f;
        h.FrameDispMode = static_cast<uint16_t>(avnet::TVideoDispMode::vm320);
        h.FrameFlag = static_cast<uint8_t>(avnet::kVideoFlag | (key ? avnet::kVideoKeyBit : 0));
        h.FrameSize = static_cast<int32_t>(size);
        fill_payload(buf.data() + sizeof h, size, f);
        bool more = true;
        for (int32_t k = 0; more; ++k) {
          h.FrameTime = frame_time();
          std::memcpy(buf.data(), &h, sizeof h);
          int32_t slice_size = 0;
          const uint8_t* slice = nullptr;
          if (!splitter.SplitePackage(buf.data(), static_cast<int32_t>(sizeof h + size), more, slice_size, slice, k)) {
            break;
          }
          client.BroadcastPack(1, slice, slice_size);
        }
        ++video_frames;
        next_video += video_every;
        continue;
      }
      const auto due = std::min(next_audio, next_video);
      if (signalled_within(stop, std::max<int64_t>(1, ms_between(now, due)))) {
        reason = "signal";
        break;
      }
    }
  }
  auto& udp = client.udp();
  client.DisConnect();
  nlohmann::json summary = {
      {"mode", "send"},
      {"accepted", accepted},
      {"frames", {{"audio", audio_frames}, {"video", video_frames}}},
      {"datagrams", udp.datagrams_sent()},
      {"retransmissions", udp.answers_sent()},
      {"reason", reason},
  };
  out.line(summary.dump());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Blocked before any thread starts, so every thread inherits the mask and
  // the main loop alone takes the signals.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  avcli::Args args;
  avnet::MediaSettings ms;
  try {
    args = avcli::parse_args(std::vector<std::string>(argv, argv + argc));
    if (args.settings) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(*args.settings, ec)) {
        throw avcli::BadArgs("--settings: cannot read '" + *args.settings + "'");
      }
      const auto s = platform::Settings::from_file(*args.settings);
      for (const auto& p : s.problems()) {
        std::fprintf(stderr, "avcli: %s line %d skipped\n", args.settings->c_str(), static_cast<int>(p.line));
      }
      ms = avnet::MediaSettings::from(s);
    }
  } catch (const avcli::BadArgs& e) {
    std::fprintf(stderr, "avcli: %s\n%s\n", e.what(), avcli::usage().c_str());
    return kExitUsage;
  }
  Out out;
  return args.mode == avcli::Mode::Recv ? run_recv(args, ms, stop, out) : run_send(args, ms, stop, out);
}
