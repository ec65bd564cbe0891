// The send mic frame's rules over a panel that writes its calls down: what
// the buttons do with and without a sender, which mics tell the room about
// their audio and video, the countdown, the doll count, the layouts, and the
// recording (also when the frame stops while recording).
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "client/av/core/SendMicFrameModel.h"
#include "tests/client/av/core/FakeAVPanel.h"
#include "tests/client/av/core/LocalTime.h"
#include "tests/common/TempDir.h"

namespace {

using av::MicButton;
using av::SendMicFrameModel;

using av_test::local_time;

// Drives a SendMicFrameModel through its public calls and compares what reaches a fake panel and
// two callbacks with exact expected lists. Frame bundles the model with that panel, a manual clock
// and a temp folder, and its callbacks append to states and records, so a test can read both
// outputs side by side. start() sends without a device slot and then empties the panel's log, so
// later checks see just what the clicks caused. The lists are compared whole, so an additional or
// reordered panel call fails a test as surely as a lost one.
struct StateCall {
  uint8_t mic;
  bool audio, video;
  bool operator==(const StateCall&) const = default;
};

// The model is built from panel and clock, so both stand above it: members are constructed in this
// order and destroyed in reverse.
struct Frame {
  av_test::FakeAVPanel panel;
  platform::ManualClock clock{0, local_time(2026, 12, 17, 10, 30, 0)};
  SendMicFrameModel model{panel, clock, 0x5EED};
  std::vector<StateCall> states;
  std::vector<std::pair<bool, std::u16string>> records;
  testing_support::TempDir dir;

  // The callbacks capture this, so a Frame must stay where it was built; copying or moving it
  // would leave them writing into the old one.
  Frame() {
    model.OnChangeAVSendState = [this](uint8_t m, bool a, bool v) { states.push_back({m, a, v}); };
    model.OnShowRecordState = [this](bool on, const std::u16string& f) { records.emplace_back(on, f); };
    model.SetProgramFolder(dir.path());
  }
  void start(uint8_t mic, bool timed = false, int32_t tick = 0) {
    model.SetMicID(mic);
    model.StartSend(nullptr, 1001, u"王老师", "", 0x0100007F, 9000, timed, tick, 0xFF0000);
    panel.calls.clear();
  }
};

TEST(SendMicFrame, StartingOpensThePanelInSendMode) {
  Frame f;
  // The user's devices come from the configuration store in its slot.
  auto cfg = std::make_shared<common::TUserConfigManager>(f.dir.path(), f.clock);
  cfg->SetAudioDevice(1, u"Test mix");
  cfg->SetVideoDevice(2, u"Test pattern");
  platform::Slot<common::TUserConfigManager> slot(cfg);
  f.model.StartSend(&slot, 1001, u"王老师", "", 0x0100007F, 9000, false, 0, 0xFF0000);
  // 24301 is the 0x5EED given to the model in Frame, and 0x0100007F read from its lowest byte up
  // gives 127.0.0.1. The mode is set before the panel opens, and audio goes on after that.
  EXPECT_EQ(f.panel.calls, (std::vector<std::string>{"Mode 0", "Open 127.0.0.1:9000 24301 1", "Audio on"}));
  EXPECT_EQ(f.panel.volume, 50);
  EXPECT_EQ(f.panel.audio_drv, 1);
  EXPECT_EQ(f.panel.video_drv, 2);
  EXPECT_EQ(f.panel.frame_rate, 10);
  EXPECT_TRUE(f.model.Active());
  // An empty slot: the first devices.
  Frame g;
  // A slot without a manager is a different case from the null slot pointer that start() passes.
  platform::Slot<common::TUserConfigManager> empty;
  g.model.StartSend(&empty, 1001, u"王老师", "", 0x0100007F, 9000, false, 0, 0xFF0000);
  EXPECT_EQ(g.panel.audio_drv, 0);
  // From here the checks go back to f, the frame started with configured devices.
  EXPECT_TRUE(f.model.EnableAudio());
  EXPECT_TRUE(f.model.EnableVideo());
  EXPECT_EQ(f.model.NickText(), u"王老师");
  EXPECT_FALSE(f.model.TimeVisible());
  EXPECT_FALSE(f.model.CountdownRunning());
}

TEST(SendMicFrame, WithoutASenderTheButtonsDoNothing) {
  Frame f;
  // The four handlers share one signature, so a list of member pointers lets a single loop press
  // them all.
  for (auto click : {&SendMicFrameModel::ClickAudio, &SendMicFrameModel::ClickVideo, &SendMicFrameModel::ClickZoom,
                     &SendMicFrameModel::ClickRecord})
    (f.model.*click)();
  EXPECT_TRUE(f.panel.calls.empty());
  EXPECT_TRUE(f.states.empty());
  EXPECT_TRUE(f.records.empty());
  EXPECT_FALSE(f.model.Button(MicButton::Audio).down);
  EXPECT_FALSE(f.model.EnableAudio());
}

TEST(SendMicFrame, AudioTellsTheRoomOnlyOnMicsOneToThreeVideoOnAny) {
  const struct {
    uint8_t mic;
    bool audio_event;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}};
  for (const auto& c : cases) {
    Frame f;
    f.start(c.mic);
    f.model.ClickAudio();
    // The cast to int makes a failure print the mic's number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(f.panel.calls, (std::vector<std::string>{"Audio off"})) << int(c.mic);
    if (c.audio_event) {
      EXPECT_EQ(f.states, (std::vector<StateCall>{{c.mic, false, true}})) << int(c.mic);
    } else {
      EXPECT_TRUE(f.states.empty()) << int(c.mic);
    }
    f.states.clear();
    f.panel.calls.clear();
    f.model.ClickVideo();
    EXPECT_EQ(f.panel.calls, (std::vector<std::string>{"Video off", "Mode 2"})) << int(c.mic);
    // The event carries both flags, so audio shows as off here even on mics 0, 4 and 5, where the
    // audio click itself was not reported.
    EXPECT_EQ(f.states, (std::vector<StateCall>{{c.mic, false, false}})) << int(c.mic);
    f.panel.calls.clear();
    f.model.ClickVideo();
    EXPECT_EQ(f.panel.calls, (std::vector<std::string>{"Video on", "Mode 1"})) << int(c.mic);
  }
}

