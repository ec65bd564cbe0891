// libWavegate.so through the platform loader, as the client binds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/include/Wavegate.h"
#include "media/wavegate/AudioPlayer.h"
#include "media/wavegate/DeviceList.h"
#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/media/AacClip.h"
#include "tests/media/FakeSinks.h"
#include "tests/media/Pcm.h"

namespace {

// Each pointer's type comes from the header's own declaration through decltype, so a changed
// signature there changes the type here too. The library handle sits beside the pointers so that
// it lives as long as they do.
struct Api {
  std::shared_ptr<platform::Library> lib;
  decltype(&CreateAudioPlayer) create = nullptr;
  decltype(&InitAudioPlayer) init = nullptr;
  decltype(&AudioPlayData) play = nullptr;
  decltype(&GetPlayVolume) get_volume = nullptr;
  decltype(&SetPlayVolume) set_volume = nullptr;
  decltype(&SetPlayFFT) set_fft = nullptr;
  decltype(&DestroyAudioPlay) destroy = nullptr;
  decltype(&GetCapDevCount) dev_count = nullptr;
  decltype(&GetCapDevName) dev_name = nullptr;
  decltype(&CreateAudioCapture) create_capture = nullptr;
  decltype(&InitAudio) init_capture = nullptr;
  decltype(&StartAudio) start = nullptr;
  decltype(&StopAudio) stop = nullptr;
  decltype(&GetCapVolume) get_cap_volume = nullptr;
  decltype(&SetCapVolume) set_cap_volume = nullptr;
  decltype(&SetCapFFT) set_cap_fft = nullptr;
  decltype(&DestroyAudioCapture) destroy_capture = nullptr;

  Api() {
    // The library is looked for beside the test program. If it cannot be opened the constructor
    // returns with the pointers still null, which complete() then reports.
    lib = platform::Library::open(platform::executable_folder(), "libWavegate.so");
    if (!lib) return;
// One name serves as both the member's target and, through #name, the symbol string.
// remove_pointer_t is needed because the members are pointers while function<> is given the bare
// function type.
#define BIND(field, name) field = lib->function<std::remove_pointer_t<decltype(field)>>(#name)
    BIND(create, CreateAudioPlayer);
    BIND(init, InitAudioPlayer);
    BIND(play, AudioPlayData);
    BIND(get_volume, GetPlayVolume);
    BIND(set_volume, SetPlayVolume);
    BIND(set_fft, SetPlayFFT);
    BIND(destroy, DestroyAudioPlay);
    BIND(dev_count, GetCapDevCount);
    BIND(dev_name, GetCapDevName);
    BIND(create_capture, CreateAudioCapture);
    BIND(init_capture, InitAudio);
    BIND(start, StartAudio);
    BIND(stop, StopAudio);
    BIND(get_cap_volume, GetCapVolume);
    BIND(set_cap_volume, SetCapVolume);
    BIND(set_cap_fft, SetCapFFT);
    BIND(destroy_capture, DestroyAudioCapture);
#undef BIND
  }
  // A test asserts this before its first call, so a missing export ends that test with a message
  // instead of a jump through a null pointer.
  bool complete() const {
    return lib && create && init && play && get_volume && set_volume && set_fft && destroy && dev_count &&
           dev_name && create_capture && init_capture && start && stop && get_cap_volume && set_cap_volume &&
           set_cap_fft && destroy_capture;
  }
};

std::vector<media_test::Packet> clip() {
  // 22050 / 2 is 11,025 sample frames, half a second of stereo.
  const auto pcm = media_test::sine16(440, 12000, 22050, 2, 22050 / 2);
  return media_test::encode_clip(media_test::as_samples(pcm), 22050, 2);
}

class WavegateExports : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so they go back to defaults after each test;
  // otherwise a file output or tone input would carry over into the next one.
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  Api api;
};

int g_calls = 0;
// The value 77 given to init must come back unchanged as the first argument, which is how a client
// finds its own state again.
void count_call(intptr_t user, int32_t*) {
  EXPECT_EQ(user, 77);
  ++g_calls;
}

TEST_F(WavegateExports, AllBound) { ASSERT_TRUE(api.complete()) << platform::Library::last_error(); }

TEST_F(WavegateExports, FileOutputHoldsWhatThePlayerDecodes) {
  ASSERT_TRUE(api.complete());
  testing_support::TempDir dir;
  const auto wav = dir / "out.wav";
  // The output is chosen before the player is created, so the setting is in place whenever the
  // player reads it.
  platform::replace_settings(platform::Settings().with("Audio", "Output", "file:" + wav.string()));

  const auto packets = clip();
  void* h = api.create();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api.get_volume(h), 100);
  EXPECT_EQ(api.init(h, 22050, 2, 16, nullptr, 0), 1);
  for (const auto& p : packets) EXPECT_EQ(api.play(h, p.data(), static_cast<int32_t>(p.size())), 1);
  // The player is destroyed before the file is read, so what is compared is the finished file.
  api.destroy(h);

  media_test::ManualSinks sinks;
  media::AudioPlayer reference(sinks.factory());
  reference.init(22050, 2, 16, nullptr, 0);
  for (const auto& p : packets) {
    reference.play(p.data(), static_cast<int32_t>(p.size()));
    // Finishing the blocks after each frame keeps the reference ring from filling. A decoded frame
    // takes two of its eleven blocks, so without this the sixth decoded frame would lose data and
    // the two outputs would differ.
    sinks.last->finish_all();
  }
  const std::string file = testing_support::read_bytes(wav);
  // A 44-byte header comes before the PCM: "RIFF" at 0, a four-byte size, then "WAVEfmt " at 8.
  ASSERT_EQ(file.size(), 44 + sinks.last->played.size());
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(file.substr(44), std::string(sinks.last->played.begin(), sinks.last->played.end()));
}

