/*
 * Runs RecvMicFrameModel through its public calls and checks three kinds of result: the buttons,
 * texts and pictures it reports, the calls that reach a fake panel, and the callbacks it fires.
 * Most tests build a Frame, which joins the panel, a clock set by hand and a model for mic 1; many
 * then put a sender on the mic before the step under test. The panel's call list is often cleared
 * just before that step, so the expected list holds only what the step caused, in order. The last
 * test checks the zoom sizes on their own, without a frame.
 */
#include "client/av/core/RecvMicFrameModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "client/av/core/ZoomSteps.h"
#include "platform/Clock.h"
#include "tests/client/av/core/FakeAVPanel.h"
#include "tests/client/av/core/LocalTime.h"
#include "tests/common/TempDir.h"

using av::MicButton;
using av::RecvMicFrameModel;
using av_test::FakeAVPanel;
using common::TSetPubMicType;
using testing::ElementsAre;

namespace {

// One call of OnSetPublicMic, cut down to the four arguments the tests compare. The defaulted
// comparison lets ElementsAre and EXPECT_EQ match whole records.
struct SetMicCall {
  uint32_t receiver;
  uint8_t mic;
  TSetPubMicType type;
  bool open;
  bool operator==(const SetMicCall&) const = default;
};

using av_test::local_time;

// Value initialisation leaves each field not set here at zero. With timed true, tick is the time
// left in seconds: the countdown tests start from 60 and read 00:59 after one tick.
common::TUserMicInfo mic(uint8_t id, uint32_t user, uint16_t tick, bool timed, bool open) {
  common::TUserMicInfo m{};
  m.MicID = id;
  m.UserID = user;
  m.ProxyerCTIP = 0x0100007F;  // 127.0.0.1 in network order
  m.ProxyerPort = 9000;
  m.MicTick = tick;
  m.IsUserTick = timed;
  m.IsOpen = open;
  return m;
}

// The order of the members matters: model takes references to panel and clock, so both must be
// built before it and destroyed after it. The two callbacks capture this, so a Frame has to stay
// where it was built and must not be copied or moved.
struct Frame {
  FakeAVPanel panel;
  // This time is the source of each "20260304050607" file name below. It is given as local time,
  // so the expected names do not depend on the time zone of the machine.
  platform::ManualClock clock{0, local_time(2026, 3, 4, 5, 6, 7)};
  RecvMicFrameModel model{panel, clock, 77};
  std::vector<SetMicCall> set_mic;
  int changes = 0;
  Frame() {
    model.SetMicID(1);
    // The last two arguments are dropped, so no expectation on set_mic says anything about them.
    model.OnSetPublicMic = [this](uint32_t r, uint8_t m, TSetPubMicType t, bool open, bool, uint32_t) {
      set_mic.push_back({r, m, t, open});
    };
    model.OnChanged = [this] { ++changes; };
  }
  // Puts a sender on mic 1: the user data goes in first, then receiving starts. The mic is open
  // and untimed, so no countdown runs. The panel calls this causes are thrown away, but set_mic is
  // kept, which lets a test call this in the middle of a question and still check what was sent.
  void Receive(uint32_t user) {
    model.InitUserInfo(user, 5, 0, u"王老师", {}, mic(1, user, 0, false, true), 0xFF0000);
    model.StartRecvAV(0x0100007F, 9000, user, 1);
    panel.calls.clear();
  }
};

}  // namespace

TEST(RecvMicFrameModel, CreatedWithTheButtonsAndHintsOfAnEmptyMic) {
  Frame f;
  const auto& m = f.model;
  EXPECT_EQ(m.NickText(), u"此麦当前无人");
  // These depend on rights, on a private frame or on the sender's level, none of which has been
  // set yet. The five buttons in the next loop show from the start.
  for (MicButton b : {MicButton::Shou, MicButton::Duo, MicButton::Close, MicButton::Manage, MicButton::CloseForm,
                      MicButton::Doll})
    EXPECT_FALSE(m.Button(b).visible) << static_cast<int>(b);
  for (MicButton b : {MicButton::Video, MicButton::Audio, MicButton::Zoom, MicButton::Snapshot, MicButton::Record})
    EXPECT_TRUE(m.Button(b).visible) << static_cast<int>(b);
  EXPECT_EQ(m.Button(MicButton::Shou).hint, u"收麦");
  EXPECT_EQ(m.Button(MicButton::Close).hint, u"打开此麦");
  EXPECT_TRUE(m.LocalAudio());
  EXPECT_TRUE(m.LocalVideo());
}

