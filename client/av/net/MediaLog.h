#pragma once

// Where the media layers write their trace lines: the debug console and the
// daily log. The default sink drops everything; the client plugs in the real
// outlets, tests plug in a recorder. Called from any thread, never under a
// lock of the caller.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace avnet {

class MediaLog {
 public:
  virtual ~MediaLog() = default;
  virtual void console(const std::string& line) { (void)line; }
  virtual void daily(const std::string& line) { (void)line; }
};

// The silent sink, shared.
std::shared_ptr<MediaLog> silent_media_log();

// Keeps every line, for tests and diagnostics.
class RecordingMediaLog final : public MediaLog {
 public:
  void console(const std::string& line) override;
  void daily(const std::string& line) override;
  std::vector<std::string> console_lines() const;
  std::vector<std::string> daily_lines() const;
  size_t count_console(const std::string& line) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> console_;
  std::vector<std::string> daily_;
};

}  // namespace avnet