TEST_F(WavegateExports, WithoutASoundCard) {
  ASSERT_TRUE(api.complete());
  if (!media::portaudio_devices().empty()) GTEST_SKIP() << "this machine has sound devices";
  // Starting from -1 shows that the call wrote the 0 itself.
  int32_t count = -1;
  api.dev_count(1, &count);
  EXPECT_EQ(count, 0);
  count = -1;
  api.dev_count(3, &count);
  EXPECT_EQ(count, 0);
  std::u16string name(150, u'x');
  api.dev_name(1, 0, name.data());
  // With no device to name, the buffer must still come back as an empty string, not keep its x
  // filling.
  EXPECT_EQ(name[0], 0);

  // The player still decodes and reports; nothing is queued.
  void* h = api.create();
  EXPECT_EQ(api.init(h, 22050, 2, 16, &count_call, 77), 1);
  api.set_fft(h, 1);
  g_calls = 0;
  const auto packets = clip();
  for (const auto& p : packets) api.play(h, p.data(), static_cast<int32_t>(p.size()));
  // The first frame gives no PCM and so no callback, which leaves one call fewer than there are
  // packets.
  EXPECT_EQ(g_calls, static_cast<int>(packets.size()) - 1);
  api.destroy(h);
  media::AudioPlayer internal;  // the same default output, seen from inside
  internal.init(22050, 2, 16, nullptr, 0);
  EXPECT_FALSE(internal.has_output());
  for (const auto& p : packets) internal.play(p.data(), static_cast<int32_t>(p.size()));
  EXPECT_EQ(internal.ring()->queued(), 0);

  void* c = api.create_capture();
  // Unlike the player, a capture without a device fails to initialise, and its volume then reads 0
  // where an initialised one reads 100.
  EXPECT_EQ(api.init_capture(c, 0, 22050, 2, 16, nullptr, 0), 0);
  EXPECT_EQ(api.get_cap_volume(c), 0);
  api.destroy_capture(c);
}

TEST_F(WavegateExports, ToneInputThroughTheExports) {
  ASSERT_TRUE(api.complete());
  platform::replace_settings(platform::Settings()
                                 .with("Audio", "Input", "tone")
                                 .with("Timing", "CaptureStartDelayMs", "0")
                                 .with("Timing", "CapturePollMs", "1"));
  int32_t count = 0;
  api.dev_count(1, &count);
  EXPECT_EQ(count, 2);
  std::u16string name(150, u'x');
  api.dev_name(0x101, 0, name.data());
  EXPECT_EQ(std::u16string(name.c_str()), u"Test tone");
  api.dev_name(0x101, 1, name.data());
  // c_str() stops at the first terminator. "Test mix" is one character shorter than the "Test
  // tone" already in the buffer, so a missing terminator would leave a stray letter and fail here.
  EXPECT_EQ(std::u16string(name.c_str()), u"Test mix");

  void* c = api.create_capture();
  // Two devices have indices 0 and 1, so 2 is the first one refused. The next line uses the same
  // handle to show that a refusal does not spoil it.
  EXPECT_EQ(api.init_capture(c, 2, 0, 0, 0, nullptr, 0), 0);  // index == count
  EXPECT_EQ(api.init_capture(c, 0, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(api.get_cap_volume(c), 100);
  EXPECT_EQ(api.start(c), 1);
  EXPECT_EQ(api.stop(c), 1);
  api.destroy_capture(c);
}

TEST_F(WavegateExports, NullHandles) {
  ASSERT_TRUE(api.complete());
  // The data pointer and length are valid, so the null handle is the only reason for play to
  // answer 0.
  const uint8_t byte = 0;
  EXPECT_EQ(api.init(nullptr, 22050, 2, 16, nullptr, 0), 0);
  EXPECT_EQ(api.play(nullptr, &byte, 1), 0);
  EXPECT_EQ(api.get_volume(nullptr), 0);
  api.set_volume(nullptr, 50);
  api.set_fft(nullptr, 1);
  api.destroy(nullptr);
  // These two take no handle; here the null is the place for the result.
  api.dev_count(1, nullptr);
  api.dev_name(1, 0, nullptr);
  EXPECT_EQ(api.init_capture(nullptr, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(api.start(nullptr), 0);
  EXPECT_EQ(api.stop(nullptr), 0);
  EXPECT_EQ(api.get_cap_volume(nullptr), 0);
  api.set_cap_volume(nullptr, 1);
  api.set_cap_fft(nullptr, 1);
  api.destroy_capture(nullptr);
}

}  // namespace
