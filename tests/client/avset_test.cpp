/*
 * Tests the volume library behind IAVSet, first on a mixer held in memory, then with no mixer, and
 * last through the helper that loads the real library. Each line can be set on two scales, 0 to
 * 100 for endpoint calls and 0 to 65535 for plain ones, and both are mapped onto the raw range of
 * that line's element. Setters and source selection answer 1 on success, and whatever cannot be
 * done answers 0. The helper must create its instance before the interface can be used, and a
 * reference taken from it may outlive the close.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "client/base/AVSetHelper.h"
#include "outside/tunedeck/include/AVSetInterface.h"
#include "outside/tunedeck/MixerBackend.h"
#include "outside/tunedeck/VolumeSet.h"
#include "platform/Settings.h"

using client::IAVSet;
using platform::literals::operator""_guid;
using platform::RefPtr;
using tunedeck::MemoryMixer;
using tunedeck::VolumeRange;

namespace {

// Five lines, each with its own raw range; line 2's element is missing.
struct Fixture {
  MemoryMixer* mixer = nullptr;  // owned by the object
  RefPtr<IAVSet> avset;

  // The array index is the line number, and an empty entry is a line whose element the card lacks.
  explicit Fixture(std::array<std::optional<VolumeRange>, 5> ranges) {
    auto owned = std::make_unique<MemoryMixer>(ranges);
    // Taken before the move below, which empties owned. The pointer stays valid as long as the
    // volume object lives.
    mixer = owned.get();
    avset = platform::make_ref<tunedeck::VolumeSet>(std::move(owned), "memory");
  }
};

constexpr VolumeRange kFull{0, 65535};

}  // namespace

TEST(VolumeLibrary, LinesRoundTripWithClampedValues) {
  Fixture f({kFull, kFull, kFull, kFull, kFull});
  IAVSet& av = *f.avset;
  for (int line = 0; line < 5; ++line) {
    // Values differ per line, so crossed lines would show. The round trip also needs rounding to
    // nearest: 7 becomes raw 4587, which reads back as 6.9993 and would be cut to 6.
    EXPECT_EQ(av.SetEndpointVolume(line, 10 * line + 7), 1) << line;
    EXPECT_EQ(av.GetEndpointVolume(line), 10 * line + 7) << line;
    EXPECT_EQ(av.SetVolume(line, 1000 * line + 3), 1) << line;
    EXPECT_EQ(av.GetVolume(line), 1000 * line + 3) << line;
  }
  struct Case {
    bool endpoint;
    int32_t written;
    int32_t read;
  };
  // A value out of range is still accepted with 1, but the nearest limit is what gets stored.
  for (const Case& c : {Case{true, 150, 100}, Case{true, -5, 0}, Case{false, 70000, 65535}, Case{false, -1, 0},
                        Case{true, 100, 100}, Case{false, 65535, 65535}}) {
    if (c.endpoint) {
      EXPECT_EQ(av.SetEndpointVolume(1, c.written), 1);
      EXPECT_EQ(av.GetEndpointVolume(1), c.read) << c.written;
    } else {
      EXPECT_EQ(av.SetVolume(1, c.written), 1);
      EXPECT_EQ(av.GetVolume(1), c.read) << c.written;
    }
  }
  // Lines beyond the five, and the slots nobody calls, answer 0.
  for (int line : {-1, 5, 9}) {
    EXPECT_EQ(av.SetVolume(line, 100), 0);
    EXPECT_EQ(av.GetVolume(line), 0);
    EXPECT_EQ(av.SetEndpointVolume(line, 50), 0);
    EXPECT_EQ(av.GetEndpointVolume(line), 0);
  }
  for (int32_t v : {av.Unused3(), av.Unused6(), av.Unused7(), av.Unused8(), av.Unused9(), av.Unused10(),
                    av.Unused13(), av.Unused14()}) {
    EXPECT_EQ(v, 0);
  }
}

TEST(VolumeLibrary, BothRangesAreScaledOntoEachElementsOwn) {
  Fixture f({VolumeRange{0, 31}, VolumeRange{-6000, 0}, std::nullopt, kFull, kFull});
  IAVSet& av = *f.avset;
  struct Case {
    int line;
    bool endpoint;
    int32_t value;
    long raw;
    int32_t read_back;
  };
  // A coarse element loses precision, so the value read back can differ from the one written. On 0
  // to 31, 50 percent is 15.5, stored as 16, which reads back as 51.6, so 52. On -6000 to 0, 25
  // percent is -6000 + 1500 = -4500 and comes back exact.
  const Case cases[] = {
      {0, true, 0, 0, 0},           {0, true, 100, 31, 100},   {0, true, 50, 16, 52},
      {0, false, 65535, 31, 65535}, {0, false, 32768, 16, 33825}, {0, false, 1, 0, 0},
      {1, true, 0, -6000, 0},       {1, true, 100, 0, 100},    {1, true, 25, -4500, 25},
      {1, false, 32768, -3000, 32768}, {1, false, 65535, 0, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.endpoint ? av.SetEndpointVolume(c.line, c.value) : av.SetVolume(c.line, c.value), 1);
    // Checking the raw value separately keeps two opposite scaling errors from cancelling out in
    // the read.
    EXPECT_EQ(f.mixer->get(c.line), c.raw) << c.line << " " << c.value;
    EXPECT_EQ(c.endpoint ? av.GetEndpointVolume(c.line) : av.GetVolume(c.line), c.read_back)
        << c.line << " " << c.value;
  }
  // The card lacks line 2's element: nothing to set or read.
  EXPECT_EQ(av.SetVolume(2, 100), 0);
  EXPECT_EQ(av.GetVolume(2), 0);
}

TEST(VolumeLibrary, SourcesAreSelectedAndTheInterfaceFoundByItsGuid) {
  Fixture f({kFull, kFull, kFull, kFull, kFull});
  EXPECT_EQ(f.avset->SelectMicSource(), 1);
  EXPECT_EQ(f.mixer->selected(), tunedeck::Source::Microphone);
  EXPECT_EQ(f.avset->SelectMixSource(), 1);
  EXPECT_EQ(f.mixer->selected(), tunedeck::Source::StereoMix);

  EXPECT_EQ(platform::to_string(IAVSet::kIID), "{934DD2F6-1FF3-48D1-8447-F25EB99224BA}");
  RefPtr<platform::IUnknown> unknown = platform::query<platform::IUnknown>(f.avset);
  ASSERT_TRUE(unknown);
  // Going to IUnknown and back must lead to the same object, not to a wrapper around it.
  RefPtr<IAVSet> again = platform::query<IAVSet>(unknown.get());
  EXPECT_EQ(again.get(), f.avset.get());
  // Starts as a non-null pointer, so the null afterwards shows that a failed QueryInterface clears
  // its output.
  void* other = &other;
  EXPECT_FALSE(f.avset->QueryInterface("{00000000-0000-0000-0000-000000000001}"_guid, &other));
  EXPECT_EQ(other, nullptr);
}

TEST(VolumeLibrary, WithoutAMixerEveryCallAnswersZeroAndSaysSoOnce) {
  auto avset = platform::make_ref<tunedeck::VolumeSet>(nullptr, "nocard");
  testing::internal::CaptureStderr();
  int32_t answers = 0;
  // The second round would reveal a message printed per call. Answers are combined with OR, so a
  // single nonzero one stays visible at the end.
  for (int round = 0; round < 2; ++round) {
    for (int line = 0; line < 5; ++line) {
      answers |= avset->SetVolume(line, 100) | avset->GetVolume(line) | avset->SetEndpointVolume(line, 50) |
                 avset->GetEndpointVolume(line);
    }
    answers |= avset->SelectMicSource() | avset->SelectMixSource();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("nocard"), std::string::npos) << err;
}

TEST(VolumeLibrary, HelperWithoutTheLibraryHoldsNothing) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto empty = std::filesystem::temp_directory_path() / ("chamberly_avset_" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  client::TAVSetHelper helper(empty);
  EXPECT_FALSE(helper.CreateInstance());
  EXPECT_TRUE(helper.GetInterface().empty());
  // Closing succeeds even though nothing was ever loaded.
  EXPECT_TRUE(helper.CloseInstance());
  std::filesystem::remove_all(empty);
}

// The real library, from the program folder, with a card nobody has: an
// interface all the same, every call 0, one line on standard error.
TEST(VolumeLibrary, LibraryWithAnUnknownCardGivesAnInterfaceThatDoesNothing) {
  const auto saved = platform::settings();
  platform::replace_settings(platform::Settings::from_string("[Mixer]\nCard=chamberly-no-such-card\n"));
  testing::internal::CaptureStderr();
  client::TAVSetHelper helper;
  const bool created = helper.CreateInstance();
  int32_t answers = 0;
  const bool called = helper.GetInterface().call([&](IAVSet& av) {
    for (int line = 0; line < 5; ++line) {
      answers |= av.GetVolume(line) | av.SetVolume(line, 30000) | av.GetEndpointVolume(line) |
                 av.SetEndpointVolume(line, 40);
    }
    answers |= av.SelectMicSource() | av.SelectMixSource();
    RefPtr<IAVSet> found = platform::query<IAVSet>(&av);
    // A failed query sets a bit of its own, so the one check on answers covers it too.
    answers |= found ? 0 : 0x100;
  });
  // A reference kept past CloseInstance still works: it keeps the file.
  RefPtr<IAVSet> kept = helper.GetInterface().load();
  EXPECT_TRUE(helper.CloseInstance());
  EXPECT_TRUE(helper.GetInterface().empty());
  ASSERT_TRUE(kept);
  answers |= kept->GetVolume(0);
  // Released while stderr is still captured, so anything printed during the release counts towards
  // the single line allowed.
  kept.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  platform::replace_settings(*saved);
  ASSERT_TRUE(created);
  EXPECT_TRUE(called);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("chamberly-no-such-card"), std::string::npos) << err;
}
