/*
 * Checks both branches of the mixer rules against a library object that records its calls, so each
 * test sees which call was made, in which order and with which value. From 6 on, the master and
 * microphone sliders use endpoint volumes, the other three are only read, and the recording source
 * is stored in the user's configuration. Before 6, reading, writing and choosing the source all go
 * to the library. The last test searches a path list made of real temporary folders.
 */
#include "client/av/core/MixerRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/Clock.h"
#include "tests/common/TempDir.h"
#include "tests/client/av/RecordingAVSet.h"

using client::av::FindOnPath;
using client::av::MixerBranch;
using client::av::MixerRules;
using client::av::MixerSlider;
using client::av::testing::RecordingAVSet;
using testing::ElementsAre;

namespace {

// ReadShow returns its values by slider, not by the library's line number, so the tests index the
// result through this.
size_t at(MixerSlider s) { return static_cast<size_t>(s); }

using TempFolder = testing_support::TempDir;

// The mode is set after writing, because a file made by a stream has no execute permission and the
// process mask would cut the mode further.
void make_file(const std::filesystem::path& p, mode_t mode) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n";
  ::chmod(p.c_str(), mode);
}

}  // namespace

// Endpoint volumes are already 0 to 100 and pass through unchanged. The other lines run to 65535
// and are scaled: 32768 * 100 / 65535 is just over 50, and 100 * 100 / 65535 is about 0.15, which
// gives 0.
TEST(MixerRules, SixAndLaterReadsEndpointsThenScaledLines) {
  auto avset = platform::make_ref<RecordingAVSet>();
  avset->endpoint = {70, 35, 0, 0, 0};
  avset->volume = {0, 0, 65535, 32768, 100};
  const MixerRules rules(MixerBranch::SixAndLater);
  EXPECT_EQ(rules.SliderMaximum(), 100);
  const auto v = rules.ReadShow(*avset);
  EXPECT_THAT(avset->take(), ElementsAre("GetEndpointVolume(1)", "GetEndpointVolume(0)", "GetVolume(3)",
                                         "GetVolume(2)", "GetVolume(4)"));
  EXPECT_EQ(v[at(MixerSlider::MicIn)], 35);
  EXPECT_EQ(v[at(MixerSlider::Master)], 70);
  EXPECT_EQ(v[at(MixerSlider::Wave)], 50) << "32768 of 65535 shows as 50, not clamped to full";
  EXPECT_EQ(v[at(MixerSlider::MicOut)], 100);
  EXPECT_EQ(v[at(MixerSlider::Stereo)], 0) << "100 of 65535 rounds to 0";
}

TEST(MixerRules, BeforeSixReadsTheMixerLinesRaw) {
  auto avset = platform::make_ref<RecordingAVSet>();
  avset->volume = {1000, 2000, 3000, 40000, 65535};
  const MixerRules rules(MixerBranch::BeforeSix);
  EXPECT_EQ(rules.SliderMaximum(), 65535);
  const auto v = rules.ReadShow(*avset);
  EXPECT_THAT(avset->take(),
              ElementsAre("GetVolume(1)", "GetVolume(0)", "GetVolume(3)", "GetVolume(2)", "GetVolume(4)"));
  EXPECT_EQ(v[at(MixerSlider::MicIn)], 2000);
  EXPECT_EQ(v[at(MixerSlider::Master)], 1000);
  EXPECT_EQ(v[at(MixerSlider::Wave)], 40000);
  EXPECT_EQ(v[at(MixerSlider::MicOut)], 3000);
  EXPECT_EQ(v[at(MixerSlider::Stereo)], 65535);
}

