/*
 * Builds the ordered name lists from which a device index gets its meaning. Devices come from
 * PortAudio or, for inputs in tone mode, from a fixed pair; they are filtered by direction and
 * keyed by display name. The map sorts them, so an index does not follow PortAudio's own
 * numbering.
 */
#include "media/wavegate/DeviceList.h"

#include <portaudio.h>

#include <algorithm>

#include "media/wavegate/PortAudio.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace media {

DeviceMap device_map(const std::vector<DeviceInfo>& devices, int32_t type) {
  DeviceMap map;
  // Higher bits are dropped, so 0x101 lists inputs just as 1 does.
  const int32_t kind = type & 0xFF;
  if (kind != kInputDevices && kind != kOutputDevices) return map;
  for (const DeviceInfo& d : devices) {
    const int channels = kind == kInputDevices ? d.input_channels : d.output_channels;
    if (channels <= 0) continue;
    map[platform::from_utf8(d.host_api + ":" + d.name)] = platform::from_utf8(d.name);
  }
  return map;
}

std::vector<DeviceInfo> portaudio_devices() {
  std::vector<DeviceInfo> out;
  // Kept for the whole function, as the names read below belong to PortAudio until DeviceInfo
  // copies them.
  PortAudioUse pa;
  if (!pa.ok()) return out;
  // A negative count, PortAudio's error answer, makes the loop run zero times.
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    out.push_back(DeviceInfo{api != nullptr && api->name != nullptr ? api->name : "",
                             info->name != nullptr ? info->name : "", info->maxInputChannels,
                             info->maxOutputChannels});
  }
  return out;
}

DeviceMap system_device_map(int32_t type) {
  // Output types still list the real devices in tone mode.
  if ((type & 0xFF) == kInputDevices && platform::settings()->string("Audio", "Input", "portaudio") == "tone")
    return DeviceMap{{kToneDisplayName, kToneDeviceName}, {kMixDisplayName, kMixDeviceName}};
  return device_map(portaudio_devices(), type);
}

void copy_device_name(const DeviceMap& map, int32_t index, char16_t* out, size_t room) {
  if (out == nullptr || room == 0) return;
  out[0] = 0;
  if (index < 0 || static_cast<size_t>(index) >= map.size()) return;
  const std::u16string& name = std::next(map.begin(), index)->second;
  // One unit is kept for the terminator. With room 4 and a name of two letters plus a surrogate
  // pair, n starts at 3, ends on the high surrogate and drops to 2.
  size_t n = std::min(name.size(), room - 1);
  // A high surrogate whose partner would not fit is left out too.
  if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;
  std::copy_n(name.begin(), n, out);
  out[n] = 0;
}

}  // namespace media
