/*
 * Feeds Mp4Writer generated lecture pictures and sound under a clock the test controls, then reads
 * the finished file back to check tracks, timing and decodability. Most tests use feed(), which
 * interleaves both media as they would arrive and moves feed_ms on; the timing tests drive a clock
 * of their own. A writer sits in an inner scope where the file is read afterwards, because close()
 * or the destructor has to finish the file first. The last test kills the writing process instead,
 * to see what an unfinished file holds.
 */
#include "outside/boxwriter/Mp4Writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/outside/boxwriter/ReadBack.h"
#include "tests/peer/DemoLecturer.h"

using boxwriter::Mp4Writer;
using boxwriter_test::read_back;
using boxwriter_test::stream_of;
using boxwriter_test::StreamRead;

namespace {

using Bytes = std::vector<uint8_t>;

// The encoder may return an empty result, so the loop counts the frames obtained and not the calls
// made.
std::vector<Bytes> tone(size_t n) {
  fakepeer::LecturerAudio enc;
  std::vector<Bytes> out;
  while (out.size() < n) {
    auto f = enc.next();
    if (!f.empty()) out.push_back(std::move(f));
  }
  return out;
}

// The feeds' clock of arrival: feed() moves it on 100 ms a picture.
int64_t feed_ms = 0;
// The clock reads a shared counter that is not reset between tests, so a writer starts at an
// arbitrary time and only differences matter.
Mp4Writer::Clock feed_clock() {
  return [] { return feed_ms; };
}

// `seconds` of lecture fed as in real time: a video frame every 100 ms and
// the audio frames due by then.
void feed(Mp4Writer& w, int seconds, bool video = true) {
  const int frames = seconds * 10;
  const auto pictures = video ? fakepeer::lecture_stream(frames) : std::vector<fakepeer::LecturerVideo::Frame>{};
  // Rounded up by one frame to cover the whole span: 5 s need 107.7 frames of 1,024 samples, so
  // 108 are made.
  const auto audio = tone(static_cast<size_t>(seconds * 22050 / 1024 + 1));
  size_t a = 0;
  for (int i = 0; i < frames; ++i) {
    if (video) {
      const auto& f = pictures[static_cast<size_t>(i)];
      w.add_video(f.data.data(), static_cast<int32_t>(f.data.size()), f.key, f.number + 1);
    }
    // Frame a starts at a * 1024 / 22050 seconds and is due if that lies before the end of this
    // 100 ms step; both sides are multiplied out to stay in integers. The first step sends frames
    // 0 to 2, the second frames 3 and 4.
    while (a < audio.size() && static_cast<int64_t>(a) * 1024 * 10 < static_cast<int64_t>(i + 1) * 22050) {
      w.add_audio(audio[a].data(), static_cast<int32_t>(audio[a].size()));
      ++a;
    }
    // Moved after both media, so a picture and the sound of its step arrive at the same time.
    feed_ms += 100;
  }
}

}  // namespace

// Start codes of three and four bytes are both accepted, and the output uses four. The low five
// bits of the byte after a start code give the unit type: 0x67 is a sequence set (7), 0x68 a
// picture set (8), 0x65 a key picture (5). Both sets must be present, or the result is empty.
TEST(Mp4Writer, ParameterSetsAndAudioConfig) {
  const Bytes sps = {0, 0, 0, 1, 0x67, 1, 2}, pps = {0, 0, 1, 0x68, 3}, idr = {0, 0, 1, 0x65, 9, 9};
  Bytes all = sps;
  all.insert(all.end(), pps.begin(), pps.end());
  all.insert(all.end(), idr.begin(), idr.end());
  EXPECT_EQ(boxwriter::annexb_parameter_sets(all), (Bytes{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3}));
  Bytes no_pps = sps;
  no_pps.insert(no_pps.end(), idr.begin(), idr.end());
  EXPECT_TRUE(boxwriter::annexb_parameter_sets(no_pps).empty());
  EXPECT_TRUE(boxwriter::annexb_parameter_sets(idr).empty());
  EXPECT_TRUE(boxwriter::annexb_parameter_sets({}).empty());
  // The two bytes pack 5 bits of object type, 4 of rate index and 4 of channels. Type 2, index 7
  // and 2 channels give 00010 0111 0010 000, which is 0x13 0x90; index 4 with 1 channel gives 0x12
  // 0x08.
  EXPECT_EQ(boxwriter::aac_config(22050, 2), (Bytes{0x13, 0x90}));
  EXPECT_EQ(boxwriter::aac_config(44100, 1), (Bytes{0x12, 0x08}));
}

