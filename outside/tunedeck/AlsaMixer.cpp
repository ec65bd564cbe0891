#include <alsa/asoundlib.h>

#include <cstdarg>

#include "outside/tunedeck/MixerBackend.h"
#include "outside/tunedeck/QuietAlsa.h"
#include "platform/Library.h"

namespace tunedeck {

namespace {

struct LineElement {
  const char* name;
  bool capture;
};

constexpr LineElement kLines[5] = {
    {"Master", false}, {"Capture", true}, {"Mic", false}, {"PCM", false}, {"Mix", true},
};

class AlsaMixer final : public MixerBackend {
 public:
  explicit AlsaMixer(snd_mixer_t* mixer) : mixer_(mixer) {}
  ~AlsaMixer() override { snd_mixer_close(mixer_); }
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

  std::optional<VolumeRange> range(int line) override {
    snd_mixer_elem_t* e = element(line);
    if (e == nullptr) return std::nullopt;
    long min = 0;
    long max = 0;
    const int rc = kLines[line].capture ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                                        : snd_mixer_selem_get_playback_volume_range(e, &min, &max);
    if (rc != 0 || max < min) return std::nullopt;
    return VolumeRange{min, max};
  }

  std::optional<long> get(int line) override {
    snd_mixer_handle_events(mixer_);  // see changes made by others
    snd_mixer_elem_t* e = element(line);
    if (e == nullptr) return std::nullopt;
    long value = 0;
    const int rc = kLines[line].capture
                       ? snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &value)
                       : snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &value);
    if (rc != 0) return std::nullopt;
    return value;
  }

  bool set(int line, long raw) override {
    snd_mixer_elem_t* e = element(line);
    if (e == nullptr) return false;
    return (kLines[line].capture ? snd_mixer_selem_set_capture_volume_all(e, raw)
                                 : snd_mixer_selem_set_playback_volume_all(e, raw)) == 0;
  }

  // Records from the chosen element: its capture switch on, the other's off.
  bool select_source(Source source) override {
    snd_mixer_elem_t* mic = find("Mic");
    snd_mixer_elem_t* mix = find("Mix");
    snd_mixer_elem_t* on = source == Source::Microphone ? mic : mix;
    snd_mixer_elem_t* off = source == Source::Microphone ? mix : mic;
    if (on == nullptr || !snd_mixer_selem_has_capture_switch(on)) return false;
    if (off != nullptr && snd_mixer_selem_has_capture_switch(off)) snd_mixer_selem_set_capture_switch_all(off, 0);
    return snd_mixer_selem_set_capture_switch_all(on, 1) == 0;
  }

 private:
  snd_mixer_elem_t* find(const char* name) {
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer_, id);
  }

  snd_mixer_elem_t* element(int line) {
    if (line < 0 || line >= 5) return nullptr;
    snd_mixer_elem_t* e = find(kLines[line].name);
    if (e == nullptr) return nullptr;
    const bool has = kLines[line].capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
    return has ? e : nullptr;
  }

  snd_mixer_t* mixer_;
};

}  // namespace

std::unique_ptr<MixerBackend> open_alsa_mixer(const std::string& card) {
  // ALSA parses its configuration once and keeps it in its own globals for the
  // life of the process. In a program that does not link ALSA, unloading this
  // library would unload ALSA with it and leave that parsed configuration
  // where nothing reaches it, at every load. ALSA is therefore kept loaded;
  // the next load finds its configuration again.
  platform::keep_loaded_for_life(&snd_mixer_open);
  QuietAlsa quiet_alsa;
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) != 0) return nullptr;
  if (snd_mixer_attach(mixer, card.c_str()) != 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) != 0 ||
      snd_mixer_load(mixer) != 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return std::make_unique<AlsaMixer>(mixer);
}

}  // namespace tunedeck