// The local choice is made before there is a sender, so the clicks only store it and StartRecvAV
// has to apply it. The 77 in the Open line is the number given to the model's constructor.
TEST(RecvMicFrameModel, StartRecvOpensThePanelWithTheLocalChoice) {
  struct Case {
    bool audio, video;
    std::vector<std::string> calls;
  };
  // Both rows open the panel with the same first four calls, "Audio on" included, and only then
  // apply the local choice. With both switched off the list therefore holds "Audio on" followed by
  // "Audio off", then "Video off" and "Mode 2" in place of "Video on" and "Mode 1".
  const Case cases[] = {
      {true, true, {"Net 1", "Mode 1", "Open 127.0.0.1:9000 77 0", "Audio on", "Audio on", "Video on", "Mode 1"}},
      {false, false, {"Net 1", "Mode 1", "Open 127.0.0.1:9000 77 0", "Audio on", "Audio off", "Video off", "Mode 2"}},
  };
  for (const auto& c : cases) {
    Frame f;
    if (!c.audio) f.model.ClickAudio();
    if (!c.video) f.model.ClickVideo();
    f.panel.calls.clear();
    f.model.StartRecvAV(0x0100007F, 9000, 8001, 1);
    EXPECT_EQ(f.panel.calls, c.calls);
    EXPECT_EQ(f.model.SenderID(), 8001u);
    EXPECT_EQ(f.model.Button(MicButton::Audio).down, !c.audio);
    EXPECT_EQ(f.model.Button(MicButton::Video).hint, c.video ? u"关闭视频" : u"打开视频");
    // Starting to receive does not remove the background, even with video switched on. It goes
    // when VideoOut is called.
    EXPECT_TRUE(f.model.BackgroundShown());
    f.model.VideoOut();
    EXPECT_FALSE(f.model.BackgroundShown());
  }
}

// Two conditions meet here: what the sender sends and what the user chose locally. A button is
// enabled when the sender sends that stream, and it is down when the stream is not sent or is
// switched off locally. The background shows unless video is both sent and wanted.
TEST(RecvMicFrameModel, SetAVSendStateFollowsTheSenderAndTheLocalChoice) {
  struct Case {
    bool sent_audio, sent_video, local_audio, local_video;
    bool audio_down, audio_enabled, video_down, video_enabled, background;
    std::vector<std::string> calls;
  };
  // In the fourth row audio is sent and wanted, so its button is up and "Audio on" goes out; video
  // is not sent, so its button is down and disabled, and the panel gets "Video off" and "Mode 2".
  // Where audio is not to be heard, no audio call is made at all. The first row has no "Video on",
  // because the video button was never disabled.
  const Case cases[] = {
      {true, true, true, true, false, true, false, true, false, {"Audio on", "Mode 1"}},
      {true, true, false, false, true, true, true, true, true, {"Video off", "Mode 2"}},
      {false, false, true, true, true, false, true, false, true, {"Video off", "Mode 2"}},
      {true, false, true, true, false, true, true, false, true, {"Audio on", "Video off", "Mode 2"}},
      {false, true, true, false, true, false, true, true, true, {"Video off", "Mode 2"}},
  };
  for (const auto& c : cases) {
    Frame f;
    f.Receive(8001);
    // With a sender on the mic these clicks do reach the panel, so its list has to be cleared once
    // more before the call under test.
    if (!c.local_audio) f.model.ClickAudio();
    if (!c.local_video) f.model.ClickVideo();
    f.panel.calls.clear();
    f.model.SetAVSendState(c.sent_audio, c.sent_video, true);
    const auto& a = f.model.Button(MicButton::Audio);
    const auto& v = f.model.Button(MicButton::Video);
    EXPECT_EQ(a.down, c.audio_down);
    EXPECT_EQ(a.enabled, c.audio_enabled);
    EXPECT_EQ(v.down, c.video_down);
    EXPECT_EQ(v.enabled, c.video_enabled);
    EXPECT_EQ(a.hint, c.audio_down ? u"打开音频" : u"关闭音频");
    EXPECT_EQ(f.model.BackgroundShown(), c.background);
    EXPECT_EQ(f.panel.calls, c.calls) << c.sent_audio << c.sent_video << c.local_audio << c.local_video;
  }
}

// The first call disables the video button, since no video is sent. The second enables it again,
// and that change is what adds "Video on". Compare the first row of the table above, where the
// same arguments meet an enabled button and give only "Audio on" and "Mode 1".
TEST(RecvMicFrameModel, VideoComesBackOnlyWhenItsButtonWasDisabled) {
  Frame f;
  f.Receive(8001);
  f.model.SetAVSendState(true, false, true);
  f.panel.calls.clear();
  f.model.SetAVSendState(true, true, true);
  EXPECT_THAT(f.panel.calls, ElementsAre("Audio on", "Video on", "Mode 1"));
}