TEST(Mp4Writer, VideoAndAudioReadBack) {
  testing_support::TempDir dir;
  const auto file = dir / "av.mp4";
  {
    Mp4Writer w(file, 22050, 2, feed_clock());
    ASSERT_TRUE(w.ok());
    w.init();
    feed(w, 5);
    w.close();
  }
  const auto streams = read_back(file);
  ASSERT_EQ(streams.size(), 2u);
  const auto* v = stream_of(streams, AVMEDIA_TYPE_VIDEO);
  const auto* a = stream_of(streams, AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->codec, AV_CODEC_ID_H264);
  EXPECT_EQ(v->width, 320);
  EXPECT_EQ(v->height, 240);
  EXPECT_EQ(a->codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(a->rate, 22050);
  EXPECT_EQ(a->channels, 2);
  // Ten pictures a second for 5 s. The last one starts at 4.9 s and its duration brings the end to
  // 5.0 s.
  EXPECT_EQ(v->packets, 50);
  EXPECT_NEAR(v->seconds, 5.0, 0.1);  // within one frame
  EXPECT_NEAR(a->seconds, 5.0, 0.1);
  EXPECT_EQ(v->decoded, 50);
  EXPECT_TRUE(v->decoded_rising);
}

TEST(Mp4Writer, AudioOnlyAfterTwoSecondsWithoutAKeyFrame) {
  testing_support::TempDir dir;
  const auto file = dir / "audio.mp4";
  {
    Mp4Writer w(file, 22050, 2, feed_clock());
    feed(w, 3, false);
    // The tracks are fixed: later video is dropped.
    const auto pictures = fakepeer::lecture_stream(20);
    for (const auto& f : pictures) w.add_video(f.data.data(), static_cast<int32_t>(f.data.size()), f.key, f.number);
    feed(w, 1, false);
    w.close();
  }
  const auto streams = read_back(file);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].type, AVMEDIA_TYPE_AUDIO);
  // Three seconds and one second of sound are 65 and 22 frames, together about 4.04 s.
  EXPECT_NEAR(streams[0].seconds, 4.0, 0.1);
}

// One second is shorter than the two-second wait for a key frame, so the track layout is still
// open when the writer is destroyed. The destructor must settle for audio alone and write what was
// held back.
TEST(Mp4Writer, ShortAudioOnlyRecordingIsKeptAtClose) {
  testing_support::TempDir dir;
  const auto file = dir / "short.mp4";
  {
    Mp4Writer w(file, 22050, 2, feed_clock());
    feed(w, 1, false);
  }  // destroyed without an explicit close
  const auto streams = read_back(file);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_NEAR(streams[0].seconds, 1.0, 0.1);
}

// The file exists as soon as the writer opens, so one that never got anything to write has to be
// removed at close. A key frame without parameter sets counts as nothing, since a video track
// can't be described without them.
TEST(Mp4Writer, NothingReceivedLeavesNoFile) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    bool key_without_sets;
  };
  for (const Case c : {Case{"nothing", false}, Case{"key frame without parameter sets", true}}) {
    const auto file = dir / (std::string(c.name) + ".mp4");
    {
      Mp4Writer w(file, 22050, 2, feed_clock());
      ASSERT_TRUE(w.ok());
      if (c.key_without_sets) {
        const Bytes idr = {0, 0, 0, 1, 0x65, 1, 2, 3};
        w.add_video(idr.data(), static_cast<int32_t>(idr.size()), true, 1);
      }
      w.close();
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
  }
}

