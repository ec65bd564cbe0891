// The personal settings' rules: the profile, the password steps, the gift
// alert amount, the age and the birthday's days.
#include "client/shell/OptionRules.h"

#include <gtest/gtest.h>

#include "client/base/PasswordHash.h"
#include "common/DateTime.h"

namespace {

using client::PasswordChange;
using client::PasswordForm;
using client::ProfileForm;

// Cuts each UTF-16 unit down to one byte. That is enough for labels of failed checks, where ASCII
// stays readable and Chinese text does not.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A form that passes the checks, with spaces around several fields to show which ones are trimmed.
// Tests change single fields to reach one rule at a time.
ProfileForm GoodForm() {
  ProfileForm f;
  f.face = 12;
  f.nickname = u"  小明  ";
  f.sex = u"男 ";
  f.animal = u"龙";
  f.constellation = u"白羊座";
  f.bloodtype = u"AB型";
  f.age = u" 30 ";
  f.mood = u" 今天很好 ";
  f.country = u"中国";
  f.province = u" 广东 ";
  f.city = u" 广州";
  f.year = u"1990";
  f.month = u"02";
  f.day = u"28";
  f.self_introduction = u" hi ";
  return f;
}

TEST(OptionRules, TheProfileRecordTakesTheTrimmedForm) {
  common::TUserPerfile base;
  // The id is not part of the form, so it must survive from the base record, while the old
  // nickname must be replaced.
  base.UserID = 1001;
  base.NickName = u"old";
  const auto out = client::BuildProfile(base, GoodForm());
  ASSERT_TRUE(std::holds_alternative<common::TUserPerfile>(out));
  const auto& p = std::get<common::TUserPerfile>(out);
  EXPECT_EQ(p.UserID, 1001u);
  EXPECT_EQ(p.FaceIndex, 12u);
  EXPECT_EQ(p.NickName, u"小明");
  EXPECT_EQ(p.UserSex, u"男");
  EXPECT_EQ(p.UserAge, 30);
  EXPECT_EQ(p.Mood, u"今天很好");
  EXPECT_EQ(p.State, u"广东");
  EXPECT_EQ(p.City, u" 广州");  // the city as shown
  EXPECT_EQ(p.SelfIntroduction, u"hi");
  using namespace std::chrono;
  // The birthday is stored as a date-time number. It is converted back and floored to whole days
  // for comparison with a calendar date.
  const auto day = common::from_tdatetime(p.Birthday);
  ASSERT_TRUE(day.has_value());
  EXPECT_EQ(year_month_day{floor<days>(*day)}, 1990y / February / 28d);

  // Unreadable numbers do not refuse the form: the age becomes 0, and the missing date parts fall
  // back to the year 2000, month 1 and day 1.
  ProfileForm odd = GoodForm();
  odd.age = u"abc";
  odd.year = u"";
  odd.month = u"x";
  odd.day = u"";
  const auto odd_out = client::BuildProfile(base, odd);
  ASSERT_TRUE(std::holds_alternative<common::TUserPerfile>(odd_out));
  const auto& q = std::get<common::TUserPerfile>(odd_out);
  EXPECT_EQ(q.UserAge, 0);
  EXPECT_EQ(year_month_day{floor<days>(*common::from_tdatetime(q.Birthday))}, 2000y / January / 1d);
}

TEST(OptionRules, NicknameAndMoodChecks) {
  struct Case {
    const char16_t* nick;
    const char16_t* mood;
    const char16_t* message;  // nullptr: accepted
  };
  // Ten characters are accepted and eleven refused, while three spaces count as empty after
  // trimming. "SCRIPT" and "<Script>" show that the forbidden words are matched in any case.
  const Case cases[] = {
      {u"一二三四五六七八九十", u"", nullptr},                          // 10 units
      {u"一二三四五六七八九十一", u"", u"昵称不能超过10个字符,请重新输入！"},  // 11
      {u"   ", u"", u"昵称不能为空,请重新输入！"},
      {u"my SCRIPT", u"", u"昵称包含非法字符,请重新输入！"},
      {u"a xss:expression", u"", u"昵称包含非法字符,请重新输入！"},
      {u"ok", u"<Script>", u"心情签名包含非法字符,请重新输入！"},
      {u"ok", u"心情", nullptr},
  };
  for (const auto& c : cases) {
    ProfileForm f = GoodForm();
    f.nickname = c.nick;
    f.mood = c.mood;
    // BuildProfile gives either a record or a message, so the alternative held tells whether the
    // form was accepted.
    const auto out = client::BuildProfile({}, f);
    if (c.message) {
      ASSERT_TRUE(std::holds_alternative<std::u16string>(out)) << narrow(c.nick);
      EXPECT_EQ(std::get<std::u16string>(out), c.message);
    } else {
      EXPECT_TRUE(std::holds_alternative<common::TUserPerfile>(out)) << narrow(c.nick);
    }
  }
}

TEST(OptionRules, PasswordStepsInOrder) {
  const std::u16string stored = client::PasswordMD5Hex(u"oldpass1");
  struct Case {
    PasswordForm form;
    const char16_t* message;
  };
  // The rows follow the order of the checks, so each must pass the earlier ones to reach its own
  // message. In the second, a confirmation of one space counts as empty and is not reported as a
  // mismatch. "abc12" has five characters, one below the minimum.
  const Case cases[] = {
      {{u"", u"abcdef", u"abcdef"}, u"密码不能为空！"},
      {{u"oldpass1", u"abcdef", u" "}, u"密码不能为空！"},
      {{u"wrong", u"abcdef", u"abcdef"}, u"旧密码错误，请重新输入！"},
      {{u"oldpass1", u"abcdef", u"abcdeg"}, u"密码不同，请重新输入！"},
      {{u"oldpass1", u"abc def", u"abc def"}, u"密码不能含有非法字符。"},
      {{u"oldpass1", u"abc%def", u"abc%def"}, u"密码不能含有非法字符。"},
      {{u"oldpass1", u"a&lt;bcd", u"a&lt;bcd"}, u"密码不能含有非法字符。"},
      {{u"oldpass1", u"abc12", u"abc12"}, u"密码长度不能少于6位"},
      {{u"oldpass1", u"100100", u"100100"}, u"密码不能和用户ID相同"},
      {{u"oldpass1", u"123123", u"123123"}, u"您的密码过于简单，最好是数字和字母的组合。"},
      {{u"oldpass1", u"000000", u"000000"}, u"您的密码过于简单，最好是数字和字母的组合。"},
  };
  for (const auto& c : cases) {
    // The id passed here is 100100, which is what makes the new password "100100" equal to the
    // user's id.
    const auto out = client::CheckPasswordChange(c.form, stored, 100100);
    ASSERT_TRUE(std::holds_alternative<std::u16string>(out)) << narrow(c.form.new_pass);
    EXPECT_EQ(std::get<std::u16string>(out), c.message) << narrow(c.form.new_pass);
  }
  // The stored hash may be in either case.
  std::u16string lower = stored;
  // Adding 32 turns an ASCII capital into its small letter, for example A (65) into a (97). Digits
  // stay as they are.
  for (auto& ch : lower)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
  for (const std::u16string& hash : {stored, lower}) {
    const auto ok = client::CheckPasswordChange({u"oldpass1", u"new#pass", u"new#pass"}, hash, 100100);
    ASSERT_TRUE(std::holds_alternative<PasswordChange>(ok));
    // The hash handed on has the spelling PasswordMD5Hex gives, even when the stored one was in
    // small letters.
    EXPECT_EQ(std::get<PasswordChange>(ok).old_hash, stored);
    EXPECT_EQ(std::get<PasswordChange>(ok).new_hash, client::PasswordMD5Hex(u"new#pass"));
  }
}

TEST(OptionRules, PasswordFieldsTakeTheirCharactersOnly) {
  // Holds both ends of the digit and letter ranges. The refused set below has close neighbours
  // such as "/" before "0", "@" before "A" and "[" after "Z".
  for (char16_t c : std::u16string_view(u"#%&'(*-09AZ^_az~")) EXPECT_TRUE(client::PasswordCharAllowed(c)) << int(c);
  for (char16_t c : std::u16string_view(u" )!$+/<>@[]{}|中")) EXPECT_FALSE(client::PasswordCharAllowed(c)) << int(c);
}

TEST(OptionRules, GiftAlertAmount) {
  const char16_t* range = u"收礼提示金额超出范围0~2147483647！";
  const char16_t* positive = u"收礼提示金额必须大于0！";
  struct Case {
    const char16_t* text;
    const char16_t* message;
    int32_t stored;
  };
  // 2147483647 is the largest 32-bit signed value, so one more is out of range. Text that is not a
  // number passes the check and takes the default of 30000.
  const Case cases[] = {{u"2147483648", range, 30000},
                        {u"99999999999999999999999", range, 30000},
                        {u"-1", range, -1},
                        {u"0", positive, 0},
                        {u"2147483647", nullptr, 2147483647},
                        {u"500", nullptr, 500},
                        {u"abc", nullptr, 30000},
                        {u"", nullptr, 30000}};
  for (const auto& c : cases) {
    const auto msg = client::CheckGiftAlert(c.text);
    if (c.message) {
      ASSERT_TRUE(msg.has_value()) << narrow(c.text);
      EXPECT_EQ(*msg, c.message);
    } else {
      EXPECT_FALSE(msg.has_value()) << narrow(c.text);
    }
    // The stored value is compared just for accepted text; in the refused rows that column is not
    // used.
    if (!c.message) {
      EXPECT_EQ(client::GiftAlertValue(c.text), c.stored) << narrow(c.text);
    }
  }
  // A picked count wins over the second argument. Without a pick the second argument is used,
  // raised to 1 when it is 0.
  EXPECT_EQ(client::GiftCountChoice(10, 1), 10);
  EXPECT_EQ(client::GiftCountChoice(std::nullopt, 50), 50);
  EXPECT_EQ(client::GiftCountChoice(std::nullopt, 0), 1);
}

TEST(OptionRules, AgeAndBirthday) {
  // Ages above 150 become "150". Shorter text is left alone, and an empty field stays empty and
  // does not turn into a number.
  EXPECT_EQ(client::ClampAge(u"200"), u"150");
  EXPECT_EQ(client::ClampAge(u"151"), u"150");
  EXPECT_EQ(client::ClampAge(u"150"), u"150");
  EXPECT_EQ(client::ClampAge(u"15"), u"15");
  EXPECT_EQ(client::ClampAge(u""), u"");
  struct Case {
    const char16_t* year;
    const char16_t* month;
    int days;
  };
  // 1900 is divisible by 100 but not by 400, so its February has 28 days, while that of 2000 has
  // 29. An unreadable month gives 31 days, and February without a year gives 28.
  const Case cases[] = {{u"2023", u"02", 28}, {u"2024", u"02", 29}, {u"1900", u"02", 28}, {u"2000", u"02", 29},
                        {u"2023", u"01", 31}, {u"2023", u"04", 30}, {u"x", u"y", 31},     {u"", u"02", 28}};
  for (const auto& c : cases) EXPECT_EQ(client::DaysInMonth(c.year, c.month), c.days) << narrow(c.year);
  const auto years = client::BirthYears(2026);
  ASSERT_FALSE(years.empty());
  // The list runs downwards from the year before the given one to 1899, without gaps: 2025 - 1899
  // + 1 = 127 entries.
  EXPECT_EQ(years.front(), 2025);
  EXPECT_EQ(years.back(), 1899);
  EXPECT_EQ(years.size(), 2025u - 1899u + 1u);
}

}  // namespace
