/*
 * Drives the mixer logic without sound hardware: the card is a memory object that records each
 * change as a line of text, and the settings file lies in a fresh temporary folder. The core works
 * on the test's own card object, so its writes can be read back there and lines changed after
 * construction are seen by it. Expected records are mostly compared with ElementsAre, so their
 * order counts as much as their content. The later tests call the settings reader and writer and
 * the launch check directly.
 */
#include "tools/mixtune/MixtuneCore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/mixtune/MixtuneFixtures.h"
#include "tools/mixtune/LaunchToken.h"
#include "tools/mixtune/MixtuneIni.h"

using mixtune::LineUse;
using mixtune::MemoryMixerDevices;
using mixtune::MixtuneCore;
using mixtune::Positions;
using mixtune::Track;
using mixtune::testing::read_text;
using mixtune::testing::TempFolder;
using mixtune::testing::usual_card;
using mixtune::testing::volume_line;
using testing::ElementsAre;

namespace {

// Line ends are those each test spells out. Several tests start from bare \n, so \r\n in the
// result shows that the file was rewritten, and \n that it was left alone.
void write_ini(const std::filesystem::path& p, const std::string& text) { testing_support::write_bytes(p, text); }

// Device 0 without mutes, whose recording destination lists three sources
// (microphone, stereo mix, line in) and a multiplexer of three items.
MemoryMixerDevices mux_card() {
  MemoryMixerDevices m;
  m.devices.resize(1);
  // The third argument leaves the line without a mute; with no mutes on the card, a recording line
  // can only be chosen through the multiplexer.
  m.devices[0].lines[LineUse::MasterPlayback] = volume_line(100, 65535, false);
  // The order matters: sources are matched to multiplexer items back to front, so the microphone
  // (0) is item 2, the stereo mix (1) item 1 and the third source item 0.
  m.devices[0].recording_sources = {LineUse::MicRecording, LineUse::StereoMixRecording, LineUse::Other};
  m.devices[0].mux = std::vector<bool>{false, false, false};
  return m;
}

}  // namespace

TEST(MixtuneCore, WithoutASettingsFileTheStereoMixModeIsApplied) {
  TempFolder dir;
  auto devices = usual_card();
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  // A missing file reads as mode 0.
  EXPECT_EQ(core.StoredMode(), 0);
  core.ApplyMode(core.StoredMode());
  EXPECT_THAT(devices.writes, ElementsAre("mute 1 MicRecording 0", "mute 1 StereoMixRecording 0", "mute 0 MicPlayback 0"));
  // Applying the mode also stores it, which here creates the file, the section and the key.
  EXPECT_EQ(read_text(dir.path() / "Mixtune.ini"), "[General]\r\nMic=0\r\n");
}

// The order of the first two records is the point: the line to be silenced is muted before the
// wanted one is opened.
TEST(MixtuneCore, MicrophoneModeMutesTheMixThenUnmutesTheMicrophone) {
  TempFolder dir;
  const auto ini = dir.path() / "Mixtune.ini";
  write_ini(ini, "[general]\r\nmic = 1\r\n");
  auto devices = usual_card();
  // Both lines start muted, so the unmuted state checked at the end can only come from the writes.
  devices.devices[1].lines[LineUse::MicRecording].muted = true;
  devices.devices[0].lines[LineUse::MicPlayback].muted = true;
  MixtuneCore core(devices, ini);
  EXPECT_EQ(core.StoredMode(), 1) << "section and key ignore case";
  core.ApplyMode(core.StoredMode());
  EXPECT_THAT(devices.writes,
              ElementsAre("mute 1 StereoMixRecording 1", "mute 1 MicRecording 0", "mute 0 MicPlayback 0"));
  EXPECT_TRUE(devices.line(1, LineUse::StereoMixRecording)->muted);
  EXPECT_FALSE(devices.line(1, LineUse::MicRecording)->muted);
  EXPECT_FALSE(devices.line(0, LineUse::MicPlayback)->muted);
  // Storing replaces the whole key line, so "mic = 1" becomes "Mic=1", while the section header
  // keeps its lower case.
  EXPECT_EQ(read_text(ini), "[general]\r\nMic=1\r\n");
}

// A mode other than 0 and 1 is read back unchanged but has no effect. The file still has its \n
// line ends afterwards, so it was not even rewritten with the same value.
TEST(MixtuneCore, OtherModesSelectAndStoreNothing) {
  TempFolder dir;
  const auto ini = dir.path() / "Mixtune.ini";
  write_ini(ini, "[General]\nMic=7\n");
  auto devices = usual_card();
  MixtuneCore core(devices, ini);
  EXPECT_EQ(core.StoredMode(), 7);
  core.ApplyMode(core.StoredMode());
  EXPECT_TRUE(devices.writes.empty());
  EXPECT_EQ(read_text(ini), "[General]\nMic=7\n");
}