TEST(Mp4Writer, UnopenablePathAndOversizedInput) {
  testing_support::TempDir dir;
  // The parent directory doesn't exist, so opening fails. Calls on such a writer must do nothing,
  // which is why a null pointer with a length of 10 can be passed.
  Mp4Writer bad(dir / "missing" / "x.mp4", 22050, 2, feed_clock());
  EXPECT_FALSE(bad.ok());
  bad.add_audio(nullptr, 10);
  bad.close();
  const auto file = dir / "big.mp4";
  {
    Mp4Writer w(file, 22050, 2, feed_clock());
    // One byte over the limit, with a valid start code in front, so that the size and not the form
    // of the data is the reason for refusal.
    Bytes huge(boxwriter::kMaxVideoBytes + 1, 0);
    huge[3] = 1;
    w.add_video(huge.data(), static_cast<int32_t>(huge.size()), true, 1);
    Bytes loud(boxwriter::kMaxAudioBytes + 1, 1);
    // All input here is refused for its size, the negative length included, so the file must
    // vanish as if nothing had been received.
    for (int i = 0; i < 100; ++i) w.add_audio(loud.data(), static_cast<int32_t>(loud.size()));
    w.add_audio(loud.data(), -5);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A second writer on the path of a finished recording (or of one still
// being written) must leave that file whole: nothing is opened over it.
TEST(Mp4Writer, NeverOpensOverAnExistingFile) {
  testing_support::TempDir dir;
  const auto file = dir / "kept.mp4";
  {
    Mp4Writer first(file, 22050, 2, feed_clock());
    ASSERT_TRUE(first.ok());
    feed(first, 2);
    first.close();
  }
  const auto size = std::filesystem::file_size(file);
  ASSERT_GT(size, 0u);
  {
    Mp4Writer second(file, 22050, 2, feed_clock());
    EXPECT_FALSE(second.ok());
    feed(second, 1);
    second.close();  // a writer that opened nothing removes nothing
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  // An equal size shows that the second writer neither truncated the file nor added to it;
  // decoding all 20 pictures then shows that the content still plays.
  EXPECT_EQ(std::filesystem::file_size(file), size);
  const auto streams = read_back(file);
  const auto* v = stream_of(streams, AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->decoded, 20);
}

TEST(Mp4Writer, FrameNumberGapsAreKeptAndNeverGoBackwards) {
  testing_support::TempDir dir;
  const auto file = dir / "gaps.mp4";
  const auto pictures = fakepeer::lecture_stream(6, 320, 240, 20);
  // Steps: +1, +4 (a loss), -2 (backwards: the clock), +100 (beyond 50: the
  // clock), +1 arriving a little early (the numbers).
  const int32_t numbers[] = {10, 11, 15, 13, 113, 114};
  const int64_t arrivals[] = {0, 100, 500, 600, 700, 790};
  {
    // Declared before the writer because the clock refers to it: the writer is destroyed first,
    // and its destructor may still ask for the time.
    int64_t now = 0;
    Mp4Writer w(file, 22050, 2, [&] { return now; });
    for (size_t i = 0; i < 6; ++i) {
      // The offset of 7,000 ms shows that the first picture lands at 0 whatever the clock reads.
      now = 7000 + arrivals[i];
      w.add_video(pictures[i].data.data(), static_cast<int32_t>(pictures[i].data.size()), pictures[i].key,
                  numbers[i]);
    }
  }
  const auto streams = read_back(file);
  const auto* v = stream_of(streams, AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->pts.size(), 6u);
  std::vector<double> at;
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(avformat_open_input(&ic, file.c_str(), nullptr, nullptr), 0);
  avformat_find_stream_info(ic, nullptr);
  // Only video was fed, so stream 0 is the video track.
  const double tb = av_q2d(ic->streams[0]->time_base);
  avformat_close_input(&ic);
  for (int64_t p : v->pts) at.push_back(static_cast<double>(p) * tb);
  // A step of +4 adds 0.4 s by number. The steps of -2 and +100 are each replaced by the 100 ms
  // that passed on the clock. The last picture arrives at 790 ms but lands at 0.8 s, since its
  // step of +1 is taken from the numbers.
  EXPECT_THAT(at, testing::ElementsAre(testing::DoubleNear(0.0, 1e-6), testing::DoubleNear(0.1, 1e-6),
                                       testing::DoubleNear(0.5, 1e-6), testing::DoubleNear(0.6, 1e-6),
                                       testing::DoubleNear(0.7, 1e-6), testing::DoubleNear(0.8, 1e-6)));
}

// A 10 s pause in the middle of a recording: the sender's 视 off (audio goes
// on), both media gone (a lost stretch), or a sender whose frame numbers ran
// on through the pause. Pictures after it play with the sound of their own
// moment, not up to the pause's length before it.
TEST(Mp4Writer, AudioAndVideoStayTogetherAcrossATenSecondPause) {
  struct Case {
    const char* name;
    bool audio_in_pause;
    bool numbers_run_on;
  };
  const auto pictures = fakepeer::lecture_stream(100);
  // Twenty seconds need 430.7 frames, so 432 leave a small reserve.
  const auto sound = tone(20 * 22050 / 1024 + 2);
  for (const Case c : {Case{"video off", true, false}, Case{"both gone", false, false},
                       Case{"numbers ran on", false, true}}) {
    testing_support::TempDir dir;
    const auto file = dir / "paused.mp4";
    int64_t now_ms = 0;
    {
      Mp4Writer w(file, 22050, 2, [&] { return now_ms; });
      ASSERT_TRUE(w.ok());
      size_t a = 0, v = 0;
      int32_t number = 1;
      // 20 s in 100 ms steps; seconds 5 to 15 are the pause.
      for (int step = 0; step < 200; ++step, now_ms += 100) {
        const bool paused = step >= 50 && step < 150;
        if (!paused) {
          const auto& f = pictures[v++];
          w.add_video(f.data.data(), static_cast<int32_t>(f.data.size()), f.key, number++);
        } else if (c.numbers_run_on) {
          // After 100 paused steps the next picture's number is 101 higher than the last one sent.
          // In the other two cases it is just 1 higher although 10.1 s have passed, so the numbers
          // alone would place it at 5.0 s.
          ++number;
        }
        while (a < sound.size() && static_cast<int64_t>(a) * 1024 * 10 < static_cast<int64_t>(step + 1) * 22050) {
          if (!paused || c.audio_in_pause) w.add_audio(sound[a].data(), static_cast<int32_t>(sound[a].size()));
          // Advances even when the frame is not sent, so the sound after the pause is the sound of
          // its own moment.
          ++a;
        }
      }
      w.close();
    }
    const auto streams = read_back(file);
    const auto* v = stream_of(streams, AVMEDIA_TYPE_VIDEO);
    const auto* au = stream_of(streams, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && au) << c.name;
    ASSERT_EQ(v->pts.size(), 100u) << c.name;
    // Picture 49 is the last before the pause, sent at 4.9 s, and picture 50 the first after it,
    // sent at 15.0 s.
    EXPECT_NEAR(static_cast<double>(v->pts[49]) * v->time_base, 4.9, 0.1) << c.name;
    EXPECT_NEAR(static_cast<double>(v->pts[50]) * v->time_base, 15.0, 0.1) << c.name;
    EXPECT_NEAR(v->seconds, 20.0, 0.1) << c.name;
    EXPECT_NEAR(au->seconds, v->seconds, 0.1) << c.name;
    // The first sound after the pause plays at 15 s with the first picture.
    double first_after = 0;
    for (int64_t p : au->pts)
      if (static_cast<double>(p) * au->time_base > 5.05) {
        first_after = static_cast<double>(p) * au->time_base;
        break;
      }
    if (!c.audio_in_pause) {
      EXPECT_NEAR(first_after, 15.0, 0.1) << c.name;
    }
  }
}

TEST(Mp4Writer, ChinesePath) {
  testing_support::TempDir dir;
  // A u8 literal is taken as UTF-8 whatever the locale, so the name reaches the file system
  // intact.
  const auto file = dir.path() / std::filesystem::path(u8"录像 一.mp4");
  {
    Mp4Writer w(file, 22050, 2, feed_clock());
    ASSERT_TRUE(w.ok());
    feed(w, 1);
  }
  EXPECT_EQ(read_back(file).size(), 2u);
}

TEST(Mp4Writer, KilledWriterLeavesAPlayableFile) {
  testing_support::TempDir dir;
  const auto file = dir / "killed.mp4";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child never leaves this block: it would otherwise destroy the writer, which finishes the
  // file, and go on to run the test program a second time.
  if (child == 0) {
    Mp4Writer w(file, 22050, 2, feed_clock());
    feed(w, 5);
    // The byte tells the parent that all 5 s have been fed. Killing before that would make the
    // picture count depend on timing.
    const char c = 1;
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  // Waiting for the child's end makes sure nothing writes to the file while it is read.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const auto streams = read_back(file);
  const auto* v = stream_of(streams, AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  // Fifty pictures were fed, but the latest ones may not have reached the file when the process
  // died, so a shortfall at the end is accepted.
  EXPECT_GE(v->decoded, 30);  // at least 3 s of pictures
  EXPECT_TRUE(v->decoded_rising);
}
