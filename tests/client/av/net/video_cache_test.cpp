#include <gtest/gtest.h>

#include <algorithm>

#include "client/av/net/VideoCache.h"
#include "client/av/net/VideoSlices.h"
#include "platform/Clock.h"
#include "tests/client/av/net/MediaPackets.h"
#include "tests/peer/Body.h"

using namespace avnet_test;
using avnet::TVideoCache;

namespace {

// Records every frame it is given; "decodes" into a picture that is the
// encoded bytes repeated, or fails when told to.
struct RecordingDecoder final : avnet::IVideoDecoder {
  struct State {
    bool usable = true;
    int inits = 0;
    std::vector<Bytes> inputs;
    int32_t fail_next = 0;  // decode results of 0 for this many calls
    int32_t picture = 300;  // picture bytes per decoded frame
  };
  std::shared_ptr<State> s;
  explicit RecordingDecoder(std::shared_ptr<State> st) : s(std::move(st)) {}
  bool usable() const override { return s->usable; }
  void init() override { ++s->inits; }
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override {
    s->inputs.emplace_back(in, in + len);
    key = 0;
    if (s->fail_next > 0) {
      --s->fail_next;
      return 0;
    }
    // Writes no more than the room offered, whatever it claims.
    const int32_t n = std::min(s->picture, capacity);
    for (int32_t i = 0; i < n; ++i) out[i] = len > 0 ? in[i % len] : 0;
    return s->picture;
  }
};

struct Out {
  int32_t frame;
  int32_t size;
  int32_t encoded;
  bool key;
};

struct VideoFixture : ::testing::Test {
  platform::ManualClock clock{7000};
  std::shared_ptr<avnet::RecordingMediaLog> log = std::make_shared<avnet::RecordingMediaLog>();
  std::shared_ptr<RecordingDecoder::State> dec = std::make_shared<RecordingDecoder::State>();
  std::vector<Out> out;
  std::unique_ptr<TVideoCache> cache;
  uint32_t tick = 1000;  // sender time of the next slice

  void make(avnet::MediaSettings s = {}, bool decoder = true) {
    TVideoCache::Options o;
    o.settings = s;
    o.clock = &clock;
    o.log = log;
    cache = std::make_unique<TVideoCache>(decoder ? std::make_unique<RecordingDecoder>(dec) : nullptr, o);
    cache->SetOnCacheOut([this](const uint8_t* p, int32_t n, const uint8_t* enc, int32_t enc_n, bool key) {
      const fakepeer::BodyView v({p, static_cast<size_t>(n)});
      EXPECT_EQ(v.i32(15) + 23, n);  // FrameSize holds the picture size
      EXPECT_NE(enc, nullptr);
      out.push_back({v.i32(4), n, enc_n, key});
    });
    cache->Open();
  }
  void SetUp() override { make(); }

  // Slices frame `frame` of `size` bytes and adds every slice except those in `skip`.
  void add_frame(int32_t frame, bool key, size_t size, std::vector<int> skip = {}) {
    const Bytes whole = whole_frame(frame, 0, key, frame_bytes(frame, size));
    avnet::TVideoSplitPackage split;
    bool more = true;
    for (int i = 0; more; ++i) {
      int32_t n = 0;
      const uint8_t* p = nullptr;
      ASSERT_TRUE(split.SplitePackage(whole.data(), static_cast<int32_t>(whole.size()), more, n, p, i));
      Bytes s(p, p + n);
      fakepeer::Body b(s.size());
      b.bytes(0, s).u32(10, tick++);  // each slice carries its own tick
      if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
      EXPECT_GE(cache->AddSmallFrame(b.data().data(), static_cast<int32_t>(n)), 0);
    }
  }
  void run_for(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 30) {
      clock.advance(std::chrono::milliseconds(30));
      cache->Step(clock.tick_ms());
    }
  }
  std::vector<int32_t> frames() const {
    std::vector<int32_t> f;
    for (const auto& o : out) f.push_back(o.frame);
    return f;
  }
};

}  // namespace

