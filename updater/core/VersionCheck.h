#pragma once

#include <filesystem>
#include <string>

#include "updater/core/HttpDownloader.h"
#include "updater/core/UpdaterLimits.h"

namespace updater {

// Whether the service lists a newer version than the one installed beside
// `client_path`: 1 newer; 0 not newer (or the fetched file is missing);
// -1 the fetched list has no readable version, or one of its items has a
// path outside the install folder or a size beyond MaxFileBytes (the whole
// list is refused, with a log line); -3 the list could not be downloaded.
// The fetched list stays on disk as "New" + the list name.
int CheckNewVersion(const std::filesystem::path& client_path, const std::string& list_address,
                    const UpdaterLimits& limits = UpdaterLimits::current(), const IdleHook& idle = {});

}  // namespace updater
