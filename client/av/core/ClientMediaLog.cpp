#include "client/av/core/ClientMediaLog.h"

#include "client/av/core/CodecLog.h"

#include "client/base/DailyLog.h"
#include "platform/Text.h"

namespace av {

void ClientMediaLog::console(const std::string& line) { client::DebugOut(platform::from_utf8(line)); }

void ClientMediaLog::daily(const std::string& line) { client::WriteDailyLog(line); }

std::shared_ptr<avnet::MediaLog> client_media_log() {
  static const auto log = [] {
    auto made = std::make_shared<ClientMediaLog>();
    // libav's complaints (a peer's broken pictures) join the media log.
    RouteCodecLog(made);
    return made;
  }();
  return log;
}

}  // namespace av
