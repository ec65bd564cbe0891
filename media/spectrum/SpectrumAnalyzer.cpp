/*
 * Measures how strong a set of fixed frequencies is in a block of PCM. The analyser unpacks the
 * samples to floats, transforms the left channel, squares the result into bin powers and reads one
 * bin per band as a logarithmic level. The transform length is the number of frames passed in, so
 * callers must supply a power of two; the exception fft throws otherwise is caught in the
 * analyser. Work vectors persist between calls.
 */
#include "media/spectrum/SpectrumAnalyzer.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace media {

namespace {

// n & (n - 1) clears the lowest set bit: 1024 leaves 0, 1000 leaves 992. Zero has to be excluded
// separately.
bool power_of_two(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

size_t next_power_of_two(size_t v) {
  size_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Mirrors the low bits of the index: with 3 bits, 3 (011) becomes 6 (110).
size_t reverse_bits(size_t index, unsigned bits) {
  size_t r = 0;
  for (unsigned i = 0; i < bits; ++i) {
    r = (r << 1) | (index & 1);
    index >>= 1;
  }
  return r;
}

int16_t le16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

}  // namespace

void fft(size_t n, const float* re_in, const float* im_in, float* re_out, float* im_out, bool inverse) {
  if (re_in == nullptr || re_out == nullptr || im_out == nullptr) throw std::invalid_argument("Invalid argument");
  if (!power_of_two(n)) throw std::invalid_argument("Number of samples must be power of 2");

  const unsigned bits = static_cast<unsigned>(__builtin_ctzll(n));
  // Inputs are stored in bit-reversed order so the passes below can work in place. The output
  // arrays must not overlap the inputs, which are still being read here.
  for (size_t i = 0; i < n; ++i) {
    const size_t j = reverse_bits(i, bits);
    re_out[j] = re_in[i];
    im_out[j] = im_in != nullptr ? im_in[i] : 0.0f;
  }

  // The forward direction uses a positive exponent, the conjugate of the common convention; for
  // real input the powers come out the same.
  const double angle = inverse ? -2.0 * std::numbers::pi : 2.0 * std::numbers::pi;
  size_t block_end = 1;
  // Each pass joins pairs of finished transforms of block_end points into one of block points.
  // With n = 1 no pass runs and the output is the input.
  for (size_t block = 2; block <= n; block <<= 1) {
    const double delta = angle / static_cast<double>(block);
    // Twiddle factors by the cosine recurrence: w[k] = 2cos(delta) w[k-1] - w[k-2].
    const double sm2 = std::sin(-2 * delta), sm1 = std::sin(-delta);
    const double cm2 = std::cos(-2 * delta), cm1 = std::cos(-delta);
    const double w = 2 * cm1;
    for (size_t i = 0; i < n; i += block) {
      // The seeds are the factors for k = -2 and k = -1, so the first step yields exactly the
      // factor for k = 0, about 1 + 0i. Reseeding per block keeps rounding errors from carrying
      // over.
      double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
      for (size_t j = i, k = 0; k < block_end; ++j, ++k) {
        const double ar0 = w * ar1 - ar2;
        ar2 = ar1;
        ar1 = ar0;
        const double ai0 = w * ai1 - ai2;
        ai2 = ai1;
        ai1 = ai0;
        const size_t m = j + block_end;
        const double tr = ar0 * re_out[m] - ai0 * im_out[m];
        const double ti = ar0 * im_out[m] + ai0 * re_out[m];
        // The upper element is written first because it needs the old value at j, which the lines
        // after it overwrite.
        re_out[m] = static_cast<float>(re_out[j] - tr);
        im_out[m] = static_cast<float>(im_out[j] - ti);
        re_out[j] = static_cast<float>(re_out[j] + tr);
        im_out[j] = static_cast<float>(im_out[j] + ti);
      }
    }
    block_end = block;
  }

  if (inverse) {
    const float scale = 1.0f / static_cast<float>(n);
    for (size_t i = 0; i < n; ++i) {
      re_out[i] *= scale;
      im_out[i] *= scale;
    }
  }
}

void power_spectrum(size_t n, const float* re, const float* im, float* power) {
  if (re == nullptr || im == nullptr || power == nullptr) throw std::invalid_argument("Invalid argument");
  // For real input the upper half mirrors the lower, so only n / 2 bins are kept.
  for (size_t k = 0; k < n / 2; ++k) power[k] = re[k] * re[k] + im[k] * im[k];
}

int32_t SpectrumAnalyzer::analyse(const uint8_t* pcm, size_t bytes, const WaveFormat& format, int32_t* block) {
  if (block == nullptr) return 0;
  const auto zero_levels = [block] {
    for (int i = 0; i < kSpectrumBands; ++i) block[i] = 0;
  };
  // A zero block align would divide by zero below: treated as any other
  // unsupported format.
  const bool supported = (format.bits == 16 || format.bits == 8) && (format.channels == 1 || format.channels == 2) &&
                         format.block_align != 0 && format.rate != 0;
  if (!supported || pcm == nullptr) {
    zero_levels();
    return 0;
  }

  // 60 ms of audio in bytes, rounded up to a power of two, as frames.
  capacity_bytes_ = next_power_of_two(static_cast<size_t>(format.avg_bytes_per_second * 0.06));
  // At 88,200 bytes a second, 60 ms is about 5,292 bytes, rounded up to 8,192, or 2,048 frames of
  // 4 bytes.
  capacity_ = capacity_bytes_ / format.block_align;

  const size_t frame_bytes = static_cast<size_t>(format.bits / 8) * format.channels;
  // A trailing partial frame is ignored.
  const size_t frames = bytes / frame_bytes;
  if (frames == 0) {
    zero_levels();
    return 0;
  }
  // Longer input than 60 ms grows the vectors rather than being cut.
  const size_t size = std::max(capacity_, frames);
  for (auto* v : {&left_, &right_, &re_, &im_, &power_}) v->resize(size);

  frames_ = frames;
  if (format.bits == 16) {
    for (size_t i = 0; i < frames; ++i) {
      const uint8_t* f = pcm + i * frame_bytes;
      left_[i] = le16(f);
      right_[i] = format.channels == 2 ? le16(f + 2) : left_[i];
    }
  } else {
    for (size_t i = 0; i < frames; ++i) {
      const uint8_t* f = pcm + i * frame_bytes;
      left_[i] = f[0];
      right_[i] = format.channels == 2 ? f[1] : f[0];
    }
  }

  try {
    fft(frames_, left_.data(), nullptr, re_.data(), im_.data(), false);
    power_spectrum(frames_, re_.data(), im_.data(), power_.data());
  } catch (const std::exception&) {
    frames_ = 0;
    return 0;
  }

  const uint32_t half_rate = format.rate / 2;
  // The squares of 127 and 32767: samples are not normalised on unpacking, so the power is brought
  // to scale here.
  const double scale = format.bits == 8 ? 16129.0 : 1073676289.0;
  for (int i = 0; i < kSpectrumBands; ++i) {
    const uint32_t f = kBandHz[i];
    // Bands at or above half the rate cannot be measured and are marked 1; at 22,050 Hz these are
    // 14,000 and 16,000 Hz.
    if (f >= half_rate) {
      block[i] = 1;
      continue;
    }
    // Example: 440 Hz with 1,024 frames at 22,050 Hz gives 20.43, so bin 20.
    const uint64_t bin = static_cast<uint64_t>(f) * frames_ / format.rate;
    // Only bins below n / 2 were computed; n = 1 has none.
    const float p = bin < frames_ / 2 ? power_[bin] : 0.0f;
    // A tenfold power change moves the level by 50. The power is not divided by the frame count,
    // so longer blocks give higher levels for the same tone. Zero power is caught because its
    // logarithm is infinite.
    block[i] = p > 0 ? static_cast<int32_t>(std::trunc(50.0 * std::log10(p / scale))) : 0;
  }
  frames_ = 0;
  return static_cast<int32_t>(half_rate);
}

}  // namespace media
