// The media path under loss: sender, loss link, media centre, relay, loss
// link, receiver, caches; rounds on one manual clock (MediaChain.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "tests/client/av/net/MediaChain.h"

using namespace avnet_test;
using Dir = LossyLink::Dir;
using Kind = LossyLink::Kind;
using Fate = LossyLink::Fate;

namespace {

constexpr uint8_t kAudio = 2;
constexpr uint32_t kSeq = 10;  // audio frame 10 rides channel 2 as sequence 10

size_t count(const std::vector<LossyLink::Decision>& log, Dir dir, Kind kind, uint32_t seq,
             std::function<bool(const LossyLink::Decision&)> also = nullptr) {
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const LossyLink::Decision& d) {
    return d.dir == dir && d.kind == kind && d.channel == kAudio && d.seq == seq && (!also || also(d));
  }));
}

bool increasing(const std::vector<int32_t>& v) { return std::adjacent_find(v.begin(), v.end(), std::greater_equal<>()) == v.end(); }

// Does leg `log` explain the loss of channel:seq travelling `data` way: the
// original dropped, and a retransmission attempt (a request the other way,
// or a later copy of the data) dropped too? Sequence 0 is never asked for
// (a first packet shows no gap below it), so its original alone explains it.
bool explains(const std::vector<LossyLink::Decision>& log, Dir data, uint8_t channel, uint32_t seq) {
  bool original = false, retry = false;
  for (const auto& d : log) {
    if (d.fate != Fate::Drop || d.channel != channel || d.seq != seq) continue;
    if (d.kind == Kind::Data && d.dir == data && d.occurrence == 1) original = true;
    if (d.kind == Kind::Data && d.dir == data && d.occurrence > 1) retry = true;
    if (d.kind == Kind::Request && d.dir != data) retry = true;
  }
  return original && (retry || seq == 0);
}

