// The panel's logic: the settings it keeps, the engine it makes, and what
// each operation reaches.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/av/core/AVPanelLogic.h"
#include "platform/Text.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/MediaCentre.h"

namespace {

using av_test::ScopedSettings;
using namespace std::chrono_literals;

// Polls pred until it holds or the limit passes, yielding between tries so that other threads can
// run. The steady clock keeps the deadline independent of changes to the wall clock.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::yield();
  }
  // One last try after the deadline, so a condition that came true during the final yield still
  // counts.
  return pred();
}

// Member order matters: settings and log come before panel, so the 900 ms delay is in force and
// the log exists when the panel is built. Destruction runs the other way, so the panel goes before
// the centre it talks to.
struct PanelFixture : ::testing::Test {
  ScopedSettings settings{{{"Timing/MediaCacheDelayMs", "900"}}};
  fakepeer::MediaCentre centre;
  std::shared_ptr<avnet::RecordingMediaLog> log = std::make_shared<avnet::RecordingMediaLog>();
  av::AVPanelLogic panel{nullptr, log};
  std::u16string port_text;
  PanelFixture() {
    fakepeer::MediaCentre::Knobs k;
    k.silent = true;
    centre.set_knobs(k);
  }
  // The last argument picks the direction: 0 receives, 1 sends.
  void open_receive() { panel.Open(u"127.0.0.1", centre.address().port, 1, 0); }
  // The line types of the 3519s the centre heard.
  std::vector<uint16_t> net_types() const {
    // Keeps the order of messages(), so callers can take the last entry as the latest
    // registration.
    std::vector<uint16_t> out;
    for (const auto& m : centre.messages()) {
      if (fakepeer::command_of(m.bytes, 30) == 3519) out.push_back(fakepeer::BodyView(m.bytes).u16(4));
    }
    return out;
  }
};

TEST_F(PanelFixture, KeepsItsDefaultsUntilOpen) {
  const auto& k = panel.kept();
  EXPECT_EQ(k.video_mode, 0);
  EXPECT_EQ(k.frame_rate, 8);
  EXPECT_EQ(k.video_rate, 0);
  EXPECT_EQ(k.video_cache, 900u);  // the settings' delay
  EXPECT_EQ(k.audio_cache, 900u);
  EXPECT_EQ(k.video_drv, 0);
  EXPECT_EQ(k.audio_drv, 0);
  EXPECT_EQ(k.net_type, 0u);
  // No engine exists before the first Open, so the calls below must report failure (0 or false)
  // without one.
  EXPECT_EQ(panel.receive_engine(), nullptr);
  EXPECT_EQ(panel.Capture(u"/tmp/never.bmp"), 0);  // never opened
  EXPECT_FALSE(panel.SaveAVFileBegin(u"/tmp/x.mp4"));
}

TEST_F(PanelFixture, SettingsAfterOpenWaitForTheNextOpen) {
  open_receive();
  // The registration repeats every second while the centre is silent.
  ASSERT_TRUE(eventually([&] { return !net_types().empty(); }));
  // The wait above makes sure the first Open's registration, with line type 0, was heard before
  // the type changes.
  panel.SetNetType(5);
  panel.SetFrameRate(15);
  panel.SetVideoRate(300);
  panel.SetVideoDrvIndex(2);
  // Counted before the reopening, so these entries can only come from the first Open and must all
  // still be 0. A setter that changed the running engine at once could show up here as a 5.
  const size_t before = net_types().size();
  open_receive();
  // back() needs a non-empty list, which the first wait has already ensured.
  ASSERT_TRUE(eventually([&] { return net_types().back() == 5; }));
  const auto all = net_types();
  for (size_t i = 0; i < before; ++i) EXPECT_EQ(all[i], 0) << i;
  EXPECT_EQ(panel.kept().frame_rate, 15);
}

TEST_F(PanelFixture, OperationsReachTheReceiveEngine) {
  // Backgrounds and mode are set while there is no engine, so the checks after the Open show that
  // they were kept for it.
  panel.SetBackgroudFile(u"n.bmp", u"c.bmp", u"m.bmp");
  panel.SetVideoMode(2);
  open_receive();
  av::TAVReceEngine* engine = panel.receive_engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->Active());
  EXPECT_EQ(engine->video_cache().MaxChacheTick(), 900u);
  EXPECT_EQ(panel.display().VideoModePic(), 2);
  EXPECT_EQ(panel.display().backgrounds().normal, u"n.bmp");
  // Unlike the rates and the line type, backgrounds take effect while the engine is open.
  panel.SetBackgroudFile(u"n2.bmp", u"c2.bmp", u"m2.bmp");
  EXPECT_EQ(panel.display().backgrounds().mic, u"m2.bmp");
  panel.EnableVideo(false);
  EXPECT_FALSE(engine->ReceVideo());
  // The mask is read from the receive client, which shows that switching video off gets past the
  // engine's own flag.
  EXPECT_EQ(engine->recv_client().ChannelMask(), 2u);
  panel.EnableAudio(true);
  EXPECT_TRUE(engine->audio_receive().AudioActive());
  panel.SetAudioVolume(30);
  EXPECT_EQ(engine->audio_receive().GetVolume(), 30);
  testing_support::TempDir dir;
  EXPECT_EQ(panel.Capture(platform::from_utf8((dir / "shot.bmp").string())), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.bmp"));
  // A send Open closes the receive engine, which stays for a later Open, and
  // opens the send engine; calls go to it now.
  panel.Open(u"127.0.0.1", centre.address().port, 1, 1);
  EXPECT_TRUE(panel.is_send());
  EXPECT_FALSE(engine->Active());
  // The same pointer as before: the receive engine is closed but not replaced, so engine stays
  // valid for the checks below.
  EXPECT_EQ(panel.receive_engine(), engine);
  ASSERT_NE(panel.send_engine(), nullptr);
  EXPECT_TRUE(panel.send_engine()->Active());
  EXPECT_FALSE(panel.receiving());
  EXPECT_TRUE(panel.sending());
  open_receive();
  EXPECT_EQ(panel.receive_engine(), engine);
  EXPECT_TRUE(engine->Active());
  EXPECT_FALSE(panel.send_engine()->Active());  // a receive Open closes the sender
  panel.Close();
  EXPECT_FALSE(engine->Active());
}

TEST_F(PanelFixture, ANonIPv4AddressOpensNothing) {
  // A host name, an address with three parts and an empty string: each is refused with one log
  // line, hence three lines and no engine.
  for (const std::u16string& bad : {std::u16string(u"media.example"), std::u16string(u"1.2.3"), std::u16string()}) {
    panel.Open(bad, 9000, 1, 0);
  }
  EXPECT_EQ(panel.receive_engine(), nullptr);
  EXPECT_EQ(log->daily_lines().size(), 3u);
  EXPECT_EQ(log->daily_lines()[0], "TVTAVPanel.Open: not an IPv4 address: media.example");
}

}  // namespace
