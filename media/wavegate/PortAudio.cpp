#include "media/wavegate/PortAudio.h"

#include <dlfcn.h>
#include <portaudio.h>

#include <mutex>

namespace media {

namespace {
std::mutex g_mutex;
int g_users = 0;

// PortAudio's host APIs (JACK's client library among them) keep state of
// their own in their libraries' globals for the life of the process. In a
// program that does not link PortAudio and loads and unloads the audio or
// capture library, PortAudio and those libraries would go with it and leave
// that state where nothing reaches it, at every load. PortAudio is therefore
// kept loaded (the handle is never closed); the libraries built on it still go.
void KeepPortAudioLoaded() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&Pa_Initialize), &info) == 0 || info.dli_fname == nullptr) return;
  ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
}  // namespace

PortAudioUse::PortAudioUse() {
  std::lock_guard lock(g_mutex);
  if (g_users == 0) KeepPortAudioLoaded();
  if (g_users == 0 && Pa_Initialize() != paNoError) return;
  ++g_users;
  ok_ = true;
}

PortAudioUse::~PortAudioUse() {
  if (!ok_) return;
  std::lock_guard lock(g_mutex);
  if (--g_users == 0) Pa_Terminate();
}

}  // namespace media
