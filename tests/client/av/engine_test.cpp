// The receive engine on a manual clock: payloads reach the caches by their
// first value and the receive switches, pictures reach the display through
// the real decoder library, audio through the real audio library, the level
// poll, a missing library on either side, and the whole chain against the
// fake media centre and relay.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "client/av/core/ClientMediaLog.h"
#include "client/av/core/MP4Convert.h"
#include "client/av/core/ReceiveEngine.h"
#include "client/av/core/RecvMicFrameModel.h"
#include "platform/Clock.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/client/av/core/FakeAVPanel.h"
#include "tests/client/av/core/LocalTime.h"
#include "tests/common/TempDir.h"
#include "tests/outside/boxwriter/ReadBack.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Relay.h"

namespace {

using av_test::Bytes;
using av_test::ScopedSettings;
using namespace std::chrono_literals;

// Feeds audio and video packets to a TAVReceEngine and checks what arrives at the display model,
// the audio receiver and recorded MP4 files. Packets enter through OnAVPack, wait in the audio or
// video cache, and leave when a step finds them due by the clock. EngineFixture turns the engine's
// own threads off and moves a manual clock, so run() decides when a picture or a sound comes out.
// The tests of threads use real time instead, with a second thread feeding packets and
// eventually() polling for results. Recording tests read the finished file back and look at its
// streams.
constexpr uint32_t kToken = 0x5EED;
constexpr uint32_t kLocal = 0x0100007F;  // 127.0.0.1 as carried

// Polls pred until it holds or the limit passes, then asks once more, so a condition met at the
// last moment still counts. pred may run many times, and anything it does besides answering is
// repeated.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::yield();
  }
  return pred();
}

// The encoder can answer with an empty frame; those are skipped, so the result holds exactly n
// frames with sound data.
std::vector<Bytes> tone(size_t n) {
  fakepeer::LecturerAudio enc;
  std::vector<Bytes> out;
  while (out.size() < n) {
    auto f = enc.next();
    if (!f.empty()) out.push_back(std::move(f));
  }
  return out;
}

// The engine is given the display and the clock's address, so both are declared above it and are
// destroyed after it.
class EngineFixture : public ::testing::Test {
 protected:
  explicit EngineFixture(const std::string& folder = LIBRARIES_DIR) : settings_({}, folder) {
    fakepeer::MediaCentre::Knobs k;
    k.token = kToken;
    k.silent = true;
    centre_.set_knobs(k);
    display.SetHost(320, 240, true);
    av::TAVReceEngine::Options o;
    o.clock = &clock;
    // With no threads of its own the engine does not step its caches; a test has to call run() or
    // the step methods.
    o.start_threads = false;
    engine = std::make_unique<av::TAVReceEngine>(display, o);
    engine->SetOnVideoOut([this] { ++video_outs; });
  }

  void open() { engine->Open(kLocal, centre_.address().port, 0, kToken); }

  // The lecturer's frames [from, to) as slices, each frame 100 ms after the last.
  void feed_video(int from, int to) {
    // The lecture is encoded once, on first use, and its numbering goes on across calls, so a test
    // can skip frames by choosing from and to. Asking past frame 39 feeds nothing more and does
    // not fail.
    if (frames_.empty()) frames_ = av_test::lecture(40);
    for (int i = from; i < to && i < static_cast<int>(frames_.size()); ++i) {
      for (const auto& s : av_test::video_packets(i, base_ + static_cast<uint32_t>(i) * 100, frames_[i].key, frames_[i].data)) {
        engine->OnAVPack(s.data(), static_cast<int32_t>(s.size()));
      }
    }
  }
  void feed_audio(int from, int to) {
    if (tone_.empty()) tone_ = tone(60);
    for (int i = from; i < to && i < static_cast<int>(tone_.size()); ++i) {
      // 1024 samples at 22050 Hz last about 46.4 ms, hence 46 between stamps. The extra 50000 sets
      // the audio stamps apart from the video ones.
      const auto p = av_test::audio_packet(i, base_ + 50000 + static_cast<uint32_t>(i) * 46, tone_[i]);
      engine->OnAVPack(p.data(), static_cast<int32_t>(p.size()));
    }
  }
  // Moves the clock in 30 ms steps, stepping both caches as their timers would.
  void run(uint32_t ms) {
    // Rounds up to whole steps: run(2500) makes 84 of them and moves the clock by 2520 ms.
    for (uint32_t t = 0; t < ms; t += 30) {
      clock.advance(30ms);
      engine->StepVideo(clock.tick_ms());
      engine->audio_cache().Step(clock.tick_ms());
    }
  }
  // Reads the frame number and time drawn into the picture itself, so it proves which frame was
  // decoded. Empty when the paint would not draw a picture or no stamp can be read. Bars are not
  // asked for, so pending levels are left alone.
  std::optional<fakepeer::Stamp> shown_stamp() {
    std::vector<uint8_t> pic;
    const auto p = display.TakePaint(240, false, pic);
    if (p.draw != av::VideoDisplayModel::Draw::Picture) return std::nullopt;
    return fakepeer::read_stamp(pic.data());
  }