// Without a sender a click changes the stored choice and the hint but makes no panel call. The
// choice must also survive the arrival of a sender.
TEST(RecvMicFrameModel, WithoutASenderTheButtonsKeepOnlyTheLocalChoice) {
  Frame f;
  f.model.ClickAudio();
  f.model.ClickVideo();
  EXPECT_TRUE(f.panel.calls.empty());
  EXPECT_FALSE(f.model.LocalAudio());
  EXPECT_FALSE(f.model.LocalVideo());
  EXPECT_EQ(f.model.Button(MicButton::Video).hint, u"打开视频");
  f.Receive(8001);
  // Video was switched off before the sender came, so this click switches it on; had the choice
  // been lost, it would switch it off. Audio stays off, and the panel gets no audio call. The
  // background goes without a call of VideoOut.
  f.model.ClickVideo();
  EXPECT_THAT(f.panel.calls, ElementsAre("Video on", "Mode 1"));
  EXPECT_FALSE(f.model.BackgroundShown());
}

// The setup turns on whatever the stop has to undo: management buttons, a special level of 4 for
// the doll button, a running countdown of 90 seconds, and stream buttons that are disabled because
// nothing is sent.
TEST(RecvMicFrameModel, StopRecvLeavesAnEmptyMic) {
  Frame f;
  f.model.SetMngVisible(true, true, true, true);
  f.model.InitUserInfo(8001, 5, 4, u"王老师", {}, mic(1, 8001, 90, true, true), 0xFF0000);
  f.model.StartRecvAV(0x0100007F, 9000, 8001, 1);
  f.model.SetAVSendState(false, false, true);
  f.model.StopRecvAV();
  const auto& m = f.model;
  EXPECT_EQ(f.panel.calls.back(), "Close");
  EXPECT_EQ(m.SenderID(), 0u);
  EXPECT_EQ(m.NickText(), u"此麦当前无人");
  EXPECT_EQ(m.NickColor(), 0u);
  EXPECT_FALSE(m.CountdownRunning());
  EXPECT_FALSE(m.TimeVisible());
  EXPECT_TRUE(m.Button(MicButton::Audio).enabled);
  EXPECT_FALSE(m.Button(MicButton::Audio).down);
  EXPECT_FALSE(m.Button(MicButton::Doll).visible);
  // All four management buttons were made visible above, yet only Close stays on an empty mic. It
  // still has a use there: a click without a sender sends a request for user 0.
  EXPECT_TRUE(m.Button(MicButton::Close).visible);
  EXPECT_FALSE(m.Button(MicButton::Shou).visible);
  EXPECT_FALSE(m.Button(MicButton::Manage).visible);
}

// Asked to stop from inside an engine send, the frame goes quiet, dark and
// empty at once; the panel's close (which joins threads) waits for the post,
// and is skipped when the frame was opened again or freed before it ran.
TEST(RecvMicFrameModel, PostedStopSilencesAtOnceAndClosesLater) {
  // What happens between the request to stop and the run of the posted work. Only Nothing may lead
  // to a close.
  enum class Then { Nothing, Reopened, Freed };
  struct Case {
    Then then;
    int closes;
  };
  // The model sits in a unique_ptr so that the Freed case can destroy it while the posted function
  // still waits.
  for (const Case c : {Case{Then::Nothing, 1}, Case{Then::Reopened, 0}, Case{Then::Freed, 0}}) {
    FakeAVPanel panel;  // outlives the model, so the freed case can be looked at
    platform::ManualClock clock{0};
    auto model = std::make_unique<RecvMicFrameModel>(panel, clock, 77);
    model->InitUserInfo(8001, 5, 0, u"王老师", {}, mic(1, 8001, 90, true, true), 0xFF0000);
    model->StartRecvAV(0x0100007F, 9000, 8001, 1);
    panel.calls.clear();
    std::vector<std::function<void()>> posted;
    // The poster given here stores the work instead of running it, so the checks that follow see
    // the state before the close. The test runs the work by hand further down.
    model->StopRecvAVPosted([&](std::function<void()> w) { posted.push_back(std::move(w)); });
    EXPECT_THAT(panel.calls, ElementsAre("Audio off", "Video off"));
    EXPECT_EQ(model->SenderID(), 0u);
    EXPECT_EQ(model->NickText(), u"此麦当前无人");
    EXPECT_TRUE(model->BackgroundShown());
    ASSERT_EQ(posted.size(), 1u);
    // Closing now would cut off sender 8014, who has just been opened on the same panel, so the
    // work posted for 8001 has to see that it is out of date.
    if (c.then == Then::Reopened) model->StartRecvAV(0x0100007F, 9000, 8014, 1);
    if (c.then == Then::Freed) model.reset();
    posted[0]();
    // Counted rather than compared as a list, because reopening adds panel calls of its own. The
    // count of 0 for Freed also shows that destroying the model makes no Close call.
    EXPECT_EQ(std::count(panel.calls.begin(), panel.calls.end(), "Close"), c.closes);
    if (model) {
      EXPECT_EQ(model->SenderID(), c.then == Then::Reopened ? 8014u : 0u);
    }
  }
}

