#pragma once

#include <filesystem>

class QLabel;

namespace client {

// Shows the level picture (a GIF, moving) in `label`, or nothing when the
// file is missing. The label keeps one moving picture however often this
// runs: the one shown stays while the picture is the same.
void ShowLevelPicture(QLabel& label, const std::filesystem::path& picture);

}  // namespace client