  ScopedSettings settings_;
  fakepeer::MediaCentre centre_;
  platform::ManualClock clock{1'000'000};
  const uint32_t base_ = 500'000;
  av::VideoDisplayModel display;
  std::unique_ptr<av::TAVReceEngine> engine;
  int video_outs = 0;
  std::vector<fakepeer::LecturerVideo::Frame> frames_;
  std::vector<Bytes> tone_;
};

TEST_F(EngineFixture, PayloadsGoByTheirFirstValueToTheCachesThatReceive) {
  const auto audio = av_test::audio_packet(0, 100, Bytes(20, 1));
  const auto video = av_test::video_packets(0, 100, true, Bytes(50, 1))[0];
  Bytes other = audio;
  // Changing this single byte is enough for neither cache to take the packet.
  other[0] = 0x07;  // 9990 no more
  struct Case {
    const char* name;
    const Bytes* packet;
    bool audio_on, video_on;
    size_t audio_held, video_held;
  };
  const Case cases[] = {
      {"audio, both on", &audio, true, true, 1, 0},
      {"audio, audio off", &audio, false, true, 0, 0},
      {"video, both on", &video, true, true, 0, 1},
      {"video, video off", &video, true, false, 0, 0},
      {"other", &other, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    engine->SetAudioRece(c.audio_on);
    engine->SetVideoRece(c.video_on);
    engine->OnAVPack(c.packet->data(), static_cast<int32_t>(c.packet->size()));
    EXPECT_EQ(engine->audio_cache().FrameCacheCount(), c.audio_held);
    EXPECT_EQ(engine->video_cache().FrameCacheCount(), c.video_held);
    // The next row counts from zero again, so packets surviving this Close and the next Open would
    // fail it.
    engine->Close();
  }
}

TEST_F(EngineFixture, PicturesReachTheDisplayAndVideoOutFiresOncePerOpen) {
  EXPECT_EQ(engine->Capture("/nonexistent"), 0);  // never opened
  open();
  EXPECT_TRUE(engine->video_cache().has_decoder());
  feed_video(0, 10);
  // 1500 leaves room for the cache's delay and 1000 covers ten frames 100 ms apart, so frame 9 is
  // the last one shown.
  run(1500 + 1000);
  EXPECT_EQ(video_outs, 1);
  EXPECT_TRUE(engine->HasVideo());
  const auto stamp = shown_stamp();
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->frame, 9);
  engine->Close();
  EXPECT_FALSE(engine->HasVideo());
  open();
  // The reopened engine needs a key frame to begin with, and 20 is one.
  feed_video(20, 25);
  run(2000);
  // Two in total: the ten pictures of the first opening caused one call, and reopening allowed one
  // more.
  EXPECT_EQ(video_outs, 2);
}