// Each tick takes off one second and then shows the rest. Reaching zero does not end the
// countdown: 00:00 stays visible for one more tick.
TEST(RecvMicFrameModel, CountdownFromSixtySeconds) {
  Frame f;
  f.model.InitUserInfo(8001, 5, 0, u"王老师", {}, mic(1, 8001, 60, true, true), 0);
  EXPECT_TRUE(f.model.CountdownRunning());
  f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"00:59");
  // One tick before the loop and 58 in it make 59, which leaves 60 - 59 = 1 second.
  for (int i = 0; i < 58; ++i) f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"00:01");
  f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"00:00");
  EXPECT_TRUE(f.model.TimeVisible());
  // The 61st tick finds nothing left, so it stops the countdown, hides the time and empties the
  // text.
  f.model.TickCountdown();
  EXPECT_FALSE(f.model.CountdownRunning());
  EXPECT_FALSE(f.model.TimeVisible());
  EXPECT_EQ(f.model.TimeText(), u"");
}

// The start is 4 * 60 + 8 = 248 seconds, and one tick leaves 247, shown as 04:07. AddMicTime
// counts in minutes: 247 + 600 = 847, and the next tick leaves 846, shown as 14:06.
TEST(RecvMicFrameModel, CountdownTextsAndAddedMinutes) {
  Frame f;
  f.model.InitUserInfo(8001, 5, 0, u"x", {}, mic(1, 8001, 4 * 60 + 8, true, true), 0);
  f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"04:07");
  f.model.AddMicTime(10);
  f.model.TickCountdown();
  EXPECT_EQ(f.model.TimeText(), u"14:06");
  // An untimed mic starts no countdown.
  Frame g;
  g.model.InitUserInfo(8001, 5, 0, u"x", {}, mic(1, 8001, 60, false, true), 0);
  EXPECT_FALSE(g.model.CountdownRunning());
  EXPECT_FALSE(g.model.TimeVisible());
}

// Managing a mic by hand also clears IsUserTick in the stored mic data, so the mic counts as
// untimed. Ending it must set the flag again and restart the countdown.
TEST(RecvMicFrameModel, ManagedMicShowsManualAndStopsTheCountdown) {
  Frame f;
  f.model.InitUserInfo(8001, 5, 0, u"x", {}, mic(1, 8001, 60, true, true), 0);
  f.model.SetMicManage(true);
  EXPECT_EQ(f.model.TimeText(), u"手动");
  EXPECT_FALSE(f.model.CountdownRunning());
  EXPECT_FALSE(f.model.MicInfo().IsUserTick);
  f.model.SetMicManage(false);
  EXPECT_TRUE(f.model.CountdownRunning());
  EXPECT_TRUE(f.model.MicInfo().IsUserTick);
}

// The third argument of InitUserInfo decides this; the 5 before it is the ordinary level and has
// no effect here. Running from 0 to 10 covers both edges, with 2 and 9 as the nearest values that
// must hide the button.
TEST(RecvMicFrameModel, DollButtonForSpecialLevelsThreeToEight) {
  for (int level = 0; level <= 10; ++level) {
    Frame f;
    f.model.InitUserInfo(8001, 5, static_cast<uint8_t>(level), u"x", {}, mic(1, 8001, 0, false, true), 0);
    EXPECT_EQ(f.model.Button(MicButton::Doll).visible, level >= 3 && level <= 8) << level;
  }
}

TEST(RecvMicFrameModel, UpdateMicUserInfoOnlyForTheCurrentSender) {
  Frame f;
  // An empty mic reports sender 0, so comparing the ids alone would match user 0 and write
  // "nobody" on it. An id of 0 has to be refused as well.
  f.model.UpdateMicUserInfo(0, 5, 0, u"nobody", {});
  EXPECT_EQ(f.model.NickText(), u"此麦当前无人");
  f.model.InitUserInfo(8001, 5, 0, u"王老师", {}, mic(1, 8001, 0, false, true), 0);
  f.model.UpdateMicUserInfo(8014, 14, 0, u"李老师", {});
  EXPECT_EQ(f.model.NickText(), u"王老师");
  // The right sender updates all at once: the name, the ordinary level, now 6, and the special
  // level, now 5, which brings up the doll button.
  f.model.UpdateMicUserInfo(8001, 6, 5, u"王老师2", {});
  EXPECT_EQ(f.model.NickText(), u"王老师2");
  EXPECT_EQ(f.model.SenderLevel(), 6);
  EXPECT_TRUE(f.model.Button(MicButton::Doll).visible);
}

