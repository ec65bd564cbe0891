#pragma once

// The periods, caps and switches of the media transport, read from the
// settings (sections Timing and Media); the defaults are the service's.

#include <cstdint>

namespace platform {
class Settings;
}

namespace avnet {

struct MediaSettings {
  uint32_t scan_ms = 100;                 // loss scan period
  uint32_t request_interval_ms = 500;     // between two requests for one packet
  uint32_t silence_ms = 180000;           // a channel not heard for this long is not scanned
  uint32_t registration_tick_ms = 1000;   // registration thread tick
  uint32_t cache_step_ms = 30;            // cache output period
  uint32_t cache_delay_ms = 1500;         // jitter delay of both caches
  uint32_t audio_restart_ms = 10000;      // audio cache restarts beyond this lag or lead
  uint32_t video_restart_ms = 15000;      // video cache likewise
  uint32_t udp_send_buffer = 262144;      // SO_SNDBUF
  uint32_t udp_recv_buffer = 262144;      // SO_RCVBUF
  bool check_peer_port = false;           // also compare the peer's port
  uint32_t video_slices_per_step = 64;    // due slices one video step may release
  uint32_t audio_cache_max_items = 1024;
  uint32_t video_cache_max_items = 4096;
  uint32_t registration_token = 0;

  static MediaSettings from(const platform::Settings& s);
  // From the process-wide settings.
  static MediaSettings current();
};

}  // namespace avnet
