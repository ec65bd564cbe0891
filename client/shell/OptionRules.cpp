/*
 * Turns the texts typed into the settings dialog into values to store or send, or into the message
 * that refuses them. The functions keep no state and touch no widgets: the caller hands over texts
 * and gets back a record, a number, a text or a message. BuildProfile and CheckPasswordChange stop
 * at the first failed check, so the order of their checks decides which message the user sees.
 * Numbers go through one strict helper, and AllDigits then tells a number too long for it from a
 * text that is none.
 */
#include "client/shell/OptionRules.h"

#include <charconv>
#include <chrono>

#include "client/base/PasswordHash.h"
#include "client/shell/ClientConstants.h"
#include "client/shell/ShellDialogRules.h"
#include "common/DateTime.h"
#include "platform/Text.h"

namespace client {

namespace {

// A decimal integer with an optional sign, all of the text.
template <typename T>
std::optional<T> Number(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7f) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  std::string_view digits = ascii;
  // from_chars takes a minus but no plus, so a leading plus is cut off first. Blanks, trailing
  // characters and values outside T give an empty result: "12a" does, and so does "3000000000" for
  // int32_t.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool AllDigits(std::u16string_view text) {
  // A cleared field must not pass for an oversized number, which is what callers conclude when
  // this is true after Number failed.
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

bool Illegal(std::u16string_view text) {
  return ContainsText(text, u"script") || ContainsText(text, u"XSS:EXPRESSION");
}

// Ignores the case of ASCII letters, so "9AF0" equals "9af0" whichever way the stored hash was
// written.
bool SameHex(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::u16string DecimalText(int64_t value) { return platform::from_utf8(std::to_string(value)); }

std::variant<common::TUserPerfile, std::u16string> BuildProfile(const common::TUserPerfile& base,
                                                                const ProfileForm& form) {
  // Starting from the stored record keeps the fields that the form does not carry.
  common::TUserPerfile p = base;
  p.FaceIndex = form.face;
  const std::u16string_view nick = TrimBlanks(form.nickname);
  if (nick.empty()) return std::u16string(u"昵称不能为空,请重新输入！");
  if (Illegal(nick)) return std::u16string(u"昵称包含非法字符,请重新输入！");
  // The length is in UTF-16 units after trimming: ten pass, eleven are refused.
  if (nick.size() >= 11) return std::u16string(u"昵称不能超过10个字符,请重新输入！");
  p.NickName = nick;
  p.UserSex = TrimBlanks(form.sex);
  p.Animal = TrimBlanks(form.animal);
  p.Constellation = TrimBlanks(form.constellation);
  p.Bloodtype = TrimBlanks(form.bloodtype);
  const auto age = Number<int64_t>(TrimBlanks(form.age));
  // An empty, negative or oversized age becomes 0 instead of wrapping in the 16-bit field: 70000
  // would otherwise turn into 4464.
  p.UserAge = static_cast<uint16_t>(age && *age >= 0 && *age <= 0xffff ? *age : 0);
  const std::u16string_view mood = TrimBlanks(form.mood);
  if (Illegal(mood)) return std::u16string(u"心情签名包含非法字符,请重新输入！");
  p.Mood = mood;
  p.Country = TrimBlanks(form.country);
  p.State = TrimBlanks(form.province);
  p.City = form.city;
  using namespace std::chrono;
  // A part that is not a number gets a default, so three empty texts give 2000-01-01, which is a
  // real date and is stored. Only a date such as February 30 fails ok() below.
  const int year = Number<int>(form.year).value_or(2000);
  const int month = Number<int>(form.month).value_or(1);
  const int day = Number<int>(form.day).value_or(1);
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // The combos only offer real dates; anything else keeps the stored birthday.
  if (date.ok()) p.Birthday = common::to_tdatetime(time_point_cast<milliseconds>(sys_days{date}));
  p.SelfIntroduction = TrimBlanks(form.self_introduction);
  return p;
}

bool PasswordCharAllowed(char16_t c) {
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  for (char16_t ok : std::u16string_view(u"#%&'(*-^_~")) {
    if (c == ok) return true;
  }
  return false;
}

std::variant<PasswordChange, std::u16string> CheckPasswordChange(const PasswordForm& form,
                                                                 std::u16string_view stored_hash, uint32_t user_id) {
  const std::u16string_view old_t = TrimBlanks(form.old_pass);
  const std::u16string_view new_t = TrimBlanks(form.new_pass);
  if (old_t.empty() || TrimBlanks(form.confirm).empty() || new_t.empty()) return std::u16string(u"密码不能为空！");
  if (!SameHex(PasswordMD5Hex(old_t), stored_hash)) return std::u16string(u"旧密码错误，请重新输入！");
  // Compared as typed, not trimmed, so a blank at the end of one field alone is a mismatch.
  if (form.new_pass != form.confirm) return std::u16string(u"密码不同，请重新输入！");
  for (std::u16string_view bad : {u" ", u"%", u"<", u"/", u">", u"&lt;", u"&gt;"}) {
    if (form.new_pass.find(bad) != std::u16string::npos) return std::u16string(u"密码不能含有非法字符。");
  }
  if (new_t.size() < 6) return std::u16string(u"密码长度不能少于6位");
  if (new_t == DecimalText(user_id)) return std::u16string(u"密码不能和用户ID相同");
  for (std::u16string_view easy : {u"123456", u"123123", u"000000"}) {
    if (new_t == easy) return std::u16string(u"您的密码过于简单，最好是数字和字母的组合。");
  }
  return PasswordChange{PasswordMD5Hex(form.old_pass), PasswordMD5Hex(form.new_pass)};
}

std::optional<std::u16string> CheckGiftAlert(std::u16string_view text) {
  const auto value = Number<int64_t>(text);
  // Digits past 64 bits are a number too, only out of range.
  const bool too_long = !value && AllDigits(text);
  // "-5" and a row of twenty digits both end here, which leaves only "0" for the check that
  // follows.
  if (too_long || (value && (*value < 0 || *value > 2147483647))) {
    return std::u16string(u"收礼提示金额超出范围0~2147483647！");
  }
  if (value && *value <= 0) return std::u16string(u"收礼提示金额必须大于0！");
  return std::nullopt;
}

int32_t GiftAlertValue(std::u16string_view text) {
  const auto value = Number<int32_t>(text);
  return value ? *value : kDefaultGiftValue;
}

int32_t GiftCountChoice(std::optional<int32_t> checked, int32_t previous) {
  if (checked) return *checked;
  // Only the three known modes survive from before, so a stored 0 or 7 becomes 1.
  return previous == 1 || previous == 10 || previous == 50 ? previous : 1;
}

std::u16string ClampAge(std::u16string_view typed) {
  const auto age = Number<int64_t>(typed);
  // Digits too many for 64 bits are above the limit as well. "151" becomes "150", while "", "150"
  // and "007" come back as typed.
  if ((age && *age > kMaxAge) || (!age && AllDigits(typed))) return DecimalText(kMaxAge);
  return std::u16string(typed);
}

int DaysInMonth(std::u16string_view year, std::u16string_view month) {
  using namespace std::chrono;
  const int y = Number<int>(year).value_or(1899);
  int m = Number<int>(month).value_or(12);
  // chrono needs a real month here, so 0 or 13 counts as December. February of 2024 gives 29 days,
  // of 2023 gives 28.
  if (m < 1 || m > 12) m = 12;
  const year_month_day_last last{std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(m)} / std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::vector<int> BirthYears(int current_year) {
  std::vector<int> years;
  // Newest first, so index 0 is last year: 2024 gives 2023 down to 1899, 125 entries.
  for (int y = current_year - 1; y >= 1899; --y) years.push_back(y);
  return years;
}

}  // namespace client
