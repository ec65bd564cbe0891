#include "client/av/core/ClientMediaLog.h"

#include "client/base/DailyLog.h"
#include "platform/Text.h"

namespace av {

void ClientMediaLog::console(const std::string& line) { client::DebugOut(platform::from_utf8(line)); }

void ClientMediaLog::daily(const std::string& line) { client::WriteDailyLog(line); }

std::shared_ptr<avnet::MediaLog> client_media_log() {
  static const auto log = std::make_shared<ClientMediaLog>();
  return log;
}

}  // namespace av
