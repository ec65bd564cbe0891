#pragma once

// The whole media path on loopback, for the loss tests:
//
//   TSendClient -> LossyLink A -> MediaCentre -> Relay -> LossyLink B -> TRecvClient
//
// with the receiver's payloads going into an audio and a video cache. Every
// thread that would run on a timer (registration, loss scans, cache steps)
// is driven from the test on one manual clock, in rounds: the test waits
// until nothing is in flight before the clock moves on, so the outcome of a
// run depends only on the links' seeds and rules, never on thread timing.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "client/av/net/AudioCache.h"
#include "client/av/net/MediaWire.h"
#include "client/av/net/RecvClient.h"
#include "client/av/net/SendClient.h"
#include "client/av/net/VideoCache.h"
#include "platform/Clock.h"
#include "tests/peer/LossyLink.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Quiet.h"
#include "tests/peer/Relay.h"

namespace avnet_test {

using fakepeer::LossyLink;

// Copies the encoded frame as its picture: what comes out can be checked
// against the pattern the sender used.
struct CopyDecoder final : avnet::IVideoDecoder {
  bool usable() const override { return true; }
  void init() override {}
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override {
    key = 0;
    if (len <= 0 || len > capacity) return 0;
    std::copy(in, in + len, out);
    return len;
  }
};

class MediaChain {
 public:
  static constexpr uint32_t kToken = 0x5EED;
  static constexpr uint32_t kRound = 10;      // ms per round
  static constexpr uint32_t kAudioEvery = 46;  // ms between audio frames (22,050 Hz, 1,024 samples)
  static constexpr uint32_t kVideoEvery = 100; // ms between video frames (10 a second)
  static constexpr int32_t kKeyEvery = 20;     // frames

  // One datagram payload the sender broadcast.
  struct Sent {
    uint8_t channel;
    uint32_t seq;
    uint32_t tick;
  };

  explicit MediaChain(uint64_t seed, uint32_t start_tick = 1'000'000) : clock_(start_tick) {
    centre_ = std::make_unique<fakepeer::MediaCentre>(&relay_);
    fakepeer::MediaCentre::Knobs k;
    k.token = kToken;
    centre_->set_knobs(k);
    leg_a_ = std::make_unique<LossyLink>(centre_->address(), seed);
    leg_b_ = std::make_unique<LossyLink>(relay_.address(), seed ^ 0xB);
    centre_->set_relay_address(leg_b_->client_side());

    avnet::TSendClient::Options so;
    so.clock = &clock_;
    so.start_threads = false;
    sender_ = std::make_unique<avnet::TSendClient>(so);
    receiver_ = std::make_unique<avnet::TRecvClient>(so);

    avnet::TAudioCache::Options ao;
    ao.clock = &clock_;
    ao.start_thread = false;
    audio_ = std::make_unique<avnet::TAudioCache>(ao);
    avnet::TVideoCache::Options vo;
    vo.clock = &clock_;
    video_ = std::make_unique<avnet::TVideoCache>(std::make_unique<CopyDecoder>(), vo);
    audio_->SetOnAudioCacheOut([this](const uint8_t* p, int32_t n) {
      std::lock_guard lock(mutex_);
      played_.push_back(fakepeer::BodyView({p, static_cast<size_t>(n)}).i32(4));
    });
    audio_->SetOnAudioLostPack([this](avnet::TAudioCache&, int32_t, int32_t num) {
      std::lock_guard lock(mutex_);
      lost_total_ += num;
    });
    video_->SetOnCacheOut([this](const uint8_t* p, int32_t n, const uint8_t* enc, int32_t enc_n, bool) {
      const int32_t frame = fakepeer::BodyView({p, static_cast<size_t>(n)}).i32(4);
      std::lock_guard lock(mutex_);
      if (fakepeer::Bytes(enc, enc + enc_n) != fakepeer::pattern_bytes(frame, static_cast<size_t>(enc_n))) {
        ++bad_pictures_;
      }
      decoded_.push_back(frame);
    });
    audio_->Open();
    video_->Open();
    receiver_->SetOnAVPack([this](const uint8_t* p, int32_t n) { on_payload(p, n); });
  }

