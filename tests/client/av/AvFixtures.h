#pragma once

// What the receive-side tests share: the program folder pointed at the
// folder holding the libraries (or another), the process's settings with a
// few values replaced, and the lecturer's stream cut into the packets the
// relay carries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "client/av/net/MediaWire.h"
#include "client/av/net/VideoSlices.h"
#include "platform/Settings.h"
#include "tests/peer/DemoLecturer.h"

namespace av_test {

// Replaces the process's settings for one test; the old ones come back after.
class ScopedSettings {
 public:
  explicit ScopedSettings(std::vector<std::pair<std::string, std::string>> values,
                          const std::string& program_folder = LIBRARIES_DIR) {
    old_ = *platform::settings();
    platform::Settings s = platform::Settings().with("Paths", "ProgramFolder", program_folder);
    s = s.with("Audio", "Output", "null").with("Audio", "Input", "tone");
    for (const auto& [key, value] : values) {
      const auto slash = key.find('/');
      s = s.with(key.substr(0, slash), key.substr(slash + 1), value);
    }
    platform::replace_settings(std::move(s));
  }
  ~ScopedSettings() { platform::replace_settings(std::move(old_)); }

 private:
  platform::Settings old_;
};

// The strongest of the frequencies 200..2000 Hz (10 Hz apart) in a 16-bit
// stereo WAV, over its middle second.
inline double peak_hz(const std::filesystem::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 + 4 * 44100) return 0;
  const size_t frames = (b.size() - 44) / 4;
  const size_t from = frames / 2 - 22050;
  double best = 0, best_hz = 0;
  for (int hz = 200; hz <= 2000; hz += 10) {
    double re = 0, im = 0;
    for (size_t i = 0; i < 44100; ++i) {
      const auto v = static_cast<int16_t>(b[44 + (from + i) * 4] | (b[45 + (from + i) * 4] << 8));
      const double a = 2 * M_PI * hz * static_cast<double>(i) / 44100.0;
      re += v * std::cos(a);
      im += v * std::sin(a);
    }
    if (re * re + im * im > best) {
      best = re * re + im * im;
      best_hz = hz;
    }
  }
  return best_hz;
}

using Bytes = std::vector<uint8_t>;

inline Bytes audio_packet(int32_t index, uint32_t time, const Bytes& aac) {
  Bytes p(avnet::kAudioHeaderSize + aac.size());
  avnet::TAudioFramePackHeader h;
  h.Cmd = avnet::kAudioCmd;
  h.Index = index;
  h.FrameTime = time;
  h.FrameSize = static_cast<int32_t>(aac.size());
  std::memcpy(p.data(), &h, sizeof h);
  std::copy(aac.begin(), aac.end(), p.begin() + avnet::kAudioHeaderSize);
  return p;
}

// The slices of one encoded frame; slice k carries the time `first_time` + k.
inline std::vector<Bytes> video_packets(int32_t number, uint32_t first_time, bool key, const Bytes& encoded) {
  Bytes whole(avnet::kVideoHeaderSize + encoded.size());
  avnet::TVideoFramePackHeader h;
  h.CMD = avnet::kVideoCmd;
  h.FrameIndex = number;
  h.FrameDispMode = static_cast<uint16_t>(avnet::TVideoDispMode::vm320);
  h.FrameFlag = static_cast<uint8_t>(avnet::kVideoFlag | (key ? avnet::kVideoKeyBit : 0));
  h.FrameSize = static_cast<int32_t>(encoded.size());
  std::copy(encoded.begin(), encoded.end(), whole.begin() + avnet::kVideoHeaderSize);
  std::vector<Bytes> out;
  avnet::TVideoSplitPackage split;
  bool more = true;
  for (int32_t k = 0; more; ++k) {
    h.FrameTime = first_time + static_cast<uint32_t>(k);
    std::memcpy(whole.data(), &h, sizeof h);
    int32_t n = 0;
    const uint8_t* slice = nullptr;
    if (!split.SplitePackage(whole.data(), static_cast<int32_t>(whole.size()), more, n, slice, k)) break;
    out.emplace_back(slice, slice + n);
  }
  return out;
}

inline std::vector<fakepeer::LecturerVideo::Frame> lecture(int count, int width = 320, int height = 240) {
  try {
    return fakepeer::lecture_stream(count, width, height);
  } catch (const fakepeer::NoEncoder& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

}  // namespace av_test