TEST(RecvMicFrameModel, LevelPictureOnlyWhenTheFileExists) {
  testing_support::TempDir dir;
  const auto gif = dir.path() / "u_5.gif";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the model looks for it.
  std::ofstream(gif) << "GIF89a";
  Frame f;
  f.model.InitUserInfo(8001, 5, 0, u"x", dir.path() / "u_9.gif", mic(1, 8001, 0, false, true), 0);
  // No u_9.gif was made, so the model keeps an empty path instead of one that cannot be loaded.
  EXPECT_TRUE(f.model.LevelPicture().empty());
  f.model.InitUserInfo(8001, 5, 0, u"x", gif, mic(1, 8001, 0, false, true), 0);
  EXPECT_EQ(f.model.LevelPicture(), gif);
}

// An empty mic uses the nick text to say whether it is open or closed; a sender's name is never
// replaced by that. The Close button is down while the mic is closed, and its hint names what the
// next click will do, not the present state.
TEST(RecvMicFrameModel, SwitchMicChangesTheNickOnlyWithoutASender) {
  struct Case {
    uint32_t sender;
    bool open;
    std::u16string nick, hint;
  };
  const Case cases[] = {
      {0, true, u"此麦当前无人", u"关闭此麦"},
      {0, false, u"此麦已关闭", u"打开此麦"},
      {8001, false, u"王老师", u"打开此麦"},
      {8001, true, u"王老师", u"关闭此麦"},
  };
  for (const auto& c : cases) {
    Frame f;
    if (c.sender) f.model.InitUserInfo(c.sender, 5, 0, u"王老师", {}, mic(1, c.sender, 0, false, true), 0);
    f.model.SetSwitchMic(c.open);
    EXPECT_EQ(f.model.NickText(), c.nick);
    EXPECT_EQ(f.model.Button(MicButton::Close).hint, c.hint);
    EXPECT_EQ(f.model.Button(MicButton::Close).down, !c.open);
    EXPECT_EQ(f.model.MicInfo().IsOpen, c.open);
  }
}

// AskTip runs inside ClickClose, so the frame can change while the question is open. Afterwards
// the model has to check both the answer and that the sender is still the one it asked about. An
// answer of 1 means yes.
TEST(RecvMicFrameModel, CloseAsksOnceAndSendsForTheSenderItAskedAbout) {
  struct Case {
    const char* name;
    int answer;
    uint32_t sender_after;  // the sender once the question is answered
    bool down;
    std::u16string hint;
    std::vector<SetMicCall> sent;
  };
  // In the last row the answer is yes, but 8014 has taken the mic from 8001 in the meantime.
  // Nothing is sent, and the button stays up for the new sender.
  const Case cases[] = {
      {"yes", 1, 8001, true, u"打开此麦", {{8001, 1, TSetPubMicType::spmtGuan, false}}},
      {"no", 2, 8001, false, u"关闭此麦", {}},
      {"sender changed", 1, 8014, false, u"关闭此麦", {}},
  };
  for (const auto& c : cases) {
    Frame f;
    f.Receive(8001);
    // An open mic has its button up, so the click means closing, the direction that asks first.
    f.model.SetSwitchMic(true);
    int asked = 0;
    f.model.AskTip = [&](std::u16string_view text) {
      ++asked;
      EXPECT_EQ(text, u"确定要关闭此麦吗？");
      EXPECT_TRUE(f.model.Asking());
      // Asking() is true by now, so this nested click has to return without a second question.
      // Otherwise the lambda would call itself without end.
      f.model.ClickClose();  // a second click while the question is open
      if (c.sender_after != 8001) f.Receive(c.sender_after);
      return c.answer;
    };
    f.model.ClickClose();
    EXPECT_EQ(asked, 1) << c.name;
    EXPECT_FALSE(f.model.Asking());
    EXPECT_EQ(f.model.Button(MicButton::Close).down, c.down) << c.name;
    EXPECT_EQ(f.model.Button(MicButton::Close).hint, c.hint) << c.name;
    EXPECT_EQ(f.set_mic, c.sent) << c.name;
  }
}

// The question is there to protect a sender from being closed by mistake. It is left out when
// nobody is on the mic and when the click opens a closed mic; in both cases the request goes out
// at once.
TEST(RecvMicFrameModel, CloseWithoutSenderOrReleasedAsksNothing) {
  Frame f;
  f.model.SetSwitchMic(true);
  f.model.AskTip = [](std::u16string_view) -> int {
    ADD_FAILURE() << "asked";
    return 1;
  };
  f.model.ClickClose();  // no sender
  EXPECT_THAT(f.set_mic, ElementsAre(SetMicCall{0, 1, TSetPubMicType::spmtGuan, false}));
  // Unlike a confirmed close with a sender, where the button stays down, it is up again here after
  // the request was sent.
  EXPECT_FALSE(f.model.Button(MicButton::Close).down);
  f.set_mic.clear();
  f.Receive(8001);
  f.model.SetSwitchMic(false);  // closed: the button is down, a click releases it
  f.model.ClickClose();
  EXPECT_THAT(f.set_mic, ElementsAre(SetMicCall{8001, 1, TSetPubMicType::spmtGuan, true}));
  EXPECT_EQ(f.model.Button(MicButton::Close).hint, u"关闭此麦");
}

