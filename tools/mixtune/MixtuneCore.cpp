/*
 * Decides which device and line each trackbar means, and carries out a recording mode as mutes,
 * multiplexer choices and a settings entry. Devices are looked up again through devices_ for each
 * operation, so no device number is remembered between calls. Selecting a recording line tries its
 * mute first and falls back to select_by_mux.
 */
#include "tools/mixtune/MixtuneCore.h"

#include <algorithm>

#include "tools/mixtune/MixtuneIni.h"

namespace mixtune {

namespace {

constexpr const char* kSection = "General";
constexpr const char* kKey = "Mic";

bool is_recording(Track track) { return track == Track::StereoMix || track == Track::MicRecording; }

}  // namespace

LineUse TrackLine(Track track) {
  switch (track) {
    case Track::Master: return LineUse::MasterPlayback;
    case Track::Accompaniment: return LineUse::Accompaniment;
    case Track::MicPlayback: return LineUse::MicPlayback;
    case Track::StereoMix: return LineUse::StereoMixRecording;
    case Track::MicRecording: return LineUse::MicRecording;
  }
  return LineUse::Other;
}

MixtuneCore::MixtuneCore(MixerDevices& devices, std::filesystem::path ini_file)
    : devices_(devices), ini_file_(std::move(ini_file)) {}

int MixtuneCore::StoredMode() const { return ReadIniInt(ini_file_, kSection, kKey, kStereoMixMode); }

// Starts at 1 because device 0 serves playback. With a single device the loop never runs, so the
// recording trackbars have no device and only the multiplexer route is left.
std::optional<int> MixtuneCore::recording_device(LineUse line) {
  const int count = devices_.DeviceCount();
  for (int device = 1; device < count; ++device) {
    if (devices_.FindLine(device, line)) return device;
  }
  return std::nullopt;
}

std::optional<int> MixtuneCore::TrackDevice(Track track) {
  if (is_recording(track)) return recording_device(TrackLine(track));
  if (devices_.DeviceCount() > 0 && devices_.FindLine(0, TrackLine(track))) return 0;
  return std::nullopt;
}

Positions MixtuneCore::ReadPositions() {
  Positions positions{};
  for (int i = 0; i < kTracks; ++i) {
    const auto track = static_cast<Track>(i);
    const auto device = TrackDevice(track);
    if (!device) continue;
    if (auto volume = devices_.GetVolume(*device, TrackLine(track))) positions[static_cast<size_t>(i)] = *volume;
  }
  return positions;
}

void MixtuneCore::ApplyAll(const Positions& positions) {
  for (int i = 0; i < kTracks; ++i) {
    const auto track = static_cast<Track>(i);
    const LineUse line = TrackLine(track);
    const auto device = TrackDevice(track);
    if (!device) continue;
    const auto controls = devices_.FindLine(*device, line);
    if (!controls || !controls->volume) continue;
    const long position = positions[static_cast<size_t>(i)];
    // Out of range means skipped, not clamped: with a control of 0..100, position 200 leaves the
    // line as it was and the next track still gets its turn.
    if (position < controls->volume->min || position > controls->volume->max) continue;
    devices_.SetVolume(*device, line, position);
  }
}

bool MixtuneCore::select_by_mux(int device, LineUse line) {
  const std::vector<LineUse> sources = devices_.RecordingSources(device);
  const auto found = std::find(sources.begin(), sources.end(), line);
  if (found == sources.end()) return false;
  auto items = devices_.MuxItems(device);
  if (!items || items->empty()) return false;
  const auto source = static_cast<long>(found - sources.begin());
  // Items run opposite to sources: with three items, source 0 is item 2 and source 2 is item 0.
  // More sources than items could make this negative, hence the check below.
  const long item = static_cast<long>(items->size()) - 1 - source;
  if (item < 0) return false;
  // Clears the old selection so that exactly one item is true.
  std::fill(items->begin(), items->end(), false);
  (*items)[static_cast<size_t>(item)] = true;
  return devices_.SetMuxItems(device, *items);
}

// `mute` matters only on the first route. The multiplexer fallback selects the line whatever
// `mute` says, so the last successful call decides the source there.
bool MixtuneCore::SelectRecordingLine(LineUse line, bool mute) {
  if (const auto device = recording_device(line)) {
    const auto controls = devices_.FindLine(*device, line);
    // A missing mute control or a failed write doesn't end the attempt; the multiplexers are tried
    // next.
    if (controls && controls->mute && devices_.SetMute(*device, line, mute)) return true;
  }
  const int count = devices_.DeviceCount();
  for (int device = 0; device < count; ++device) {
    if (select_by_mux(device, line)) return true;
  }
  return false;
}

void MixtuneCore::ApplyMode(int mode) {
  if (mode != kStereoMixMode && mode != kMicrophoneMode) return;
  // The wanted line comes last in both branches, because on a multiplexer each call replaces the
  // choice before it. Where the lines have mutes, mode 0 leaves both open and mode 1 mutes the
  // stereo mix.
  if (mode == kStereoMixMode) {
    SelectRecordingLine(LineUse::MicRecording, false);
    SelectRecordingLine(LineUse::StereoMixRecording, false);
  } else {
    SelectRecordingLine(LineUse::StereoMixRecording, true);
    SelectRecordingLine(LineUse::MicRecording, false);
  }
  if (devices_.DeviceCount() > 0) {
    const auto controls = devices_.FindLine(0, LineUse::MicPlayback);
    if (controls && controls->mute) devices_.SetMute(0, LineUse::MicPlayback, false);
  }
  // The mode is stored whether or not a device accepted the selection, so it is applied again at
  // the next start.
  WriteIniString(ini_file_, kSection, kKey, mode == kStereoMixMode ? "0" : "1", ini_hook_);
}

}  // namespace mixtune
