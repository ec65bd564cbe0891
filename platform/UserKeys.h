#pragma once

// A small per-user store of named text values, in place of the registry's
// keys under the current user: one file per key in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config), holding "name=value" lines.
// Files are created 0600 and folders 0700. An open key holds an exclusive
// lock on its file, so two processes that read, make and write a value in
// one opening agree on it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

class PLATFORM_API UserKey {
 public:
  // Opens the key `path` (relative, '/'-separated, e.g. "Vantorel/zelx/GUID"),
  // creating it when missing. Null when the path is not a plain relative one
  // or the file cannot be opened and locked.
  static std::unique_ptr<UserKey> open(std::string_view path);
  // The same under an explicit configuration folder (tests).
  static std::unique_ptr<UserKey> open(const std::filesystem::path& config_folder, std::string_view path);
  ~UserKey();  // unlocks
  UserKey(const UserKey&) = delete;
  UserKey& operator=(const UserKey&) = delete;

  // The value of `name`; empty when absent.
  std::string get(std::string_view name) const;
  // Stores the value (names and values hold no line breaks or '='-led names;
  // such a call is refused). Answers whether it reached the disk.
  bool set(std::string_view name, std::string_view value);

 private:
  UserKey(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
  int fd_;
  std::filesystem::path file_;
};

// The user's configuration folder, or empty when neither $XDG_CONFIG_HOME
// (absolute) nor $HOME is set.
PLATFORM_API std::filesystem::path user_config_folder();

}  // namespace platform