TEST_F(EngineFixture, VideoOffAndOnWaitsForTheNextKeyFrame) {
  open();
  feed_video(0, 5);
  run(2000);
  ASSERT_EQ(shown_stamp()->frame, 4);
  engine->SetVideoRece(false);
  EXPECT_FALSE(display.VideoActive());
  engine->SetVideoRece(true);
  EXPECT_TRUE(engine->video_cache().waiting_for_key_frame());
  // These frames build on pictures that switching off has dropped, so 2500 ms of steps must show
  // nothing.
  feed_video(10, 20);  // no key frame among them
  run(2500);
  EXPECT_FALSE(display.HasVideoFrame());
  feed_video(20, 22);
  run(2500);
  // Frame 20 can be decoded by itself and 21 builds on it, so 21 is the last one shown.
  EXPECT_EQ(shown_stamp()->frame, 21);
}

TEST_F(EngineFixture, AudioPlaysAndItsLevelsReachTheDisplayOnce) {
  std::vector<uint32_t> volumes;
  engine->SetOnVolumeOut([&](uint32_t v) { volumes.push_back(v); });
  open();
  engine->StepLevels();  // audio received (not yet played): the receiver answers 0
  EXPECT_EQ(volumes, (std::vector<uint32_t>{0}));
  engine->SetAudioRece(true);
  EXPECT_TRUE(engine->audio_receive().AudioActive());
  feed_audio(0, 30);
  // 30 frames of 46 ms last 1380 ms, after 1500 ms for the delay.
  run(1500 + 30 * 46);
  EXPECT_GT(engine->audio_receive().frames_played(), 20u);
  engine->StepLevels();
  EXPECT_EQ(volumes.back(), 1u);  // 100 % / 100
  EXPECT_TRUE(display.HaveAudio());
  // StepLevels takes the levels out of the receiver, so one set of values is not handed to the
  // display twice.
  const auto levels = engine->audio_receive().GetFFTData();
  EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [](int32_t v) { return v == 0; }));  // cleared
  // Off: the receiver stops, the bars go, no more volume events.
  engine->SetAudioRece(false);
  EXPECT_FALSE(engine->audio_receive().AudioActive());
  EXPECT_FALSE(display.HaveAudio());
  // Counted before the step, so that the comparison shows the step added no event.
  const size_t events = volumes.size();
  engine->StepLevels();
  EXPECT_EQ(volumes.size(), events);
  engine->SetAudioVolume(50);  // not receiving audio: nothing
  EXPECT_EQ(engine->audio_receive().GetVolume(), 0);
}

TEST_F(EngineFixture, ARefusingCentreLeavesTheEngineSilentOnItsBackground) {
  fakepeer::MediaCentre::Knobs k;
  k.token = kToken;
  k.refuse_viewers = true;
  centre_.set_knobs(k);
  open();
  // The refusal arrives over a real socket, which the manual clock does not drive, so the state is
  // polled in real time.
  EXPECT_TRUE(eventually([&] { return engine->recv_client().ConnectState() == avnet::TConnectState::csFaild; }));
  // A refused connection does not close the engine; it stays active with nothing to show.
  EXPECT_TRUE(engine->Active());
  run(3000);
  std::vector<uint8_t> pic;
  EXPECT_EQ(display.TakePaint(240, true, pic).draw, av::VideoDisplayModel::Draw::Normal);
  EXPECT_EQ(video_outs, 0);
}

TEST_F(EngineFixture, TheMediaLogReachesTheDailyLog) {
  testing_support::TempDir dir;
  // For this scope the settings name the temp folder in place of the libraries, so the log is
  // written where the test can find it.
  ScopedSettings here({}, dir.path().string());
  av::client_media_log()->daily("TBufferUDP.DoReadPack:probe line");
  std::string all;
  // The log file's name is not assumed: every file in the folder is read into one string and
  // searched.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::ifstream in(e.path());
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(all.find("TBufferUDP.DoReadPack:probe line"), std::string::npos);
}

// Folders holding one of the two libraries only.
class OneLibrary : public ::testing::TestWithParam<const char*> {};

