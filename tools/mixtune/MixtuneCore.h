#pragma once

// What the mixer program does, without widgets: the five volumes it shows
// (playback lines on device 0, recording lines on the first device from 1
// on that has them), the two recording modes, and writing all five back
// whenever one moves. Volumes are what the lines' controls hold; the
// dialog's sliders run 0..65535 and a position outside a control's range
// is not written.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "tools/mixtune/MixerDevices.h"

namespace mixtune {

// The dialog's trackbars.
enum class Track { Master, Accompaniment, MicPlayback, StereoMix, MicRecording };
inline constexpr int kTracks = 5;
using Positions = std::array<long, kTracks>;

// The modes of the settings file's "Mic" key.
inline constexpr int kStereoMixMode = 0;
inline constexpr int kMicrophoneMode = 1;

// The line a trackbar drives.
LineUse TrackLine(Track track);

class MixtuneCore {
 public:
  MixtuneCore(MixerDevices& devices, std::filesystem::path ini_file);

  // The mode the settings file holds (0 without a file or key).
  int StoredMode() const;

  // The trackbars' positions as the lines hold them; 0 where a line or its
  // volume control is missing.
  Positions ReadPositions();

  // Mode 0 (stereo mix) or 1 (microphone): selects the recording source,
  // unmutes the microphone playback on device 0 and stores the mode. Any
  // other value does nothing.
  void ApplyMode(int mode);

  // Writes all five positions, each to its line, where it lies within the
  // control's range.
  void ApplyAll(const Positions& positions);

  // Selects a recording line: its mute set to `mute` on the first device
  // from 1 on that has it, else the recording multiplexer of the first
  // device (from 0) where that works. False when neither worked.
  bool SelectRecordingLine(LineUse line, bool mute);

  // The device a trackbar's line is on: 0 for playback, the first from 1
  // on that has it for recording; nothing when there is none.
  std::optional<int> TrackDevice(Track track);

  // Tests: fails the settings file's write before its rename.
  void SetIniWriteHook(std::function<void(const std::filesystem::path&)> hook) { ini_hook_ = std::move(hook); }

 private:
  std::optional<int> recording_device(LineUse line);
  bool select_by_mux(int device, LineUse line);

  MixerDevices& devices_;
  std::filesystem::path ini_file_;
  std::function<void(const std::filesystem::path&)> ini_hook_;
};

}  // namespace mixtune