// AskTip would answer yes, so an empty set_mic shows that the click ended before the question. The
// button must not be left down either, or it would show the mic as closed.
TEST(RecvMicFrameModel, CloseDoesNothingWhileTheTipWindowShows) {
  Frame f;
  f.Receive(8001);
  f.model.TipShowing = [] { return true; };
  f.model.AskTip = [](std::u16string_view) { return 1; };
  f.model.ClickClose();
  EXPECT_TRUE(f.set_mic.empty());
  EXPECT_FALSE(f.model.Button(MicButton::Close).down);
}

// The callback destroys the model while its ClickClose is still running. ClickClose must notice
// this on return and touch no member, even though the answer is yes, which would otherwise send.
TEST(RecvMicFrameModel, CloseQuestionOutlivedByTheFrame) {
  FakeAVPanel panel;
  platform::ManualClock clock;
  auto model = std::make_unique<RecvMicFrameModel>(panel, clock, 0);
  model->InitUserInfo(8001, 5, 0, u"x", {}, mic(1, 8001, 0, false, true), 0);
  bool sent = false;
  model->OnSetPublicMic = [&](uint32_t, uint8_t, TSetPubMicType, bool, bool, uint32_t) { sent = true; };
  model->AskTip = [&](std::u16string_view) {
    model.reset();
    return 1;
  };
  auto* raw = model.get();
  raw->ClickClose();
  EXPECT_FALSE(sent);
  EXPECT_EQ(model, nullptr);
}

// Each click goes to one of three places: the public mic callback, a callback of its own, or the
// panel. All use the current sender except the manage menu, which gets the mic number 1, and the
// zoom.
TEST(RecvMicFrameModel, TakeSeizeManageDollCloseFormAndLocate) {
  Frame f;
  f.Receive(8001);
  std::vector<std::string> events;
  f.model.OnManageMicPopuMenu = [&](uint8_t id, bool m) { events.push_back("menu " + std::to_string(id) + (m ? " timed" : "")); };
  f.model.OnSendWawa = [&](uint32_t u) { events.push_back("doll " + std::to_string(u)); };
  f.model.OnClosePrivate = [&](uint32_t u) { events.push_back("close " + std::to_string(u)); };
  f.model.OnLocateUser = [&](uint32_t u, const std::u16string&) { events.push_back("locate " + std::to_string(u)); };
  f.model.ClickShou();
  f.model.ClickDuo();
  f.model.ClickManage();
  f.model.ClickDoll();
  f.model.ClickCloseForm();
  f.model.ClickUser();
  f.model.ClickZoom();
  // Taking and seizing differ only in the type; both carry false for open.
  EXPECT_THAT(f.set_mic, ElementsAre(SetMicCall{8001, 1, TSetPubMicType::spmtShou, false},
                                     SetMicCall{8001, 1, TSetPubMicType::spmtDuo, false}));
  EXPECT_THAT(events, ElementsAre("menu 1", "doll 8001", "close 8001", "locate 8001"));
  EXPECT_THAT(f.panel.calls, ElementsAre("Zoom"));
}

// The fake panel's capture result of 1 stands for a saved picture. With 0 the window callback is
// not called, so shown stays empty, although the folder is there.
TEST(RecvMicFrameModel, SnapshotNamesTheFileByTheClockAndShowsTheWindowOnlyWhenSaved) {
  testing_support::TempDir dir;
  for (uint8_t result : {uint8_t{1}, uint8_t{0}}) {
    Frame f;
    f.model.SetProgramFolder(dir.path());
    f.panel.capture_result = result;
    std::filesystem::path shown;
    f.model.ShowSnapshot = [&](const std::filesystem::path&, const std::filesystem::path& file) { shown = file; };
    f.model.ClickSnapshot();
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "snapshot"));
    if (result == 1)
      EXPECT_EQ(shown, dir.path() / "snapshot" / "20260304050607.bmp");
    else
      EXPECT_TRUE(shown.empty());
  }
  Frame g;
  // A folder set this way is used as it is: no "snapshot" is added below it, and no program folder
  // is needed.
  g.model.SetPicSavePat(dir.path() / "own");
  std::filesystem::path shown;
  g.model.ShowSnapshot = [&](const std::filesystem::path&, const std::filesystem::path& file) { shown = file; };
  g.model.ClickSnapshot();
  EXPECT_EQ(shown, dir.path() / "own" / "20260304050607.bmp");
}

