#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"

namespace platform {

// One row of the defaults table: every setting the program reads has its
// default here, so no host, key or token is a literal anywhere else.
struct SettingDefault {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

PLATFORM_API std::span<const SettingDefault> setting_defaults();

// A line of the settings file that was skipped, with the reason.
struct SettingsProblem {
  int line = 0;
  std::string text;
};

// The settings of one process: the INI file `chamberly.ini` in the program
// folder, or the file named by CHAMBERLY_SETTINGS. Sections and keys are
// compared without case, as INI files always were. Values read from the file
// win over the defaults table; a key missing from both gives the caller's
// fallback. Immutable once built; the process-wide instance is replaced
// whole (see settings() below).
class PLATFORM_API Settings {
 public:
  Settings();  // the defaults table only

  // Reads an INI file. A missing file gives the defaults with no problem; a
  // malformed line is recorded in problems() and skipped, the rest is read.
  static Settings from_file(const std::filesystem::path& path);
  static Settings from_string(std::string_view text);

  // The value from the file, else the defaults table; nullopt when neither has it.
  std::optional<std::string> find(std::string_view section, std::string_view key) const;

  std::string string(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  // Decimal (or 0x hex) integer. A value that does not parse gives the
  // table's default, else the fallback.
  int64_t integer(std::string_view section, std::string_view key, int64_t fallback = 0) const;
  // "1", "true", "yes", "on" (any case) are true; "0", "false", "no", "off" false.
  bool boolean(std::string_view section, std::string_view key, bool fallback = false) const;
  std::chrono::milliseconds milliseconds(std::string_view section, std::string_view key,
                                         std::chrono::milliseconds fallback = {}) const;
  // A period checked against [min, max], for every timing setting (heartbeat,
  // connect deadline, stall, dispatch tick 1-1000 ms ...). A value that does
  // not parse or lies outside gives the table's default, or `fallback` when
  // that lies outside too, and one line on standard error naming the key.
  std::chrono::milliseconds milliseconds_within(std::string_view section, std::string_view key,
                                                std::chrono::milliseconds min, std::chrono::milliseconds max,
                                                std::chrono::milliseconds fallback) const;

  // The 8-bit code page of the system (section Text, key CodePage).
  std::string system_codepage() const;

  // A copy with one value replaced (tests and command-line overrides).
  Settings with(std::string_view section, std::string_view key, std::string_view value) const;

  const std::vector<SettingsProblem>& problems() const { return problems_; }
  const std::filesystem::path& source() const { return source_; }

 private:
  static std::string make_key(std::string_view section, std::string_view key);
  std::optional<std::string> file_value(std::string_view section, std::string_view key) const;
  static std::optional<std::string> default_value(std::string_view section, std::string_view key);

  std::map<std::string, std::string> values_;  // "section\nkey", lower case
  std::vector<SettingsProblem> problems_;
  std::filesystem::path source_;
};

// Where the process reads its settings: $CHAMBERLY_SETTINGS when set and not
// empty, else chamberly.ini in the folder of the running executable.
PLATFORM_API std::filesystem::path settings_path();

// The process-wide settings, read on first use from settings_path(). Problems
// of that file are written to standard error once. Readers hold the snapshot
// for as long as they use it; replace_settings swaps in a new one.
PLATFORM_API std::shared_ptr<const Settings> settings();
PLATFORM_API void replace_settings(Settings s);

}  // namespace platform