TEST_F(VideoFixture, DecoderIsInitialisedOnceAndMalformedSlicesRefused) {
  EXPECT_EQ(dec->inits, 1);
  EXPECT_TRUE(cache->has_decoder());
  const Bytes s = video_slice(1, 5, true, 10, Bytes(10, 1));
  EXPECT_EQ(cache->AddSmallFrame(s.data(), 22), -1);
  EXPECT_EQ(cache->AddSmallFrame(s.data(), static_cast<int32_t>(s.size()) - 1), -1);
  EXPECT_EQ(cache->AddSmallFrame(s.data(), static_cast<int32_t>(s.size())), 0);
  EXPECT_EQ(cache->AddSmallFrame(s.data(), static_cast<int32_t>(s.size())), -1);  // same FrameTime
  EXPECT_EQ(cache->refused_duplicate(), 1u);
  cache->Close();
  EXPECT_EQ(cache->AddSmallFrame(s.data(), static_cast<int32_t>(s.size())), -1);
}

TEST_F(VideoFixture, WaitsForAKeyFrameAfterOpen) {
  add_frame(0, false, 1500);
  add_frame(1, false, 1500);
  add_frame(2, true, 2000);
  add_frame(3, false, 1200);
  run_for(1800);
  EXPECT_EQ(frames(), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(log->count_console("非关键帧: 0，丢弃"), 1u);
  EXPECT_EQ(log->count_console("非关键帧: 1，丢弃"), 1u);
  EXPECT_EQ(log->count_console("关键帧: 2，继续解码"), 1u);
  ASSERT_EQ(dec->inputs.size(), 2u);
  EXPECT_EQ(dec->inputs[0], frame_bytes(2, 2000));
  EXPECT_EQ(out[0].encoded, 2000);
  EXPECT_TRUE(out[0].key);
  EXPECT_EQ(out[0].size, 323);
}

TEST_F(VideoFixture, FrameOfExactly900BytesIsDecodedOnce) {
  add_frame(0, true, 900);
  run_for(1600);
  EXPECT_EQ(frames(), (std::vector<int32_t>{0}));
  EXPECT_EQ(dec->inputs.size(), 1u);
  EXPECT_EQ(log->count_console("过期数据，丢弃.上帧: 0, 当前帧：0"), 1u);
}

TEST_F(VideoFixture, HalfRebuiltFrameIsForgottenOnReopen) {
  // The first slice of frame 5 leaves before a restart; after it, the second
  // slice of a new stream's frame 5 must not complete the old one.
  add_frame(5, true, 1000, {1});
  run_for(1600);
  cache->Close();
  cache->Open();
  add_frame(5, true, 1000, {0});
  run_for(1600);
  EXPECT_TRUE(frames().empty());
  EXPECT_TRUE(dec->inputs.empty());
}

TEST_F(VideoFixture, FrameNumberGoingBackwardsIsStale) {
  add_frame(5, true, 100);
  add_frame(3, true, 100);
  run_for(1600);
  EXPECT_EQ(frames(), (std::vector<int32_t>{5}));
  EXPECT_EQ(log->count_console("过期数据，丢弃.上帧: 5, 当前帧：3"), 1u);
}

TEST_F(VideoFixture, LostSliceWaitsForTheNextKeyFrame) {
  add_frame(0, true, 1000);
  add_frame(1, false, 2000, {1});  // never completes
  add_frame(2, false, 1000);
  add_frame(3, false, 1000);
  add_frame(4, true, 1000);
  add_frame(5, false, 1000);
  run_for(1800);
  EXPECT_EQ(frames(), (std::vector<int32_t>{0, 4, 5}));
  EXPECT_EQ(log->count_console("丢失帧，上帧：1, 当前帧:2, 需要等待关键帧"), 1u);
  EXPECT_EQ(log->count_console("非关键帧: 2，丢弃"), 1u);
  EXPECT_EQ(log->count_console("非关键帧: 3，丢弃"), 1u);
}

TEST_F(VideoFixture, DecodeFailureWaitsForTheNextKeyFrame) {
  add_frame(0, true, 100);
  add_frame(1, false, 100);
  add_frame(2, false, 100);
  add_frame(3, true, 100);
  dec->fail_next = 1;
  run_for(1600);
  EXPECT_EQ(frames(), (std::vector<int32_t>{3}));
  EXPECT_EQ(log->count_console("解码失败，等待关键帧"), 1u);
  EXPECT_EQ(dec->inputs.size(), 2u);
}

TEST_F(VideoFixture, OversizedDecoderResultCountsAsFailure) {
  // A decoder claiming more than the room it was given must not make the
  // cache hand out bytes past its buffer.
  dec->picture = TVideoCache::kOutBufferSize - 23 + 1;
  add_frame(0, true, 100);
  add_frame(1, false, 100);
  add_frame(2, true, 100);
  run_for(1600);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(log->count_console("解码失败，等待关键帧"), 2u);
  EXPECT_EQ(log->count_console("非关键帧: 1，丢弃"), 1u);
  dec->picture = TVideoCache::kOutBufferSize - 23;
  add_frame(3, true, 100);
  run_for(1600);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size, TVideoCache::kOutBufferSize);
}

