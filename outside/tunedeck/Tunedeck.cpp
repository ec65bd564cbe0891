// libTunedeck.so: our stand-in for the outside volume-settings library. Its
// one export gives the interface over the ALSA mixer of the sound card the
// setting Mixer/Card names.

#include "outside/tunedeck/include/AVSetInterface.h"
#include "outside/tunedeck/VolumeSet.h"
#include "platform/Settings.h"

extern "C" __attribute__((visibility("default"))) void CreateAVSet(client::IAVSet** avset) {
  if (avset == nullptr) return;
  *avset = nullptr;
  try {
    const std::string card = platform::settings()->string("Mixer", "Card", "default");
    *avset = platform::make_ref<tunedeck::VolumeSet>(tunedeck::open_alsa_mixer(card), card).detach();
  } catch (...) {
    // Nothing crosses the library boundary; the caller holds no interface.
    *avset = nullptr;
  }
}