TEST_P(OneLibrary, TheOtherSideStillWorks) {
  testing_support::TempDir dir;
  const std::string file = GetParam();
  // The folder holds a link to one library, and the settings below make it the place where
  // libraries are looked up, so the other cannot be loaded.
  std::filesystem::create_symlink(std::filesystem::path(LIBRARIES_DIR) / file, dir / file);
  ScopedSettings settings({}, dir.path().string());
  fakepeer::MediaCentre centre;
  platform::ManualClock clock{1'000'000};
  av::VideoDisplayModel display;
  display.SetHost(320, 240, true);
  av::TAVReceEngine::Options o;
  o.clock = &clock;
  o.start_threads = false;
  av::TAVReceEngine engine(display, o);
  engine.Open(kLocal, centre.address().port, 0, kToken);
  engine.SetAudioRece(true);
  const auto frames = av_test::lecture(3);
  const auto sound = tone(10);
  // Both kinds of packet go in whichever library is there, so the side without one has to cope
  // with its input as well.
  for (int i = 0; i < 3; ++i) {
    for (const auto& s : av_test::video_packets(i, 1000 + static_cast<uint32_t>(i) * 100, frames[i].key, frames[i].data)) {
      engine.OnAVPack(s.data(), static_cast<int32_t>(s.size()));
    }
  }
  for (int i = 0; i < 10; ++i) {
    const auto p = av_test::audio_packet(i, 5000 + static_cast<uint32_t>(i) * 46, sound[i]);
    engine.OnAVPack(p.data(), static_cast<int32_t>(p.size()));
  }
  // 150 steps of 30 ms are 4500 ms, well past the last stamps of either feed.
  for (int t = 0; t < 150; ++t) {
    clock.advance(30ms);
    engine.StepVideo(clock.tick_ms());
    engine.audio_cache().Step(clock.tick_ms());
  }
  // With libCodec.so there must be a decoder and a picture but no FFT call; with libWavegate.so it
  // is the other way round.
  const bool codec = file == "libCodec.so";
  EXPECT_EQ(engine.video_cache().has_decoder(), codec);
  EXPECT_EQ(display.HasVideoFrame(), codec);
  EXPECT_EQ(engine.audio_receive().fft_calls() > 0, !codec);
  engine.Close();
}

INSTANTIATE_TEST_SUITE_P(Engine, OneLibrary, ::testing::Values("libCodec.so", "libWavegate.so"));

TEST(EngineChain, TheLecturerThroughCentreAndRelayReachesTheDisplay) {
  ScopedSettings settings({});
  // The centre is given the relay's address and the engine talks to both, so they are declared in
  // this order and the engine goes first at the end.
  fakepeer::Relay relay;
  fakepeer::MediaCentre centre(&relay);
  fakepeer::MediaCentre::Knobs k;
  k.token = kToken;
  centre.set_knobs(k);
  platform::ManualClock clock{2'000'000};
  av::VideoDisplayModel display;
  display.SetHost(320, 240, true);
  av::TAVReceEngine::Options o;
  o.clock = &clock;
  o.start_threads = false;
  av::TAVReceEngine engine(display, o);
  int outs = 0;
  engine.SetOnVideoOut([&] { ++outs; });
  engine.Open(kLocal, centre.address().port, 0, kToken);
  // The engine has to be registered at the relay before anything is sent, or the first slices
  // would have no receiver.
  ASSERT_TRUE(eventually([&] { return !relay.receivers().empty(); }));
  // The value is a bit mask: 1 for channel 1 and 2 for channel 2 make 3.
  EXPECT_EQ(relay.receivers().begin()->second, 3u);  // channels 1 and 2
  const auto frames = av_test::lecture(12);
  size_t slices = 0;
  for (int i = 0; i < 12; ++i) {
    for (const auto& s : av_test::video_packets(i, 7000 + static_cast<uint32_t>(i) * 100, frames[i].key, frames[i].data)) {
      relay.SourcePayload(1, s);
      ++slices;
    }
  }
  // Slices travel in real time while the clock stands still. Waiting for all of them first means
  // no frame is stepped while part of it is still on its way.
  ASSERT_TRUE(eventually([&] { return engine.video_cache().FrameCacheCount() == slices; }));
  for (int t = 0; t < 120; ++t) {
    clock.advance(30ms);
    engine.StepVideo(clock.tick_ms());
  }
  EXPECT_EQ(outs, 1);
  std::vector<uint8_t> pic;
  ASSERT_EQ(display.TakePaint(240, false, pic).draw, av::VideoDisplayModel::Draw::Picture);
  ASSERT_TRUE(fakepeer::read_stamp(pic.data()));
  EXPECT_EQ(fakepeer::read_stamp(pic.data())->frame, 11);
  engine.Close();
  // Close has to tell the relay that the viewer left, and that message also takes real time.
  EXPECT_TRUE(eventually([&] { return relay.leaves() == 1; }));
}

