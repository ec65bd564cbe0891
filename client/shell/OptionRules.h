#pragma once

// The rules of the personal settings dialog, without widgets: the profile's
// checks and record, the password change steps, the gift alert amount, the
// age field and the birthday's days.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/MemoryRecords.h"

namespace client {

// The message boxes' caption.
inline constexpr std::u16string_view kOptionCaption = u"信息提示";

// ---- profile
// The profile as the dialog's controls hold it.
struct ProfileForm {
  uint32_t face = 0;  // the avatar picture's id
  std::u16string nickname, sex, animal, constellation, bloodtype, age, mood;
  std::u16string country, province, city, year, month, day, self_introduction;
};
// The record to send (a copy of `base` with the form's values), or the
// message that stops the save.
std::variant<common::TUserPerfile, std::u16string> BuildProfile(const common::TUserPerfile& base,
                                                                const ProfileForm& form);

// ---- password
struct PasswordForm {
  std::u16string old_pass, new_pass, confirm;
};
struct PasswordChange {
  std::u16string old_hash;  // MD5-hex of the passwords as typed
  std::u16string new_hash;
};
// The eight steps: the change to send, or the first failing step's message.
// `stored_hash`: the MD5-hex of the current password, as the hall holds it.
std::variant<PasswordChange, std::u16string> CheckPasswordChange(const PasswordForm& form,
                                                                 std::u16string_view stored_hash, uint32_t user_id);
inline constexpr int kPasswordMaxLength = 15;
// The characters the password fields take (besides editing keys).
bool PasswordCharAllowed(char16_t c);

// ---- room and preference settings
inline constexpr int32_t kDefaultGiftValue = 30000;
// The alert amount's check: empty when it may be stored, else the message.
// A text that is not a number passes (it stores the default).
std::optional<std::u16string> CheckGiftAlert(std::u16string_view text);
// The amount stored: the number, or 30000 when the text is not one.
int32_t GiftAlertValue(std::u16string_view text);
// The gift display mode: 1, 10 or 50; the previous one (1 when there was
// none) when no radio box is checked.
int32_t GiftCountChoice(std::optional<int32_t> checked, int32_t previous);

// ---- age and birthday
inline constexpr int kMaxAge = 150;
// The age field after a change: above 150 becomes "150"; anything else stays.
std::u16string ClampAge(std::u16string_view typed);
// The days of (year, month); a year or month that is not a number counts
// as 1899 or 12.
int DaysInMonth(std::u16string_view year, std::u16string_view month);
// The birthday's years: the current year - 1 down to 1899.
std::vector<int> BirthYears(int current_year);

// The user's decimal text, as the password steps compare it.
std::u16string DecimalText(int64_t value);

}  // namespace client