TEST(SendMicFrame, BackgroundsFollowWhatIsSent) {
  Frame f;
  const auto normal = f.dir.path() / "bk.bmp", closed = f.dir.path() / "close.bmp";
  // Only the paths are compared below, so two bytes of content are enough.
  std::ofstream(normal) << "BM";
  std::ofstream(closed) << "BM";
  f.model.SetVideoBkg(platform::from_utf8(normal.string()), platform::from_utf8(closed.string()), u"");
  // A frame that never started: StopSend only shows the background.
  f.panel.calls.clear();
  f.model.StopSend();
  EXPECT_TRUE(f.panel.calls.empty());
  EXPECT_EQ(f.model.Background(), platform::from_utf8(normal.string()));
  f.start(1);
  f.model.ClickAudio();  // audio off, video still on: no background yet
  f.model.ClickVideo();  // both off: the closed picture
  EXPECT_EQ(f.model.Background(), platform::from_utf8(closed.string()));
  f.model.ClickVideo();  // video on: cleared
  EXPECT_TRUE(f.model.Background().empty());
}

TEST(SendMicFrame, CountdownManualAndDolls) {
  Frame f;
  f.start(1, true, 60);
  EXPECT_TRUE(f.model.TimeVisible());
  f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"00:59");
  // With the tick above this makes 59, and 60 - 59 leaves one second.
  for (int i = 0; i < 58; ++i) f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"00:01");
  f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"00:00");
  // 00:00 stays visible for one tick; this 61st tick hides the time and ends the countdown.
  f.model.TickCountdown();
  EXPECT_FALSE(f.model.TimeVisible());
  EXPECT_FALSE(f.model.CountdownRunning());
  f.model.SetMicManage(true);
  EXPECT_EQ(f.model.TimeText(), u"手动");
  EXPECT_FALSE(f.model.CountdownRunning());
  EXPECT_FALSE(f.model.WawaVisible());
  f.model.SetWawaCount(3);
  EXPECT_EQ(f.model.WawaText(), u"娃娃数 3");
  EXPECT_TRUE(f.model.WawaVisible());
}

TEST(SendMicFrame, LayoutsPublicAndPrivate) {
  Frame f;
  EXPECT_EQ(f.model.BarHeight(), 30);
  // Both layouts keep 265 below the bar: 295 - 30 in public, 290 - 25 in private.
  EXPECT_EQ(f.model.FrameHeight(), 295);
  f.model.SetIsPrivate(true);
  EXPECT_EQ(f.model.BarHeight(), 25);
  EXPECT_EQ(f.model.FrameHeight(), 290);
}

TEST(SendMicFrame, RecordingTwiceAndStoppingWhileRecording) {
  Frame f;
  f.start(1);
  f.model.ClickRecord();
  // The name is the manual clock's local time, 2026-12-17 10:30:00, written without separators.
  const auto file = f.dir.path() / "snapshot" / "20261217103000.mp4";
  EXPECT_EQ(f.panel.calls, (std::vector<std::string>{"Begin 20261217103000.mp4"}));
  EXPECT_TRUE(std::filesystem::is_directory(f.dir.path() / "snapshot"));
  // The begin event carries an empty name; the full path comes with the end event.
  EXPECT_EQ(f.records, (std::vector<std::pair<bool, std::u16string>>{{true, u""}}));
  EXPECT_TRUE(f.model.Button(MicButton::Record).down);
  f.model.ClickRecord();
  EXPECT_EQ(f.panel.calls.back(), "End");
  EXPECT_EQ(f.records.back(), std::make_pair(false, platform::from_utf8(file.string())));
  EXPECT_FALSE(f.model.Recording());

  // A writer that did not open: not recording, 录 stays up.
  f.panel.begin_result = false;
  f.model.ClickRecord();
  EXPECT_FALSE(f.model.Recording());
  EXPECT_FALSE(f.model.Button(MicButton::Record).down);
  // Still the begin and end of the first recording: a failed begin sends no event.
  EXPECT_EQ(f.records.size(), 2u);

  // Stopping the mic while recording ends the recording first.
  f.panel.begin_result = true;
  f.model.ClickRecord();
  f.panel.calls.clear();
  f.model.StopSend();
  EXPECT_EQ(f.panel.calls, (std::vector<std::string>{"End", "Close"}));
  EXPECT_EQ(f.records.back().first, false);
  EXPECT_FALSE(f.model.Recording());
  EXPECT_FALSE(f.model.Button(MicButton::Record).down);
}

}  // namespace
