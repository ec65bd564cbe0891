#include "client/av/net/MediaLog.h"

#include <algorithm>

namespace avnet {

std::shared_ptr<MediaLog> silent_media_log() {
  static const auto log = std::make_shared<MediaLog>();
  return log;
}

void RecordingMediaLog::console(const std::string& line) {
  std::lock_guard lock(mutex_);
  console_.push_back(line);
}

void RecordingMediaLog::daily(const std::string& line) {
  std::lock_guard lock(mutex_);
  daily_.push_back(line);
}

std::vector<std::string> RecordingMediaLog::console_lines() const {
  std::lock_guard lock(mutex_);
  return console_;
}

std::vector<std::string> RecordingMediaLog::daily_lines() const {
  std::lock_guard lock(mutex_);
  return daily_;
}

size_t RecordingMediaLog::count_console(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count(console_.begin(), console_.end(), line));
}

}  // namespace avnet
