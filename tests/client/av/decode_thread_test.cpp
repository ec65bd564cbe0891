// Video decoding off the window's thread: the decode thread's requests and
// waits, the pictures it hands the display (in order, with their stamps,
// never on the caller's thread), and a close, a video switch or the
// engine's end while a decode is still running.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/av/core/ReceiveEngine.h"
#include "client/av/core/VideoDecodeThread.h"
#include "client/av/core/VideoDecoding.h"
#include "platform/Clock.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/peer/DemoLecturer.h"
#include "tests/peer/MediaCentre.h"

namespace {

using av_test::ScopedSettings;
using namespace std::chrono_literals;

constexpr uint32_t kToken = 0x5EED;
constexpr uint32_t kLocal = 0x0100007F;  // 127.0.0.1 as carried

// A gate a thread waits at (bounded, so a fault fails the test instead of
// hanging it) until the test opens it; it also tells when someone arrived.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Called by the held thread: true when let through in time.
  bool pass() {
    std::unique_lock lock(m_);
    ++arrived_;
    cv_.notify_all();
    return cv_.wait_for(lock, 20s, [this] { return open_; });
  }
  bool wait_arrived(int n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 20s, [&] { return arrived_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int arrived_ = 0;
};

TEST(VideoDecodeThread, RequestsMadeWhileOneWaitsGiveWayToTheLatest) {
  Gate gate;
  std::mutex m;
  std::vector<uint32_t> steps;
  std::thread::id step_thread;
  {
    av::VideoDecodeThread thread([&](uint32_t now) {
      {
        std::lock_guard lock(m);
        steps.push_back(now);
        step_thread = std::this_thread::get_id();
      }
      if (now == 1) {
        EXPECT_TRUE(gate.pass());
      }
    });
    thread.Request(1);
    ASSERT_TRUE(gate.wait_arrived(1));  // step 1 runs and is held
    thread.Request(2);
    thread.Request(3);  // 2 has not run: 3 takes its place
    thread.Request(4);
    EXPECT_EQ(thread.replaced(), 2u);
    gate.open();
    thread.Wait();
    {
      std::lock_guard lock(m);
      EXPECT_EQ(steps, (std::vector<uint32_t>{1, 4}));
      EXPECT_NE(step_thread, std::this_thread::get_id());
    }
    thread.Request(5);
    thread.Wait();
    std::lock_guard lock(m);
    EXPECT_EQ(steps.back(), 5u);
  }
}

TEST(VideoDecodeThread, WaitAndTheEndLetTheRunningStepFinish) {
  for (const bool end_instead : {false, true}) {
    SCOPED_TRACE(end_instead ? "the end" : "a wait");
    Gate gate;
    std::atomic<bool> finished{false};
    auto thread = std::make_unique<av::VideoDecodeThread>([&](uint32_t) {
      EXPECT_TRUE(gate.pass());
      finished = true;
    });
    thread->Request(1);
    ASSERT_TRUE(gate.wait_arrived(1));
    bool finished_when_back = false;
    std::thread waiter([&] {
      if (end_instead) {
        thread.reset();
      } else {
        thread->Wait();
      }
      finished_when_back = finished.load();
    });
    gate.open();
    waiter.join();
    EXPECT_TRUE(finished_when_back);
    if (thread) thread->Request(2);  // still serves requests after a wait
    thread.reset();
  }
}

// The real decoder behind a gate: decoding can be held while the test
// closes or ends the engine; the decoder notes whether it was destroyed in
// the middle of a decode.
struct GateState {
  Gate gate;
  std::atomic<bool> hold{false};
  std::atomic<bool> in_decode{false};
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyed_in_decode{false};
};

class GatedDecoder final : public avnet::IVideoDecoder {
 public:
  explicit GatedDecoder(std::shared_ptr<GateState> s) : s_(std::move(s)) {}
  ~GatedDecoder() override {
    s_->destroyed_in_decode = s_->in_decode.load();
    s_->destroyed = true;
  }
  bool usable() const override { return real_.usable(); }
  void init() override { real_.init(); }
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override {
    s_->in_decode = true;
    if (s_->hold.load()) {
      EXPECT_TRUE(s_->gate.pass());
    }
    const int32_t n = real_.decode(in, len, out, capacity, key);
    s_->in_decode = false;
    return n;
  }

 private:
  std::shared_ptr<GateState> s_;
  av::TVDeCode real_;
};

class DecodeThreadEngine : public ::testing::Test {
 protected:
  DecodeThreadEngine() : settings_({}, LIBRARIES_DIR) {
    fakepeer::MediaCentre::Knobs k;
    k.token = kToken;
    k.silent = true;
    centre_.set_knobs(k);
    display.SetHost(320, 240, true);
    // Each picture as the display gets it: read on the thread that added it.
    display.SetOnUpdate([this] {
      std::vector<uint8_t> pic;
      const auto p = display.TakePaint(240, false, pic);
      if (p.draw != av::VideoDisplayModel::Draw::Picture) return;
      std::lock_guard lock(m_);
      ++pictures_;
      if (const auto stamp = fakepeer::read_stamp(pic.data())) shown_.push_back(*stamp);
      threads_.push_back(std::this_thread::get_id());
    });
  }
  ~DecodeThreadEngine() override {
    engine.reset();
    display.SetOnUpdate(nullptr);
  }

  void make_engine() {
    av::TAVReceEngine::Options o;
    o.clock = &clock;
    o.start_threads = false;  // registration and scans by hand
    o.decode_thread = true;
    o.make_decoder = [s = gate_] { return std::make_unique<GatedDecoder>(s); };
    engine = std::make_unique<av::TAVReceEngine>(display, o);
    engine->SetOnVideoOut([this] { ++video_outs; });
    engine->Open(kLocal, centre_.address().port, 0, kToken);
  }

  void feed_video(int from, int to) {
    if (frames_.empty()) frames_ = av_test::lecture(30);
    for (int i = from; i < to && i < static_cast<int>(frames_.size()); ++i) {
      for (const auto& s : av_test::video_packets(i, base_ + static_cast<uint32_t>(i) * 100, frames_[i].key, frames_[i].data)) {
        engine->OnAVPack(s.data(), static_cast<int32_t>(s.size()));
      }
    }
  }
  // The window's timer: a step asked for every 30 ms, each run to its end.
  void run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 30) {
      clock.advance(30ms);
      engine->StepVideo(clock.tick_ms());
      engine->WaitVideoSteps();
    }
  }
  std::vector<fakepeer::Stamp> shown() {
    std::lock_guard lock(m_);
    return shown_;
  }
  int pictures() {
    std::lock_guard lock(m_);
    return pictures_;
  }

