#include "engine/core/EngineLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/Folders.h"
#include "platform/Text.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::tm local_time(const platform::Clock& clock) {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock.now());
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string format(const std::tm& t, const char* pattern) {
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, pattern, &t);
  return std::string(buf, n);
}

}  // namespace

fs::path engine_log_path(const platform::Clock& clock, const fs::path& program_folder) {
  return program_folder / "Log" / ("logDD" + format(local_time(clock), "%Y-%m-%d") + ".txt");
}

void WriteEngineLog(const platform::Clock& clock, std::u16string_view text) {
  WriteEngineLog(clock, platform::program_folder(), text);
}

void WriteEngineLog(const platform::Clock& clock, const fs::path& program_folder, std::u16string_view text) {
  const fs::path file = engine_log_path(clock, program_folder);
  std::string line = format(local_time(clock), "%Y-%m-%d %H:%M:%S") + "  " + platform::to_utf8(text);
  // One line stays one line: a text with breaks cannot forge further entries.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line += '\n';
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) fs::create_directories(file.parent_path(), ec);  // a folder made meanwhile by another writer
  // One append per line, so lines of two writers never interleave.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace engine
