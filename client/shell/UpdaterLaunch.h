#pragma once

// Starting the updater program beside the client at every start.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// The updater's file name beside the client.
inline constexpr std::string_view kUpdaterName = "update";

// The updater's command line: its path, the application name, the client
// program's path, the update list's address, "1", "1" and an empty text.
std::vector<std::string> UpdaterArguments(const std::filesystem::path& updater, std::u16string_view app_name,
                                          const std::filesystem::path& client_path, std::u16string_view list_address);

// Starts "update" from the folder of `client_path`, in a session of its own
// with only the standard descriptors, and reaps it when it ends. False when
// there is no updater there; true otherwise, whatever the start did (a
// failure goes to the daily log).
bool RunUpdater(std::u16string_view app_name, const std::filesystem::path& client_path,
                std::u16string_view list_address);

}  // namespace client
