// The login window's rules without its widgets.
#include <gtest/gtest.h>

#include "client/base/PasswordHash.h"
#include "client/shell/LoginForm.h"
#include "platform/Text.h"

namespace {

using client::LoginFocus;

TEST(LoginForm, LoginButtonChecksInOrder) {
  struct Case {
    std::u16string account;
    bool password_empty;
    std::string message;
    LoginFocus focus;
  };
  const Case cases[] = {
      {u"", true, "请输入账号！", LoginFocus::Account},
      {u"", false, "请输入账号！", LoginFocus::Account},
      {u"0", true, "请输入密码！", LoginFocus::Password},
      {u"0", false, "账号有误，请重新输入！", LoginFocus::Account},
      {u"abc", true, "请输入密码！", LoginFocus::Password},
      {u"abc", false, "账号有误，请重新输入！", LoginFocus::Account},
      // A signed integer other than 0 is an account number, as the integer
      // conversion reads it.
      {u"-5", true, "请输入密码！", LoginFocus::Password},
      {u"-5", false, "", LoginFocus::None},
      {u"123", true, "请输入密码！", LoginFocus::Password},
      {u"123", false, "", LoginFocus::None},
      // Above the 32-bit signed range the login cannot carry it.
      {u"2147483648", false, "账号有误，请重新输入！", LoginFocus::Account},
      {u"2147483647", false, "", LoginFocus::None},
  };
  for (const auto& c : cases) {
    const auto r = client::CheckLogin(c.account, c.password_empty);
    SCOPED_TRACE(platform::to_utf8(c.account) + (c.password_empty ? " / empty" : " / x"));
    EXPECT_EQ(platform::to_utf8(r.message), c.message);
    EXPECT_EQ(r.focus, c.focus);
    EXPECT_EQ(r.starts(), c.message.empty());
  }
}

TEST(LoginForm, AccountBoxCheck) {
  EXPECT_EQ(client::CheckAccount(u""), client::AccountCheck::Empty);
  for (const char16_t* bad : {u"0", u"abc", u"12a", u" 12", u"1.5", u"１２"})
    EXPECT_EQ(client::CheckAccount(bad), client::AccountCheck::Invalid) << platform::to_utf8(bad);
  EXPECT_EQ(client::CheckAccount(u"1001"), client::AccountCheck::Valid);
  EXPECT_EQ(client::ParseAccount(u"1001"), 1001);
}

TEST(LoginForm, RememberFollowsAutoLogin) {
  client::RememberBoxes boxes;
  EXPECT_TRUE(boxes.remember_enabled());
  boxes.SetAutoLogin(true);
  EXPECT_TRUE(boxes.remember);
  EXPECT_FALSE(boxes.remember_enabled());
  boxes.SetAutoLogin(false);
  EXPECT_TRUE(boxes.remember) << "unticking auto-login leaves remember as it is";
  EXPECT_TRUE(boxes.remember_enabled());
}

TEST(LoginForm, DeleteZoneOfAListRow) {
  const int w = 200;
  struct Case {
    int x;
    client::UserListHit hit;
  };
  for (const Case c : {Case{w - 31, client::UserListHit::Select}, Case{w - 30, client::UserListHit::Select},
                       Case{w - 29, client::UserListHit::Delete}, Case{w - 15, client::UserListHit::Delete},
                       Case{w - 14, client::UserListHit::Select}, Case{5, client::UserListHit::Select}})
    EXPECT_EQ(client::HitUserList(c.x, w), c.hit) << "x = width " << c.x - w;
}

TEST(LoginForm, PasswordIsStoredAsItsHashOnly) {
  const std::u16string hash = client::PasswordMD5Hex(u"123456");
  EXPECT_EQ(platform::to_utf8(client::StoredPassword(hash, true)), "md5:E10ADC3949BA59ABBE56E057F20F883E");
  EXPECT_EQ(client::StoredPassword(hash, false), u"");
  EXPECT_EQ(client::HashFromStore(u"md5:E10ADC3949BA59ABBE56E057F20F883E"), hash);
  // An older file's plain value logs in by its hash.
  EXPECT_EQ(client::HashFromStore(u"123456"), hash);
  EXPECT_EQ(client::HashFromStore(u""), u"");

  client::PasswordEntry entry;
  entry.SetRemembered(hash);
  EXPECT_EQ(entry.Shown(), client::PasswordEntry::kMask);
  EXPECT_EQ(entry.Hash(), hash) << "a remembered hash is sent unchanged";
  entry.SetTyped(u"654321");
  EXPECT_EQ(entry.Hash(), client::PasswordMD5Hex(u"654321"));
  entry.SetTyped(u"0123456789ABCDEF");
  EXPECT_EQ(entry.Shown().size(), 15u);
  entry.Clear();
  EXPECT_TRUE(entry.empty());
}

TEST(LoginForm, PanelsSlideByThirtyPixels) {
  client::SlidePanels p{0, 356};
  int ticks = 0;
  while (!p.Forward()) ++ticks;
  EXPECT_EQ(ticks, 12);
  EXPECT_EQ(p.progress_left, 356 - 12 * 30);
  EXPECT_EQ(p.input_left, -360);
  ticks = 0;
  while (!p.Back()) ++ticks;
  EXPECT_EQ(ticks, 12);
  EXPECT_EQ(p.input_left, 0);
}

TEST(LoginForm, QQAuthoriseAddress) {
  EXPECT_EQ(platform::to_utf8(client::QQAuthorizeAddress(u"http://127.0.0.1:81/qq/authorize", u"1010",
                                                         u"http://site/qq/success.aspx")),
            "http://127.0.0.1:81/qq/authorize?response_type=token&client_id=1010"
            "&redirect_uri=http%3A%2F%2Fsite%2Fqq%2Fsuccess.aspx&scope=all");
  EXPECT_EQ(client::QQAuthorizeAddress(u"", u"1", u"x"), u"");
}

TEST(LoginForm, QQSuccessAddress) {
  const std::u16string redirect = u"http://s/qq/success.aspx";
  struct Case {
    const char* name;
    std::u16string address;
    std::optional<client::TUserInfo> expected;
  };
  const Case cases[] = {
      {"raw quotes",
       u"http://s/qq/success.aspx?openId=ABC&accessToken=T&info={\"nickname\":\"Tom\",\"gender\":1}",
       client::TUserInfo{u"Tom", u"ABC"}},
      {"encoded quotes",
       u"http://s/qq/success.aspx?openId=ABC&accessToken=T&info={%22nickname%22:%22Tom%22,%22gender%22:1}",
       client::TUserInfo{u"Tom", u"ABC"}},
      {"encoded Chinese",
       u"http://s/qq/success.aspx?openId=X9&accessToken=T&info=%7B%22nickname%22%3A%22%E5%BC%A0%E4%B8%89%22%2C%22"
       u"gender%22%3A1%7D",
       client::TUserInfo{u"张三", u"X9"}},
      {"host and scheme in capitals, port named", u"HTTP://S:80/qq/success.aspx?openId=ABC&accessToken=T",
       client::TUserInfo{u"", u"ABC"}},
      {"other page", u"http://s/qq/authorize?openId=ABC&accessToken=T", std::nullopt},
      {"empty open id", u"http://s/qq/success.aspx?openId=&accessToken=T&info={\"nickname\":\"A\",\"gender\":1}",
       std::nullopt},
      {"another host", u"http://evil/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"a longer host with the right suffix", u"http://evils/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"the right host as a prefix", u"http://s.evil/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"the right host as user info", u"http://s@evil/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"another port", u"http://s:8080/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"another scheme", u"https://s/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"the name in the query", u"http://evil/page?to=success.aspx&openId=ABC&accessToken=T", std::nullopt},
      {"the page in the query", u"http://evil/page?to=http://s/qq/success.aspx?openId=ABC&accessToken=T",
       std::nullopt},
      {"the name in a fragment", u"http://evil/page#http://s/qq/success.aspx?openId=ABC&accessToken=T", std::nullopt},
      {"the open id in the fragment", u"http://s/qq/success.aspx#openId=ABC&accessToken=T", std::nullopt},
      {"a longer path", u"http://s/qq/success.aspx/x?openId=ABC&accessToken=T", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client::ParseQQSuccess(c.address, redirect), c.expected);
  }
  // Without a configured result page nothing is taken.
  EXPECT_EQ(client::ParseQQSuccess(cases[0].address, u""), std::nullopt);
}

}  // namespace
