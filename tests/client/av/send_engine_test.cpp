// The sending side of the user's own mic over a fake capture library: the
// strictly increasing tick, how the capture is configured and started, what
// leaves on channels 1 and 2 (read with the test's own byte offsets), the
// switches, the recorder, and teardown while the library's thread fires.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "client/av/core/GetTick.h"
#include "client/av/core/SendEngine.h"
#include "platform/Clock.h"
#include "tests/client/av/FakeCamtap.h"
#include "tests/peer/MediaCentre.h"

namespace {

using av_test::FakeCamtap;
using namespace std::chrono_literals;

// ---- the tick ----

TEST(GetTick, AlwaysRisesAndFollowsTimeAcrossTheWrap) {
  const struct {
    const char* name;
    std::vector<uint32_t> clock;  // the clock before each call
    std::vector<uint32_t> want;
  } cases[] = {
      {"same ms", {1000, 1000, 1000}, {1000, 1001, 1002}},
      {"clock behind", {1000, 990, 1500}, {1000, 1001, 1500}},
      {"the wrap", {0xFFFFFFF0u, 5}, {0xFFFFFFF0u, 5}},
      {"past the wrap, same ms", {0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0, 1}},
      {"first tick in the upper half", {0x90000000u, 0x90000010u}, {0x90000000u, 0x90000010u}},
  };
  for (const auto& c : cases) {
    platform::ManualClock clock(0);
    av::TGetTick tick(&clock);
    for (size_t i = 0; i < c.clock.size(); ++i) {
      clock.set_tick(c.clock[i]);
      EXPECT_EQ(tick.GetTick(), c.want[i]) << c.name << " #" << i;
    }
  }
}

// ---- a sending engine over the fake library ----

struct Sent {
  uint32_t channel;
  std::vector<uint8_t> bytes;
};

int32_t i32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A video slice as the receiving peer reads it: the 23-byte header by offset.
struct Slice {
  int32_t cmd, index;
  uint16_t mode;
  uint32_t time;
  uint8_t flag;
  int32_t frame_size, small;
  size_t data;
  static Slice of(const std::vector<uint8_t>& b) {
    return Slice{i32(b, 0), i32(b, 4), u16(b, 8), static_cast<uint32_t>(i32(b, 10)), b[14], i32(b, 15), i32(b, 19),
                 b.size() - 23};
  }
};

struct FakeRecorder final : av::ISendRecorder {
  std::mutex mutex;
  std::vector<std::string> calls;
  void add_audio(const uint8_t*, int32_t size) override {
    std::lock_guard lock(mutex);
    calls.push_back("audio " + std::to_string(size));
  }
  void add_video(const uint8_t*, int32_t size, int32_t frame_number, bool key) override {
    std::lock_guard lock(mutex);
    calls.push_back("video " + std::to_string(size) + " " + std::to_string(frame_number) + (key ? " key" : ""));
  }
  void close() override {
    std::lock_guard lock(mutex);
    calls.push_back("close");
  }
};

class SendEngine : public ::testing::Test {
 protected:
  SendEngine() : clock_(5000) {}

  av::TAVSendEngine::Options options(bool network = false) {
    av::TAVSendEngine::Options o;
    o.capture.exports = fake_.exports();
    o.capture.clock = &clock_;
    o.capture.switch_pause = 200ms;
    o.capture.device_switch_pause = 500ms;
    o.capture.pause = [this](std::chrono::milliseconds ms) { fake_log_pause(ms); };
    o.send.clock = &clock_;
    o.send.start_threads = false;
    o.clock = &clock_;
    o.open_recorder = [this](const std::filesystem::path& p) -> std::shared_ptr<av::ISendRecorder> {
      opened_.push_back(p);
      if (!recorder_opens_) return nullptr;
      recorder_ = std::make_shared<FakeRecorder>();
      return recorder_;
    };
    if (!network)
      o.broadcast = [this](uint32_t ch, const uint8_t* d, int32_t n) {
        std::lock_guard lock(sent_mutex_);
        sent_.push_back(Sent{ch, {d, d + n}});
      };
    return o;
  }
  void fake_log_pause(std::chrono::milliseconds ms) { pauses_.push_back("pause " + std::to_string(ms.count())); }

  std::unique_ptr<av::TAVSendEngine> open(bool network = false) {
    auto e = std::make_unique<av::TAVSendEngine>(display_, options(network));
    e->SetOnVideoOut([this] { ++video_out_; });
    e->Open(0, 0x0100007F, 9, 0x5EED);
    return e;
  }
  std::vector<Sent> sent(uint32_t channel) {
    std::lock_guard lock(sent_mutex_);
    std::vector<Sent> out;
    for (const auto& s : sent_)
      if (s.channel == channel) out.push_back(s);
    return out;
  }

