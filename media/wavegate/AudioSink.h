#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "media/wavegate/WaveOutRing.h"

namespace media {

struct OutputFormat {
  int rate = 44100;
  int channels = 2;
  int bits = 16;
};

// The sound output behind a player's ring. The player queues blocks on the
// ring and then calls blocks_queued() on its own thread; the sink finishes
// blocks (advances the done index) when they have been played.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void blocks_queued() = 0;
};

// Opens the output for a ring; null when it cannot be opened (the player then
// discards what it decodes).
using SinkFactory = std::function<std::unique_ptr<AudioSink>(WaveOutRing&, const OutputFormat&)>;

// The output named by a value of the Audio/Output setting: "portaudio" (the
// default output device), "null" (blocks finish at once) or "file:<path>" (a
// WAV file; blocks finish at once). Anything else opens nothing.
std::unique_ptr<AudioSink> open_sink(std::string_view setting, WaveOutRing& ring, const OutputFormat& format);

// open_sink over the process's Audio/Output setting, read at each open.
SinkFactory settings_sink_factory();

}  // namespace media
