// The send engine's callback path allocates nothing: every operator new in
// this program is counted while 100 video frames, 100 audio records and 100
// preview pictures go from a fake capture library through the capture and
// the engine (slices and records to a counting sink, the recorder fed).
#include <gtest/gtest.h>

#include <atomic>

#include "client/av/core/SendEngine.h"
#include "platform/Clock.h"
#include "tests/client/av/FakeCamtap.h"
#include "tests/support/CountingNew.h"

namespace {

struct CountingRecorder final : av::ISendRecorder {
  long video = 0, audio = 0;
  void add_audio(const uint8_t*, int32_t) override { ++audio; }
  void add_video(const uint8_t*, int32_t, int32_t, bool) override { ++video; }
  void close() override {}
};

TEST(SendEngine, TheCallbackPathAllocatesNothingAfterTheFirstFrame) {
  av_test::FakeCamtap fake;
  platform::ManualClock clock(1000);
  av::VideoDisplayModel display;
  display.SetHost(320, 240, true);
  std::atomic<long> slices{0}, records{0};
  auto recorder = std::make_shared<CountingRecorder>();
  av::TAVSendEngine::Options o;
  o.capture.exports = fake.exports();
  o.capture.clock = &clock;
  o.capture.pause = [](std::chrono::milliseconds) {};
  o.send.clock = &clock;
  o.send.start_threads = false;
  o.clock = &clock;
  o.open_recorder = [recorder](const std::filesystem::path&) { return recorder; };
  o.broadcast = [&](uint32_t channel, const uint8_t*, int32_t) { ++(channel == 1 ? slices : records); };
  av::TAVSendEngine engine(display, o);
  engine.Open(0, 0x0100007F, 9, 0);
  ASSERT_TRUE(engine.SaveAVFileBegin("x.mp4"));
  const std::vector<uint8_t> frame(4000, 0x11), sound(400, 0x22), picture(230400, 0x33);
  const int32_t levels[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The first of each warms up what is made once.
  fake.video(frame, true);
  fake.audio(sound, levels);
  fake.rgb(picture);
  const long before = testsupport::g_news.load();
  for (int i = 0; i < 100; ++i) {
    fake.video(frame, i % 20 == 0);
    fake.audio(sound, levels);
    fake.rgb(picture);
    clock.advance(std::chrono::milliseconds(100));
  }
  const long during = testsupport::g_news.load() - before;
  EXPECT_EQ(during, 0);
  EXPECT_EQ(slices.load(), 101 * 5);  // 4,000 bytes: 900 x 4 + 400
  EXPECT_EQ(records.load(), 101);
  EXPECT_EQ(recorder->video, 101);
  EXPECT_EQ(recorder->audio, 101);
  EXPECT_TRUE(display.HasVideoFrame());
}

}  // namespace
