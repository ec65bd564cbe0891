#pragma once

// The machine's sound cards through the ALSA simple mixer: device n is the
// n-th card. Lines by element: the speakers "Master", wave output "PCM",
// microphone playback "Mic" (playback side); microphone recording "Mic"
// (capture side), else "Capture"; stereo mix "Stereo Mix", "Mix" or
// "Loopback" (capture side). Volumes are presented as 0..65535 whatever the
// element's own range; a mute sets the element's switch to its opposite.
// The multiplexer is the card's enumerated capture element ("Capture
// Source", "Input Source"); its sources are listed in reverse item order,
// so that item = items - 1 - source picks the named item. Each call opens
// the card's mixer and closes it again. No card: no devices.

#include "tools/mixtune/MixerDevices.h"

namespace mixtune {

class AlsaMixerDevices final : public MixerDevices {
 public:
  int DeviceCount() override;
  std::optional<LineControls> FindLine(int device, LineUse line) override;
  std::optional<long> GetVolume(int device, LineUse line) override;
  bool SetVolume(int device, LineUse line, long value) override;
  bool SetMute(int device, LineUse line, bool mute) override;
  std::vector<LineUse> RecordingSources(int device) override;
  std::optional<std::vector<bool>> MuxItems(int device) override;
  bool SetMuxItems(int device, const std::vector<bool>& items) override;
};

// The line a multiplexer item of that name feeds: microphones, the stereo
// mix, or another source.
LineUse SourceLineOfItem(const char* name);

}  // namespace mixtune