TEST(MixtuneCore, PositionsComeFromPlaybackOnZeroAndRecordingFromOneOn) {
  TempFolder dir;
  auto devices = usual_card();
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  // Positions run master, accompaniment, microphone playback, stereo mix, microphone recording;
  // the stereo mix's 20000 therefore comes before the microphone's 30000, unlike in usual_card().
  EXPECT_EQ(core.ReadPositions(), (Positions{60000, 50000, 40000, 20000, 30000}));

  devices.devices.resize(1);  // a single mixer device: no recording lines
  EXPECT_EQ(core.ReadPositions(), (Positions{60000, 50000, 40000, 0, 0}));
  // 4 and 5 are meant for recording lines that no longer exist. They are dropped one by one and do
  // not keep 1, 2 and 3 from being written.
  core.ApplyAll(Positions{1, 2, 3, 4, 5});
  EXPECT_THAT(devices.writes, ElementsAre("volume 0 MasterPlayback 1", "volume 0 Accompaniment 2",
                                          "volume 0 MicPlayback 3"))
      << "recording moves change nothing, playback works";
}

TEST(MixtuneCore, EveryMoveWritesAllFivePositions) {
  TempFolder dir;
  auto devices = usual_card();
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  core.ApplyAll(Positions{10, 20, 30, 40, 50});
  EXPECT_THAT(devices.writes,
              ElementsAre("volume 0 MasterPlayback 10", "volume 0 Accompaniment 20", "volume 0 MicPlayback 30",
                          "volume 1 StereoMixRecording 40", "volume 1 MicRecording 50"));
}

TEST(MixtuneCore, PositionsOutsideTheControlsRangeAreNotWritten) {
  TempFolder dir;
  auto devices = usual_card();
  devices.devices[0].lines[LineUse::MasterPlayback] = volume_line(0, 40000);
  // The lowest value is now 100 instead of 0, to test the lower bound as the line above tests the
  // upper one.
  devices.devices[0].lines[LineUse::Accompaniment].volume = mixtune::VolumeControl{100, 65535};
  devices.devices[0].lines[LineUse::MicPlayback].volume.reset();  // a mute but no volume
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  // 50000 is above the first line's 40000 and 99 below the second's 100; both are skipped, not
  // clamped. The 7 has no volume control to go to. 65535 and 0 are the ends of the recording
  // lines' range and still count as inside.
  core.ApplyAll(Positions{50000, 99, 7, 65535, 0});
  EXPECT_THAT(devices.writes, ElementsAre("volume 1 StereoMixRecording 65535", "volume 1 MicRecording 0"));
  devices.writes.clear();
  // 40000 and 100 lie exactly on the changed limits, so now both are written; the 7 is still
  // skipped.
  core.ApplyAll(Positions{40000, 100, 7, 1, 1});
  EXPECT_THAT(devices.writes, ElementsAre("volume 0 MasterPlayback 40000", "volume 0 Accompaniment 100",
                                          "volume 1 StereoMixRecording 1", "volume 1 MicRecording 1"));
}

TEST(MixtuneCore, WithoutMutesTheMultiplexerPicksTheReversedItem) {
  TempFolder dir;
  auto devices = mux_card();
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  EXPECT_TRUE(core.SelectRecordingLine(LineUse::MicRecording, false));
  // The record shows one digit per item, item 0 first.
  EXPECT_THAT(devices.writes, ElementsAre("mux 0 001")) << "source 0 of 3 is item 2";
  EXPECT_FALSE(core.SelectRecordingLine(LineUse::RecordingDestination, false)) << "not among the sources";

  struct Case {
    int mode;
    const char* final_items;
  };
  // Mode 0 ends on the stereo mix, source 1 of 3, thus item 3 - 1 - 1 = 1 or "010". Mode 1 ends on
  // the microphone, source 0, thus item 2 or "001".
  for (const Case& c : {Case{0, "010"}, Case{1, "001"}}) {
    devices.writes.clear();
    core.ApplyMode(c.mode);
    // A mode selects both recording lines in turn, and on a multiplexer the later selection
    // replaces the earlier, so the line the mode is for must come last. The assertion also keeps
    // back() from being called on an empty list.
    ASSERT_EQ(devices.writes.size(), 2u) << c.mode;
    EXPECT_EQ(devices.writes.back(), std::string("mux 0 ") + c.final_items) << c.mode;
  }
}

