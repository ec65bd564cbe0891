#pragma once

// How the resource managers (rights, faces, seals, pictures, templates)
// reach their files: the disk in the program; tests wrap it to count the
// opens and writes or to refuse them.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace client {

class ResourceFiles {
 public:
  virtual ~ResourceFiles() = default;
  // A regular file (or a link to one) is there.
  virtual bool Exists(const std::filesystem::path& file) const = 0;
  // The whole file; nullopt when it cannot be opened or read.
  virtual std::optional<std::string> Read(const std::filesystem::path& file) const = 0;
  // Replaces the file atomically, creating it with `mode`; false on failure
  // (the old file is then as it was).
  virtual bool Write(const std::filesystem::path& file, std::span<const uint8_t> bytes, mode_t mode) const = 0;
  // Moves a damaged file aside (kept, never deleted); false when it stays.
  virtual bool MoveAside(const std::filesystem::path& file) const = 0;

  // The disk, through the atomic writer; shared, stateless.
  static const ResourceFiles& Disk();
};

// Where the managers' diagnostics go: the daily log unless a test listens.
using ResourceLog = std::function<void(std::string_view line)>;
ResourceLog DailyResourceLog();

}  // namespace client