TEST_F(VideoFixture, WithoutDecoderDueSlicesAreDiscarded) {
  dec->usable = false;
  make();
  EXPECT_FALSE(cache->has_decoder());
  add_frame(0, true, 2000);
  EXPECT_EQ(cache->FrameCacheCount(), 3u);
  run_for(1600);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(cache->FrameCacheCount(), 0u);
  EXPECT_TRUE(dec->inputs.empty());
}

TEST_F(VideoFixture, FortySlicesPerSecondKeepUpWithoutRestart) {
  // 10 frames a second of 4 slices each, steps every 30 ms: more slices
  // arrive than there are steps, so one slice per step would fall behind.
  std::vector<uint32_t> sent_at;  // local tick of each frame's first slice
  uint32_t next_step = 30;
  for (uint32_t ms = 0; ms < 60000; ms += 5) {
    if (ms % 100 == 0) {
      const auto f = static_cast<int32_t>(ms / 100);
      tick = 1000 + ms;  // the sender's ticks follow its own clock
      sent_at.push_back(clock.tick_ms());
      add_frame(f, f % 50 == 0, 3000);
    }
    clock.advance(std::chrono::milliseconds(5));
    if (ms + 5 == next_step) {
      const size_t before = out.size();
      cache->Step(clock.tick_ms());
      next_step += 30;
      // A frame leaves no later than one step after its last slice is due.
      for (size_t i = before; i < out.size(); ++i) {
        const uint32_t late = clock.tick_ms() - sent_at[static_cast<size_t>(out[i].frame)];
        EXPECT_LE(late, 1500u + 3u + 30u) << out[i].frame;
      }
    }
  }
  EXPECT_EQ(cache->restarts(), 0u);
  // All but the last 1.5 s of frames have left, in order.
  EXPECT_GE(out.size(), 584u);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].frame, static_cast<int32_t>(i));
}

TEST_F(VideoFixture, FarFromDueRestarts) {
  add_frame(0, true, 100);
  clock.advance(std::chrono::milliseconds(1500 + 15001));
  cache->Step(clock.tick_ms());
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(cache->restarts(), 1u);
  EXPECT_EQ(log->count_console("视频缓存:超出时间戳太多,重启"), 1u);
  EXPECT_TRUE(cache->waiting_for_key_frame());
}

TEST_F(VideoFixture, LateSlicesBelowTheFloorAreRefused) {
  add_frame(0, true, 100);  // tick 1000
  run_for(1600);
  ASSERT_EQ(out.size(), 1u);
  const Bytes late = video_slice(1, 1000, false, 10, Bytes(10, 0));
  EXPECT_EQ(cache->AddSmallFrame(late.data(), static_cast<int32_t>(late.size())), -1);
  EXPECT_EQ(cache->refused_late(), 1u);
}

TEST_F(VideoFixture, CapRefusesMore) {
  avnet::MediaSettings s;
  s.video_cache_max_items = 2;
  make(s);
  add_frame(0, true, 100);
  add_frame(1, true, 100);
  const Bytes extra = video_slice(2, tick, true, 10, Bytes(10, 0));
  EXPECT_EQ(cache->AddSmallFrame(extra.data(), static_cast<int32_t>(extra.size())), -1);
  EXPECT_EQ(cache->refused_full(), 1u);
}

TEST_F(VideoFixture, HandlerExceptionIsLogged) {
  cache->SetOnCacheOut([](const uint8_t*, int32_t, const uint8_t*, int32_t, bool) { throw std::runtime_error("boom"); });
  add_frame(0, true, 100);
  run_for(1600);
  EXPECT_EQ(log->daily_lines(), (std::vector<std::string>{"parse video data error:boom"}));
}
