#pragma once

// Mixers held in memory: what the tests and a machine without a sound
// card use. Every write is also noted in `writes`, in order.

#include <map>
#include <string>
#include <vector>

#include "tools/mixtune/MixerDevices.h"

namespace mixtune {

class MemoryMixerDevices final : public MixerDevices {
 public:
  struct Line {
    std::optional<VolumeControl> volume;
    bool has_mute = false;
    long value = 0;
    bool muted = false;
  };
  struct Device {
    std::map<LineUse, Line> lines;
    std::vector<LineUse> recording_sources;
    std::optional<std::vector<bool>> mux;
  };

  std::vector<Device> devices;
  std::vector<std::string> writes;  // "volume 0 MasterPlayback 123", "mute 1 MicRecording 1", "mux 0 010"

  int DeviceCount() override { return static_cast<int>(devices.size()); }
  std::optional<LineControls> FindLine(int device, LineUse line) override;
  std::optional<long> GetVolume(int device, LineUse line) override;
  bool SetVolume(int device, LineUse line, long value) override;
  bool SetMute(int device, LineUse line, bool mute) override;
  std::vector<LineUse> RecordingSources(int device) override;
  std::optional<std::vector<bool>> MuxItems(int device) override;
  bool SetMuxItems(int device, const std::vector<bool>& items) override;

  Line* line(int device, LineUse use);
};

const char* LineName(LineUse line);

}  // namespace mixtune
