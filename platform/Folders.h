#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"

namespace platform {

// The folder of the running executable (from /proc/self/exe).
PLATFORM_API std::filesystem::path executable_folder();

// The program folder: the setting Paths/ProgramFolder, else the executable's
// folder. Libraries and the files the service ships are found here.
PLATFORM_API std::filesystem::path program_folder();

// The user's Documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR
// line of ~/.config/user-dirs.dirs (or $XDG_CONFIG_HOME/user-dirs.dirs), else
// ~/Documents. The setting Paths/DataFolder, when set, replaces it.
PLATFORM_API std::filesystem::path documents_folder();

// Finds a file the service ships, whatever the case of its folders and name
// and whichever separator the caller wrote: "res\\face\\1.BMP" under `base`
// finds "Res/Face/1.bmp". Absolute paths and ".." segments are refused
// (nullopt), so a relative name can never leave `base`. An exact match wins
// over a case-folded one; among case-folded matches the first in name order.
PLATFORM_API std::optional<std::filesystem::path> resolve_file(const std::filesystem::path& base,
                                                               std::string_view relative);

// The place of `segments` under `base` for writing: each segment that
// exists is found as resolve_file finds it; from the first missing one on,
// the names are taken as written. The segments must already be checked
// (no separators, no "..").
PLATFORM_API std::filesystem::path resolve_for_writing(const std::filesystem::path& base,
                                                       const std::vector<std::string>& segments);

// The whole contents of a file, read with plain reads; nullopt when it cannot
// be opened or read (a procfs entry whose process ended meanwhile, a folder in
// the file's place), with the errno value in `error` when given. Never throws:
// stream iterators over a file let a read error escape as an exception.
PLATFORM_API std::optional<std::string> read_whole_file(const std::filesystem::path& path, int* error = nullptr);

}  // namespace platform
