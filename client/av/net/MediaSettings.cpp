#include "client/av/net/MediaSettings.h"

#include <algorithm>

#include "platform/Settings.h"

namespace avnet {

namespace {

uint32_t u32(const platform::Settings& s, const char* section, const char* key, uint32_t fallback,
             uint32_t min = 0) {
  const int64_t v = s.integer(section, key, fallback);
  if (v < min || v > int64_t{UINT32_MAX}) return fallback;
  return static_cast<uint32_t>(v);
}

}  // namespace

MediaSettings MediaSettings::from(const platform::Settings& s) {
  MediaSettings m;
  m.scan_ms = u32(s, "Timing", "MediaScanMs", m.scan_ms, 1);
  m.request_interval_ms = u32(s, "Timing", "MediaRequestIntervalMs", m.request_interval_ms);
  m.silence_ms = u32(s, "Timing", "MediaSilenceMs", m.silence_ms);
  m.registration_tick_ms = u32(s, "Timing", "MediaRegistrationTickMs", m.registration_tick_ms, 1);
  m.cache_step_ms = u32(s, "Timing", "MediaCacheStepMs", m.cache_step_ms, 1);
  m.cache_delay_ms = u32(s, "Timing", "MediaCacheDelayMs", m.cache_delay_ms);
  m.audio_restart_ms = u32(s, "Timing", "MediaAudioRestartMs", m.audio_restart_ms);
  m.video_restart_ms = u32(s, "Timing", "MediaVideoRestartMs", m.video_restart_ms);
  m.udp_send_buffer = u32(s, "Media", "UdpSendBufferBytes", m.udp_send_buffer);
  m.udp_recv_buffer = u32(s, "Media", "UdpRecvBufferBytes", m.udp_recv_buffer);
  m.check_peer_port = s.boolean("Media", "CheckPeerPort", m.check_peer_port);
  m.video_slices_per_step = u32(s, "Media", "VideoSlicesPerStep", m.video_slices_per_step, 1);
  m.audio_cache_max_items = u32(s, "Media", "AudioCacheMaxItems", m.audio_cache_max_items, 1);
  m.video_cache_max_items = u32(s, "Media", "VideoCacheMaxItems", m.video_cache_max_items, 1);
  m.registration_token = static_cast<uint32_t>(s.integer("Media", "RegistrationToken", 0));
  return m;
}

MediaSettings MediaSettings::current() { return from(*platform::settings()); }

}  // namespace avnet
