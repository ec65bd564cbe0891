#pragma once

// Shared by the mixer program's tests: a temporary folder and the memory
// mixers of a usual card (playback on device 0, recording on device 1).

#include <filesystem>
#include <string>

#include "common/AtomicFile.h"
#include "tests/common/TempDir.h"
#include "tools/mixtune/MemoryMixerDevices.h"

namespace mixtune::testing {

using TempFolder = testing_support::TempDir;

inline MemoryMixerDevices::Line volume_line(long value, long max = 65535, bool mute = true) {
  MemoryMixerDevices::Line l;
  l.volume = VolumeControl{0, max};
  l.value = value;
  l.has_mute = mute;
  return l;
}

// Device 0: the three playback lines; device 1: the two recording lines.
inline MemoryMixerDevices usual_card() {
  MemoryMixerDevices m;
  m.devices.resize(2);
  m.devices[0].lines[LineUse::MasterPlayback] = volume_line(60000);
  m.devices[0].lines[LineUse::Accompaniment] = volume_line(50000);
  m.devices[0].lines[LineUse::MicPlayback] = volume_line(40000);
  m.devices[1].lines[LineUse::MicRecording] = volume_line(30000);
  m.devices[1].lines[LineUse::StereoMixRecording] = volume_line(20000);
  return m;
}

inline std::string read_text(const std::filesystem::path& p) { return ReadWholeFile(p).value_or("<none>"); }

}  // namespace mixtune::testing