  ScopedSettings settings_;
  fakepeer::MediaCentre centre_;
  platform::ManualClock clock{1'000'000};
  const uint32_t base_ = 500'000;
  std::shared_ptr<GateState> gate_ = std::make_shared<GateState>();
  av::VideoDisplayModel display;
  std::unique_ptr<av::TAVReceEngine> engine;
  std::atomic<int> video_outs{0};
  std::vector<fakepeer::LecturerVideo::Frame> frames_;
  std::mutex m_;
  int pictures_ = 0;
  std::vector<fakepeer::Stamp> shown_;
  std::vector<std::thread::id> threads_;
};

TEST_F(DecodeThreadEngine, PicturesArriveInOrderWithTheirStampsFromTheDecodeThread) {
  make_engine();
  feed_video(0, 20);
  run(1500 + 2500);
  const auto stamps = shown();
  ASSERT_EQ(stamps.size(), 20u);
  for (size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(stamps[i].frame, i);
    EXPECT_EQ(stamps[i].ms, i * 100);
  }
  EXPECT_EQ(video_outs.load(), 1);
  EXPECT_TRUE(engine->HasVideo());
  std::lock_guard lock(m_);
  for (const auto id : threads_) EXPECT_NE(id, std::this_thread::get_id());
}

// A picture held in the decoder while the window closes the engine,
// switches video off, or ends it: the call waits for the decode, the
// picture never reaches the display, and the decoder is not destroyed
// under the running decode.
TEST_F(DecodeThreadEngine, ACloseOrTheEndWhileDecodingWaitsAndShowsNothingStale) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<av::TAVReceEngine>&)> act;
    bool engine_ends;
  };
  const Case cases[] = {
      {"close", [](std::unique_ptr<av::TAVReceEngine>& e) { e->Close(); }, false},
      {"video off", [](std::unique_ptr<av::TAVReceEngine>& e) { e->SetVideoRece(false); }, false},
      {"the engine ends", [](std::unique_ptr<av::TAVReceEngine>& e) { e.reset(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_ = std::make_shared<GateState>();
    gate_->hold = true;
    make_engine();
    const int pictures_before = pictures();
    feed_video(0, 1);
    clock.advance(std::chrono::milliseconds(1500 + 30));
    engine->StepVideo(clock.tick_ms());
    ASSERT_TRUE(gate_->gate.wait_arrived(1));  // the key frame is in the decoder
    std::atomic<bool> back{false};
    bool decode_done_when_back = false;
    const av::TAVReceEngine* e = engine.get();
    std::thread window([&] {
      c.act(engine);
      decode_done_when_back = !gate_->in_decode.load();
      back = true;
    });
    // The decode is let go once the window's call has switched video off
    // (its first step) and so is waiting for it, or has not yet come to.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (e->ReceVideo() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(back.load());
    gate_->gate.open();
    window.join();
    EXPECT_TRUE(back.load());
    EXPECT_TRUE(decode_done_when_back);
    EXPECT_EQ(pictures(), pictures_before);  // the picture in flight was dropped
    EXPECT_EQ(video_outs.load(), 0);
    EXPECT_FALSE(display.HasVideoFrame());
    EXPECT_EQ(gate_->destroyed.load(), c.engine_ends);
    EXPECT_FALSE(gate_->destroyed_in_decode.load());
    if (engine) {
      // Afterwards the engine shows pictures again once opened again (or
      // video switched on again), from the next key frame.
      gate_->hold = false;
      if (engine->Active()) {
        engine->SetVideoRece(true);
      } else {
        engine->Open(kLocal, centre_.address().port, 0, kToken);
      }
      feed_video(1, 2);  // not a key frame: waits
      feed_video(20, 22);  // frame 20 is the next key frame
      run(2000 + 2500);
      ASSERT_FALSE(shown().empty());
      EXPECT_EQ(shown().back().frame, 21);
      engine.reset();
    }
    video_outs = 0;
    std::lock_guard lock(m_);
    shown_.clear();
  }
}

}  // namespace

// Each receive engine's threads carry a tag of their own ("rx<n>:<role>"),
// so that a measurement tells one mic's cost from another's.
TEST(MediaThreadNames, EachReceiveEngineNamesItsThreadsUnderATagOfItsOwn) {
  ScopedSettings settings({}, LIBRARIES_DIR);
  fakepeer::MediaCentre centre;
  fakepeer::MediaCentre::Knobs k;
  k.token = kToken;
  k.silent = true;
  centre.set_knobs(k);
  av::VideoDisplayModel first_display, second_display;
  av::TAVReceEngine first(first_display), second(second_display);
  first.Open(kLocal, centre.address().port, 0, kToken);
  second.Open(kLocal, centre.address().port, 0, kToken);
  const std::set<std::string> roles{"audio", "decode", "register", "scan", "udp"};
  // Tag -> the roles named under it, from the names of this process's threads.
  auto named = [] {
    std::map<std::string, std::set<std::string>> tags;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      const auto colon = name.find(':');
      if (name.rfind("rx", 0) == 0 && colon != std::string::npos) {
        tags[name.substr(0, colon)].insert(name.substr(colon + 1));
      }
    }
    return tags;
  };
  // The threads name themselves as they start.
  std::map<std::string, std::set<std::string>> tags;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    tags = named();
    std::this_thread::yield();
  } while ((tags.size() < 2 || tags.begin()->second != roles || tags.rbegin()->second != roles) &&
           std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(tags.size(), 2u);
  for (const auto& [tag, found] : tags) EXPECT_EQ(found, roles) << tag;
}
