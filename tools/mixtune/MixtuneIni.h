#pragma once

// The mixer program's settings file, "Mixtune.ini" beside the program:
// section "General", key "Mic" (0 stereo-mix mode, 1 microphone mode).
// Sections and keys ignore case; other lines of the file are kept as they
// stand. The file is written whole through a temporary file and a rename,
// so a failed write leaves the old one.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mixtune {

inline constexpr const char* kIniFileName = "Mixtune.ini";

// The value's leading decimal integer; `fallback` when the file, the key or
// the number is missing.
int ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int fallback);

// Sets the key (adding the section or the key when missing). False when the
// file could not be written; `before_rename` lets tests fail the write.
bool WriteIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                    std::string_view value,
                    const std::function<void(const std::filesystem::path&)>& before_rename = {});

}  // namespace mixtune