TEST(RecvMicFrameModel, SnapshotsWithinOneSecondGetNamesOfTheirOwn) {
  testing_support::TempDir dir;
  Frame f;
  f.model.SetProgramFolder(dir.path());
  std::vector<std::filesystem::path> shown;
  f.model.ShowSnapshot = [&](const std::filesystem::path&, const std::filesystem::path& file) { shown.push_back(file); };
  // The clock stands still, so all three clicks make the same time stamp. The first keeps the
  // plain name and the later ones get -1 and -2, so no picture replaces an earlier one.
  for (int i = 0; i < 3; ++i) f.model.ClickSnapshot();
  const auto folder = dir.path() / "snapshot";
  EXPECT_THAT(shown, ElementsAre(folder / "20260304050607.bmp", folder / "20260304050607-1.bmp",
                                 folder / "20260304050607-2.bmp"));
}

// The program folder cannot be written (a system-wide install): snapshots
// and recordings go to "snapshot" in the user's Documents folder; where
// nothing can be written the frame says so instead of doing nothing.
TEST(RecvMicFrameModel, SaveFolderFallsBackToDocumentsAndFailuresAreReported) {
  testing_support::TempDir dir;
  const auto program = dir.path() / "program";
  std::filesystem::create_directories(program);
  // A plain file with this name keeps the folder from being created. Unlike removed write
  // permission, this also works when the tests run as root.
  std::ofstream(program / "snapshot") << "not a folder";
  const auto documents = dir.path() / "documents";
  Frame f;
  f.model.SetProgramFolder(program);
  f.model.SetDocumentsFolder(documents);
  std::vector<std::string> failures;
  f.model.OnSaveFailed = [&](av::MicSaveFailure what, const std::filesystem::path& folder) {
    failures.push_back((what == av::MicSaveFailure::Snapshot ? "snapshot " : "recording ") + folder.string());
  };
  std::filesystem::path shown;
  f.model.ShowSnapshot = [&](const std::filesystem::path&, const std::filesystem::path& file) { shown = file; };
  f.model.ClickSnapshot();
  EXPECT_EQ(shown, documents / "snapshot" / "20260304050607.bmp");
  // The first click starts the recording and the second stops it. The recording can share the
  // snapshot's time stamp without a suffix because its extension differs.
  f.model.ClickRecord();
  EXPECT_EQ(f.model.RecordFile(), documents / "snapshot" / "20260304050607.mp4");
  f.model.ClickRecord();
  EXPECT_TRUE(failures.empty());
  // Documents cannot be written either.
  std::ofstream(dir.path() / "plain") << "x";
  // The Documents path now names a file, so no "snapshot" folder can be made below it and both
  // choices fail.
  f.model.SetDocumentsFolder(dir.path() / "plain");
  shown.clear();
  f.model.ClickSnapshot();
  f.model.ClickRecord();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(f.model.RecordTag(), 0);
  // The report names the folder in the program folder, the first choice, and not the one in
  // Documents that was tried after it.
  const std::string used = (program / "snapshot").string();
  EXPECT_THAT(failures, ElementsAre("snapshot " + used, "recording " + used));
}

// A recording whose writer received nothing is not reported as saved.
TEST(RecvMicFrameModel, ARecordingThatSavedNothingHasNoFileName) {
  testing_support::TempDir dir;
  Frame f;
  f.model.SetProgramFolder(dir.path());
  std::vector<std::pair<bool, std::u16string>> states;
  f.model.OnShowRecordState = [&](bool s, const std::u16string& file) { states.emplace_back(s, file); };
  // The recording starts as usual, but nothing is kept when it ends. The closing state then
  // carries an empty name, which tells the receiver that there is no file to announce.
  f.panel.recording_kept = false;
  f.model.ClickRecord();
  f.model.ClickRecord();
  EXPECT_THAT(states, ElementsAre(std::pair<bool, std::u16string>{true, u""},
                                  std::pair<bool, std::u16string>{false, u""}));
}

TEST(RecvMicFrameModel, RecordingStartsOnlyWhenTheWriterOpened) {
  testing_support::TempDir dir;
  Frame f;
  f.model.SetProgramFolder(dir.path());
  std::vector<std::pair<bool, std::u16string>> states;
  std::vector<std::string> log;
  f.model.OnShowRecordState = [&](bool s, const std::u16string& file) { states.emplace_back(s, file); };
  f.model.Log = [&](std::string_view line) { log.emplace_back(line); };
  // When the writer cannot open, the frame must look as if the click had not happened: no state is
  // reported, the tag stays 0 and the button stays up. Only one log line remains.
  f.panel.begin_result = false;
  f.model.ClickRecord();
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(f.model.RecordTag(), 0);
  EXPECT_FALSE(f.model.Button(MicButton::Record).down);
  EXPECT_EQ(log.size(), 1u);
  f.panel.begin_result = true;
  f.model.ClickRecord();
  EXPECT_EQ(f.model.RecordTag(), 1);
  // The name is made at the start, so the finished file is still called 050607 and not 050612.
  f.clock.advance(std::chrono::seconds(5));
  f.model.ClickRecord();
  EXPECT_EQ(f.model.RecordTag(), 0);
  const auto file = (dir.path() / "snapshot" / "20260304050607.mp4").u16string();
  EXPECT_THAT(states, ElementsAre(std::pair<bool, std::u16string>{true, u""},
                                  std::pair<bool, std::u16string>{false, file}));
  // The failed attempt leads to no "End", and its name is free to be used again by the second
  // start.
  EXPECT_THAT(f.panel.calls, ElementsAre("Begin 20260304050607.mp4", "Begin 20260304050607.mp4", "End"));
}

