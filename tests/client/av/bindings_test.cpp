// The bindings of the decoder and audio libraries: one load per file shared
// by every holder, unloaded with the last; a missing file or export makes
// each operation answer 0 or nothing; the audio receiver's start, stop,
// spectrum and frame lengths.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstring>
#include <memory>
#include <vector>

#include "client/av/core/AudioPlayback.h"
#include "client/av/core/AudioReceiver.h"
#include "client/av/core/CodecLog.h"
#include "client/av/core/VideoDecoding.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/peer/DemoLecturer.h"
#include "tests/support/LoadedLibrary.h"

namespace {

using av::TAudioReceive;
using av::TAVCodeBase;
using av::TVDeCode;
using av_test::ScopedSettings;

TEST(CodecBinding, TwoDecodersShareOneLoadAndTheLastUnloadsIt) {
  ScopedSettings settings({});
  const std::string file = std::string(LIBRARIES_DIR) + "/libCodec.so";
  ASSERT_FALSE(testsupport::IsLoaded(file));
  const auto frames = av_test::lecture(2);
  ASSERT_EQ(frames.size(), 2u);
  {
    auto a = std::make_unique<TVDeCode>();
    auto b = std::make_unique<TVDeCode>();
    EXPECT_TRUE(a->Init());
    EXPECT_TRUE(b->Init());
    EXPECT_EQ(TAVCodeBase::count(), 2);
    EXPECT_TRUE(testsupport::IsLoaded(file));
    a->InitVDecoder();
    std::vector<uint8_t> out(230677);
    int32_t key = 0;
    EXPECT_EQ(a->decode(frames[0].data.data(), static_cast<int32_t>(frames[0].data.size()), out.data(),
                        static_cast<int32_t>(out.size()), key),
              230400);
    EXPECT_EQ(key, 1);
    // A room smaller than a picture is never offered to the library.
    EXPECT_EQ(a->decode(frames[0].data.data(), static_cast<int32_t>(frames[0].data.size()), out.data(), 1000, key), 0);
    a.reset();
    EXPECT_EQ(TAVCodeBase::count(), 1);
    EXPECT_TRUE(testsupport::IsLoaded(file));
  }
  EXPECT_EQ(TAVCodeBase::count(), 0);
  EXPECT_FALSE(TAVCodeBase::Init());
  EXPECT_FALSE(testsupport::IsLoaded(file));
}

// A peer that sends nothing but broken pictures: the decoder's complaints
// reach the media log, a few of them, and never standard error.
TEST(CodecBinding, DecoderComplaintsGoToTheMediaLogAtABoundedRate) {
  ScopedSettings settings({});
  testing_support::TempDir dir;
  auto log = std::make_shared<avnet::RecordingMediaLog>();
  av::RouteCodecLog(log, av::CodecLogLimits{5, std::chrono::hours(1)});
  const auto frames = av_test::lecture(2);
  std::vector<uint8_t> broken = frames[1].data;  // a picture without its key frame, cut short
  broken.resize(broken.size() / 2);
  for (size_t i = 5; i < broken.size(); i += 7) broken[i] ^= 0x5A;
  const auto err_file = dir / "stderr.txt";
  const int saved = ::dup(2);
  const int into = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(into, 0);
  ::dup2(into, 2);
  {
    TVDeCode decoder(log);
    decoder.InitVDecoder();
    std::vector<uint8_t> out(230677);
    for (int i = 0; i < 200; ++i) decoder.VDecode(broken.data(), static_cast<int32_t>(broken.size()), out.data());
  }
  ::dup2(saved, 2);
  ::close(saved);
  ::close(into);
  std::ifstream err(err_file);
  const std::string written((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "");
  size_t routed = 0;
  for (const auto& line : log->daily_lines())
    if (line.rfind("libav", 0) == 0) ++routed;
  EXPECT_GE(routed, 1u);
  EXPECT_LE(routed, 5u);
}

TEST(CodecBinding, MissingFileOrExportAndOversizedAnswersDecodeNothing) {
  testing_support::TempDir empty;
  struct Case {
    const char* name;
    std::string folder;
    bool init;
  };
  const Case cases[] = {
      {"missing file", empty.path().string(), false},
      {"no CreateVDecoder", PROBE_NO_CREATE_DIR, false},
      {"answers 300,000", PROBE_BIG_DIR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSettings settings({}, c.folder);
    auto log = std::make_shared<avnet::RecordingMediaLog>();
    TVDeCode d(log);
    EXPECT_EQ(d.Init(), c.init);
    EXPECT_EQ(d.usable(), c.init);
    std::vector<uint8_t> in(100, 1), out(230677, 0);
    int32_t key = 0;
    EXPECT_EQ(d.decode(in.data(), 100, out.data(), static_cast<int32_t>(out.size()), key), 0);
    EXPECT_EQ(d.VDecode(in.data(), 100, out.data()), 0);
    EXPECT_EQ(log->daily_lines().empty(), !c.init);
  }
  EXPECT_EQ(TAVCodeBase::count(), 0);
}

// Raw AAC frames of the lecturer's tone.
std::vector<std::vector<uint8_t>> tone_frames(size_t n) {
  fakepeer::LecturerAudio enc;
  std::vector<std::vector<uint8_t>> out;
  while (out.size() < n) {
    auto f = enc.next();
    if (!f.empty()) out.push_back(std::move(f));
  }
  return out;
}

TEST(AudioReceive, StartStopAndNewPlayers) {
  ScopedSettings settings({});
  TAudioReceive r;
  EXPECT_TRUE(r.has_player());
  EXPECT_EQ(r.players_made(), 1u);
  EXPECT_EQ(r.GetVolume(), 0);  // not active
  EXPECT_EQ(r.StartReceiveAudio(), 0);
  EXPECT_EQ(r.StartReceiveAudio(), -1);
  EXPECT_EQ(r.players_made(), 1u);  // the same player
  EXPECT_EQ(r.GetVolume(), 100);
  r.SetVolume(40);
  EXPECT_EQ(r.GetVolume(), 40);
  EXPECT_EQ(r.StopReceiveAudio(), 0);
  EXPECT_EQ(r.StopReceiveAudio(), -1);
  EXPECT_FALSE(r.has_player());
  EXPECT_EQ(r.StartReceiveAudio(), 0);
  EXPECT_EQ(r.players_made(), 2u);
  EXPECT_EQ(r.GetVolume(), 100);  // the new player's own volume
}

TEST(AudioReceive, FramesPlayAndTheToneLeadsTheLevels) {
  ScopedSettings settings({});
  TAudioReceive r;
  ASSERT_EQ(r.StartReceiveAudio(), 0);
  const auto frames = tone_frames(20);
  uint32_t t = 1000;
  int32_t index = 0;
  size_t leading_440 = 0;
  for (const auto& f : frames) {
    const auto p = av_test::audio_packet(index++, t += 46, f);
    r.SetAudioData(p.data(), static_cast<int32_t>(p.size()));
    const auto levels = r.GetFFTData();
    if (std::max_element(levels.begin(), levels.end()) - levels.begin() == 8) ++leading_440;
  }
  EXPECT_EQ(r.frames_played(), frames.size());
  // The first frame only primes the decoder.
  EXPECT_EQ(r.fft_calls(), frames.size() - 1);
  // The 440 Hz band leads (the beep's frames aside).
  EXPECT_GE(leading_440, frames.size() - 4);
  r.ClearVolumeData();
  const auto cleared = r.GetFFTData();
  EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](int32_t v) { return v == 0; }));
}

