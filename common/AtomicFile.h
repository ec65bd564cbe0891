#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

// Replaces a file as a whole: the bytes go to a uniquely named temporary file
// in the target's folder, created with `mode` (less the umask), flushed to
// disk, then renamed over the target. A reader sees the old file or the new
// one, never a half-written one; on any failure the temporary file is
// removed, the target is left as it was, and std::system_error is thrown.
//
// Temporary files of this target whose writer process no longer runs (it
// died before its rename) are removed first.
//
// `before_rename` runs after the temporary file is complete and before the
// rename; an exception from it is a failure like any other (tests inject
// faults there).
void WriteFileAtomic(const std::filesystem::path& target, std::span<const uint8_t> bytes, mode_t mode,
                     const std::function<void(const std::filesystem::path& temporary)>& before_rename = {});

// Flushes a folder's entries to disk, making a rename in it durable; a
// folder that cannot be opened is passed over.
void SyncFolder(const std::filesystem::path& folder);

// The whole contents of a file, read in one go; nullopt when it cannot be
// opened or read, with the errno value in `error` when given.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, int* error = nullptr);
