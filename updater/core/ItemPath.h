#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/core/UpdateList.h"

namespace updater {

// The only join of list text and a folder: where the item (LocalRelavivePath,
// FileName) lies under `base`. Separators may be '\' or '/'; empty and "."
// segments are dropped. Refused (nullopt, the rule in `why`): a leading
// separator, "..", ':' in a segment, NUL or control characters, a bad file
// name, a segment over 255 bytes or a path over 4095, and a folder whose
// resolved form leaves the resolved base (a symlink leading out). Existing
// folders and the file are found without regard to case, as the client
// reads them.
std::optional<std::filesystem::path> ItemPath(const std::filesystem::path& base, std::string_view LocalRelavivePath,
                                              std::string_view FileName, std::string* why = nullptr);

// The local name of the list at `address`: the text after the last '/', '\'
// or ':'; nullopt when that is empty, "." or "..".
std::optional<std::string> ListName(std::string_view address);

// Every item of `list` must have a path under each base and a FileSize from
// 0 to max_file_bytes; false with a line naming the item and the rule otherwise.
bool ValidateList(const UpdateList& list, const std::filesystem::path& install_folder,
                  const std::filesystem::path& update_folder, int64_t max_file_bytes, std::string* why = nullptr);

}  // namespace updater
