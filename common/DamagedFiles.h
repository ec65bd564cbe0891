#pragma once

// Files that no longer read are kept aside, never deleted: the user (or a
// support person) may still recover what they held. A damaged file F becomes
// "F.damaged-<yyyymmdd-hhmmss>" in its folder (UTC, so that the names sort in
// time order), with "-2", "-3" ... added for more in the same second; the
// last three copies are kept.

#include <chrono>
#include <filesystem>

namespace common {

// Moves `file` aside under a name not yet taken, then removes the oldest
// copies beyond the last three; the copy just made is kept even when the
// clock was set back. False when the file stays in place.
bool MoveDamagedAside(const std::filesystem::path& file, std::chrono::system_clock::time_point now);

// Removes every damaged copy of `file`.
void RemoveDamagedCopies(const std::filesystem::path& file);

}  // namespace common
