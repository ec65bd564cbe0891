#pragma once

// Where the transport writes its log lines. Lines carry lengths, addresses
// and reasons, never body bytes: bodies carry password hashes.

#include <filesystem>
#include <mutex>
#include <string_view>

namespace transport {

enum class LogLevel { kDebug, kMessage, kError };

class TransportLog {
 public:
  virtual ~TransportLog() = default;
  // May be called from any thread.
  virtual void Write(LogLevel level, std::string_view text) = 0;
};

// Appends "yyyy-mm-dd hh:mm:ss  [level] text" lines to a file, creating its
// folder when missing. A file that cannot be opened loses its lines quietly:
// logging never stops the connection.
class FileTransportLog final : public TransportLog {
 public:
  explicit FileTransportLog(std::filesystem::path file);
  ~FileTransportLog() override;
  FileTransportLog(const FileTransportLog&) = delete;
  FileTransportLog& operator=(const FileTransportLog&) = delete;
  void Write(LogLevel level, std::string_view text) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  int fd_ = -1;  // guarded by mutex_
};

// "Log/transport.log" in the program folder.
std::filesystem::path default_transport_log_file();

}  // namespace transport
