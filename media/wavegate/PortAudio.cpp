#include "media/wavegate/PortAudio.h"

#include <portaudio.h>

#include <mutex>

#include "platform/Library.h"

namespace media {

namespace {
std::mutex g_mutex;
int g_users = 0;

}  // namespace

PortAudioUse::PortAudioUse() {
  std::lock_guard lock(g_mutex);
  // PortAudio's host APIs (JACK's client library among them) keep state of
  // their own in their libraries' globals for the life of the process. In a
  // program that does not link PortAudio and loads and unloads the audio or
  // capture library, PortAudio and those libraries would go with it and leave
  // that state where nothing reaches it, at every load. PortAudio is therefore
  // kept loaded; the libraries built on it still go.
  if (g_users == 0) platform::keep_loaded_for_life(&Pa_Initialize);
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
