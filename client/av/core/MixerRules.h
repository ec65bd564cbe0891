#pragma once

// What the mixer window does, without widgets: per branch of the volume
// library (the mixer API before system version 6, the endpoint API from 6
// on) the sliders' maximum, what a show reads into which slider, what each
// slider's move writes, and how a choice of recording source is applied.
//
// From 6 on, lines 2 to 4 are still read with GetVolume, which answers
// 0..65535; on sliders that end at 100 they are shown scaled (a raw value
// would always show full). Moving them writes nothing on that branch.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "outside/tunedeck/include/AVSetInterface.h"
#include "common/UserConfigStore.h"

namespace client::av {

enum class MixerBranch { BeforeSix, SixAndLater };

// The five sliders in the window's order: under "播放源控制" master, wave
// (accompaniment) and microphone playback, under "录音源控制" stereo mix
// and microphone recording.
enum class MixerSlider { Master, Wave, MicOut, Stereo, MicIn };
inline constexpr int kMixerSliders = 5;

// The volume library's line of a slider: 0, 3, 2, 4, 1.
int32_t MixerLine(MixerSlider slider);

// Slider values by MixerSlider.
using MixerValues = std::array<int64_t, kMixerSliders>;

// The recording source's index: the capture device index of the per-user
// store, 0 the microphone and 1 the stereo mix.
inline constexpr int32_t kMicSourceIndex = 0;
inline constexpr int32_t kMixSourceIndex = 1;

class MixerRules {
 public:
  explicit MixerRules(MixerBranch branch) : branch_(branch) {}

  MixerBranch Branch() const { return branch_; }

  // Every slider's maximum: 65535 before 6, 100 from 6 on.
  int64_t SliderMaximum() const;

  // The values a show gives the sliders, read in this order: before 6
  // GetVolume 1, 0, 3, 2, 4; from 6 GetEndpointVolume 1, 0, then
  // GetVolume 3, 2, 4 (scaled onto 0..100).
  MixerValues ReadShow(IAVSet& avset) const;

  // A slider moved to `value`: before 6 SetVolume(line, value) for every
  // slider; from 6 SetEndpointVolume(0 or 1, value) for the master and the
  // microphone, nothing for the other three.
  void WriteSlider(IAVSet& avset, MixerSlider slider, int64_t value) const;

  // "混音" is checked at show when the stored source is not the microphone.
  static bool MixCheckedAtShow(int32_t stored_index) { return stored_index != kMicSourceIndex; }

  // A recording source the user checked (`mix`: "混音", else "麦克风").
  // Before 6 it selects the source on the volume library (when there is
  // one). From 6 on the capture device index decides: the store takes it
  // (index and its decimal text as the name), saves it for `user_id`, and
  // `on_audio` gets it; the volume library is not involved.
  void ApplySource(bool mix, IAVSet* avset, common::TUserConfigManager* store, uint32_t user_id,
                   const std::function<void(int32_t)>& on_audio) const;

 private:
  MixerBranch branch_;
};

// The system's volume control: `name` itself when it holds a '/', else the
// first executable regular file of that name in the ':'-separated `path`
// (empty entries are the current folder, as shells take them). Nothing when
// there is none.
std::optional<std::filesystem::path> FindOnPath(std::string_view name, std::string_view path);

}  // namespace client::av
