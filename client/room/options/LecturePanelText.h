#pragma once

// The lecturer panel of the room header: its three texts and which picture
// file it shows. No Qt.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace client::room {

struct LecturePanelText {
  std::u16string nick;  // "麦序:" when nobody is shown
  std::u16string id;    // "ID:<id>"
  std::u16string job;   // "简介:<introduction or 暂无>"
  bool operator==(const LecturePanelText&) const = default;

  // Nobody on mic 1.
  static LecturePanelText Cleared();
  static LecturePanelText Of(std::u16string_view nick_name, uint32_t user_id, std::u16string_view mainly_content);
};

// The photo to show: the lecturer's file when it exists, else "DefLecture.png"
// of the mic picture folder when that exists, else none (a blank picture).
std::optional<std::filesystem::path> LecturePhotoFile(
    const std::filesystem::path& photo, const std::filesystem::path& mic_folder,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace client::room
