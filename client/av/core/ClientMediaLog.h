#pragma once

// The media layers' trace lines in the client: daily-log lines to the daily
// log of the program folder, console lines to the debug console (standard
// output while "Debug.txt" exists).

#include <memory>

#include "client/av/net/MediaLog.h"

namespace av {

class ClientMediaLog final : public avnet::MediaLog {
 public:
  void console(const std::string& line) override;
  void daily(const std::string& line) override;
};

// The one shared instance.
std::shared_ptr<avnet::MediaLog> client_media_log();

}  // namespace av
