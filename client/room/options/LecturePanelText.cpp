#include "client/room/options/LecturePanelText.h"

#include "platform/Text.h"

namespace client::room {

LecturePanelText LecturePanelText::Cleared() { return {u"麦序:", u"ID:", u"简介:暂无"}; }

LecturePanelText LecturePanelText::Of(std::u16string_view nick_name, uint32_t user_id,
                                      std::u16string_view mainly_content) {
  return {std::u16string(nick_name), u"ID:" + platform::from_utf8(std::to_string(user_id)),
          u"简介:" + std::u16string(mainly_content.empty() ? u"暂无" : mainly_content)};
}

std::optional<std::filesystem::path> LecturePhotoFile(
    const std::filesystem::path& photo, const std::filesystem::path& mic_folder,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  if (!photo.empty() && exists(photo)) return photo;
  const std::filesystem::path fallback = mic_folder / "DefLecture.png";
  if (!mic_folder.empty() && exists(fallback)) return fallback;
  return std::nullopt;
}

}  // namespace client::room
