#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "updater/core/HttpDownloader.h"

namespace updater {

// MD5 of a readable regular file as 32 upper-case hex digits; "Error" for
// anything else (missing, a folder, a FIFO that would block, unreadable).
std::string GetFileMD5(const std::filesystem::path& file);
// Size of a readable regular file; -1 for anything else.
int64_t GetLocalFileSize(const std::filesystem::path& file);
// Deletes the file (never a folder); whether it is gone.
bool DeleteLocalFile(const std::filesystem::path& file);
// Deletes a folder tree for good (links inside are removed, never followed);
// true when it is gone or was never there.
bool DeleteDirectory(const std::filesystem::path& folder);
// Gets `file` out of the way: deleted, else moved into `temp_folder` (its
// own folder when empty) as <stem><tick>.~tmp, a larger number when that
// name is taken. False when it is still there.
bool RemoveOldFile(const std::filesystem::path& file, const std::filesystem::path& temp_folder);

// Progress of a copy: kind 0 at the start (value 100), 1 after every fifth
// block of 1 MiB (percentage so far), 2 at the end (percentage).
using CopyProgress = std::function<void(uint8_t kind, int64_t value)>;
bool CopyFileWithProgress(const std::filesystem::path& source, const std::filesystem::path& target,
                          const CopyProgress& progress, const IdleHook& idle = {});

// The steps of an install that touch the disk, so that tests can fail any
// of them or end the process there. The base class does the real thing.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual bool Copy(const std::filesystem::path& from, const std::filesystem::path& to, const CopyProgress& progress,
                    const IdleHook& idle);
  virtual bool Sync(const std::filesystem::path& file);
  // 0, or the errno value of the failed rename.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Replaces a list file as a whole (the atomic writer, 0644); false when
  // that fails, the file then as it was.
  virtual bool SaveList(const std::filesystem::path& file, std::string_view text);
};

enum class InstallResult {
  Installed,
  CopyFailed,      // the copy, its size or its MD5 failed; the target is as it was
  NotReplaceable,  // the target could not be replaced; it is as it was
};

// The only way a file of the installation is replaced: a checked copy in
// `temp_folder`, renamed over the target so that the target holds the old
// or the new bytes at every instant. `size` is checked when > 0, `md5` when
// not empty (case ignored). The mode is the old target's; a new file gets
// 0755 when it starts with "\x7fELF" or "#!", else 0644. No copy is left
// in `temp_folder` at any end.
InstallResult InstallFile(const std::filesystem::path& source, const std::filesystem::path& target, int64_t size,
                          const std::string& md5, const std::filesystem::path& temp_folder,
                          const CopyProgress& progress, FileOps* ops = nullptr, const IdleHook& idle = {});

}  // namespace updater
