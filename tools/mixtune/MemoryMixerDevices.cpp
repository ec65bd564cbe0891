/*
 * Answers the mixer calls from the public `devices` vector, which its user fills in. The per-line
 * methods go through line(), which handles a missing device or line in one place, while the
 * multiplexer methods check the device number themselves. A write changes the stored state first
 * and then adds its text to `writes`, so a refused call leaves no trace in either.
 */
#include "tools/mixtune/MemoryMixerDevices.h"

namespace mixtune {

const char* LineName(LineUse line) {
  switch (line) {
    case LineUse::MasterPlayback: return "MasterPlayback";
    case LineUse::Accompaniment: return "Accompaniment";
    case LineUse::MicPlayback: return "MicPlayback";
    case LineUse::RecordingDestination: return "RecordingDestination";
    case LineUse::MicRecording: return "MicRecording";
    case LineUse::StereoMixRecording: return "StereoMixRecording";
    case LineUse::Other: return "Other";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "?";
}

// The pointer leads into the device's map, so it must not be kept once `devices` or its lines
// change. Looking up a missing line doesn't create it.
MemoryMixerDevices::Line* MemoryMixerDevices::line(int device, LineUse use) {
  if (device < 0 || device >= DeviceCount()) return nullptr;
  auto& lines = devices[static_cast<size_t>(device)].lines;
  auto it = lines.find(use);
  return it == lines.end() ? nullptr : &it->second;
}

std::optional<LineControls> MemoryMixerDevices::FindLine(int device, LineUse use) {
  const Line* l = line(device, use);
  if (l == nullptr) return std::nullopt;
  return LineControls{l->volume, l->has_mute};
}

std::optional<long> MemoryMixerDevices::GetVolume(int device, LineUse use) {
  const Line* l = line(device, use);
  if (l == nullptr || !l->volume) return std::nullopt;
  return l->value;
}

bool MemoryMixerDevices::SetVolume(int device, LineUse use, long value) {
  Line* l = line(device, use);
  if (l == nullptr || !l->volume) return false;
  // Stored as given, without comparing it to the control's min and max; MixtuneCore::ApplyAll
  // filters by range before it calls.
  l->value = value;
  writes.push_back("volume " + std::to_string(device) + " " + LineName(use) + " " + std::to_string(value));
  return true;
}

bool MemoryMixerDevices::SetMute(int device, LineUse use, bool mute) {
  Line* l = line(device, use);
  if (l == nullptr || !l->has_mute) return false;
  l->muted = mute;
  writes.push_back("mute " + std::to_string(device) + " " + LineName(use) + " " + (mute ? "1" : "0"));
  return true;
}

std::vector<LineUse> MemoryMixerDevices::RecordingSources(int device) {
  if (device < 0 || device >= DeviceCount()) return {};
  return devices[static_cast<size_t>(device)].recording_sources;
}

std::optional<std::vector<bool>> MemoryMixerDevices::MuxItems(int device) {
  if (device < 0 || device >= DeviceCount()) return std::nullopt;
  return devices[static_cast<size_t>(device)].mux;
}

bool MemoryMixerDevices::SetMuxItems(int device, const std::vector<bool>& items) {
  if (device < 0 || device >= DeviceCount()) return false;
  auto& mux = devices[static_cast<size_t>(device)].mux;
  // The stored multiplexer fixes the item count. How many entries are true isn't checked, so the
  // list is kept exactly as passed.
  if (!mux || mux->size() != items.size()) return false;
  *mux = items;
  std::string bits;
  // Item order, first item leftmost: false, true, false on device 0 is noted as "mux 0 010".
  for (bool b : items) bits += b ? '1' : '0';
  writes.push_back("mux " + std::to_string(device) + " " + bits);
  return true;
}

}  // namespace mixtune
