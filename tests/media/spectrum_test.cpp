/*
 * Checks the band analyser and the FFT against numbers worked out by hand or by a slow reference
 * transform. The spectrum tests share one path: sine16 makes a tone, pcm_format describes its
 * layout, analyse() writes into a block from sentinel_block(), and the slots are compared. The
 * block is prefilled so that a slot left alone can be told from one set to zero. Where a test
 * needs an exact level, band_bin picks the bin first and the tone is tuned to it. The Fft tests
 * call media::fft directly, with naive_dft as the reference.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

#include "media/spectrum/SpectrumAnalyzer.h"
#include "tests/media/Pcm.h"

namespace {

using media::kBandHz;
using media::kSpectrumBands;
using media::SpectrumAnalyzer;
using media::WaveFormat;
using media_test::sine16;

// Zero could not mark an unwritten slot, because zero is itself a result: silence reads 0 in the
// bands.
constexpr int32_t kSentinel = 0x5A5A5A5A;

// Thirty slots are more than the bands fill, so the tail shows whether analyse() writes past its
// last band.
std::array<int32_t, 30> sentinel_block() {
  std::array<int32_t, 30> b{};
  b.fill(kSentinel);
  return b;
}

// Block align follows from channels and bits: 2 channels of 16 bits give 4 bytes a frame, 1
// channel gives 2. The fixed byte rate is what the capacity test's 5,292 bytes come from.
WaveFormat pcm_format(int rate, int channels, int bits) {
  WaveFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  f.bits = static_cast<uint16_t>(bits);
  f.block_align = static_cast<uint16_t>(channels * bits / 8);
  f.avg_bytes_per_second = 88200;  // what the player hands over, whatever the rate
  return f;
}

// The bin of a band in an analysis of n frames, as the analyser computes it.
size_t band_bin(int band, size_t n, int rate) { return static_cast<size_t>(uint64_t{kBandHz[band]} * n / rate); }

// A full-scale sine placed exactly on each band's own bin reads about 301
// there (20 log-tenths of (32767 n/2)^2 / 32767^2 at n = 2048) and nothing
// above 0 in the other bands.
struct BandCase {
  const char* name;
  int channels;
  int bits;
  size_t frames;
};

class BandTable : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandTable, SineOnEachBandsBinReadsThereOnly) {
  const BandCase c = GetParam();
  const int rate = 44100;
  for (int band = 0; band < kSpectrumBands; ++band) {
    const size_t bin = band_bin(band, c.frames, rate);
    // Going from the bin back to a frequency makes the sine complete a whole number of cycles in
    // the block, so its energy stays in one bin. For 16 kHz and 2,048 frames, bin 743 gives about
    // 15,999.2 Hz.
    const double hz = static_cast<double>(bin) * rate / static_cast<double>(c.frames);
    std::vector<uint8_t> pcm;
    if (c.bits == 16) {
      pcm = sine16(hz, 32767, rate, c.channels, c.frames);
    } else {
      // 8-bit PCM is unsigned with its midpoint at 128, so the samples run from 1 to 255. Every
      // channel of a frame gets the same value.
      for (size_t i = 0; i < c.frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
          pcm.push_back(static_cast<uint8_t>(
              std::lround(128 + 127 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate))));
    }
    SpectrumAnalyzer a;
    auto block = sentinel_block();
    // The return value is half the sample rate, the highest frequency the spectrum can hold.
    EXPECT_EQ(a.analyse(pcm.data(), pcm.size(), pcm_format(rate, c.channels, c.bits), block.data()), 22050);
    // Both branches follow 100 log10(n/2): 1,024 gives 301.03, and the 4,096-frame case gives 100
    // log10(2048) = 331.1, cut to 331.
    const int expected = c.frames == 2048 ? 301 : static_cast<int>(std::trunc(100 * std::log10(c.frames / 2.0)));
    for (int other = 0; other < kSpectrumBands; ++other) {
      // Bins are about 21.5 Hz wide at 2,048 frames, so two close low bands can fall on the same
      // bin. Comparing bins instead of band indexes lets both of them read the tone.
      if (band_bin(other, c.frames, rate) == bin) {
        EXPECT_NEAR(block[other], expected, 2) << c.name << " band " << kBandHz[band] << " Hz";
      } else {
        EXPECT_LE(block[other], 0) << c.name << " sine on " << kBandHz[band] << " Hz, band " << kBandHz[other];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BandTable,
                         ::testing::Values(BandCase{"stereo16", 2, 16, 2048}, BandCase{"mono16", 1, 16, 2048},
                                           BandCase{"mono8", 1, 8, 2048}, BandCase{"stereo8", 2, 8, 2048},
                                           // longer than the 2,048-frame capacity: the vectors grow
                                           BandCase{"stereo16_long", 2, 16, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpectrumAnalyzer, BinsOfTheSystemsFrame) {
  // 2,048 stereo frames at 44,100 Hz: 30 Hz reads bin 1, 16 kHz bin 743.
  EXPECT_EQ(band_bin(0, 2048, 44100), 1u);
  EXPECT_EQ(band_bin(22, 2048, 44100), 743u);
  // The sine test above proves the analyser reads those bins; here the edge
  // bin itself: a sine on bin 743 lights the 16 kHz band, one on 744 does not.
  for (const auto& [bin, lit] : {std::pair{743, true}, std::pair{744, false}}) {
    // Bin 744 lies at about 16,020.7 Hz, just past the band's nominal 16 kHz, and bin 743 just
    // below it. Testing both shows that the band reads a single bin and not a range around its
    // frequency.
    const auto pcm = sine16(bin * 44100.0 / 2048, 32767, 44100, 2, 2048);
    SpectrumAnalyzer a;
    auto block = sentinel_block();
    a.analyse(pcm.data(), pcm.size(), pcm_format(44100, 2, 16), block.data());
    if (lit) {
      EXPECT_NEAR(block[22], 301, 2);
    } else {
      EXPECT_LE(block[22], 0);
    }
  }
}

TEST(SpectrumAnalyzer, QuietSineReadsNegative) {
  // 70 dB below full scale: 100 log10(10^-3.5 * 1024) = -48.97.
  const double amplitude = 32767 * std::pow(10.0, -70.0 / 20);
  const size_t bin = band_bin(12, 2048, 44100);
  const auto pcm = sine16(bin * 44100.0 / 2048, amplitude, 44100, 2, 2048);
  SpectrumAnalyzer a;
  auto block = sentinel_block();
  a.analyse(pcm.data(), pcm.size(), pcm_format(44100, 2, 16), block.data());
  EXPECT_NEAR(block[12], -49, 2);
}

struct ZeroCase {
  const char* name;
  std::vector<uint8_t> pcm;
  WaveFormat format;
};

// Input that can't be analysed must still overwrite the bands with zeros, unlike a frame count
// that is no power of two, which leaves the block alone. The cases cover silence, formats outside
// the supported ones, a zero block align that would otherwise be a divisor, 3 bytes where a frame
// takes 4, and a single frame.
TEST(SpectrumAnalyzer, UnsupportedOrEmptyGivesZeros) {
  const std::vector<ZeroCase> cases = {
      {"silence", std::vector<uint8_t>(8192, 0), pcm_format(44100, 2, 16)},
      {"24-bit", sine16(1000, 30000, 44100, 2, 2048), pcm_format(44100, 2, 24)},
      {"three channels", sine16(1000, 30000, 44100, 3, 2048), pcm_format(44100, 3, 16)},
      {"block align 0", sine16(1000, 30000, 44100, 2, 2048), [] {
         auto f = pcm_format(44100, 2, 16);
         f.block_align = 0;
         return f;
       }()},
      {"no whole frame", std::vector<uint8_t>{1, 2, 3}, pcm_format(44100, 2, 16)},
      {"one frame", sine16(1000, 30000, 44100, 2, 1, 1.0), pcm_format(44100, 2, 16)},
  };
  for (const auto& c : cases) {
    SpectrumAnalyzer a;
    // A loud analysis first, so a value left over from it would show.
    const auto loud = sine16(1000, 32767, 44100, 2, 2048);
    auto block = sentinel_block();
    a.analyse(loud.data(), loud.size(), pcm_format(44100, 2, 16), block.data());
    // Refill the block as well, so the zeros must come from the second call and not from the loud
    // one.
    block = sentinel_block();
    a.analyse(c.pcm.data(), c.pcm.size(), c.format, block.data());
    for (int i = 0; i < kSpectrumBands; ++i) EXPECT_EQ(block[i], 0) << c.name << " slot " << i;
    // Slots after the last band don't belong to the analyser and must keep their fill.
    for (int i = kSpectrumBands; i < 30; ++i) EXPECT_EQ(block[i], kSentinel) << c.name << " slot " << i;
  }
}

// At 22,050 Hz the spectrum ends at 11,025 Hz, so the top two bands have no bin to read and get
// the fixed value 1.
TEST(SpectrumAnalyzer, BandsAtOrAboveHalfTheRateReadOne) {
  const auto pcm = sine16(1000, 20000, 22050, 2, 2048);
  SpectrumAnalyzer a;
  auto block = sentinel_block();
  EXPECT_EQ(a.analyse(pcm.data(), pcm.size(), pcm_format(22050, 2, 16), block.data()), 11025);
  EXPECT_EQ(block[21], 1);
  EXPECT_EQ(block[22], 1);
  EXPECT_NE(block[20], 1);  // 10 kHz is below 11,025 and reads the spectrum
}

// 1,000 frames can't go through a power-of-two transform. The call reports this by returning 0 and
// leaves all 30 slots as they were, so a caller must check the result before using the block.
TEST(SpectrumAnalyzer, FrameCountNotPowerOfTwoWritesNothing) {
  const auto pcm = sine16(1000, 30000, 44100, 2, 1000);
  SpectrumAnalyzer a;
  auto block = sentinel_block();
  EXPECT_EQ(a.analyse(pcm.data(), pcm.size(), pcm_format(44100, 2, 16), block.data()), 0);
  for (int v : block) EXPECT_EQ(v, kSentinel);
  // The analyser stays usable.
  const auto good = sine16(1000, 30000, 44100, 2, 2048);
  EXPECT_EQ(a.analyse(good.data(), good.size(), pcm_format(44100, 2, 16), block.data()), 22050);
  EXPECT_GT(block[12], 200);
}

// Capacity comes from the format and not from the data passed in: 60 ms of 88,200 bytes a second
// is 5,292 bytes, although only 256 frames are given.
TEST(SpectrumAnalyzer, CapacityIsSixtyMillisecondsRoundedUp) {
  SpectrumAnalyzer a;
  auto block = sentinel_block();
  const auto pcm = sine16(1000, 30000, 44100, 2, 256);
  a.analyse(pcm.data(), pcm.size(), pcm_format(44100, 2, 16), block.data());
  EXPECT_EQ(a.capacity(), 2048u);  // 5,292 bytes -> 8,192 -> 2,048 frames of 4
  // The same 1,024 bytes now count as 512 mono frames, still a power of two. Halving the block
  // align doubles the frames that fit into 8,192 bytes, and an analyser already in use must follow
  // the change.
  a.analyse(pcm.data(), pcm.size(), pcm_format(44100, 1, 16), block.data());
  EXPECT_EQ(a.capacity(), 4096u);  // block align 2
}

// The transform's forward direction turns by +2 pi k t / n (its inverse by
// the opposite angle, divided by n); the analyser reads only power, which is
// the same either way.
std::vector<std::complex<double>> naive_dft(const std::vector<float>& re, const std::vector<float>& im) {
  const size_t n = re.size();
  std::vector<std::complex<double>> out(n);
  // Each output sums over all inputs, so the cost grows with n squared; at the largest size
  // tested, 512, that is 262,144 steps.
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum;
    for (size_t t = 0; t < n; ++t)
      sum += std::complex<double>(re[t], im[t]) *
             std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(k * t) / static_cast<double>(n));
    out[k] = sum;
  }
  return out;
}

TEST(Fft, MatchesNaiveDftAndInverts) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1000, 1000);
  for (size_t n : {1u, 2u, 4u, 8u, 64u, 512u}) {
    std::vector<float> re(n), im(n), ore(n), oim(n), back_re(n), back_im(n);
    for (size_t i = 0; i < n; ++i) {
      re[i] = dist(rng);
      im[i] = dist(rng);
    }
    media::fft(n, re.data(), im.data(), ore.data(), oim.data(), false);
    const auto ref = naive_dft(re, im);
    // Float error grows with the size of the sums, so the tolerance is a thousandth of the largest
    // reference magnitude. A fixed limit would be too strict for 512 points or too loose for one.
    double scale = 0;
    for (const auto& c : ref) scale = std::max(scale, std::abs(c));
    for (size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(ore[k], ref[k].real(), 1e-3 * scale) << "n " << n << " k " << k;
      EXPECT_NEAR(oim[k], ref[k].imag(), 1e-3 * scale) << "n " << n << " k " << k;
    }
    media::fft(n, ore.data(), oim.data(), back_re.data(), back_im.data(), true);
    for (size_t i = 0; i < n; ++i) {
      // Inputs lie within 1,000 of zero, so this allows an error of 1. It also pins the division
      // by n: without it the values would come back n times too large.
      EXPECT_NEAR(back_re[i], re[i], 1e-3 * 1000) << "n " << n;
      EXPECT_NEAR(back_im[i], im[i], 1e-3 * 1000) << "n " << n;
    }
  }
}

TEST(Fft, RejectsMissingArraysAndBadSizes) {
  std::vector<float> a(8), b(8), c(8);
  // Turns the outcome into text so one comparison checks both that the call threw and which
  // message it gave. Another exception type passes through and fails the test.
  const auto message = [](auto&& fn) -> std::string {
    try {
      fn();
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "no exception";
  };
  EXPECT_EQ(message([&] { media::fft(8, nullptr, nullptr, b.data(), c.data(), false); }), "Invalid argument");
  EXPECT_EQ(message([&] { media::fft(8, a.data(), nullptr, nullptr, c.data(), false); }), "Invalid argument");
  EXPECT_EQ(message([&] { media::fft(8, a.data(), nullptr, b.data(), nullptr, false); }), "Invalid argument");
  // The required arrays are present here and just the imaginary input is null, so the size is what
  // gets rejected: first zero, then 6.
  EXPECT_EQ(message([&] { media::fft(0, a.data(), nullptr, b.data(), c.data(), false); }),
            "Number of samples must be power of 2");
  EXPECT_EQ(message([&] { media::fft(6, a.data(), nullptr, b.data(), c.data(), false); }),
            "Number of samples must be power of 2");
  EXPECT_EQ(message([&] { media::power_spectrum(8, a.data(), nullptr, c.data()); }), "Invalid argument");
}

}  // namespace
