/*
 * Turns requests about a device and a line into ALSA simple mixer calls. Apart from DeviceCount,
 * each AlsaMixerDevices method opens a CardMixer, resolves the line to an Element or asks for the
 * multiplexer, does its work and lets the destructor close the handle. No state survives between
 * calls, and an element pointer is usable only while the CardMixer it came from lives. Volumes are
 * scaled between the element's range and the presented one on the way in and out. Failure shows as
 * nullopt, false or an empty list.
 */
#include "tools/mixtune/AlsaMixerDevices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "outside/tunedeck/QuietAlsa.h"
#include "outside/tunedeck/VolumeSet.h"

namespace mixtune {

using tunedeck::QuietAlsa;

namespace {

constexpr int32_t kTop = 65535;

// The card number of device n: the n-th card ALSA lists.
int card_of(int device) {
  // The search starts from -1, and ALSA sets card back to -1 after the last one, which ends the
  // loop. Card numbers may have gaps: with cards 0 and 2 present, device 1 is card 2.
  if (device < 0) return -1;
  int card = -1;
  int n = 0;
  while (snd_card_next(&card) == 0 && card >= 0) {
    if (n++ == device) return card;
  }
  return -1;
}

// One open simple mixer of one card, closed when it goes.
class CardMixer {
 public:
  // Any failure leaves mixer_ null. find then answers null for every name, so callers test only
  // the element and not whether the card opened.
  explicit CardMixer(int device) {
    QuietAlsa quiet_alsa;
    const int card = card_of(device);
    if (card < 0 || snd_mixer_open(&mixer_, 0) != 0) {
      mixer_ = nullptr;
      return;
    }
    const std::string name = "hw:" + std::to_string(card);
    // The order matters: the handle is attached to a card, the simple element class is registered,
    // and only then does loading fill in the elements that find looks up.
    if (snd_mixer_attach(mixer_, name.c_str()) != 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) != 0 ||
        snd_mixer_load(mixer_) != 0) {
      // The handle is already open here, and the destructor skips a null mixer_, so it has to be
      // closed before the pointer is cleared.
      snd_mixer_close(mixer_);
      mixer_ = nullptr;
    }
  }
  ~CardMixer() {
    if (mixer_ != nullptr) snd_mixer_close(mixer_);
  }
  // A copy would close the same handle a second time.
  CardMixer(const CardMixer&) = delete;
  CardMixer& operator=(const CardMixer&) = delete;

  snd_mixer_elem_t* find(const char* name) const {
    if (mixer_ == nullptr) return nullptr;
    snd_mixer_selem_id_t* id = nullptr;
    // The id lives on this call's stack and serves only the lookup; the element returned belongs
    // to the mixer.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer_, id);
  }

  // The enumerated capture element that picks the recording source.
  snd_mixer_elem_t* mux() const {
    // The first name wins if a card has both. An element of that name that isn't enumerated is
    // passed over.
    for (const char* name : {"Capture Source", "Input Source"}) {
      snd_mixer_elem_t* e = find(name);
      if (e != nullptr && snd_mixer_selem_is_enumerated(e)) return e;
    }
    return nullptr;
  }

