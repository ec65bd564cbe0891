#pragma once

// The volume-settings object behind CreateAVSet: the interface's volumes
// scaled onto the raw ranges of a mixer's elements. Without a mixer every
// operation answers 0 and changes nothing; the first says so once on
// standard error.

#include <memory>
#include <mutex>
#include <string>

#include "outside/tunedeck/include/AVSetInterface.h"
#include "outside/tunedeck/MixerBackend.h"

namespace tunedeck {

// `value` (already within 0..top) onto `range`, rounded to the nearest.
long to_raw(int32_t value, int32_t top, VolumeRange range);
// A raw value back onto 0..top, rounded to the nearest and clamped.
int32_t from_raw(long raw, int32_t top, VolumeRange range);

class VolumeSet final : public platform::RefCounted<client::IAVSet> {
 public:
  // `mixer` null: no mixer; `card` names it in the line saying so.
  VolumeSet(std::unique_ptr<MixerBackend> mixer, std::string card);

  int32_t Unused3() override { return 0; }
  int32_t SelectMicSource() override { return select(Source::Microphone); }
  int32_t SelectMixSource() override { return select(Source::StereoMix); }
  int32_t Unused6() override { return 0; }
  int32_t Unused7() override { return 0; }
  int32_t Unused8() override { return 0; }
  int32_t Unused9() override { return 0; }
  int32_t Unused10() override { return 0; }
  int32_t SetVolume(int32_t line, int32_t value) override { return write(line, value, client::kMixerVolumeMax); }
  int32_t GetVolume(int32_t line) override { return read(line, client::kMixerVolumeMax); }
  int32_t Unused13() override { return 0; }
  int32_t Unused14() override { return 0; }
  int32_t GetEndpointVolume(int32_t line) override { return read(line, client::kEndpointVolumeMax); }
  int32_t SetEndpointVolume(int32_t line, int32_t value) override {
    return write(line, value, client::kEndpointVolumeMax);
  }

 private:
  // Whether there is a mixer; the first time there is none, says so.
  bool usable();
  int32_t select(Source source);
  int32_t write(int32_t line, int32_t value, int32_t top);
  int32_t read(int32_t line, int32_t top);

  std::mutex mutex_;  // one caller at a time talks to the mixer
  std::unique_ptr<MixerBackend> mixer_;
  std::string card_;
  bool told_ = false;
};

}  // namespace tunedeck
