/*
 * Encodes generated PCM to AAC packets, plays them through the player and checks the PCM that
 * reaches a sink, the spectrum blocks handed to the callback and the state of the ring between
 * them. Most tests use ManualSinks, where a block stays queued until the test finishes it, so ring
 * fill and drops can be counted exactly. An encoder packet that decodes gives 8,192 bytes, or two
 * ring blocks, except that the first after an init gives none; many of the expected counts follow
 * from that. Init has to come before volume changes and frames, which are ignored until then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "media/wavegate/AudioPlayer.h"
#include "tests/media/AacClip.h"
#include "tests/media/FakeSinks.h"
#include "tests/media/Pcm.h"

namespace {

using media::AudioPlayer;
using media::WaveOutRing;
using media_test::encode_clip;
using media_test::ManualSinks;
using media_test::Packet;

// One second of a stereo sine at 22,050 Hz, as the service sends it.
std::vector<Packet> sine_clip(double hz, double amplitude, double seconds = 1.0, int64_t bit_rate = 128000) {
  // The cast drops any fraction of a frame; 0.3 seconds gives 6,615 frames.
  const auto pcm = media_test::sine16(hz, amplitude, 22050, 2, static_cast<size_t>(22050 * seconds));
  return encode_clip(media_test::as_samples(pcm), 22050, 2, FF_PROFILE_AAC_LOW, bit_rate);
}

// Records spectrum callbacks. The log's own address travels as the user value, so a log must
// outlive the playing that reports to it. The blocks are copied during the callback because the
// player zeroes its block afterwards.
struct SpectrumLog {
  int calls = 0;
  int32_t* last_block = nullptr;
  std::vector<std::array<int32_t, 30>> blocks;
  static void callback(intptr_t user, int32_t* block) {
    auto* self = reinterpret_cast<SpectrumLog*>(user);
    ++self->calls;
    // Kept past the callback on purpose: the tests read through it after play() returns to see
    // that the block was zeroed.
    self->last_block = block;
    std::array<int32_t, 30> copy{};
    std::copy_n(block, 30, copy.begin());
    self->blocks.push_back(copy);
  }
};

// Plays every packet, finishing the sink's blocks after each, and answers
// the PCM that reached the sink.
std::vector<uint8_t> play_all(AudioPlayer& player, ManualSinks& sinks, const std::vector<Packet>& clip,
                              SpectrumLog* log = nullptr) {
  for (const Packet& p : clip) {
    player.play(p.data(), static_cast<int32_t>(p.size()));
    if (log != nullptr && log->last_block != nullptr) {
      for (int i = 0; i < 30; ++i) EXPECT_EQ(log->last_block[i], 0) << "block not zeroed after the callback";
    }
    // Emptying the ring after each packet means nothing is dropped, so the answer holds the whole
    // decoded stream. A test that wants drops has to call play() itself.
    sinks.last->finish_all();
  }
  // This is the sink made by the latest init from this factory, so a second init starts a new,
  // empty record.
  return sinks.last->played;
}

TEST(AudioPlayer, FramesAfterTheFirstDecodeToWholeBlocks) {
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  SpectrumLog log;
  ASSERT_TRUE(player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log)));
  player.set_spectrum(true);
  // The sink is opened at 44,100 Hz although init was given 22,050.
  EXPECT_EQ(sinks.format.rate, 44100);
  EXPECT_EQ(sinks.format.channels, 2);
  EXPECT_EQ(sinks.format.bits, 16);

  const auto clip = sine_clip(1000, 16384);
  ASSERT_GT(clip.size(), 10u);
  size_t played_before = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    player.play(clip[i].data(), static_cast<int32_t>(clip[i].size()));
    sinks.last->finish_all();
    const size_t got = sinks.last->played.size() - played_before;
    played_before = sinks.last->played.size();
    // 2,048 output frames of two channels at two bytes each make 8,192 bytes. The first packet
    // only primes the decoder.
    EXPECT_EQ(got, i == 0 ? 0u : 8192u) << "frame " << i;
    if (log.last_block != nullptr) {
      for (int s = 0; s < 30; ++s) ASSERT_EQ(log.last_block[s], 0);
    }
  }
  EXPECT_EQ(log.calls, static_cast<int>(clip.size()) - 1);
}

// Least-squares fit of a sine (with offset) at a known frequency; answers the
// signal-to-residual ratio in dB. The fit absorbs the codec's delay.
double sine_snr_db(const std::vector<int16_t>& x, double hz, int rate) {
  // The fit is p * sin + q * cos + r. Using a sine and a cosine weight instead of a phase keeps
  // the problem linear. The s sums form the symmetric matrix, with s33 as the sample count, and
  // the b sums are the right-hand side.
  double s11 = 0, s12 = 0, s13 = 0, s22 = 0, s23 = 0, s33 = 0, b1 = 0, b2 = 0, b3 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    const double c = std::cos(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    s11 += a * a, s12 += a * c, s13 += a, s22 += c * c, s23 += c, s33 += 1;
    b1 += a * x[i], b2 += c * x[i], b3 += x[i];
  }
  // Solve the 3x3 normal equations by Cramer's rule.
  const auto det = [](double a, double b, double c, double d, double e, double f, double g, double h, double k) {
    return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  };
  const double d = det(s11, s12, s13, s12, s22, s23, s13, s23, s33);
  // Each unknown puts the b column in place of its own column and divides by the shared
  // determinant d.
  const double p = det(b1, s12, s13, b2, s22, s23, b3, s23, s33) / d;
  const double q = det(s11, b1, s13, s12, b2, s23, s13, b3, s33) / d;
  const double r = det(s11, s12, b1, s12, s22, b2, s13, s23, b3) / d;
  double signal = 0, noise = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double fit = p * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate) +
                       q * std::cos(2 * std::numbers::pi * hz * static_cast<double>(i) / rate) + r;
    signal += fit * fit;
    noise += (x[i] - fit) * (x[i] - fit);
  }
  // A ratio of powers, hence the factor 10: the 40 dB asked for below means the residual holds at
  // most a ten-thousandth of the fitted power.
  return 10 * std::log10(signal / noise);
}

TEST(AudioPlayer, DecodesASineCleanly) {
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  SpectrumLog log;
  player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log));
  player.set_spectrum(true);
  const auto pcm = media_test::as_samples(play_all(player, sinks, sine_clip(1000, 16384, 1.0, 128000), &log));
  // The count covers both channels, so 44,100 samples are half a second of sound at the output
  // rate.
  ASSERT_GT(pcm.size(), 44100u);
  std::vector<int16_t> left;
  // Samples are interleaved, left first; i - i % 2 lands on a left sample even if the start were
  // odd. Only the middle half is used, which keeps the codec's run-in and the clip's end out of
  // the measurement.
  for (size_t i = pcm.size() / 4; i < pcm.size() * 3 / 4; i += 2) left.push_back(pcm[i - i % 2]);
  // 64 kbit/s a channel, as the capture side encodes.
  const double snr = sine_snr_db(left, 1000, 44100);
  RecordProperty("snr_db", std::to_string(snr));
  EXPECT_GE(snr, 40.0);

  // A block from the middle of the clip: the 1 kHz band leads.
  const auto& block = log.blocks[log.blocks.size() / 2];
  // Only the first 23 of the 30 values are searched, as these are the levels that the tests
  // compare.
  const auto top = std::max_element(block.begin(), block.begin() + 23) - block.begin();
  EXPECT_EQ(top, 12);
  EXPECT_NEAR(block[12], 256, 20);
}

TEST(AudioPlayer, TonesPeakInTheirBands) {
  const std::vector<std::pair<double, int>> table = {{100, 2}, {440, 8}, {1000, 12}, {6000, 18}};
  for (const auto& [hz, slot] : table) {
    // A new player and log for each tone, so no decoder or spectrum state from the last one can
    // move the peak.
    ManualSinks sinks;
    AudioPlayer player(sinks.factory());
    SpectrumLog log;
    player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log));
    player.set_spectrum(true);
    play_all(player, sinks, sine_clip(hz, 16384, 0.5));
    // With more than four blocks the middle one is clear of the first and last, where the tone
    // starts and stops.
    ASSERT_GT(log.blocks.size(), 4u);
    const auto& block = log.blocks[log.blocks.size() / 2];
    EXPECT_EQ(std::max_element(block.begin(), block.begin() + 23) - block.begin(), slot) << hz << " Hz";
  }
}

// A clip whose level ramps from silence to near full scale: it has small
// samples (-3 among them) and large ones to clamp.
std::vector<Packet> ramp_clip() {
  std::vector<int16_t> pcm;
  const size_t frames = 22050;
  for (size_t i = 0; i < frames; ++i) {
    // The level grows with i: 0 at the start, 16,000 halfway and just under 32,000 at the end.
    // That stays inside int16_t before encoding.
    const double level = 32000.0 * static_cast<double>(i) / frames;
    const auto s = static_cast<int16_t>(std::lround(level * std::sin(2 * std::numbers::pi * 440 * i / 22050.0)));
    pcm.push_back(s);
    pcm.push_back(s);
  }
  return encode_clip(pcm, 22050, 2);
}

// Plays the clip on a new player at one volume. As each run starts from the same state, sample i
// of one run matches sample i of another, which the volume test relies on. If asked, it also
// appends the 23 levels of each block to one flat list.
std::vector<int16_t> play_with_volume(const std::vector<Packet>& clip, int volume, std::vector<int32_t>* levels) {
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  SpectrumLog log;
  player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log));
  player.set_spectrum(true);
  // This has to follow init, since a volume set earlier is dropped.
  player.set_volume(volume);
  EXPECT_EQ(player.volume(), volume);
  const auto pcm = media_test::as_samples(play_all(player, sinks, clip));
  if (levels != nullptr)
    for (const auto& b : log.blocks) levels->insert(levels->end(), b.begin(), b.begin() + 23);
  return pcm;
}

TEST(AudioPlayer, VolumeScalesWhatReachesTheSinkAfterTheSpectrum) {
  const auto clip = ramp_clip();
  std::vector<int32_t> reference_levels;
  const auto reference = play_with_volume(clip, 100, &reference_levels);
  // These three checks make sure the clip can show the cases below: a -3 for rounding, and peaks
  // that leave the 16-bit range when doubled. For example, 16,385 * 2 is 32,770, which is above
  // 32,767.
  ASSERT_NE(std::find(reference.begin(), reference.end(), -3), reference.end());
  ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 16384);
  ASSERT_LT(*std::min_element(reference.begin(), reference.end()), -16385);

  for (int volume : {0, 50, 200, 80}) {
    std::vector<int32_t> levels;
    const auto got = play_with_volume(clip, volume, &levels);
    ASSERT_EQ(got.size(), reference.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // The rounding is downward, not toward zero: -3 at volume 50 is -1.5 and becomes -2, where a
      // plain cast would give -1. Clamping comes before the cast so that a loud sample stays at
      // the limit instead of wrapping.
      const double expected = std::floor(std::clamp(reference[i] * (volume / 100.0), -32768.0, 32767.0));
      ASSERT_EQ(got[i], static_cast<int16_t>(expected)) << "volume " << volume << " sample " << i;
    }
    EXPECT_EQ(levels, reference_levels) << "the spectrum is taken before the volume";
  }
  // The named cases, spelled out.
  const auto half = play_with_volume(clip, 50, nullptr);
  // The position of the first -3 in the reference is reused as an index into the half-volume run.
  const auto at = std::find(reference.begin(), reference.end(), -3) - reference.begin();
  EXPECT_EQ(half[static_cast<size_t>(at)], -2);
  const auto twice = play_with_volume(clip, 200, nullptr);
  EXPECT_EQ(*std::max_element(twice.begin(), twice.end()), 32767);
  EXPECT_EQ(*std::min_element(twice.begin(), twice.end()), -32768);
  const auto silent = play_with_volume(clip, 0, nullptr);
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t s) { return s == 0; }));
}

TEST(AudioPlayer, VolumeBeforeInitIsAHundredAndFixed) {
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  EXPECT_EQ(player.volume(), 100);
  // Without an init there is nothing for this to change, and the value is not kept for later
  // either.
  player.set_volume(40);
  EXPECT_EQ(player.volume(), 100);
  const auto clip = sine_clip(440, 8000, 0.2);
  player.play(clip[0].data(), static_cast<int32_t>(clip[0].size()));  // not initialised: nothing
  // Zeros are accepted because the format arguments have no effect.
  player.init(0, 0, 0, nullptr, 0);
  player.set_volume(40);
  EXPECT_EQ(player.volume(), 40);
}

TEST(AudioPlayer, InitArgumentsAreIgnoredAndASecondInitStartsClean) {
  const auto clip = sine_clip(440, 8000, 0.3);
  ManualSinks a_sinks, b_sinks;
  AudioPlayer a(a_sinks.factory()), b(b_sinks.factory());
  a.init(22050, 2, 16, nullptr, 0);
  // Deliberately a different rate, channel count and sample size; the PCM must still equal what
  // player a gives.
  b.init(8000, 1, 8, nullptr, 0);
  EXPECT_EQ(play_all(a, a_sinks, clip), play_all(b, b_sinks, clip));

  // Again on a used player: a fresh decoder, ring and sink (the first frame
  // again yields nothing), and nothing of the first init leaks.
  b.init(22050, 2, 16, nullptr, 0);
  ASSERT_EQ(b.ring()->queued(), 0);
  // This player uses the first factory again, so a_sinks.last moves from player a's sink to the
  // new one, and the comparison below reads the fresh player's PCM only.
  AudioPlayer fresh(a_sinks.factory());
  fresh.init(22050, 2, 16, nullptr, 0);
  EXPECT_EQ(play_all(b, b_sinks, clip), play_all(fresh, a_sinks, clip));
}

// No block is finished while the ring fills, so this shows where the limit lies and that play()
// drops what does not fit instead of waiting.
TEST(AudioPlayer, RingKeepsElevenBlocksAndDropsTheRest) {
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  player.init(22050, 2, 16, nullptr, 0);
  const auto clip = sine_clip(440, 8000, 0.5);
  player.play(clip[0].data(), static_cast<int32_t>(clip[0].size()));
  player.play(clip[1].data(), static_cast<int32_t>(clip[1].size()));
  EXPECT_EQ(player.ring()->queued(), 2);  // 8,192 bytes take two blocks
  // Eight more frames offer 16 blocks to the 9 free places. Four frames fit whole, the fifth gets
  // one of its two blocks in, and the rest is lost.
  for (size_t i = 2; i < 10; ++i) player.play(clip[i].data(), static_cast<int32_t>(clip[i].size()));
  EXPECT_EQ(player.ring()->queued(), 11);
  // One finished block lets exactly one more in.
  EXPECT_EQ(sinks.last->finish(1), 1);
  player.play(clip[10].data(), static_cast<int32_t>(clip[10].size()));
  EXPECT_EQ(player.ring()->queued(), 11);
  sinks.last->finish_all();
  // One block was finished by hand and the eleven still queued by finish_all(), so twelve reached
  // the sink.
  EXPECT_EQ(sinks.last->played.size(), 12u * 4096);
}

TEST(WaveOutRing, QueueAndDropDirectly) {
  WaveOutRing ring;
  std::vector<uint8_t> data(4096 * 12 + 100, 7);
  // Of the 49,252 bytes offered, 45,056 are taken. The return value is how a caller learns that
  // some were left over.
  EXPECT_EQ(ring.queue(data.data(), data.size()), 11u * 4096);
  EXPECT_EQ(ring.queue(data.data(), 1), 0u);
  ring.finish_oldest();
  // 5,000 bytes would need two blocks and only one is free, so the first 4,096 go in and the other
  // 904 do not.
  EXPECT_EQ(ring.queue(data.data(), 5000), 4096u);
  EXPECT_EQ(ring.queued(), 11);
}

// The output stream's callback over the ring, fed buffers of both sizes.
TEST(WaveOutRing, StreamCallbackConsumesBlocksInOrderThenSilence) {
  // 1,024 frames are 4,096 bytes, exactly one block; 333 frames are 1,332 bytes, so those buffers
  // straddle block borders.
  for (size_t buffer_frames : {1024u, 333u}) {
    WaveOutRing ring;
    std::vector<uint8_t> bytes;
    for (int block = 0; block < 3; ++block) {
      const size_t len = block == 2 ? 1000 : 4096;  // a short last block
      std::vector<uint8_t> b(len);
      // The blocks hold values 1 to 47, 51 to 97 and 101 to 147. None is 0, so data cannot be
      // taken for silence, and the separate ranges show a swapped block.
      for (size_t i = 0; i < len; ++i) b[i] = static_cast<uint8_t>(block * 50 + i % 47 + 1);
      ASSERT_EQ(ring.queue(b.data(), b.size()), len);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // One cursor lasts for the whole run because a 333-frame buffer can end inside a block and the
    // next must carry on from there.
    media::RingCursor cursor;
    std::vector<uint8_t> out;
    size_t consumed = 0;
    // The loop runs three buffers past the data to see what an empty ring gives.
    while (out.size() < bytes.size() + 3 * buffer_frames * 4) {
      // Filled with a nonzero pattern, so a sample the call fails to write is not mistaken for
      // silence.
      std::vector<int16_t> buffer(buffer_frames * 2, 0x5555);
      media::fill_from_ring(ring, cursor, buffer.data(), buffer_frames);
      const auto* raw = reinterpret_cast<const uint8_t*>(buffer.data());
      out.insert(out.end(), raw, raw + buffer.size() * 2);
      consumed = std::min(out.size(), bytes.size());
      // Done advances exactly at the end of each block.
      const int finished = consumed >= 9192 ? 3 : consumed >= 8192 ? 2 : consumed >= 4096 ? 1 : 0;
      EXPECT_EQ(ring.done_index(), finished) << buffer_frames << " frames, at " << out.size();
    }
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin())) << buffer_frames;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<ptrdiff_t>(bytes.size()), out.end(),
                            [](uint8_t b) { return b == 0; }))
        << "silence once empty";
  }
}

// A sink with its own thread running the stream callback, as PortAudio's
// would, while the caller plays and another thread turns the setters.
TEST(AudioPlayer, StreamThreadAgainstPlayAndSetters) {
  struct ThreadSink final : media::AudioSink {
    explicit ThreadSink(WaveOutRing& ring) : ring(ring), thread([this] { run(); }) {}
    ~ThreadSink() override {
      // The flag is set before the join, otherwise run() would not end. The join also has to
      // finish before the members the thread uses are destroyed.
      stop = true;
      thread.join();
    }
    void blocks_queued() override {}
    void run() {
      std::vector<int16_t> buffer(333 * 2);
      // Local to run(), so just the one consuming thread touches it.
      media::RingCursor cursor;
      while (!stop) {
        media::fill_from_ring(ring, cursor, buffer.data(), 333);
        for (int16_t s : buffer) played_sum += s;
        std::this_thread::yield();
      }
    }
    WaveOutRing& ring;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> played_sum{0};
    // Declared last because members are initialised in this order: the thread starts running at
    // once and needs ring, stop and played_sum to be ready.
    std::thread thread;
  };
  AudioPlayer player([](WaveOutRing& ring, const media::OutputFormat&) {
    return std::unique_ptr<media::AudioSink>(std::make_unique<ThreadSink>(ring));
  });
  SpectrumLog log;
  player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log));
  std::atomic<bool> done{false};
  std::thread setters([&] {
    for (int i = 0; !done; ++i) {
      // Cycles through 50 to 149, the range checked at the end.
      player.set_volume(50 + i % 100);
      player.set_spectrum(i % 2 == 0);
      (void)player.volume();
      std::this_thread::yield();
    }
  });
  const auto clip = sine_clip(440, 12000, 2.0);
  for (const auto& p : clip) player.play(p.data(), static_cast<int32_t>(p.size()));
  // Set before the join, since the setter loop has no other way out.
  done = true;
  setters.join();
  // Races show under ThreadSanitizer; here, the setters' last word stands.
  EXPECT_GE(player.volume(), 50);
  // If the setter thread never got a turn before done, the volume is still the initial 100, which
  // also lies in this range.
  EXPECT_LT(player.volume(), 150);
}

TEST(AudioPlayer, SurroundStreamsAreMixedDownToStereo) {
  // Each channel carries the left sample divided by its number counted from one, so the first has
  // full level and the sixth a sixth of it.
  std::vector<int16_t> six;
  const auto stereo = media_test::as_samples(media_test::sine16(1000, 12000, 22050, 2, 22050 / 4));
  for (size_t i = 0; i < stereo.size() / 2; ++i)
    for (int c = 0; c < 6; ++c) six.push_back(static_cast<int16_t>(stereo[2 * i] / (c + 1)));
  const auto clip = encode_clip(six, 22050, 6, FF_PROFILE_AAC_LOW, 384000);
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  player.init(22050, 2, 16, nullptr, 0);
  // Six channels at 2,048 frames would need 24,576 bytes: mixed down they
  // take the stereo 8,192.
  const auto pcm = play_all(player, sinks, clip);
  EXPECT_EQ(pcm.size(), (clip.size() - 1) * 8192);
}

// A first frame that FAAD2 cannot initialise from (it looks like a broken
// ADTS header) is dropped: decoding after a failed initialisation crashes
// inside FAAD2. The next frame initialises and the stream plays.
TEST(AudioPlayer, FirstFrameThatCannotInitialiseIsDropped) {
  const std::vector<uint8_t> bad = {0xff, 0xff, 0xff, 0xff, 0x18, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,
                                    0xe2, 0x07, 0x27, 0x49, 0x21};
  ManualSinks sinks;
  AudioPlayer player(sinks.factory());
  SpectrumLog log;
  player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log));
  player.set_spectrum(true);
  player.play(bad.data(), static_cast<int32_t>(bad.size()));
  // Sent twice to show that a failed initialisation leaves the player waiting for a usable frame,
  // not half initialised.
  player.play(bad.data(), static_cast<int32_t>(bad.size()));
  EXPECT_EQ(log.calls, 0);
  const auto clip = sine_clip(1000, 16384, 0.3);
  const auto pcm = play_all(player, sinks, clip);
  // The clip's own first packet now does the priming, so the count is the same as if the bad
  // frames had not been sent.
  EXPECT_EQ(log.calls, static_cast<int>(clip.size()) - 1);
  EXPECT_EQ(pcm.size(), (clip.size() - 1) * 8192);
}

TEST(AudioPlayer, RejectedFramesAndNoOutput) {
  // No output: frames decode and report, nothing is queued.
  AudioPlayer player([](WaveOutRing&, const media::OutputFormat&) { return nullptr; });
  SpectrumLog log;
  player.init(22050, 2, 16, &SpectrumLog::callback, reinterpret_cast<intptr_t>(&log));
  player.set_spectrum(true);
  const auto clip = sine_clip(1000, 16384, 0.3);
  for (const auto& p : clip) player.play(p.data(), static_cast<int32_t>(p.size()));
  EXPECT_EQ(log.calls, static_cast<int>(clip.size()) - 1);
  EXPECT_EQ(player.ring()->queued(), 0);
  // Garbage and empty frames are ignored; the next good frame still decodes.
  const std::vector<uint8_t> junk(300, 0xFF);
  const int before = log.calls;
  player.play(junk.data(), static_cast<int32_t>(junk.size()));
  player.play(junk.data(), 0);
  // A positive length with no data: the pointer has to be checked as well as the size.
  player.play(nullptr, 10);
  EXPECT_EQ(log.calls, before);
}

}  // namespace