 private:
  snd_mixer_t* mixer_ = nullptr;
};

// A line's element and the side of it that the line is.
struct Element {
  snd_mixer_elem_t* elem = nullptr;
  bool capture = false;
};

// A volume or a switch alone is enough, so a line can be found and still have no volume or no
// mute. Callers check for the control they need.
bool has_side(snd_mixer_elem_t* e, bool capture) {
  return capture ? (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                 : (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e));
}

Element element(const CardMixer& mixer, LineUse line) {
  // Tries the names in order and skips an element that lacks the wanted side. If "Mic" has
  // playback controls only, MicRecording therefore goes on to "Capture".
  auto first = [&mixer](std::initializer_list<const char*> names, bool capture) {
    for (const char* name : names) {
      snd_mixer_elem_t* e = mixer.find(name);
      if (e != nullptr && has_side(e, capture)) return Element{e, capture};
    }
    return Element{};
  };
  switch (line) {
    case LineUse::MasterPlayback: return first({"Master"}, false);
    case LineUse::Accompaniment: return first({"PCM"}, false);
    case LineUse::MicPlayback: return first({"Mic"}, false);
    case LineUse::RecordingDestination: return first({"Capture"}, true);
    case LineUse::MicRecording: return first({"Mic", "Capture"}, true);
    case LineUse::StereoMixRecording: return first({"Stereo Mix", "Mix", "Loopback"}, true);
    case LineUse::Other: break;
  }
  return Element{};
}

// Needs a non-null e.elem, which the callers check first. A range with max not above min counts as
// no volume, since it leaves no span to scale over.
std::optional<tunedeck::VolumeRange> range_of(const Element& e) {
  const bool has = e.capture ? snd_mixer_selem_has_capture_volume(e.elem) : snd_mixer_selem_has_playback_volume(e.elem);
  if (!has) return std::nullopt;
  long min = 0;
  long max = 0;
  const int rc = e.capture ? snd_mixer_selem_get_capture_volume_range(e.elem, &min, &max)
                           : snd_mixer_selem_get_playback_volume_range(e.elem, &min, &max);
  if (rc != 0 || max <= min) return std::nullopt;
  return tunedeck::VolumeRange{min, max};
}

}  // namespace

// The name must not be null. Matching is case-sensitive, and the space in " Mic" makes it the
// start of a later word: "Front Mic" is a microphone, while plain "Microphone" gives Other, as
// does an empty name.
LineUse SourceLineOfItem(const char* name) {
  const std::string n(name);
  if (n == "Stereo Mix" || n == "Mix" || n == "Loopback") return LineUse::StereoMixRecording;
  if (n == "Mic" || n.find(" Mic") != std::string::npos) return LineUse::MicRecording;
  return LineUse::Other;
}

// Walks the cards just as card_of does, so 0 to n - 1 are the device numbers card_of accepts while
// the set of cards stays the same.
int AlsaMixerDevices::DeviceCount() {
  QuietAlsa quiet_alsa;
  int card = -1;
  int n = 0;
  while (snd_card_next(&card) == 0 && card >= 0) ++n;
  return n;
}

std::optional<LineControls> AlsaMixerDevices::FindLine(int device, LineUse line) {
  const CardMixer mixer(device);
  const Element e = element(mixer, line);
  if (e.elem == nullptr) return std::nullopt;
  LineControls controls;
  // Reports the presented scale, not the raw range, to match what GetVolume returns and SetVolume
  // accepts. A line with only a switch keeps volume empty.
  if (range_of(e)) controls.volume = VolumeControl{0, kTop};
  controls.mute = e.capture ? snd_mixer_selem_has_capture_switch(e.elem) : snd_mixer_selem_has_playback_switch(e.elem);
  return controls;
}

std::optional<long> AlsaMixerDevices::GetVolume(int device, LineUse line) {
  const CardMixer mixer(device);
  const Element e = element(mixer, line);
  if (e.elem == nullptr) return std::nullopt;
  const auto range = range_of(e);
  if (!range) return std::nullopt;
  long raw = 0;
  // Front left stands for the whole line; SetVolume writes every channel alike.
  const int rc = e.capture ? snd_mixer_selem_get_capture_volume(e.elem, SND_MIXER_SCHN_FRONT_LEFT, &raw)
                           : snd_mixer_selem_get_playback_volume(e.elem, SND_MIXER_SCHN_FRONT_LEFT, &raw);
  if (rc != 0) return std::nullopt;
  return tunedeck::from_raw(raw, kTop, *range);
}

bool AlsaMixerDevices::SetVolume(int device, LineUse line, long value) {
  // Checked while still a long, because the cast to int32_t below could turn a larger number into
  // one that looks valid.
  if (value < 0 || value > kTop) return false;
  const CardMixer mixer(device);
  const Element e = element(mixer, line);
  if (e.elem == nullptr) return false;
  const auto range = range_of(e);
  if (!range) return false;
  const long raw = tunedeck::to_raw(static_cast<int32_t>(value), kTop, *range);
  return (e.capture ? snd_mixer_selem_set_capture_volume_all(e.elem, raw)
                    : snd_mixer_selem_set_playback_volume_all(e.elem, raw)) == 0;
}