TEST(AudioReceive, PlaysNoMoreThanThePacketHolds) {
  ScopedSettings settings({});
  TAudioReceive r;
  ASSERT_EQ(r.StartReceiveAudio(), 0);
  const std::vector<uint8_t> body(100, 0x11);
  struct Case {
    int32_t claimed;
    int32_t size;  // of the packet
    uint64_t played;
  };
  for (const Case c : {Case{5000, 116, 100}, Case{10, 116, 10}, Case{-3, 116, 0}, Case{100, 15, 0}, Case{0, 116, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.claimed << " " << c.size);
    auto p = av_test::audio_packet(0, 0, body);
    avnet::LeI32 claimed;
    claimed = c.claimed;
    std::memcpy(p.data() + 12, &claimed, 4);
    const uint64_t before = r.bytes_played();
    r.SetAudioData(p.data(), c.size);
    EXPECT_EQ(r.bytes_played() - before, c.played);
  }
}

TEST(AudioReceive, WithoutTheLibraryEverythingAnswersZero) {
  testing_support::TempDir empty;
  ScopedSettings settings({}, empty.path().string());
  TAudioReceive r;
  EXPECT_EQ(r.StartReceiveAudio(), 0);
  EXPECT_EQ(r.GetVolume(), 0);
  const auto p = av_test::audio_packet(0, 0, std::vector<uint8_t>(50, 1));
  r.SetAudioData(p.data(), static_cast<int32_t>(p.size()));
  EXPECT_EQ(r.fft_calls(), 0u);
  const auto levels = r.GetFFTData();
  EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](int32_t v) { return v == 0; }));
  av::TAVDevice dev;
  int32_t count = 7;
  dev.GetCapDevCount(1, count);
  EXPECT_EQ(count, 7);  // unchanged
  std::u16string name = u"old";
  dev.GetCapDevName(3, 0, name);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(av::TAACCodecBase::count(), 0);  // nothing loaded, nothing counted
}

TEST(AudioDevices, LongNamesAreCutAt149Units) {
  ScopedSettings settings({}, PROBE_DEVICES_DIR);
  av::TAVDevice dev;
  int32_t count = 0;
  dev.GetCapDevCount(3, count);
  EXPECT_EQ(count, 3);
  std::u16string name;
  dev.GetCapDevName(3, 1, name);
  ASSERT_EQ(name.size(), 149u);
  EXPECT_EQ(name[0], u'B');
}

}  // namespace