uint32_t percentile(std::vector<uint32_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

TEST(MediaLoss, ExplicitDropsAreAskedForFromTheRightPeerAndRecovered) {
  struct Leg {
    char leg;  // 'A': sender-centre, 'B': relay-receiver
    LossyLink::Rule rule;
  };
  struct Case {
    const char* name;
    std::vector<Leg> drops;
    bool delivered;
    uint64_t centre_requests;
    uint64_t receiver_requests;
    uint64_t relay_answers;
  };
  const auto data = [](Dir d, uint32_t occurrence) { return LossyLink::Rule{d, Kind::Data, kSeq, kAudio, occurrence}; };
  const auto request = [](Dir d, uint32_t occurrence) {
    return LossyLink::Rule{d, Kind::Request, kSeq, kAudio, occurrence};
  };
  const std::vector<Case> cases = {
      {"lost before the centre: the centre asks the sender", {{'A', data(Dir::Up, 1)}}, true, 1, 0, 0},
      {"lost after the relay: the receiver asks the relay", {{'B', data(Dir::Down, 1)}}, true, 0, 1, 1},
      {"first request lost: asked again", {{'B', data(Dir::Down, 1)}, {'B', request(Dir::Up, 1)}}, true, 0, 2, 1},
      {"second answer lost too: given up after two",
       {{'B', data(Dir::Down, 1)}, {'B', request(Dir::Up, 1)}, {'B', data(Dir::Down, 2)}}, false, 0, 2, 1},
      {"the centre's answer lost once: its second try recovers",
       {{'A', data(Dir::Up, 1)}, {'A', data(Dir::Up, 2)}}, true, 2, 1, 0},
      {"the centre's requests both lost: nobody has it",
       {{'A', data(Dir::Up, 1)}, {'A', request(Dir::Down, 0)}}, false, 2, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaChain chain(1);
    ASSERT_TRUE(chain.connect());
    for (const auto& d : c.drops) (d.leg == 'A' ? chain.leg_a() : chain.leg_b()).add_rule(d.rule);
    ASSERT_TRUE(chain.run(1000));
    const auto r = chain.result();
    const auto missing = chain.missing();
    EXPECT_EQ(missing.empty(), c.delivered);
    if (!c.delivered) {
      EXPECT_EQ(missing, (std::set<std::pair<uint8_t, uint32_t>>{{kAudio, kSeq}}));
    }
    EXPECT_EQ(chain.centre().requests_sent(), c.centre_requests);
    EXPECT_EQ(chain.receiver().relay_udp().requests_sent(), c.receiver_requests);
    EXPECT_EQ(chain.relay().answered(), c.relay_answers);
    // The centre's requests go down leg A to the sender, the receiver's up
    // leg B to the relay, and only for the lost sequence.
    const auto a = chain.leg_a().log();
    const auto b = chain.leg_b().log();
    EXPECT_EQ(count(a, Dir::Down, Kind::Request, kSeq), c.centre_requests);
    EXPECT_EQ(count(b, Dir::Up, Kind::Request, kSeq), c.receiver_requests);
    EXPECT_EQ(chain.sender().udp().answers_sent(), count(a, Dir::Up, Kind::Data, kSeq, [](const auto& d) {
                return d.occurrence > 1;
              }));
    const auto ticks = chain.request_ticks(kAudio, kSeq);
    if (ticks.size() == 2) {
      EXPECT_GE(ticks[1] - ticks[0], 500u);
    }
    // Played in order; a frame given up is reported lost once.
    EXPECT_TRUE(increasing(r.played));
    EXPECT_EQ(r.played.size(), r.audio_frames - (c.delivered ? 0 : 1));
    EXPECT_EQ(r.lost_total, c.delivered ? 0 : 1);
    EXPECT_EQ(chain.audio().restarts(), 0u);
    if (c.delivered) {
      // Recovered well within the cache's delay.
      for (const auto& [payload, s] : r.sent) {
        if (s.channel == kAudio && s.seq == kSeq) {
          EXPECT_LT(r.delivered.at(payload) - s.tick, 1000u);
        }
      }
    }
  }
}

TEST(MediaLoss, SeededLossOnEveryLegIsRecoveredOrExplained) {
  // 5 % dropped, 1 % duplicated, 1 % held back, both ways on both legs.
  const LossyLink::Rates rates{0.05, 0.01, 0.01};
  for (uint64_t seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    MediaChain chain(seed);
    ASSERT_TRUE(chain.connect());
    for (LossyLink* leg : {&chain.leg_a(), &chain.leg_b()}) {
      leg->set_rates(Dir::Up, rates);
      leg->set_rates(Dir::Down, rates);
    }
    ASSERT_TRUE(chain.run(20000));
    const auto r = chain.result();
    const auto a = chain.leg_a().log();
    const auto b = chain.leg_b().log();
    // Every sequence missing at the receiver lost its original and a retry
    // on one leg.
    const auto missing = chain.missing();
    for (const auto& [ch, seq] : missing) {
      EXPECT_TRUE(explains(a, Dir::Up, ch, seq) || explains(b, Dir::Down, ch, seq)) << int(ch) << ":" << seq;
    }
    // In order, no restart, every picture its own frame's bytes.
    EXPECT_TRUE(increasing(r.played));
    EXPECT_TRUE(increasing(r.decoded));
    EXPECT_EQ(chain.audio().restarts(), 0u);
    EXPECT_EQ(chain.video().restarts(), 0u);
    EXPECT_EQ(r.bad_pictures, 0u);
    ASSERT_FALSE(r.played.empty());
    // The loss events count exactly the frames that never played.
    const auto span = static_cast<int64_t>(r.played.back() - r.played.front() + 1);
    EXPECT_EQ(r.lost_total, span - static_cast<int64_t>(r.played.size()));

    // Figures.
    size_t originals_dropped = 0;
    std::set<std::pair<uint8_t, uint32_t>> lost_once;
    for (const auto* log : {&a, &b}) {
      for (const auto& d : *log) {
        const Dir data = log == &a ? Dir::Up : Dir::Down;
        if (d.kind == Kind::Data && d.dir == data && d.occurrence == 1 && d.fate == Fate::Drop) {
          ++originals_dropped;
          lost_once.insert({d.channel, d.seq});
        }
      }
    }
    std::vector<uint32_t> recovery;
    std::set<int32_t> video_hit;
    size_t audio_missing = 0;
    for (const auto& [payload, s] : r.sent) {
      const auto at = r.delivered.find(payload);
      if (at == r.delivered.end()) {
        if (s.channel == kAudio) {
          ++audio_missing;
        } else {
          video_hit.insert(fakepeer::BodyView(payload).i32(4));
        }
      } else if (lost_once.count({s.channel, s.seq})) {
        recovery.push_back(at->second - s.tick);
      }
    }
    const uint64_t requests = chain.centre().requests_sent() + chain.receiver().relay_udp().requests_sent();
    EXPECT_GT(originals_dropped, 0u);
    std::printf("seed %llu: %zu audio, %zu video frames; residual %.3f %% audio, %.3f %% video; "
                "%zu originals dropped, %.2f requests per loss; recovery p50 %u ms, p99 %u ms\n",
                static_cast<unsigned long long>(seed), r.audio_frames, r.video_frames,
                100.0 * static_cast<double>(audio_missing) / static_cast<double>(r.audio_frames),
                100.0 * static_cast<double>(video_hit.size()) / static_cast<double>(r.video_frames), originals_dropped,
                static_cast<double>(requests) / static_cast<double>(originals_dropped), percentile(recovery, 0.5),
                percentile(recovery, 0.99));
  }
}

TEST(MediaLoss, RegistrationMediaAndRecoveryAcrossTheTickWrap) {
  // The tick wraps 700 ms into the media: frame 15 (690 ms) is lost after
  // the relay before the wrap and asked for after it.
  MediaChain chain(3, 0xFFFFFFFFu - 699);
  ASSERT_TRUE(chain.connect());
  chain.leg_b().add_rule({Dir::Down, Kind::Data, 15, kAudio, 1});
  ASSERT_TRUE(chain.run(3000));
  EXPECT_LT(chain.now(), 10000u);  // it did wrap
  const auto r = chain.result();
  EXPECT_TRUE(chain.missing().empty());
  EXPECT_EQ(chain.receiver().relay_udp().requests_sent(), 1u);
  EXPECT_EQ(chain.relay().answered(), 1u);
  EXPECT_TRUE(increasing(r.played));
  EXPECT_EQ(r.played.size(), r.audio_frames);
  EXPECT_TRUE(increasing(r.decoded));
  EXPECT_EQ(r.decoded.size(), r.video_frames);
  EXPECT_EQ(chain.audio().restarts() + chain.video().restarts(), 0u);
  EXPECT_EQ(chain.receiver().ConnectState(), avnet::TConnectState::csSuccess);
}