TEST(MixtuneCore, MultiplexerSearchGoesOnToTheNextDevice) {
  TempFolder dir;
  auto devices = mux_card();
  devices.devices[0].mux.reset();  // device 0 lists the source but has no multiplexer
  devices.devices.resize(2);
  // Source 0 of 2 is item 1. The multiplexer starts on item 0, so the expected "01" is a real
  // change.
  devices.devices[1].recording_sources = {LineUse::StereoMixRecording, LineUse::MicRecording};
  devices.devices[1].mux = std::vector<bool>{true, false};
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  EXPECT_TRUE(core.SelectRecordingLine(LineUse::StereoMixRecording, false));
  EXPECT_THAT(devices.writes, ElementsAre("mux 1 01"));
}

TEST(MixtuneCore, RecordingLinesAreOnTheFirstDeviceFromOneThatHasThem) {
  TempFolder dir;
  auto devices = usual_card();
  devices.devices.resize(3);
  devices.devices[2].lines[LineUse::MicRecording] = volume_line(1234);
  // With the microphone gone from device 1, the search has to go on to device 2, while the stereo
  // mix is still found on device 1: the two lines need not share a device.
  devices.devices[1].lines.erase(LineUse::MicRecording);
  devices.devices[0].lines[LineUse::MicRecording] = volume_line(999);  // never used for recording
  MixtuneCore core(devices, dir.path() / "Mixtune.ini");
  EXPECT_EQ(core.TrackDevice(Track::MicRecording), 2);
  EXPECT_EQ(core.TrackDevice(Track::StereoMix), 1);
  EXPECT_EQ(core.ReadPositions()[static_cast<size_t>(Track::MicRecording)], 1234);
  core.ApplyMode(1);
  // Contains is enough here, since the mode also writes to other lines.
  EXPECT_THAT(devices.writes, testing::Contains("mute 2 MicRecording 0"));
}

TEST(MixtuneIni, KeepsOtherLinesAndReplacesTheKey) {
  TempFolder dir;
  const auto ini = dir.path() / "Mixtune.ini";
  write_ini(ini, "; note\n[Other]\nMic=5\n[General]\nSize=3\nMIC=0\n\n[Last]\nx=1\n");
  // The file spells the key MIC; the lookup ignores case but stays inside the section, so the 5
  // under [Other] is not taken.
  EXPECT_EQ(mixtune::ReadIniInt(ini, "General", "Mic", -1), 0);
  EXPECT_EQ(mixtune::ReadIniInt(ini, "Other", "Mic", -1), 5);
  EXPECT_EQ(mixtune::ReadIniInt(ini, "General", "None", -1), -1);
  ASSERT_TRUE(mixtune::WriteIniString(ini, "General", "Mic", "1"));
  // Only the key line in [General] changes, and it takes the caller's spelling. Comments, blank
  // lines and other sections keep their places, and the line ends become \r\n throughout.
  EXPECT_EQ(read_text(ini), "; note\r\n[Other]\r\nMic=5\r\n[General]\r\nSize=3\r\nMic=1\r\n\r\n[Last]\r\nx=1\r\n");
  // A key the section does not have yet is added at the section's end.
  ASSERT_TRUE(mixtune::WriteIniString(ini, "Last", "y", "2"));
  EXPECT_THAT(read_text(ini), testing::EndsWith("[Last]\r\nx=1\r\ny=2\r\n"));
  write_ini(ini, "[General]\nMic=abc\n");
  EXPECT_EQ(mixtune::ReadIniInt(ini, "General", "Mic", 0), 0) << "not a number";
}

TEST(MixtuneIni, AFailedWriteLeavesTheOldFile) {
  TempFolder dir;
  const auto ini = dir.path() / "Mixtune.ini";
  write_ini(ini, "[General]\nMic=1\n");
  auto devices = usual_card();
  MixtuneCore core(devices, ini);
  // The hook stands for a failure while the settings are being written. ApplyMode must swallow the
  // exception: one that escaped would fail this test.
  core.SetIniWriteHook([](const std::filesystem::path&) { throw std::runtime_error("disk full"); });
  core.ApplyMode(0);
  EXPECT_EQ(read_text(ini), "[General]\nMic=1\n");
  // Counts the folder's entries; a default directory_iterator is the end. One entry means that
  // only Mixtune.ini is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
}

// The first element is the program's path and does not count, even with an @ in it. From the
// second on, an @ anywhere in an argument is enough, as in "-@-", and an empty list is simply
// refused.
TEST(MixtuneLaunch, OnlyArgumentsCarryTheToken) {
  EXPECT_FALSE(mixtune::HasLaunchToken({}));
  EXPECT_FALSE(mixtune::HasLaunchToken({"/opt/mix@tune/mixtune"}));
  EXPECT_FALSE(mixtune::HasLaunchToken({"/opt/mix@tune/mixtune", "x"}));
  EXPECT_TRUE(mixtune::HasLaunchToken({"mixtune", "@"}));
  EXPECT_TRUE(mixtune::HasLaunchToken({"mixtune", "a", "-@-"}));
}