  ~MediaChain() {
    // The clients first: their sockets' threads call into the caches.
    sender_.reset();
    receiver_.reset();
  }

  LossyLink& leg_a() { return *leg_a_; }
  LossyLink& leg_b() { return *leg_b_; }
  fakepeer::MediaCentre& centre() { return *centre_; }
  fakepeer::Relay& relay() { return relay_; }
  avnet::TSendClient& sender() { return *sender_; }
  avnet::TRecvClient& receiver() { return *receiver_; }
  avnet::TAudioCache& audio() { return *audio_; }
  avnet::TVideoCache& video() { return *video_; }
  uint32_t now() const { return clock_.tick_ms(); }

  // True once nothing is in flight anywhere on the path.
  bool settle() {
    return fakepeer::wait_quiet([this] {
      const uint64_t handled = sender_->udp().datagrams_read() + receiver_->center_udp().datagrams_read() +
                               receiver_->relay_udp().datagrams_read() + leg_a_->handled() + leg_b_->handled() +
                               centre_->handled() + relay_.handled();
      const uint64_t sent = sender_->udp().datagrams_sent() + receiver_->center_udp().datagrams_sent() +
                            receiver_->relay_udp().datagrams_sent() + leg_a_->sent() + leg_b_->sent() +
                            centre_->sent() + relay_.sent();
      return std::pair(sent, handled);
    });
  }

  // Registers both ends (a tick a second until each is through) and the
  // receiver with the relay. False when that does not happen in 20 ticks.
  bool connect() {
    const auto a = leg_a_->client_side();
    sender_->Connect(a.ip, a.port, kToken);
    const auto c = centre_->address();
    receiver_->Connect(c.ip, c.port, 0, kToken);
    for (int i = 0; i < 20; ++i) {
      if (!settle()) return false;
      if (sender_->Connected() && receiver_->Connected() && !relay_.receivers().empty()) return true;
      advance(1000);
      sender_->RunTick();
      receiver_->RunTick();
    }
    return false;
  }

  // Runs `ms` of media from the time connect() finished, then `drain` ms
  // more without new media, round by round. Once per chain.
  bool run(uint32_t ms, uint32_t drain = 3000) {
    for (uint32_t t = 0; t < ms + drain; t += kRound) {
      set_time(t);
      if (!round(t)) return false;
      if (t >= ms) continue;
      // This round's media, each at its own time (after the round's scans).
      while (next_audio_ < t + kRound || next_video_ < t + kRound) {
        if (next_audio_ <= next_video_) {
          send_audio(next_audio_);
          next_audio_ += kAudioEvery;
        } else {
          send_video(next_video_);
          next_video_ += kVideoEvery;
        }
      }
    }
    return settle();
  }

  // After a run.
  struct Result {
    size_t audio_frames = 0, video_frames = 0;
    std::vector<int32_t> played, decoded;
    int64_t lost_total = 0;
    size_t bad_pictures = 0;
    std::map<fakepeer::Bytes, Sent> sent;          // by payload
    std::map<fakepeer::Bytes, uint32_t> delivered;  // payload -> first delivery tick
  };
  Result result() {
    std::lock_guard lock(mutex_);
    Result r;
    r.audio_frames = static_cast<size_t>(audio_index_);
    r.video_frames = static_cast<size_t>(video_frame_);
    r.played = played_;
    r.decoded = decoded_;
    r.lost_total = lost_total_;
    r.bad_pictures = bad_pictures_;
    r.sent = sent_;
    r.delivered = delivered_;
    return r;
  }
  std::set<std::pair<uint8_t, uint32_t>> missing() {
    const Result r = result();
    std::set<std::pair<uint8_t, uint32_t>> out;
    for (const auto& [payload, s] : r.sent) {
      if (r.delivered.count(payload) == 0) out.insert({s.channel, s.seq});
    }
    return out;
  }
  // The ticks a request for channel:seq was seen on leg B (receiver to relay).
  std::vector<uint32_t> request_ticks(uint8_t channel, uint32_t seq) const {
    std::vector<uint32_t> out;
    for (const auto& [tick, d] : b_log_) {
      if (d.dir == LossyLink::Dir::Up && d.kind == LossyLink::Kind::Request && d.channel == channel && d.seq == seq) {
        out.push_back(tick);
      }
    }
    return out;
  }