// From 6 on, only the first two sliders write; moving one of the other three must leave the
// library alone. The value 42 goes through unscaled in both branches.
TEST(MixerRules, WhatEachSliderWrites) {
  struct Case {
    MixerBranch branch;
    MixerSlider slider;
    const char* expected;  // empty: nothing
  };
  const Case cases[] = {
      {MixerBranch::SixAndLater, MixerSlider::Master, "SetEndpointVolume(0,42)"},
      {MixerBranch::SixAndLater, MixerSlider::MicIn, "SetEndpointVolume(1,42)"},
      {MixerBranch::SixAndLater, MixerSlider::Wave, ""},
      {MixerBranch::SixAndLater, MixerSlider::MicOut, ""},
      {MixerBranch::SixAndLater, MixerSlider::Stereo, ""},
      {MixerBranch::BeforeSix, MixerSlider::Master, "SetVolume(0,42)"},
      {MixerBranch::BeforeSix, MixerSlider::MicIn, "SetVolume(1,42)"},
      {MixerBranch::BeforeSix, MixerSlider::MicOut, "SetVolume(2,42)"},
      {MixerBranch::BeforeSix, MixerSlider::Wave, "SetVolume(3,42)"},
      {MixerBranch::BeforeSix, MixerSlider::Stereo, "SetVolume(4,42)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.slider));
    auto avset = platform::make_ref<RecordingAVSet>();
    MixerRules(c.branch).WriteSlider(*avset, c.slider, 42);
    if (std::string(c.expected).empty()) {
      EXPECT_TRUE(avset->calls.empty());
    } else {
      EXPECT_THAT(avset->calls, ElementsAre(c.expected));
    }
  }
}

TEST(MixerRules, SourceBeforeSixSelectsOnTheLibrary) {
  auto avset = platform::make_ref<RecordingAVSet>();
  int heard = 0;
  const MixerRules rules(MixerBranch::BeforeSix);
  // This branch does not use the store, so a null one is accepted. The callback is not called
  // either, as no capture index changes.
  rules.ApplySource(true, avset.get(), nullptr, 1001, [&](int32_t) { ++heard; });
  rules.ApplySource(false, avset.get(), nullptr, 1001, [&](int32_t) { ++heard; });
  EXPECT_THAT(avset->calls, ElementsAre("SelectMixSource()", "SelectMicSource()"));
  EXPECT_EQ(heard, 0);
  rules.ApplySource(true, nullptr, nullptr, 1001, {});  // no library: nothing, no crash
}

TEST(MixerRules, SourceFromSixStoresTheCaptureIndex) {
  TempFolder dir;
  platform::ManualClock clock;
  common::TUserConfigManager store(dir.path(), clock);
  store.GetAudioDevIndex(1001);
  auto avset = platform::make_ref<RecordingAVSet>();
  std::vector<int32_t> heard;
  const MixerRules rules(MixerBranch::SixAndLater);

  // True stores index 1 for the mix and false stores 0 for the microphone. The callback hears each
  // index, and the device name is just the index as text.
  rules.ApplySource(true, avset.get(), &store, 1001, [&](int32_t i) { heard.push_back(i); });
  EXPECT_EQ(store.AudioDevIndex(), 1);
  EXPECT_EQ(store.AudioDevName(), u"1");
  {
    // A second manager on the same folder sees only what was written to disk, so this shows that
    // the choice was saved and not just held in memory.
    common::TUserConfigManager reread(dir.path(), clock);
    reread.GetAudioDevIndex(1001);
    EXPECT_EQ(reread.AudioDevIndex(), 1) << "saved in the device file";
  }
  rules.ApplySource(false, avset.get(), &store, 1001, [&](int32_t i) { heard.push_back(i); });
  EXPECT_EQ(store.AudioDevIndex(), 0);
  EXPECT_THAT(heard, ElementsAre(1, 0));
  EXPECT_TRUE(avset->calls.empty()) << "the volume library is not involved from 6 on";
  common::TUserConfigManager reread(dir.path(), clock);
  reread.GetAudioDevIndex(1001);
  EXPECT_EQ(reread.AudioDevIndex(), 0);
  EXPECT_EQ(reread.AudioDevName(), u"0");
}

TEST(MixerRules, MixIsCheckedForAnyStoredIndexButTheMicrophone) {
  EXPECT_FALSE(MixerRules::MixCheckedAtShow(0));
  EXPECT_TRUE(MixerRules::MixCheckedAtShow(1));
  // ApplySource writes only 0 or 1, but any other stored index also counts as the mix.
  EXPECT_TRUE(MixerRules::MixCheckedAtShow(3));
}

TEST(MixerRules, FindOnPathTakesTheFirstRunnableFile) {
  TempFolder dir;
  const auto a = dir.path() / "a";
  const auto b = dir.path() / "b";
  make_file(a / "volctl", 0644);  // not executable
  make_file(b / "volctl", 0755);
  // A folder normally carries execute permission too, so a test of the permission alone would take
  // this one. The search must also require a plain file.
  std::filesystem::create_directories(a / "folder" / "volctl");
  // The search passes a file that cannot be run, an empty entry between the two colons and a
  // folder named volctl before it finds the one in b.
  const std::string path = a.string() + "::" + (a / "folder").string() + ":" + b.string();
  EXPECT_EQ(FindOnPath("volctl", path), b / "volctl");
  EXPECT_EQ(FindOnPath("volctl", a.string()), std::nullopt);
  EXPECT_EQ(FindOnPath("missing", path), std::nullopt);
  EXPECT_EQ(FindOnPath("", path), std::nullopt);
  EXPECT_EQ(FindOnPath((b / "volctl").string(), ""), b / "volctl") << "a path is taken as it is";
  // A name with a slash is not looked up in the list. The file is not executable, so the result is
  // empty even though b holds a runnable volctl.
  EXPECT_EQ(FindOnPath((a / "volctl").string(), path), std::nullopt);
}
