#pragma once

// The client's loaders of outside libraries' interfaces are the platform's
// InterfaceLoader; the client's own write their failures to the daily log.

#include <string_view>

#include "platform/InterfaceLoader.h"

namespace client {

using LogSink = platform::LogSink;

template <platform::Interface I>
using InterfaceLoader = platform::InterfaceLoader<I>;

// A loader's log line into the daily log.
void WriteDailyLogSink(std::string_view line);

}  // namespace client
