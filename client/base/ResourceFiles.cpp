/*
 * Puts the disk behind the resource managers' file interface and the daily log behind their log
 * callback. Failures of the existence test and of writing come back as false, so the managers need
 * no exception handling for them.
 */
#include "client/base/ResourceFiles.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "client/base/DailyLog.h"
#include "common/AtomicFile.h"
#include "common/DamagedFiles.h"

namespace client {

namespace fs = std::filesystem;

namespace {

class DiskFiles final : public ResourceFiles {
 public:
  bool Exists(const fs::path& file) const override {
    std::error_code ec;
    // The error_code overload reports an unreadable path as absent instead of throwing.
    return fs::is_regular_file(file, ec);
  }
  std::optional<std::string> Read(const fs::path& file) const override { return ReadWholeFile(file); }
  bool Write(const fs::path& file, std::span<const uint8_t> bytes, mode_t mode) const override {
    try {
      WriteFileAtomic(file, bytes, mode);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  bool MoveAside(const fs::path& file) const override {
    return common::MoveDamagedAside(file, std::chrono::system_clock::now());
  }
};

}  // namespace

const ResourceFiles& ResourceFiles::Disk() {
  // Built on first use and kept until exit, since managers store only a reference.
  static const DiskFiles disk;
  return disk;
}

ResourceLog DailyResourceLog() {
  return [](std::string_view line) { WriteDailyLog(line); };
}

}  // namespace client