TEST(EngineThreads, CloseAudioOffAndOpenWhilePlaying) {
  ScopedSettings settings({});
  fakepeer::MediaCentre centre;
  av::VideoDisplayModel display;
  display.SetHost(320, 240, true);
  av::TAVReceEngine::Options o;
  o.settings.cache_delay_ms = 0;  // frames play as soon as they come
  o.settings.cache_step_ms = 1;
  av::TAVReceEngine engine(display, o);
  const auto sound = tone(20);
  // Atomic because this thread sets it while the feeding thread reads it.
  std::atomic<bool> stop{false};
  // The relay's receive thread: audio all the time.
  std::thread relay_thread([&] {
    uint32_t i = 0;
    while (!stop.load()) {
      // Adding i keeps the stamps rising even when two packets fall into the same millisecond.
      const auto p = av_test::audio_packet(static_cast<int32_t>(i), platform::system_clock().tick_ms() + i, sound[i % 20]);
      engine.OnAVPack(p.data(), static_cast<int32_t>(p.size()));
      ++i;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 500; ++round) {
    engine.Open(kLocal, centre.address().port, 0, kToken);
    engine.SetAudioRece(true);
    if (round % 50 == 0) {
      // Now and then a frame is surely playing when the switches come.
      const uint64_t played = engine.audio_receive().frames_played();
      // Ten of the 500 rounds wait until one more frame was played; the others switch at whatever
      // point playback has reached.
      ASSERT_TRUE(eventually([&] { return engine.audio_receive().frames_played() > played; }));
    }
    engine.StepLevels();
    // Even rounds switch audio off before closing, odd ones close while it is still on, so both
    // orders of stopping are run.
    if (round % 2 == 0) engine.SetAudioRece(false);
    engine.Close();
  }
  stop = true;
  // The thread calls into the engine and reads sound, so it must end before either is destroyed.
  relay_thread.join();
  EXPECT_FALSE(engine.Active());
}

}  // namespace

// Recording: the engine's writer over the MP4 writer library.
namespace {

// dir_ belongs to the derived class and is destroyed before the engine in the base, so a test has
// to finish its recording before it returns.
class RecordingFixture : public EngineFixture {
 protected:
  testing_support::TempDir dir_;
};

}  // namespace

// Recordings begun and ended 500 times while both feeds run: audio reaches
// the recorder from the audio cache's thread, video from the decoding step
// on this (the window's) thread, and packets arrive from a third. The
// recorder is replaced only under the engine's lock; the last file plays.
TEST(RecordingThreads, FiveHundredBeginEndRoundsWhileBothFeedsRun) {
  ScopedSettings settings({}, LIBRARIES_DIR);
  testing_support::TempDir dir;
  fakepeer::MediaCentre centre;
  av::VideoDisplayModel display;
  display.SetHost(320, 240, true);
  av::TAVReceEngine::Options o;
  o.settings.cache_delay_ms = 0;  // frames play as soon as they come
  o.settings.cache_step_ms = 1;
  av::TAVReceEngine engine(display, o);
  engine.Open(kLocal, centre.address().port, 0, kToken);
  engine.SetAudioRece(true);
  engine.SetVideoRece(true);
  const auto sound = tone(20);
  const auto frames = av_test::lecture(20);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> fed{0};
  std::thread relay_thread([&] {
    uint32_t i = 0;
    while (!stop.load()) {
      const uint32_t now = platform::system_clock().tick_ms();
      // The sounds and pictures repeat after 20, but the packet number keeps rising, so the caches
      // see new frames and not repeats.
      const auto a = av_test::audio_packet(static_cast<int32_t>(i), now, sound[i % 20]);
      engine.OnAVPack(a.data(), static_cast<int32_t>(a.size()));
      const auto& f = frames[i % 20];
      for (const auto& v : av_test::video_packets(static_cast<int32_t>(i), now, f.key, f.data)) {
        engine.OnAVPack(v.data(), static_cast<int32_t>(v.size()));
      }
      fed.store(++i);
      std::this_thread::yield();
    }
  });
  const auto last = dir / "last.mp4";
  for (int round = 0; round < 500; ++round) {
    // A name of its own each round: a writer never opens over an earlier file.
    ASSERT_TRUE(engine.SaveAVFileBegin(round == 499 ? last : dir / ("r" + std::to_string(round) + ".mp4")));
    if (round % 50 == 0 || round == 499) {
      // Now and then audio surely leaves the cache while a file is open.
      const uint64_t played = engine.audio_receive().frames_played();
      // The condition also steps the video, so pictures keep being decoded on this thread while it
      // waits for sound. The last round waits for more than 40 audio frames, nearly two seconds of
      // sound, so that last.mp4 surely has an audio stream; the other waits need just one.
      ASSERT_TRUE(eventually([&] {
        engine.StepVideo(platform::system_clock().tick_ms());
        return engine.audio_receive().frames_played() > played + (round == 499 ? 40 : 0);
      }));
    }
    engine.StepVideo(platform::system_clock().tick_ms());
    // Video goes on in rounds 0, 6, 12 and off in rounds 3, 9, 15, so files are begun and ended in
    // both states.
    if (round % 3 == 0) engine.SetVideoRece(round % 2 == 0);
    engine.SaveAVFileEnd();
  }
  stop = true;
  relay_thread.join();
  engine.Close();
  EXPECT_GT(fed.load(), 0u);
  // No converter may be left alive after the 500 rounds.
  EXPECT_EQ(av::TMP4ConvertBase::count(), 0);
  const auto streams = boxwriter_test::read_back(last);
  // Only audio is required here, because the last round waited for audio and not for a picture.
  EXPECT_NE(boxwriter_test::stream_of(streams, AVMEDIA_TYPE_AUDIO), nullptr);
}

TEST_F(RecordingFixture, BothStreamsAndTheFileIsFinishedWhenTheEngineGoes) {
  open();
  const auto file = dir_ / "av.mp4";
  ASSERT_TRUE(engine->SaveAVFileBegin(file));
  feed_video(0, 40);
  feed_audio(0, 60);
  // 40 frames of 100 ms and 1500 ms of delay make 5500 ms, so both feeds run out in time.
  run(6000);
  // An MP4 file needs its index written at the end before it can be read, so the engine's
  // destructor has to close the recording.
  engine.reset();  // still recording
  const auto streams = boxwriter_test::read_back(file);
  const auto* v = boxwriter_test::stream_of(streams, AVMEDIA_TYPE_VIDEO);
  const auto* a = boxwriter_test::stream_of(streams, AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(v && a);
  // 30 of the 40 pictures fed, which leaves room for some that do not reach the file.
  EXPECT_GE(v->decoded, 30);
  EXPECT_TRUE(v->decoded_rising);
  EXPECT_GT(a->packets, 20);
  EXPECT_EQ(av::TMP4ConvertBase::count(), 0);
}

TEST_F(RecordingFixture, VideoOffGivesAnAudioOnlyFile) {
  open();
  engine->SetVideoRece(false);
  const auto file = dir_ / "audio.mp4";
  ASSERT_TRUE(engine->SaveAVFileBegin(file));
  // Fed all the same, to show that pictures refused by the switch do not create a video stream.
  feed_video(0, 40);
  feed_audio(0, 60);
  run(6000);
  engine->SaveAVFileEnd();
  engine->SaveAVFileEnd();  // nothing open: nothing
  const auto streams = boxwriter_test::read_back(file);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_AUDIO);
}

TEST_F(RecordingFixture, BeginTwiceFinishesTheFirstFile) {
  open();
  const auto first = dir_ / "first.mp4";
  const auto second = dir_ / "second.mp4";
  ASSERT_TRUE(engine->SaveAVFileBegin(first));
  feed_video(0, 20);
  feed_audio(0, 30);
  run(3000);
  // No SaveAVFileEnd before this: the second begin has to complete the first file by itself.
  ASSERT_TRUE(engine->SaveAVFileBegin(second));
  // Starts at key frame 20, so the second file holds video that can be decoded without the first
  // one.
  feed_video(20, 40);
  feed_audio(30, 60);
  run(3000);
  engine->SaveAVFileEnd();
  for (const auto& f : {first, second}) {
    const auto streams = boxwriter_test::read_back(f);
    const auto* v = boxwriter_test::stream_of(streams, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr) << f;
    EXPECT_GE(v->decoded, 5) << f;
  }
}

namespace {

// A mic frame's panel whose 录 writes through the real writer library.
class WritingPanel final : public av_test::FakeAVPanel {
 public:
  bool SaveAVFileBegin(const std::u16string& path) override {
    writer_ = std::make_unique<av::TMP4Convert>(std::filesystem::path(platform::to_utf8(path)), 22050, 2, 16);
    if (!writer_->Init()) {
      // Dropping the writer after a failed Init makes a later SaveAVFileEnd do nothing.
      writer_.reset();
      return false;
    }
    writer_->MP4InitMP4();
    return true;
  }
  void SaveAVFileEnd() override {
    if (writer_ != nullptr) writer_->MP4CloseFile();
    writer_.reset();
  }
  // `seconds` of the lecture as the engines hand it over.
  void Feed(int seconds) {
    // Needs a writer, so call it only after a recording has begun.
    const auto pictures = av_test::lecture(seconds * 10);
    // Enough audio frames to cover the time, rounded up: two seconds give 44100 / 1024 + 1 = 44.
    const auto sound = tone(static_cast<size_t>(seconds * 22050 / 1024 + 1));
    size_t a = 0;
    for (int i = 0; i < seconds * 10; ++i) {
      const auto& f = pictures[static_cast<size_t>(i)];
      writer_->add_video(f.data.data(), static_cast<int32_t>(f.data.size()), f.number + 1, f.key);
      // Adds the audio frames that start before picture i ends. Frame a starts at a * 1024 / 22050
      // s and the picture ends at (i + 1) / 10 s; multiplying out avoids fractions. For i = 0 the
      // limit is 22050, so frames 0, 1 and 2 (20480) go in; for i = 1 frames 3 and 4 follow.
      while (a < sound.size() && static_cast<int64_t>(a) * 1024 * 10 < static_cast<int64_t>(i + 1) * 22050) {
        writer_->add_audio(sound[a].data(), static_cast<int32_t>(sound[a].size()));
        ++a;
      }
    }
  }

 private:
  std::unique_ptr<av::TMP4Convert> writer_;
};

// The panel must exist before the model that is built on it. The clock comes from outside, so
// several frames can share the same second.
struct RecordingFrame {
  explicit RecordingFrame(const std::filesystem::path& folder, platform::ManualClock& clock)
      : model(panel, clock, 77) {
    model.SetProgramFolder(folder);
  }
  WritingPanel panel;
  av::RecvMicFrameModel model;
};

// Feed writes ten pictures for each second, so the decoded count divided by 10 is the length. A
// file without a video stream counts as 0.
double seconds_of_video(const std::filesystem::path& file) {
  const auto streams = boxwriter_test::read_back(file);
  const auto* v = boxwriter_test::stream_of(streams, AVMEDIA_TYPE_VIDEO);
  return v != nullptr ? static_cast<double>(v->decoded) / 10 : 0;
}

}  // namespace

// Recordings are named by the second: a second one within that second, on
// the same frame or on another frame at once, gets a name of its own and
// leaves every earlier file as it was.
TEST(RecordingNames, TwoInOneSecondAndTwoFramesAtOnceKeepEveryFile) {
  ScopedSettings settings({}, LIBRARIES_DIR);
  testing_support::TempDir dir;
  // Never advanced in this test, so every recording falls into the same second.
  platform::ManualClock clock{0, av_test::local_time(2026, 3, 4, 5, 6, 7)};
  std::vector<std::pair<std::filesystem::path, double>> made;  // file, seconds of video fed
  auto record = [&](RecordingFrame& f, int seconds) {
    f.model.ClickRecord();
    // Feed would use a missing writer if the click had not begun a recording, hence the hard
    // check.
    ASSERT_EQ(f.model.RecordTag(), 1);
    f.panel.Feed(seconds);
    made.emplace_back(f.model.RecordFile(), seconds);
    f.model.ClickRecord();
  };
  RecordingFrame one(dir.path(), clock);
  record(one, 2);
  // Taken once the first file is finished; compared at the end to show that no later recording
  // touched it.
  const auto first_size = std::filesystem::file_size(made[0].first);
  record(one, 1);  // 录 pressed again within the same second
  RecordingFrame two(dir.path(), clock), three(dir.path(), clock);
  two.model.ClickRecord();
  three.model.ClickRecord();  // two frames recording at once
  ASSERT_EQ(two.model.RecordTag(), 1);
  ASSERT_EQ(three.model.RecordTag(), 1);
  // The two frames get different lengths, so files swapped between them would show in their
  // durations.
  two.panel.Feed(3);
  three.panel.Feed(1);
  made.emplace_back(two.model.RecordFile(), 3);
  made.emplace_back(three.model.RecordFile(), 1);
  two.model.ClickRecord();
  three.model.ClickRecord();

  std::set<std::filesystem::path> names;
  for (const auto& [file, seconds] : made) {
    names.insert(file);
    EXPECT_EQ(file.parent_path(), dir.path() / "snapshot");
    // rfind from position 0 tests for a prefix. What follows the second is left open, since later
    // names need something to tell them apart.
    EXPECT_EQ(file.filename().string().rfind("20260304050607", 0), 0u) << file;
    EXPECT_DOUBLE_EQ(seconds_of_video(file), seconds) << file;
  }
  // A set drops duplicates, so equal sizes mean that each recording had its own name.
  EXPECT_EQ(names.size(), made.size());
  EXPECT_EQ(std::filesystem::file_size(made[0].first), first_size);
}

TEST(RecordingLibrary, MissingLibraryOrUnwritablePathBeginsNothing) {
  testing_support::TempDir empty;
  {
    // Lives in a block of its own, so the folder without libraries is given up before the second
    // half sets its own.
    ScopedSettings settings({}, empty.path().string());
    av::VideoDisplayModel display;
    av::TAVReceEngine::Options o;
    o.start_threads = false;
    av::TAVReceEngine engine(display, o);
    EXPECT_FALSE(engine.SaveAVFileBegin(empty / "x.mp4"));
    av::TMP4Convert c(empty / "y.mp4", 22050, 2, 16);
    EXPECT_FALSE(c.Init());
    // After a failed Init the remaining calls have to be harmless, since no writer library was
    // loaded.
    c.MP4InitMP4();
    c.MP4CloseFile();
  }
  ScopedSettings settings({});
  av::VideoDisplayModel display;
  av::TAVReceEngine::Options o;
  o.start_threads = false;
  av::TAVReceEngine engine(display, o);
  // The parent folder does not exist, so the begin itself must fail. The engine was never opened,
  // and the next begin shows that recording does not need it to be.
  EXPECT_FALSE(engine.SaveAVFileBegin(empty / "no folder" / "x.mp4"));
  EXPECT_TRUE(engine.SaveAVFileBegin(empty / "录像.mp4"));
  engine.SaveAVFileEnd();
  EXPECT_FALSE(std::filesystem::exists(empty / "录像.mp4"));  // nothing came
}
