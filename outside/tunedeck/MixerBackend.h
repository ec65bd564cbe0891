#pragma once

// What the volume-settings object drives: the elements of a sound card's
// mixer, one per line, each with its own raw value range.

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace tunedeck {

struct VolumeRange {
  long min = 0;
  long max = 0;
};

// The recording sources the mixer window chooses between.
enum class Source { Microphone, StereoMix };

class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  // The raw range of the line's element; nothing when the card lacks it.
  virtual std::optional<VolumeRange> range(int line) = 0;
  virtual std::optional<long> get(int line) = 0;
  virtual bool set(int line, long raw) = 0;
  virtual bool select_source(Source source) = 0;
};

// Lines held in memory, for tests: each line has the range it was given
// (none: the card lacks that element) and starts at its minimum.
class MemoryMixer final : public MixerBackend {
 public:
  explicit MemoryMixer(std::array<std::optional<VolumeRange>, 5> ranges);
  std::optional<VolumeRange> range(int line) override;
  std::optional<long> get(int line) override;
  bool set(int line, long raw) override;
  bool select_source(Source source) override;

  std::optional<Source> selected() const { return selected_; }

 private:
  std::array<std::optional<VolumeRange>, 5> ranges_;
  std::array<long, 5> values_{};
  std::optional<Source> selected_;
};

// The ALSA simple mixer of `card` ("default", "hw:0", ...): lines 0
// "Master", 1 "Capture", 2 "Mic" (playback), 3 "PCM", 4 "Mix" (capture).
// Null when the card cannot be opened; ALSA's own complaints are kept off
// standard error meanwhile.
std::unique_ptr<MixerBackend> open_alsa_mixer(const std::string& card);

}  // namespace tunedeck
