#include "engine/transport/TransportLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/Folders.h"

namespace transport {

namespace {
const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "debug";
    case LogLevel::kMessage:
      return "message";
    case LogLevel::kError:
      return "error";
  }
  return "?";
}
}  // namespace

FileTransportLog::FileTransportLog(std::filesystem::path file) : file_(std::move(file)) {}

void FileTransportLog::Write(LogLevel level, std::string_view text) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + "  [" + level_name(level) + "] ";
  line.append(text);
  line += '\n';

  std::lock_guard lock(mutex_);
  // Opened once, in append mode, so each line is one write that never
  // interleaves with the other writers of the file (the engine library and
  // the program); reopened on the next line after a failed write.
  if (fd_ < 0) {
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
  }
  if (::write(fd_, line.data(), line.size()) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FileTransportLog::~FileTransportLog() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path default_transport_log_file() {
  return platform::program_folder() / "Log" / "transport.log";
}

}  // namespace transport
