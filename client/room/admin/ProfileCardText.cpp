/*
 * Turns a member's record into the strings of the profile card and picks the picture files to load
 * for it. CardTexts copies the text fields and widens the numbers through Ascii, while
 * CardPictures builds file names from numbers and keeps a path only when the caller's `exists`
 * accepts it. Nothing is kept between calls, so a result depends on its arguments alone.
 */
#include "client/room/admin/ProfileCardText.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "common/DateTime.h"

namespace client::room::admin {

namespace {

// Widens byte by byte, which is right for ASCII only: the callers here pass digits and date
// punctuation. UTF-8 text would come out garbled.
std::u16string Ascii(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

}  // namespace

std::u16string BirthdayText(double tdatetime) {
  auto t = common::from_tdatetime(tdatetime);
  if (!t) return {};
  // floor rather than truncation, so a time before 1970 keeps its own day and the rest is never
  // negative: one hour before the epoch gives 1969-12-31 and 23:00:00.
  const auto day = std::chrono::floor<std::chrono::days>(*t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(*t - day)};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return Ascii(buf);
}

ProfileCardTexts CardTexts(const common::TUserPerfile& p) {
  ProfileCardTexts t;
  t.caption = u"个人资料-" + p.NickName;
  t.nick = p.NickName;
  t.user_id = Ascii(std::to_string(p.UserID));
  t.mood = p.Mood;
  t.sex = p.UserSex;
  t.age = Ascii(std::to_string(p.UserAge));
  t.animal = p.Animal;
  t.constellation = p.Constellation;
  t.bloodtype = p.Bloodtype;
  t.birthday = BirthdayText(p.Birthday);
  t.location = p.Country + u" " + p.State + u" " + p.City;
  return t;
}

ProfileCardPictures CardPictures(const std::filesystem::path& face_dir, const std::filesystem::path& level_dir,
                                 uint32_t face_index, uint8_t user_level, uint8_t consume_star,
                                 const FileExists& exists) {
  ProfileCardPictures out;
  const auto avatar = face_dir / (std::to_string(face_index) + ".png");
  if (exists(avatar)) out.avatar = avatar;
  const auto level = level_dir / ("u_" + std::to_string(user_level) + ".gif");
  if (exists(level)) out.level = level;
  // Zero stars means no picture and no file check; 3 stars look for consume3.gif.
  if (consume_star != 0) {
    const auto consume = level_dir / ("consume" + std::to_string(consume_star) + ".gif");
    if (exists(consume)) out.consume = consume;
  }
  return out;
}

std::u16string AddressLine(std::u16string_view address, std::u16string_view location) {
  std::u16string out(address);
  out += u"  ";
  out += location;
  return out;
}

}  // namespace client::room::admin