bool AlsaMixerDevices::SetMute(int device, LineUse line, bool mute) {
  const CardMixer mixer(device);
  const Element e = element(mixer, line);
  if (e.elem == nullptr) return false;
  if (e.capture) {
    // An ALSA switch is on when sound passes, so muting writes 0 and unmuting writes 1. Without a
    // switch the answer is false and nothing is written.
    return snd_mixer_selem_has_capture_switch(e.elem) && snd_mixer_selem_set_capture_switch_all(e.elem, mute ? 0 : 1) == 0;
  }
  return snd_mixer_selem_has_playback_switch(e.elem) && snd_mixer_selem_set_playback_switch_all(e.elem, mute ? 0 : 1) == 0;
}

std::vector<LineUse> AlsaMixerDevices::RecordingSources(int device) {
  const CardMixer mixer(device);
  snd_mixer_elem_t* mux = mixer.mux();
  if (mux == nullptr) return {};
  const int items = snd_mixer_selem_get_enum_items(mux);
  std::vector<LineUse> sources;
  // Counts down to give source order: of three items, item 2 becomes source 0 and item 0 becomes
  // source 2. A negative error count skips the loop and gives an empty list.
  for (int item = items - 1; item >= 0; --item) {
    char name[64] = {};
    // An unreadable name becomes empty and is listed as Other. Leaving it out would shift the
    // sources after it and break their mapping back to items.
    if (snd_mixer_selem_get_enum_item_name(mux, static_cast<unsigned>(item), sizeof name - 1, name) != 0) name[0] = 0;
    sources.push_back(SourceLineOfItem(name));
  }
  return sources;
}

std::optional<std::vector<bool>> AlsaMixerDevices::MuxItems(int device) {
  const CardMixer mixer(device);
  snd_mixer_elem_t* mux = mixer.mux();
  if (mux == nullptr) return std::nullopt;
  const int items = snd_mixer_selem_get_enum_items(mux);
  if (items <= 0) return std::nullopt;
  std::vector<bool> out(static_cast<size_t>(items), false);
  unsigned current = 0;
  // If the current item can't be read, the list still comes back with nothing selected; nullopt is
  // kept for a card without a usable multiplexer.
  if (snd_mixer_selem_get_enum_item(mux, SND_MIXER_SCHN_FRONT_LEFT, &current) == 0 && current < out.size()) {
    out[current] = true;
  }
  return out;
}

bool AlsaMixerDevices::SetMuxItems(int device, const std::vector<bool>& items) {
  const CardMixer mixer(device);
  snd_mixer_elem_t* mux = mixer.mux();
  // The sizes must agree for an index to mean the same item. A negative error count matches no
  // size and is refused here too.
  if (mux == nullptr || static_cast<int>(items.size()) != snd_mixer_selem_get_enum_items(mux)) return false;
  // The element holds one item per channel, so the first true entry is taken and later ones are
  // ignored.
  const auto chosen = std::find(items.begin(), items.end(), true);
  if (chosen == items.end()) return false;
  const auto item = static_cast<unsigned>(chosen - items.begin());
  // Front left alone decides success, and it is also the channel MuxItems reads back.
  if (snd_mixer_selem_set_enum_item(mux, SND_MIXER_SCHN_FRONT_LEFT, item) != 0) return false;
  // The element's other channels, where it has them (the rest refuse).
  for (int channel = SND_MIXER_SCHN_FRONT_LEFT + 1; channel <= SND_MIXER_SCHN_LAST; ++channel) {
    snd_mixer_selem_set_enum_item(mux, static_cast<snd_mixer_selem_channel_id_t>(channel), item);
  }
  return true;
}

}  // namespace mixtune
