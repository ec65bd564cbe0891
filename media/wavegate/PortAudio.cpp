#include "media/wavegate/PortAudio.h"

#include <portaudio.h>

#include <mutex>

namespace media {

namespace {
std::mutex g_mutex;
int g_users = 0;
}  // namespace

PortAudioUse::PortAudioUse() {
  std::lock_guard lock(g_mutex);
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
