/*
 * Maps the five mixer sliders onto the audio settings object, with one set of rules for the
 * BeforeSix branch and another for the rest, and finds programs on a search path. The branch
 * decides a slider's range, which volume calls are read and written, and whether a source change
 * goes to the mixer or to the stored settings.
 */
#include "client/av/core/MixerRules.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace client::av {

namespace {

// A GetVolume answer (0..65535) on a slider that ends at 100.
int64_t endpoint_scale(int32_t value) {
  const int64_t v = std::clamp<int64_t>(value, 0, kMixerVolumeMax);
  // Adding half the divisor rounds to the nearest step: 500 gives (50000 + 32767) / 65535 = 1,
  // where plain division would give 0.
  return (v * kEndpointVolumeMax + kMixerVolumeMax / 2) / kMixerVolumeMax;
}

}  // namespace

// The numbers match those ReadShow passes directly, so a change here must be made there too.
int32_t MixerLine(MixerSlider slider) {
  switch (slider) {
    case MixerSlider::Master: return 0;
    case MixerSlider::Wave: return 3;
    case MixerSlider::MicOut: return 2;
    case MixerSlider::Stereo: return 4;
    case MixerSlider::MicIn: return 1;
  }
  return 0;
}

int64_t MixerRules::SliderMaximum() const {
  return branch_ == MixerBranch::BeforeSix ? kMixerVolumeMax : kEndpointVolumeMax;
}

MixerValues MixerRules::ReadShow(IAVSet& avset) const {
  MixerValues v{};
  auto at = [&v](MixerSlider s) -> int64_t& { return v[static_cast<size_t>(s)]; };
  if (branch_ == MixerBranch::BeforeSix) {
    at(MixerSlider::MicIn) = avset.GetVolume(1);
    at(MixerSlider::Master) = avset.GetVolume(0);
    at(MixerSlider::Wave) = avset.GetVolume(3);
    at(MixerSlider::MicOut) = avset.GetVolume(2);
    at(MixerSlider::Stereo) = avset.GetVolume(4);
    return v;
  }
  // These two are already on the slider's scale; the other three are read as mixer volumes and
  // scaled down.
  at(MixerSlider::MicIn) = avset.GetEndpointVolume(1);
  at(MixerSlider::Master) = avset.GetEndpointVolume(0);
  at(MixerSlider::Wave) = endpoint_scale(avset.GetVolume(3));
  at(MixerSlider::MicOut) = endpoint_scale(avset.GetVolume(2));
  at(MixerSlider::Stereo) = endpoint_scale(avset.GetVolume(4));
  return v;
}

void MixerRules::WriteSlider(IAVSet& avset, MixerSlider slider, int64_t value) const {
  // Clamped while still 64-bit, so the narrowing cannot change the value.
  const auto v = static_cast<int32_t>(std::clamp<int64_t>(value, 0, SliderMaximum()));
  if (branch_ == MixerBranch::BeforeSix) {
    avset.SetVolume(MixerLine(slider), v);
    return;
  }
  // In this branch Wave, MicOut and Stereo are shown but moving them writes nothing.
  if (slider == MixerSlider::Master || slider == MixerSlider::MicIn) avset.SetEndpointVolume(MixerLine(slider), v);
}

void MixerRules::ApplySource(bool mix, IAVSet* avset, common::TUserConfigManager* store, uint32_t user_id,
                             const std::function<void(int32_t)>& on_audio) const {
  // This branch switches the mixer at once and touches neither the store nor on_audio; the other
  // never uses avset.
  if (branch_ == MixerBranch::BeforeSix) {
    if (avset == nullptr) return;
    if (mix) {
      avset->SelectMixSource();
    } else {
      avset->SelectMicSource();
    }
    return;
  }
  const int32_t index = mix ? kMixSourceIndex : kMicSourceIndex;
  const std::u16string name = mix ? u"1" : u"0";
  if (store != nullptr) {
    store->SetAudioDevice(index, name);
    store->SetAudioDevIndex(user_id, index, name);
  }
  if (on_audio) on_audio(index);
}

std::optional<std::filesystem::path> FindOnPath(std::string_view name, std::string_view path) {
  if (name.empty()) return std::nullopt;
  auto runnable = [](const std::filesystem::path& p) {
    std::error_code ec;
    // Directories can carry the execute bit too, so access() alone would accept them. The
    // error_code form answers false for a missing file instead of throwing.
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  // A name with a slash is taken as a path itself and is not searched for.
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path p{std::string(name)};
    if (runnable(p)) return p;
    return std::nullopt;
  }
  size_t start = 0;
  // `<=` lets an empty last entry count: in "/usr/bin:" start becomes 9, equal to the size, and
  // the current directory is tried. An empty path tries it once as well.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view dir = path.substr(start, end - start);
    const std::filesystem::path candidate =
        (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(std::string(dir))) / std::string(name);
    if (runnable(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace client::av