 private:
  void set_time(uint32_t t) { clock_.set_tick(start_ + t); }
  void advance(uint32_t ms) {
    start_ += ms;
    clock_.advance(std::chrono::milliseconds(ms));
  }

  bool round(uint32_t t) {
    if (!settle()) return false;
    if (t % 100 == 0) {
      // The centre recovers from the sender first, then the receiver asks
      // the relay for what is still missing.
      centre_->Scan(now());
      if (!settle()) return false;
      receiver_->relay_udp().ScanOnce(now());
      if (!settle()) return false;
    }
    if (t % 1000 == 0 && t > 0) {
      sender_->RunTick();
      receiver_->RunTick();
    }
    leg_a_->flush();
    leg_b_->flush();
    if (!settle()) return false;
    if (t % 30 == 0) {
      audio_->Step(now());
      video_->Step(now());
    }
    const auto log = leg_b_->log();
    for (size_t i = b_seen_; i < log.size(); ++i) b_log_.emplace_back(now(), log[i]);
    b_seen_ = log.size();
    return true;
  }

  void broadcast(uint8_t channel, const fakepeer::Bytes& payload) {
    {
      std::lock_guard lock(mutex_);
      sent_[payload] = Sent{channel, next_seq_[channel]++, now()};
    }
    sender_->BroadcastPack(channel, payload.data(), static_cast<int32_t>(payload.size()));
  }
  void send_audio(uint32_t t) {
    set_time(t);
    const int32_t i = audio_index_++;
    broadcast(2, fakepeer::audio_frame(i, now(), 200 + static_cast<size_t>(i * 37 % 200)));
  }
  void send_video(uint32_t t) {
    set_time(t);
    const int32_t f = video_frame_++;
    const bool key = f % kKeyEvery == 0;
    const size_t size = key ? 2500 + static_cast<size_t>(f * 53 % 1000) : 300 + static_cast<size_t>(f * 97 % 1400);
    for (const auto& slice : fakepeer::video_slices(f, now(), key, size)) broadcast(1, slice);
  }
  void on_payload(const uint8_t* p, int32_t n) {
    const fakepeer::Bytes payload(p, p + n);
    {
      std::lock_guard lock(mutex_);
      delivered_.try_emplace(payload, now());
    }
    const int32_t kind = avnet::payload_kind(payload);
    if (kind == avnet::kAudioCmd) audio_->AddSmallFrame(p, n);
    if (kind == avnet::kVideoCmd) video_->AddSmallFrame(p, n);
  }

  platform::ManualClock clock_;
  uint32_t start_ = clock_.tick_ms();
  fakepeer::Relay relay_;
  std::unique_ptr<fakepeer::MediaCentre> centre_;
  std::unique_ptr<LossyLink> leg_a_, leg_b_;
  std::unique_ptr<avnet::TAudioCache> audio_;
  std::unique_ptr<avnet::TVideoCache> video_;
  std::unique_ptr<avnet::TSendClient> sender_;
  std::unique_ptr<avnet::TRecvClient> receiver_;

  uint32_t next_audio_ = 0, next_video_ = 5;
  std::mutex mutex_;
  int32_t audio_index_ = 0, video_frame_ = 0;
  std::map<uint8_t, uint32_t> next_seq_;
  std::map<fakepeer::Bytes, Sent> sent_;
  std::map<fakepeer::Bytes, uint32_t> delivered_;
  std::vector<int32_t> played_, decoded_;
  int64_t lost_total_ = 0;
  size_t bad_pictures_ = 0;
  std::vector<std::pair<uint32_t, LossyLink::Decision>> b_log_;
  size_t b_seen_ = 0;
};

}  // namespace avnet_test
