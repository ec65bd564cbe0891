// One hop of the channel layer through the loss link at 5 % random loss in
// both directions: a sender layer and a receiver layer on loopback, both on
// one manual clock, the receiver's loss scan every 100 ms. The run goes in
// rounds of one scan period and waits until nothing is in flight before the
// clock moves, so the clock reads real (unscaled) milliseconds of media time
// and the figures do not depend on the machine's speed.
//
// Figures: residual loss in % of audio and of video frames; unexplained
// losses (a packet missing although its original was not dropped, or fewer
// than two of its tries failed on the link); requests per lost original;
// the most requests seen for one packet; recovery time of a lost packet
// (first send to arrival); and for video frames, first send to the frame's
// last slice, at the 50th and 99th percentile, against the cache's 1,500 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "client/av/net/BufferUdp.h"
#include "platform/Clock.h"
#include "tests/peer/LossyLink.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/Quiet.h"

namespace {

using fakepeer::LossyLink;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Key {
  uint8_t channel;
  uint32_t seq;
  auto operator<=>(const Key&) const = default;
};

void BM_OneHopUnderLoss(benchmark::State& state) {
  const auto target = static_cast<uint64_t>(state.range(0));  // datagrams to send
  for (auto _ : state) {
    platform::ManualClock clock(5000);
    avnet::TBufferUDP::Options o;
    o.clock = &clock;
    o.start_scan_thread = false;
    avnet::TBufferUDP sender(o), receiver(o);
    std::mutex m;
    std::map<Key, uint32_t> arrived;  // first arrival tick
    receiver.SetOnReadBufferPack([&](uint32_t, uint16_t, const uint8_t* p, int32_t n) {
      const auto c = fakepeer::read_channel_packet({p, static_cast<size_t>(n)});
      std::lock_guard lock(m);
      arrived.try_emplace(Key{c->channel, c->seq}, clock.tick_ms());
    });
    sender.SetActive(true);
    receiver.SetActive(true);
    LossyLink link({0x0100007F, receiver.Port()}, 2026);
    link.set_rates(LossyLink::Dir::Up, {0.05, 0, 0});
    link.set_rates(LossyLink::Dir::Down, {0.05, 0, 0});
    const auto settle = [&] {
      return fakepeer::wait_quiet([&] {
        const uint64_t handled = sender.datagrams_read() + receiver.datagrams_read() + link.handled();
        return std::pair(sender.datagrams_sent() + receiver.datagrams_sent() + link.sent(), handled);
      });
    };

    std::map<Key, uint32_t> sent_at;
    std::vector<std::vector<Key>> frames_video;  // slices of each video frame
    std::vector<uint32_t> video_first_send;
    std::vector<Key> frames_audio;
    uint32_t next_seq[3] = {0, 0, 0};
    const auto send = [&](uint8_t channel, const fakepeer::Bytes& payload) {
      const Key k{channel, next_seq[channel]++};
      sent_at[k] = clock.tick_ms();
      const auto to = link.client_side();
      sender.SendBufferPack(channel, to.ip, to.port, payload.data(), static_cast<int32_t>(payload.size()));
      return k;
    };
    const uint32_t start = clock.tick_ms();
    uint32_t next_audio = 0, next_video = 7;
    int32_t audio_index = 0, video_frame = 0;
    bool ok = true;
    for (uint32_t t = 0; ok; t += 100) {
      clock.set_tick(start + t);
      receiver.ScanOnce(clock.tick_ms());
      ok = settle();
      if (sent_at.size() >= target) {
        if (t > next_audio + 3000) break;  // drained: every try has had its time
        continue;
      }
      while (next_audio < t + 100 || next_video < t + 100) {
        if (next_audio <= next_video) {
          clock.set_tick(start + next_audio);
          const int32_t i = audio_index++;
          frames_audio.push_back(send(2, fakepeer::audio_frame(i, clock.tick_ms(), 200 + size_t(i * 37 % 200))));
          next_audio += 46;
        } else {
          clock.set_tick(start + next_video);
          const int32_t f = video_frame++;
          const bool key = f % 20 == 0;
          const size_t size = key ? 2500 + size_t(f * 53 % 1000) : 300 + size_t(f * 97 % 1400);
          video_first_send.push_back(clock.tick_ms());
          frames_video.emplace_back();
          for (const auto& s : fakepeer::video_slices(f, clock.tick_ms(), key, size)) {
            frames_video.back().push_back(send(1, s));
          }
          next_video += 100;
        }
        // Arrival is read off the clock: it must not move on before then.
        ok = ok && settle();
      }
      ok = ok && settle();
    }
    if (!ok) {
      state.SkipWithError("traffic did not settle");
      return;
    }

    // Per packet: original dropped, failed tries, requests seen.
    struct Fate {
      bool original_dropped = false;
      int failed_tries = 0;
      int requests = 0;
    };
    std::map<Key, Fate> fate;
    uint64_t originals_dropped = 0;
    for (const auto& d : link.log()) {
      if (d.kind == LossyLink::Kind::Other) continue;
      Fate& f = fate[Key{d.channel, d.seq}];
      const bool dropped = d.fate == LossyLink::Fate::Drop;
      if (d.kind == LossyLink::Kind::Request) {
        ++f.requests;
        if (dropped) ++f.failed_tries;
      } else if (d.occurrence == 1) {
        f.original_dropped = dropped;
        if (dropped) ++originals_dropped;
      } else if (dropped) {
        ++f.failed_tries;  // the answer to a request
      }
    }
    // Sequence 0 is never asked for (a first packet shows no gap below it).
    uint64_t unexplained = 0, audio_lost = 0, video_lost = 0, first_lost = 0;
    int max_tries = 0;
    std::vector<double> recovery, video_completion, video_completion_lossy;
    for (const auto& [k, at] : sent_at) {
      const Fate& f = fate[k];
      max_tries = std::max(max_tries, f.requests);
      const auto got = arrived.find(k);
      if (got == arrived.end()) {
        if (k.seq == 0 && f.original_dropped) {
          ++first_lost;
        } else if (!(f.original_dropped && f.failed_tries >= 2)) {
          ++unexplained;
        }
      } else if (f.original_dropped) {
        recovery.push_back(got->second - at);
      }
    }
    for (const Key& k : frames_audio) audio_lost += arrived.count(k) == 0;
    for (size_t i = 0; i < frames_video.size(); ++i) {
      uint32_t done = 0;
      bool complete = true, hit = false;
      for (const Key& k : frames_video[i]) {
        const auto got = arrived.find(k);
        if (got == arrived.end()) {
          complete = false;
          break;
        }
        hit = hit || fate[k].original_dropped;
        done = std::max(done, got->second - video_first_send[i]);
      }
      if (!complete) {
        ++video_lost;
        continue;
      }
      video_completion.push_back(done);
      if (hit) video_completion_lossy.push_back(done);
    }
    state.counters["datagrams"] = static_cast<double>(sent_at.size());
    state.counters["audio_frames"] = static_cast<double>(frames_audio.size());
    state.counters["video_frames"] = static_cast<double>(frames_video.size());
    state.counters["residual_audio_pct"] = 100.0 * static_cast<double>(audio_lost) / static_cast<double>(frames_audio.size());
    state.counters["residual_video_pct"] = 100.0 * static_cast<double>(video_lost) / static_cast<double>(frames_video.size());
    state.counters["unexplained"] = static_cast<double>(unexplained);
    state.counters["first_packet_lost"] = static_cast<double>(first_lost);
    state.counters["requests_per_loss"] =
        static_cast<double>(receiver.requests_sent()) / static_cast<double>(std::max<uint64_t>(originals_dropped, 1));
    state.counters["max_tries"] = max_tries;
    state.counters["recovery_p50_ms"] = percentile(recovery, 0.5);
    state.counters["recovery_p99_ms"] = percentile(recovery, 0.99);
    state.counters["frame_p50_ms"] = percentile(video_completion, 0.5);
    state.counters["frame_p99_ms"] = percentile(video_completion, 0.99);
    state.counters["lossy_frame_p50_ms"] = percentile(video_completion_lossy, 0.5);
    state.counters["lossy_frame_p99_ms"] = percentile(video_completion_lossy, 0.99);
    state.counters["cache_delay_ms"] = 1500;
  }
}
BENCHMARK(BM_OneHopUnderLoss)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
