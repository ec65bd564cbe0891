#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "updater/core/UpdaterLimits.h"

namespace platform {
class InstanceLock;
}

namespace updater {

// What the command line and the version check gave the update.
struct UpdateContext {
  std::string app_name;                // argument 1, trimmed
  std::filesystem::path client_path;   // argument 2, trimmed
  std::filesystem::path install_folder;
  std::filesystem::path temp_folder;   // install folder + "TempFiles"
  std::string list_address;            // argument 3, untrimmed
  bool flag = false;                   // argument 4 is "1"; nothing reads it
  bool automatic = false;              // argument 5 is "1"
  int64_t pid = 0;                     // argument 6, 0 when absent or not a number
  bool update_listed = false;          // the version check found a newer list
  std::shared_ptr<platform::InstanceLock> lock;  // held until the context goes
};

// The single-instance name of the updater at `program`: its UTF-8 bytes,
// letters, digits and "-._" as they are, every other byte as "%XX". A name
// too long for the system keeps its start and ends in a hash of the whole.
std::string InstanceName(const std::string& program);

// Whitespace and control characters off both ends.
std::string TrimText(std::string_view text);
// A trimmed decimal 64-bit number; 0 when empty or not a number.
int64_t ReadProcessId(std::string_view text);

// The start-up in its order: arguments, the single-instance lock, the
// install folder, the version check. Null for an early end, with nothing
// to clean up; otherwise the update runs a window when `update_listed`, and
// Finish() runs in any case. `args` holds argv[0] first.
std::unique_ptr<UpdateContext> StartUp(const std::vector<std::string>& args, const std::filesystem::path& program,
                                       const UpdaterLimits& limits = UpdaterLimits::current());

// The clean-up at the end: TempFiles goes with everything in it.
void Finish(const UpdateContext& context);

}  // namespace updater
