#pragma once

// libav*'s own messages (the decoder library's, the capture's encoders', the
// MP4 writer's: one libavutil per process) go to the media log's daily log
// instead of standard error, at a bounded rate: a hostile stream that makes
// the decoder complain about every frame costs a few lines, not a flood.
//
// Threads: libav calls the route from any of its threads.

#include <chrono>
#include <cstdint>
#include <memory>

#include "client/av/net/MediaLog.h"

namespace av {

struct CodecLogLimits {
  int lines_per_period = 20;
  std::chrono::milliseconds period{60'000};
};

// Routes libav's warnings and errors to `log` (replacing standard error);
// lines beyond the limit in a period are counted and told once the next
// period begins. Quieter levels are dropped.
void RouteCodecLog(std::shared_ptr<avnet::MediaLog> log, CodecLogLimits limits = {});

}  // namespace av