  platform::ManualClock clock_;
  FakeCamtap fake_;
  av::VideoDisplayModel display_;
  std::mutex sent_mutex_;
  std::vector<Sent> sent_;
  std::vector<std::string> pauses_;
  std::vector<std::filesystem::path> opened_;
  bool recorder_opens_ = true;
  std::shared_ptr<FakeRecorder> recorder_;
  int video_out_ = 0;
};

TEST_F(SendEngine, ACameraIsConfiguredAndStarted) {
  auto e = open();
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"Stop", "Video 320 240 10 Test pattern", "Audio 2 22050 16 0",
                                                     "RTMP null", "Start"}));
  EXPECT_TRUE(e->capture().Connected());
  EXPECT_TRUE(e->Active());
  EXPECT_TRUE(display_.VideoActive());
}

TEST_F(SendEngine, WithoutACameraNothingStartsNorIsSent) {
  fake_.video_devices = 0;
  display_.SetHost(320, 240, true);
  auto e = open();
  for (const auto& c : fake_.calls()) EXPECT_TRUE(c == "Stop") << c;
  EXPECT_FALSE(e->capture().Connected());
  EXPECT_TRUE(e->Active());  // Open itself succeeded
  fake_.video(std::vector<uint8_t>(100, 1), true);
  fake_.audio(std::vector<uint8_t>(100, 1), nullptr);
  EXPECT_TRUE(sent_.empty());
  EXPECT_FALSE(display_.HasVideoFrame());  // the background stays
}

TEST_F(SendEngine, CamerasAreCountedAtEachOpen) {
  fake_.video_devices = 0;  // none when the engine is made
  auto e = open();
  EXPECT_FALSE(e->capture().Connected());
  fake_.video_devices = 1;  // plugged in since
  e->Close();
  e->Open(0, 0x0100007F, 9, 0x5EED);
  EXPECT_TRUE(e->capture().Connected());
  EXPECT_EQ(fake_.calls().back(), "Start");
}

TEST_F(SendEngine, CloseKeepsARecordingThatDestroyThenFinishes) {
  auto e = open();
  ASSERT_TRUE(e->SaveAVFileBegin("r.mp4"));
  auto rec = recorder_;
  e->Close();
  EXPECT_TRUE(e->Recording());
  EXPECT_TRUE(rec->calls.empty());
  e.reset();
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"close"}));
}

TEST_F(SendEngine, WhenBothDevicesAreRefusedTheCaptureStaysStopped) {
  fake_.video_ok = false;
  fake_.audio_ok = false;
  auto e = open();
  const auto calls = fake_.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "Stop");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Start"), 0);
  EXPECT_FALSE(e->capture().Connected());
}

TEST_F(SendEngine, WithoutTheLibraryEverythingAnswersNothing) {
  fake_.create_ok = false;  // no handle: as a library that did not load
  auto e = open();
  EXPECT_TRUE(e->Active());
  EXPECT_FALSE(e->capture().Connected());
  EXPECT_FALSE(e->capture().camtap().Init());
  EXPECT_EQ(e->capture().VideoDrvCount(), 0);
  EXPECT_TRUE(fake_.calls().empty());
  // And with no library file at all: the loader answers null, nothing counted.
  av::TCamtap none(nullptr, nullptr, nullptr, std::make_shared<av::CamtapExports>());
  EXPECT_FALSE(none.Init());
  int32_t n = 7;
  EXPECT_FALSE(none.GetCapDevCount(n, 0));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(none.Start());
}

