#pragma once

// The sound-card mixers the mixer program drives, numbered from 0: per
// device the lines it uses, each with an optional volume control (its own
// value range) and an optional mute, and the recording side's multiplexer
// (which source records). A missing device, line or control answers
// nothing and changes nothing.

#include <optional>
#include <vector>

namespace mixtune {

// The lines the program uses, and everything else a multiplexer may list.
enum class LineUse {
  MasterPlayback,        // the speakers
  Accompaniment,         // wave output
  MicPlayback,           // the microphone heard through the speakers
  RecordingDestination,  // what recording takes in
  MicRecording,
  StereoMixRecording,
  Other,
};

struct VolumeControl {
  long min = 0;
  long max = 0;
};

struct LineControls {
  std::optional<VolumeControl> volume;
  bool mute = false;  // the line has a mute control
};

class MixerDevices {
 public:
  virtual ~MixerDevices() = default;

  virtual int DeviceCount() = 0;
  // The line of that use on the device, with its controls.
  virtual std::optional<LineControls> FindLine(int device, LineUse line) = 0;
  // The volume of every channel alike (the first channel's).
  virtual std::optional<long> GetVolume(int device, LineUse line) = 0;
  virtual bool SetVolume(int device, LineUse line, long value) = 0;
  virtual bool SetMute(int device, LineUse line, bool mute) = 0;
  // The source lines of the device's recording destination, in source
  // order; empty when it has none.
  virtual std::vector<LineUse> RecordingSources(int device) = 0;
  // The recording multiplexer's items (true: selected), in item order,
  // which runs opposite to the source order; nothing when there is none.
  virtual std::optional<std::vector<bool>> MuxItems(int device) = 0;
  virtual bool SetMuxItems(int device, const std::vector<bool>& items) = 0;
};

}  // namespace mixtune