TEST(RecvMicFrameModel, PanelPositionsAndTheDollButton) {
  struct Case {
    bool priv;
    int type, width, height, doll;
  };
  // Type 0 gives the small panel; types 1 and 7 both give the large one. A private frame moves the
  // doll button 20 to the left in either size, from 145 to 125 and from 211 to 191.
  const Case cases[] = {{false, 0, 194, 188, 145}, {true, 0, 194, 188, 125}, {false, 1, 320, 240, 211},
                        {true, 1, 320, 240, 191}, {false, 7, 320, 240, 211}};
  for (const auto& c : cases) {
    Frame f;
    f.model.SetIsPrivate(c.priv);
    f.model.SetSetPanelPos(c.type);
    EXPECT_EQ(f.model.PanelWidth(), c.width);
    EXPECT_EQ(f.model.PanelHeight(), c.height);
    EXPECT_EQ(f.model.DollLeft(), c.doll) << c.priv << c.type;
  }
}

TEST(RecvMicFrameModel, BottomBarRowsAreCentred) {
  Frame f;
  // Five buttons of 20 in a 320-wide, 30-high bar: (320 - 5*21 - 1)/2 = 107.
  auto row = f.model.BarLayout(320, 30, 20);
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[0].button, MicButton::Video);
  EXPECT_EQ(row[0].left, 107);
  EXPECT_EQ(row[4].button, MicButton::Record);
  EXPECT_EQ(row[4].left, 107 + 4 * 21);
  EXPECT_EQ(row[0].top, 5);
  // Nine buttons give (320 - 9 * 21 - 1) / 2 = 65 for the first one. The management buttons follow
  // the five basic ones, so those keep their order and the whole row only shifts to the left.
  f.model.SetMngVisible(true, true, true, true);
  row = f.model.BarLayout(320, 30, 20);
  ASSERT_EQ(row.size(), 9u);
  EXPECT_EQ(row[0].left, (320 - 9 * 21 - 1) / 2);
  EXPECT_EQ(row[5].button, MicButton::Shou);
  EXPECT_EQ(row[6].button, MicButton::Duo);
  EXPECT_EQ(row[7].button, MicButton::Close);
  EXPECT_EQ(row[8].button, MicButton::Manage);
  // Private: the management buttons go, the close-form button comes.
  f.model.SetIsPrivate(true);
  EXPECT_TRUE(f.model.Button(MicButton::CloseForm).visible);
  // The management rights set above are still on, but a private frame overrides them. The
  // close-form button is visible without being part of this row, so the count is back to five.
  EXPECT_EQ(f.model.BarLayout(194, 25, 20).size(), 5u);
  EXPECT_EQ(f.model.BarHeight(), 25);
}

// Scales 3, 4 and 5 share the largest size, so the size alone does not tell the scale. Four steps
// up from the start reach 5, and a fifth returns false and changes nothing.
TEST(ZoomSteps, EnlargeAndShrink) {
  av::ZoomSteps z;
  EXPECT_EQ(z.Size(), (av::ZoomSize{264, 216}));
  z.Enlarge();
  EXPECT_EQ(z.Size(), (av::ZoomSize{365, 285}));
  z.Enlarge();
  EXPECT_EQ(z.Size(), (av::ZoomSize{478, 372}));
  z.Enlarge();
  z.Enlarge();
  EXPECT_FALSE(z.Enlarge());
  EXPECT_EQ(z.Scale(), 5);
  EXPECT_EQ(z.Size(), (av::ZoomSize{478, 372}));
  // Two steps down lead from 5 to 3, still at 478 by 372. The third reaches 2 and the smaller
  // size, the fourth reaches the start, and one more returns false.
  z.Shrink();
  z.Shrink();
  EXPECT_EQ(z.Size(), (av::ZoomSize{478, 372}));
  z.Shrink();
  EXPECT_EQ(z.Size(), (av::ZoomSize{365, 285}));
  z.Shrink();
  EXPECT_FALSE(z.Shrink());
  EXPECT_EQ(z.Size(), (av::ZoomSize{264, 216}));
}