TEST_F(SendEngine, VideoIsSlicedStampedAndNumbered) {
  auto e = open();
  const struct {
    size_t size;
    bool key;
    std::vector<int32_t> slices;
  } cases[] = {{1801, true, {900, 900, 1}}, {900, false, {900, 0}}, {1, false, {1}}, {230477, false, {}}};
  int32_t index = 0;
  for (const auto& c : cases) {
    {
      std::lock_guard lock(sent_mutex_);
      sent_.clear();
    }
    fake_.video(std::vector<uint8_t>(c.size, 0x5A), c.key);
    const auto slices = sent(1);
    if (c.size == 230477) {
      EXPECT_EQ(slices.size(), 257u);  // 256 full slices and 77 bytes
    } else {
      ASSERT_EQ(slices.size(), c.slices.size()) << c.size;
    }
    uint32_t last_time = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
      const Slice s = Slice::of(slices[i].bytes);
      EXPECT_EQ(s.cmd, 9991);
      EXPECT_EQ(s.index, index);
      EXPECT_EQ(s.mode, 2);
      EXPECT_EQ(s.flag, c.key ? 130 : 2);
      EXPECT_EQ(s.frame_size, static_cast<int32_t>(c.size));
      EXPECT_EQ(s.small, static_cast<int32_t>(s.data));
      if (i < c.slices.size()) {
        EXPECT_EQ(s.small, c.slices[i]);
      }
      if (i > 0) {
        EXPECT_GT(s.time, last_time);  // one clock ms: t, t + 1, ...
      }
      last_time = s.time;
    }
    ++index;
  }
  // Past the frame buffer: dropped whole, numbering and recorder untouched.
  ASSERT_TRUE(e->SaveAVFileBegin("x.mp4"));
  {
    std::lock_guard lock(sent_mutex_);
    sent_.clear();
  }
  fake_.video(std::vector<uint8_t>(230478, 1), false);
  EXPECT_TRUE(sent(1).empty());
  EXPECT_TRUE(recorder_->calls.empty());
  fake_.video(std::vector<uint8_t>(10, 1), false);
  EXPECT_EQ(Slice::of(sent(1).at(0).bytes).index, index);
  EXPECT_EQ(video_out_, 1);
  // Each Open raises the first-picture event once more.
  e->Open(0, 0x0100007F, 9, 0x5EED);
  fake_.video(std::vector<uint8_t>(10, 1), false);
  fake_.video(std::vector<uint8_t>(10, 1), false);
  EXPECT_EQ(video_out_, 2);
}

TEST_F(SendEngine, AudioRecordsAreStampedAndNumberedWithoutGaps) {
  auto e = open();
  const int32_t levels[11] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
  fake_.audio(std::vector<uint8_t>(885, 7), levels);
  fake_.audio(std::vector<uint8_t>(886, 7), levels);  // too long: dropped
  fake_.audio(std::vector<uint8_t>(10, 7), levels);
  const auto a = sent(2);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].bytes.size(), 901u);
  EXPECT_EQ(i32(a[0].bytes, 0), 9990);
  EXPECT_EQ(i32(a[0].bytes, 4), 0);
  EXPECT_EQ(i32(a[1].bytes, 4), 1);  // the dropped one took no number
  EXPECT_EQ(i32(a[0].bytes, 12), 885);
  // Two in the same ms: t and t + 1.
  EXPECT_EQ(static_cast<uint32_t>(i32(a[0].bytes, 8)), 5000u);
  EXPECT_EQ(static_cast<uint32_t>(i32(a[1].bytes, 8)), 5001u);
  EXPECT_EQ(e->capture().Levels()[5], 9);
  // The picture thread passes the levels on once and clears them.
  display_.SetHost(320, 240, true);
  fake_.rgb(std::vector<uint8_t>(230400, 1));
  EXPECT_EQ(display_.Levels()[5], 9);
  EXPECT_EQ(e->capture().Levels()[5], 0);
  // Audio off: nothing more on channel 2, and the bars fall to zero.
  fake_.audio(std::vector<uint8_t>(10, 7), levels);
  e->SetAudioSend(false);
  fake_.audio(std::vector<uint8_t>(10, 7), levels);
  EXPECT_EQ(sent(2).size(), 3u);
  EXPECT_EQ(e->capture().Levels()[5], 0);
}

// The microphone's volume at 0 (the room's mute): the bars stay down while
// sound goes on being captured, and come back with the volume.
TEST_F(SendEngine, AMutedMicrophoneShowsNoLevels) {
  auto e = open();
  const int32_t levels[11] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
  fake_.audio(std::vector<uint8_t>(10, 7), levels);
  EXPECT_EQ(e->capture().Levels()[5], 9);
  e->SetAudioVolume(0);
  EXPECT_EQ(e->capture().Levels()[5], 0);
  fake_.audio(std::vector<uint8_t>(10, 7), levels);
  EXPECT_EQ(e->capture().Levels()[5], 0);
  e->SetAudioVolume(50);
  fake_.audio(std::vector<uint8_t>(10, 7), levels);
  EXPECT_EQ(e->capture().Levels()[5], 9);
}

