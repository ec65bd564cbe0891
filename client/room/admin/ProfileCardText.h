#pragma once

// What the profile card shows for a member's profile: its texts and which
// picture files it loads. Pictures are decided afresh for every profile, so a
// missing file leaves that picture empty instead of the previous member's.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/MemoryRecords.h"

namespace client::room::admin {

struct ProfileCardTexts {
  std::u16string caption;  // "个人资料-" + nickname
  std::u16string nick;
  std::u16string user_id;
  std::u16string mood;
  std::u16string sex;
  std::u16string age;
  std::u16string animal;
  std::u16string constellation;
  std::u16string bloodtype;
  std::u16string birthday;  // "yyyy-mm-dd hh:mm:ss", empty for a date out of range
  std::u16string location;  // country, province and city, single blanks between
};
ProfileCardTexts CardTexts(const common::TUserPerfile& p);

// The birthday as local text; empty when the stored value is no date.
std::u16string BirthdayText(double tdatetime);

struct ProfileCardPictures {
  std::optional<std::filesystem::path> avatar;   // absent: an empty picture
  std::optional<std::filesystem::path> level;    // absent: a blank 16 x 16 area
  std::optional<std::filesystem::path> consume;  // absent: empty (the picture is hidden)
};
using FileExists = std::function<bool(const std::filesystem::path&)>;
// `face_dir`: the avatar folder; `level_dir`: the level picture folder.
ProfileCardPictures CardPictures(const std::filesystem::path& face_dir, const std::filesystem::path& level_dir,
                                 uint32_t face_index, uint8_t user_level, uint8_t consume_star,
                                 const FileExists& exists);

// The card's address line: the dotted address, two blanks, the location.
std::u16string AddressLine(std::u16string_view address, std::u16string_view location);

}  // namespace client::room::admin
