#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace media {

// One sound device as the system reports it.
struct DeviceInfo {
  std::string host_api;  // UTF-8
  std::string name;      // UTF-8
  int input_channels = 0;
  int output_channels = 0;
};

// Device types as callers pass them; only the low byte counts.
inline constexpr int32_t kInputDevices = 1;
inline constexpr int32_t kOutputDevices = 3;

// The devices of a type as an ordered map from display name
// ("host API:device") to friendly name (the device's name). The order of the
// map is what a device index means, for the name lists and for capture. A
// display name seen twice keeps the later name; an unknown type lists nothing.
using DeviceMap = std::map<std::u16string, std::u16string>;
DeviceMap device_map(const std::vector<DeviceInfo>& devices, int32_t type);

// The devices PortAudio reports (none when it has no device or cannot start).
std::vector<DeviceInfo> portaudio_devices();

// The inputs Audio/Input=tone offers, in index order: "Test tone" (440 Hz,
// slowly swelling) and "Test mix" (440 Hz and 100 Hz).
inline constexpr char16_t kToneDeviceName[] = u"Test tone";
inline constexpr char16_t kToneDisplayName[] = u"tone:Test tone";
inline constexpr char16_t kMixDeviceName[] = u"Test mix";
inline constexpr char16_t kMixDisplayName[] = u"tone:Test tone mix";

// The process's device lists: PortAudio's, with the input list replaced by
// the test tones when Audio/Input is "tone".
DeviceMap system_device_map(int32_t type);

// Copies the friendly name at `index` into `out`, zero-terminated, in at most
// `room` UTF-16 units (the terminator included), never splitting a surrogate
// pair; an index beyond the list gives an empty string.
void copy_device_name(const DeviceMap& map, int32_t index, char16_t* out, size_t room);

}  // namespace media