TEST_F(SendEngine, SwitchingVideoAndAudio) {
  auto e = open();
  fake_.clear_calls();
  e->SetVideoSend(false);
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"StopVideo", "Video 320 240 10 null"}));
  EXPECT_FALSE(display_.VideoActive());
  fake_.video(std::vector<uint8_t>(10, 1), true);
  EXPECT_TRUE(sent(1).empty());
  e->SetVideoSend(false);  // unchanged: nothing
  fake_.clear_calls();
  e->SetVideoSend(true);
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"StopVideo", "Video 320 240 10 Test pattern", "StartVideo"}));
  EXPECT_TRUE(display_.VideoActive());

  // A new input while sending audio: off, the device pause, on with "1".
  fake_.clear_calls();
  e->SetAudioDrvIndex(1);
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"StopAudio", "Audio 2 22050 16 null", "StopAudio",
                                                     "Audio 2 22050 16 1", "StartAudio"}));
  EXPECT_EQ(pauses_, (std::vector<std::string>{"pause 200", "pause 500", "pause 200", "pause 200"}));
  // With audio off the input is kept for the next switch-on, which uses it.
  e->SetAudioSend(false);
  fake_.clear_calls();
  e->SetAudioDrvIndex(0);
  EXPECT_TRUE(fake_.calls().empty());
  EXPECT_FALSE(e->SendAudio());
  e->SetAudioSend(true);
  EXPECT_EQ(fake_.calls(), (std::vector<std::string>{"StopAudio", "Audio 2 22050 16 0", "StartAudio"}));
}

TEST_F(SendEngine, TheRecorderGetsBothMediaAndIsClosedFirst) {
  auto e = open();
  ASSERT_TRUE(e->SaveAVFileBegin("/tmp/x/20261217103000.mp4"));
  EXPECT_EQ(opened_.back(), "/tmp/x/20261217103000.mp4");
  fake_.video(std::vector<uint8_t>(1801, 1), true);
  fake_.audio(std::vector<uint8_t>(300, 1), nullptr);
  e->SetVideoSend(false);
  fake_.video(std::vector<uint8_t>(50, 1), false);
  fake_.audio(std::vector<uint8_t>(200, 1), nullptr);
  EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"video 1801 1 key", "audio 300", "audio 200"}));
  // Destroyed while recording: the file is finished before anything goes.
  auto rec = recorder_;
  e.reset();
  EXPECT_EQ(rec->calls.back(), "close");
  // A writer that does not open: not recording.
  recorder_opens_ = false;
  auto e2 = open();
  EXPECT_FALSE(e2->SaveAVFileBegin("y.mp4"));
  EXPECT_FALSE(e2->Recording());
}

TEST_F(SendEngine, CallbacksDuringOpenCloseSwitchesAndDestroyStopAtEachStop) {
  fake_.start_firing();
  for (int round = 0; round < 20; ++round) {
    auto e = open();
    e->SetVideoSend(false);
    e->SetAudioSend(false);
    e->SetVideoSend(true);
    e->SetAudioSend(true);
    e->SetAudioDrvIndex(round % 2);
    ASSERT_TRUE(e->SaveAVFileBegin("r.mp4"));
    // The library's thread has fired into the running engine at least once
    // this round (on a loaded machine it may not have run yet).
    const uint64_t before = fake_.fired();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fake_.fired() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GT(fake_.fired(), before) << round;
    e->Close();
    // Stopped: the library fires nothing more, nothing more is sent.
    const size_t count = sent_.size();
    EXPECT_FALSE(fake_.video_on());
    EXPECT_FALSE(fake_.audio_on());
    EXPECT_EQ(sent_.size(), count);
    if (round % 2 == 0) e->Open(0, 0x0100007F, 9, 0x5EED);  // destroyed while running
  }
  fake_.stop_firing();
  EXPECT_GT(fake_.fired(), 0u);
}

// Waits (bounded) for what another thread brings about.
template <class Pred>
bool eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(SendEngine, NothingLeavesBeforeTheCentreAccepts) {
  fakepeer::MediaCentre centre;
  fakepeer::MediaCentre::Knobs k;
  k.token = 0x5EED;
  k.answer_from_attempt = 2;  // the first registration goes unanswered
  centre.set_knobs(k);
  auto e = std::make_unique<av::TAVSendEngine>(display_, options(true));
  const auto at = centre.address();
  e->Open(0, at.ip, at.port, 0x5EED);
  fake_.video(std::vector<uint8_t>(1801, 1), true);
  fake_.audio(std::vector<uint8_t>(100, 1), nullptr);
  ASSERT_TRUE(eventually([&] { return centre.sender_registrations() == 1; }));
  EXPECT_EQ(centre.data_packets(), 0u);
  // The next registration pass is answered with 5016.
  e->send_client().RunTick();
  ASSERT_TRUE(eventually([&] { return e->send_client().Connected(); }));
  fake_.video(std::vector<uint8_t>(1801, 1), false);
  fake_.audio(std::vector<uint8_t>(100, 1), nullptr);
  ASSERT_TRUE(eventually([&] { return centre.data_packets() >= 4; }));
  EXPECT_EQ(centre.data_packets(), 4u);  // three slices and one audio record
}

}  // namespace
