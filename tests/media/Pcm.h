#pragma once

// Synthetic PCM for the media tests and benchmarks.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace media_test {

// Interleaved 16-bit little-endian frames of a sine of `hz` at `amplitude`
// (full scale 32767), the same in every channel.
inline std::vector<uint8_t> sine16(double hz, double amplitude, int rate, int channels, size_t frames,
                                   double phase = 0.0) {
  std::vector<uint8_t> out(frames * channels * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase);
    const auto s = static_cast<int16_t>(std::lround(v));
    for (int c = 0; c < channels; ++c) {
      out[(i * channels + c) * 2] = static_cast<uint8_t>(s & 0xFF);
      out[(i * channels + c) * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
  }
  return out;
}

inline std::vector<int16_t> as_samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return s;
}

}  // namespace media_test
