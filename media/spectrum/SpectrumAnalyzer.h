#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// The fields of a PCM format description that the analyser reads.
struct WaveFormat {
  uint16_t tag = 1;  // PCM
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint32_t avg_bytes_per_second = 88200;
  uint16_t block_align = 4;
  uint16_t bits = 16;
};

// Levels travel in a block of thirty 32-bit slots; the analyser fills the
// first 23 and never touches the rest.
inline constexpr int kSpectrumSlots = 30;
inline constexpr int kSpectrumBands = 23;
inline constexpr uint32_t kBandHz[kSpectrumBands] = {30,   60,   100,  160,  240,  300,  350,   400,   440,   500,   600,  800,
                                                     1000, 1500, 2000, 2600, 3000, 4000, 6000, 8000, 10000, 14000, 16000};

// Radix-2 complex FFT over n points (n a power of two). `im_in` may be null
// (zeros). Throws std::invalid_argument "Invalid argument" for a missing
// array and "Number of samples must be power of 2" for a bad n. The inverse
// divides by n.
void fft(size_t n, const float* re_in, const float* im_in, float* re_out, float* im_out, bool inverse);

// power[k] = re[k]^2 + im[k]^2 for k < n / 2. Throws "Invalid argument" for a
// missing array.
void power_spectrum(size_t n, const float* re, const float* im, float* power);

// Turns one block of PCM into 23 band levels. One analyser per player or
// encoder thread; not shared between threads. The vectors are kept from call
// to call, so steady formats allocate only on the first call.
class SpectrumAnalyzer {
 public:
  // Fills slots 0..22 of `block`; answers half the sample rate, or 0 when the
  // format is unsupported, the input empty or the frame count not a power of
  // two (then the slots are left as they were). Never throws.
  int32_t analyse(const uint8_t* pcm, size_t bytes, const WaveFormat& format, int32_t* block);

  size_t capacity() const { return capacity_; }

 private:
  std::vector<float> left_, right_, re_, im_, power_;
  size_t capacity_ = 0;
  size_t capacity_bytes_ = 0;
  size_t frames_ = 0;  // frames of the analysis under way; 0 between analyses
};

}  // namespace media
