#include "common/UserConfigStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <span>

#include "common/AES.h"
#include "common/XmlHelper.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using common::TFontType;
using common::TRoomConfig;
using common::TSysFontStyle;
using common::TUserConfigManager;
using testing_support::read_bytes;
using testing_support::TempDir;

namespace {

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

void make_folder(const fs::path& p) {
  fs::path cur;
  for (const auto& part : p) {
    cur /= part;
    ::mkdir(cur.c_str(), 0700);
  }
}

void write_encrypted(const fs::path& file, std::string_view xml) {
  make_folder(file.parent_path());
  EncryptBufferToFile(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()), file, AESKeyText(),
                      kAESKey128, 0600);
}

std::string read_decrypted(const fs::path& file) {
  const std::vector<uint8_t> plain = DecryptFileToBuffer(file, AESKeyText(), kAESKey128);
  return std::string(plain.begin(), plain.end());
}

// The values of every `name` element under every `user`, in file order.
std::vector<std::string> user_values(const fs::path& users, const char* name) {
  pugi::xml_document doc;
  EXPECT_TRUE(TXmlHelper::ParseInto(doc, read_decrypted(users)));
  std::vector<std::string> out;
  for (pugi::xml_node u : doc.document_element().children("user")) out.push_back(u.child_value(name));
  return out;
}

// Bytes that do not decrypt, stored as the store stores its files.
void write_damaged(const fs::path& file, std::string_view bytes) {
  make_folder(file.parent_path());
  testing_support::write_bytes(file, bytes);
  ::chmod(file.c_str(), 0600);
}

std::string account_xml(std::string_view roomconfig_children) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><config><roomconfig>" + std::string(roomconfig_children) +
         "</roomconfig></config>";
}

struct Env {
  fs::path F;
  TUserConfigManager& m;
  platform::ManualClock& clock;
  fs::path account(std::uint32_t id) const { return F / std::to_string(id) / "config.xml"; }
  fs::path users() const { return F / "users.xml"; }
};

struct StoreCase {
  const char* name;
  std::function<void(Env&)> run;
};

TSysFontStyle font(std::u16string_view name, int size, int color, bool bold, bool italic, bool underline) {
  TSysFontStyle f;
  f.FontName = name;
  f.FontSize = static_cast<std::uint8_t>(size);
  f.FontColor = color;
  f.fsBold = bold;
  f.fsItalic = italic;
  f.fsUnderline = underline;
  return f;
}

bool same_font(const TSysFontStyle& a, const TSysFontStyle& b) {
  return a.FontName.str() == b.FontName.str() && a.FontSize == b.FontSize && a.FontColor == b.FontColor &&
         a.fsBold == b.fsBold && a.fsItalic == b.fsItalic && a.fsUnderline == b.fsUnderline;
}

const StoreCase kStoreCases[] = {
    {"NoTrueLastLoginGivesMinusOneAndFillsIds",
     [](Env& e) {
       write_encrypted(
           e.users(),
           "<users><user><userid>5</userid><lastlogin>false</lastlogin><nettype>2</nettype></user>"
           "<user><userid>6</userid><lastlogin>no</lastlogin><nettype>1</nettype></user></users>");
       std::vector<std::u16string> ids{u"kept"};
       int net = 77;
       EXPECT_EQ(e.m.GetUserList(ids, net), -1);
       EXPECT_EQ(ids, (std::vector<std::u16string>{u"kept", u"5", u"6"}));
       EXPECT_EQ(net, 77);
     }},
    {"NoListGivesMinusOne",
     [](Env& e) {
       std::vector<std::u16string> ids;
       int net = 4;
       EXPECT_EQ(e.m.GetUserList(ids, net), -1);
       EXPECT_TRUE(ids.empty());
       EXPECT_EQ(net, 4);
       EXPECT_FALSE(fs::exists(e.F));
     }},
    {"NewAccountIsAppendedWithOneAndOthersFalse",
     [](Env& e) {
       write_encrypted(
           e.users(),
           "<users><user><userid>5</userid><lastlogin>true</lastlogin><nettype>2</nettype></user>"
           "<user><userid>6</userid><lastlogin>false</lastlogin><nettype>1</nettype></user></users>");
       e.m.SetLastLoginUser(9, 3);
       EXPECT_EQ(user_values(e.users(), "userid"), (std::vector<std::string>{"5", "6", "9"}));
       EXPECT_EQ(user_values(e.users(), "lastlogin"), (std::vector<std::string>{"false", "false", "1"}));
       EXPECT_EQ(user_values(e.users(), "nettype"), (std::vector<std::string>{"2", "1", "3"}));
       std::vector<std::u16string> ids;
       int net = -1;
       EXPECT_EQ(e.m.GetUserList(ids, net), 2);
       EXPECT_EQ(net, 3);
       // A known account is marked in place.
       e.m.SetLastLoginUser(5, 1);
       EXPECT_EQ(user_values(e.users(), "lastlogin"), (std::vector<std::string>{"true", "false", "false"}));
       EXPECT_EQ(user_values(e.users(), "nettype"), (std::vector<std::string>{"1", "1", "3"}));
       EXPECT_EQ(e.m.GetUserList(ids, net), 0);
       EXPECT_EQ(net, 1);
     }},
    {"FirstLoginCreatesFolderAndList",
     [](Env& e) {
       e.m.SetLastLoginUser(12, 2);
       EXPECT_EQ(mode_of(e.F), 0700u);
       EXPECT_EQ(user_values(e.users(), "lastlogin"), (std::vector<std::string>{"true"}));
       const std::string xml = read_decrypted(e.users());
       EXPECT_EQ(xml,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<users>\n\t<user>\n\t\t<userid>12</userid>\n"
                 "\t\t<lastlogin>true</lastlogin>\n\t\t<nettype>2</nettype>\n\t</user>\n</users>\n");
     }},
    {"LoadRoomConfigWithoutFileGivesDefaults",
     [](Env& e) {
       TRoomConfig dirty;
       dirty.HideSound = true;
       dirty.GiftCount = 9;
       e.m.SetRoomConfig(dirty);
       EXPECT_TRUE(e.m.LoadRoomConfig(8));
       const TRoomConfig rc = e.m.RoomConfig();
       EXPECT_EQ(rc.UserId, 8u);
       EXPECT_FALSE(rc.HidePublicChat || rc.HidePrivateChat || rc.HideAccliam || rc.HideSound ||
                    rc.HideGiftRoll || rc.HideGiftMsg || rc.HideBouns || rc.HideUserInOut || rc.HideFlash ||
                    rc.HideFirework || rc.AutoLoginAfterStarting || rc.StartWitwindows || rc.AutoReply ||
                    rc.AutoWelcome || rc.NoWelcomeName);
       EXPECT_TRUE(rc.PublicChatShowID && rc.PrivateChatShowID);
       EXPECT_EQ(rc.GiftValue, 30000);
       EXPECT_EQ(rc.GiftCount, 0);
       EXPECT_EQ(rc.ExitByQuery, 0);
       EXPECT_TRUE(rc.AutoReplyStr.empty() && rc.AutoWelcomeStr.empty() && rc.AutoWelcomeID.empty());
     }},
    {"LoadRoomConfigRemapsGiftCountAndGiftValue",
     [](Env& e) {
       const struct {
         const char* stored_count;
         const char* stored_value;
         int count;
         int value;
       } rows[] = {{"-11", "0", 1, 30000}, {"-2", "-5", 1, 30000}, {"-51", "", 1, 30000},
                   {"-3", "700", -3, 700}, {" 10 ", " 2 ", 10, 2}, {"x", "1", 0, 1}};
       for (const auto& row : rows) {
         write_encrypted(e.account(8), account_xml(std::string("<GiftCount>") + row.stored_count +
                                                   "</GiftCount><GiftValue>" + row.stored_value +
                                                   "</GiftValue><HideSound> yes </HideSound>"
                                                   "<autoReplyStr>a&amp;amp;b</autoReplyStr>"));
         EXPECT_TRUE(e.m.LoadRoomConfig(8));
         const TRoomConfig rc = e.m.RoomConfig();
         EXPECT_EQ(rc.GiftCount, row.count) << row.stored_count;
         EXPECT_EQ(rc.GiftValue, row.value) << row.stored_value;
         EXPECT_TRUE(rc.HideSound);
         EXPECT_EQ(rc.AutoReplyStr, u"a&b");  // the helper's text coding
       }
     }},
    {"SaveRoomConfigStoresWelcomeOffAndCreatesTheFolder",
     [](Env& e) {
       ASSERT_TRUE(e.m.LoadRoomConfig(7));
       TRoomConfig rc = e.m.RoomConfig();
       rc.AutoWelcome = true;
       rc.NoWelcomeName = true;
       rc.HideGiftMsg = true;
       rc.AutoWelcomeStr = u"hi <b>&";
       rc.GiftCount = 5;
       e.m.SetRoomConfig(rc);
       EXPECT_TRUE(e.m.SaveRoomConfig(7));
       EXPECT_EQ(mode_of(e.F / "7"), 0700u);
       const std::string xml = read_decrypted(e.account(7));
       EXPECT_NE(xml.find("<autoWelcome>false</autoWelcome>"), std::string::npos);
       EXPECT_NE(xml.find("<noWelcomeName>false</noWelcomeName>"), std::string::npos);
       EXPECT_EQ(xml.find("HideGiftMsg"), std::string::npos);
       EXPECT_TRUE(e.m.LoadRoomConfig(7));
       const TRoomConfig back = e.m.RoomConfig();
       EXPECT_FALSE(back.AutoWelcome);
       EXPECT_EQ(back.AutoWelcomeStr, u"hi <b>&");
       EXPECT_EQ(back.GiftCount, 5);
     }},
    {"SaveRoomConfigForAnotherAccountWritesNothing",
     [](Env& e) {
       ASSERT_TRUE(e.m.LoadRoomConfig(8));
       EXPECT_FALSE(e.m.SaveRoomConfig(7));
       EXPECT_FALSE(fs::exists(e.F));
     }},
    {"SetRoomConfigKeepsTheAccount",
     [](Env& e) {
       ASSERT_TRUE(e.m.LoadRoomConfig(8));
       TRoomConfig rc;
       rc.UserId = 99;
       rc.HideFlash = true;
       e.m.SetRoomConfig(rc);
       EXPECT_EQ(e.m.RoomConfig().UserId, 8u);
       EXPECT_TRUE(e.m.RoomConfig().HideFlash);
     }},
    {"SavedAccountFileMatchesGolden",
     [](Env& e) {
       e.m.SetUserLoginConfig(7, true, u"p&w<d>", false);
       ASSERT_TRUE(e.m.LoadRoomConfig(7));
       TRoomConfig rc = e.m.RoomConfig();
       rc.HideAccliam = true;
       rc.AutoReply = true;
       rc.AutoReplyStr = u"稍后回复 & <谢谢>";
       rc.AutoWelcomeID = u"1,2";
       rc.ExitByQuery = 1;
       rc.GiftCount = 10;
       e.m.SetRoomConfig(rc);
       ASSERT_TRUE(e.m.SaveRoomConfig(7));
       e.m.SetFontConfig(7, TFontType::ftChat, font(u"  宋体 ", 12, 0x0000FF, true, false, true));
       const std::string golden = read_bytes(fs::path(CHAMBERLY_TEST_DATA) / "account_golden.xml");
       EXPECT_EQ(read_decrypted(e.account(7)), golden);
     }},
    {"WelcomeFontRoundTripsAndLongNamesAreCut",
     [](Env& e) {
       const TSysFontStyle welcome = font(u"黑体", 14, 0x123456, false, true, false);
       e.m.SetFontConfig(3, TFontType::ftWelCome, welcome);
       TUserConfigManager fresh(e.F);
       fresh.ReadFontConfig(3);
       EXPECT_TRUE(same_font(fresh.WelcomeFontStyle(), welcome));
       EXPECT_TRUE(same_font(fresh.ChatFontStyle(), TSysFontStyle{}));
       // A 22-unit name in the file fills the 21 units and nothing else.
       write_encrypted(e.account(4),
                       "<config><chatfont><name>ABCDEFGHIJKLMNOPQRSTUV</name><size>9</size><color>255</color>"
                       "<bold>true</bold><italic>0</italic><underline>False</underline></chatfont></config>");
       fresh.ReadFontConfig(4);
       const TSysFontStyle chat = fresh.ChatFontStyle();
       EXPECT_EQ(chat.FontName.str(), u"ABCDEFGHIJKLMNOPQRSTU");
       EXPECT_EQ(chat.FontSize, 9);
       EXPECT_EQ(chat.FontColor, 255);
       EXPECT_TRUE(chat.fsBold);
       EXPECT_FALSE(chat.fsItalic || chat.fsUnderline);
       EXPECT_TRUE(same_font(fresh.WelcomeFontStyle(), welcome));  // not in that file: unchanged
     }},
    {"FontErrorsReachTheCallerExceptInSaveFontConfig",
     [](Env& e) {
       write_encrypted(e.account(4),
                       "<config><hornfont><name>x</name><size>big</size><color>1</color>"
                       "<bold>true</bold><italic>false</italic><underline>false</underline>"
                       "</hornfont></config>");
       EXPECT_THROW(e.m.ReadFontConfig(4), std::exception);
       testing_support::write_bytes(e.account(5), "not an encrypted file at all");
       ::chmod(e.account(5).c_str(), 0600);
       ::chmod(e.account(5).parent_path().c_str(), 0700);
       EXPECT_THROW(e.m.ReadFontConfig(5), std::exception);
       EXPECT_THROW(e.m.SetFontConfig(5, TFontType::ftChat, TSysFontStyle{}), std::exception);
       EXPECT_NO_THROW(e.m.SaveFontConfig(5));
       EXPECT_EQ(read_bytes(e.account(5)), "not an encrypted file at all");
       EXPECT_NO_THROW(e.m.ReadFontConfig(6));  // no file: nothing changes
       EXPECT_TRUE(same_font(e.m.HornFontStyle(), TSysFontStyle{}));
       fs::remove(e.account(5));
     }},
    {"SaveFontConfigWritesTheFourFonts",
     [](Env& e) {
       const TSysFontStyle fonts[] = {
           font(u"a", 1, 1, true, false, false), font(u"b", 2, 2, false, true, false),
           font(u"c", 3, 3, false, false, true), font(u"d", 4, 4, true, true, true)};
       const TFontType types[] = {TFontType::ftChat, TFontType::ftNotice, TFontType::ftHorn,
                                  TFontType::ftWelCome};
       for (int i = 0; i < 4; ++i) e.m.SetFontStyle(types[i], fonts[i]);
       e.m.SaveFontConfig(2);
       const std::string xml = read_decrypted(e.account(2));
       const std::size_t at[] = {xml.find("<chatfont>"), xml.find("<noticefont>"), xml.find("<hornfont>"),
                                 xml.find("<welcomefont>")};
       EXPECT_TRUE(at[0] < at[1] && at[1] < at[2] && at[2] < at[3] && at[3] != std::string::npos);
       TUserConfigManager fresh(e.F);
       fresh.ReadFontConfig(2);
       for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_font(fresh.FontStyle(types[i]), fonts[i])) << i;
     }},
    {"LoginSettingsRoundTripAndThePasswordIsNeverPlain",
     [](Env& e) {
       e.m.SetUserLoginConfig(7, true, u"secret&<pw>", true);
       EXPECT_EQ(mode_of(e.F / "7"), 0700u);
       EXPECT_EQ(read_bytes(e.account(7)).find("secret"), std::string::npos);
       bool rem = false, autologin = false;
       std::u16string pwd;
       e.m.GetUserLoginConfig(7, rem, pwd, autologin);
       EXPECT_TRUE(rem);
       EXPECT_TRUE(autologin);
       EXPECT_EQ(pwd, u"secret&<pw>");
       e.m.SetUserLoginConfig(7, false, u"", false);
       e.m.GetUserLoginConfig(7, rem, pwd, autologin);
       EXPECT_FALSE(rem || autologin);
       EXPECT_EQ(pwd, u"");
       const std::string xml = read_decrypted(e.account(7));
       EXPECT_LT(xml.find("<rempwd>"), xml.find("<autologin>"));
       EXPECT_LT(xml.find("<autologin>"), xml.find("<password"));
     }},
    {"DamagedAccountFileIsMovedAsideOutputsUnchanged",
     [](Env& e) {
       // 2026-12-17 05:37:00 UTC on the store's clock.
       const fs::path folder = e.account(7).parent_path();
       const std::string damaged[] = {"short", std::string(8, '\0') + "seventeen bytes!!"};
       const char* aside[] = {"config.xml.damaged-20261217-053700", "config.xml.damaged-20261217-053700-2"};
       for (int i = 0; i < 2; ++i) {
         write_damaged(e.account(7), damaged[i]);
         bool rem = true, autologin = true;
         std::u16string pwd = u"as before";
         e.m.GetUserLoginConfig(7, rem, pwd, autologin);
         EXPECT_FALSE(fs::exists(e.account(7)));
         EXPECT_EQ(read_bytes(folder / aside[i]), damaged[i]);  // same second: not overwritten
         EXPECT_TRUE(rem && autologin);
         EXPECT_EQ(pwd, u"as before");
       }
       fs::remove(folder / aside[0]);
       fs::remove(folder / aside[1]);
       // A good file read under a changed key decrypts to garbage that does not parse.
       e.m.SetUserLoginConfig(7, true, u"pw", true);
       const std::string stored = read_bytes(e.account(7));
       platform::replace_settings(platform::settings()->with("Security", "AesKey", "another key"));
       e.clock.advance(std::chrono::hours(24 * 16) + std::chrono::seconds(5));
       bool rem = false, autologin = false;
       std::u16string pwd = u"default";
       e.m.GetUserLoginConfig(7, rem, pwd, autologin);
       EXPECT_FALSE(fs::exists(e.account(7)));
       EXPECT_EQ(read_bytes(folder / "config.xml.damaged-20270102-053705"), stored);
       EXPECT_FALSE(rem || autologin);
       EXPECT_EQ(pwd, u"default");
       // The next save writes a fresh file under the new key.
       e.m.SetUserLoginConfig(7, true, u"new pw", false);
       e.m.GetUserLoginConfig(7, rem, pwd, autologin);
       EXPECT_TRUE(rem);
       EXPECT_FALSE(autologin);
       EXPECT_EQ(pwd, u"new pw");
       EXPECT_EQ(read_bytes(folder / "config.xml.damaged-20270102-053705"), stored);
     }},
    {"UsersListUnderAChangedKeyIsMovedAsideAndStartedAfresh",
     [](Env& e) {
       e.m.SetLastLoginUser(5, 2);
       const std::string stored = read_bytes(e.users());
       platform::replace_settings(platform::settings()->with("Security", "AesKey", "another key"));
       // Reading finds nothing and keeps the old list aside, once.
       std::vector<std::u16string> ids;
       int net = 9;
       EXPECT_EQ(e.m.GetUserList(ids, net), -1);
       EXPECT_TRUE(ids.empty());
       EXPECT_EQ(net, 9);
       EXPECT_FALSE(fs::exists(e.users()));
       EXPECT_EQ(read_bytes(e.F / "users.xml.damaged-20261217-053700"), stored);
       // The next login writes a fresh list under the new key.
       e.m.SetLastLoginUser(6, 1);
       EXPECT_EQ(e.m.GetUserList(ids, net), 0);
       EXPECT_EQ(ids, (std::vector<std::u16string>{u"6"}));
       EXPECT_EQ(net, 1);
       // A login straight onto a damaged list (no read before) does the same.
       write_damaged(e.users(), "garbage that is no list");
       e.clock.advance(std::chrono::seconds(1));
       e.m.SetLastLoginUser(7, 3);
       EXPECT_EQ(read_bytes(e.F / "users.xml.damaged-20261217-053701"), "garbage that is no list");
       ids.clear();
       EXPECT_EQ(e.m.GetUserList(ids, net), 0);
       EXPECT_EQ(ids, (std::vector<std::u16string>{u"7"}));
       EXPECT_EQ(net, 3);
       // Forgetting an account on a damaged list keeps the list aside too.
       write_damaged(e.users(), "more garbage");
       e.clock.advance(std::chrono::seconds(1));
       e.m.DeleteUserConfig(7);
       EXPECT_FALSE(fs::exists(e.users()));
       EXPECT_EQ(read_bytes(e.F / "users.xml.damaged-20261217-053702"), "more garbage");
       EXPECT_EQ(read_bytes(e.F / "users.xml.damaged-20261217-053700"), stored);
     }},
    {"DeviceFileUnderAChangedKeyIsMovedAsideAndStartedAfresh",
     [](Env& e) {
       e.m.GetDevIndex(5);
       ASSERT_TRUE(e.m.SetDevIndex(5, 2, u"cam"));
       const std::string stored = read_bytes(e.F / "config.xml");
       platform::replace_settings(platform::settings()->with("Security", "AesKey", "another key"));
       e.m.SetVideoDevice(7, u"stale");
       e.m.GetDevIndex(5);
       EXPECT_EQ(e.m.VideoDevIndex(), 0);
       EXPECT_EQ(e.m.VideoDevName(), u"");
       EXPECT_FALSE(fs::exists(e.F / "config.xml"));
       EXPECT_EQ(read_bytes(e.F / "config.xml.damaged-20261217-053700"), stored);
       ASSERT_TRUE(e.m.SetAudioDevIndex(5, 1, u"mic"));
       TUserConfigManager fresh(e.F);
       fresh.GetAudioDevIndex(5);
       EXPECT_EQ(fresh.AudioDevIndex(), 1);
       EXPECT_EQ(fresh.AudioDevName(), u"mic");
       // A save straight onto a damaged file keeps it aside and writes afresh.
       write_damaged(e.F / "config.xml", "not encrypted");
       e.clock.advance(std::chrono::seconds(1));
       ASSERT_TRUE(e.m.SetDevIndex(5, 3, u"cam 2"));
       EXPECT_EQ(read_bytes(e.F / "config.xml.damaged-20261217-053701"), "not encrypted");
       fresh.GetDevIndex(5);
       EXPECT_EQ(fresh.VideoDevIndex(), 3);
       EXPECT_EQ(fresh.VideoDevName(), u"cam 2");
       EXPECT_EQ(read_bytes(e.F / "config.xml.damaged-20261217-053700"), stored);
     }},
    {"AtMostThreeDamagedCopiesAreKeptOldestRemoved",
     [](Env& e) {
       const fs::path folder = e.account(7).parent_path();
       const auto damage = [&](const std::string& bytes) {
         write_damaged(e.account(7), bytes);
         bool rem = false, autologin = false;
         std::u16string pwd;
         e.m.GetUserLoginConfig(7, rem, pwd, autologin);
         EXPECT_FALSE(fs::exists(e.account(7)));
       };
       // Not one of the copies: neither counted nor removed.
       make_folder(folder);
       testing_support::write_bytes(folder / "config.xml.damaged-notes", "mine");
       const struct {
         std::chrono::seconds advance;
         std::vector<std::string> kept;  // name, then contents
       } steps[] = {
           {std::chrono::seconds(0), {"config.xml.damaged-20261217-053700", "d0"}},
           {std::chrono::seconds(0),
            {"config.xml.damaged-20261217-053700", "d0",  //
             "config.xml.damaged-20261217-053700-2", "d1"}},
           {std::chrono::seconds(1),
            {"config.xml.damaged-20261217-053700", "d0",  //
             "config.xml.damaged-20261217-053700-2", "d1", "config.xml.damaged-20261217-053701", "d2"}},
           {std::chrono::seconds(0),
            {"config.xml.damaged-20261217-053700-2", "d1",  //
             "config.xml.damaged-20261217-053701", "d2", "config.xml.damaged-20261217-053701-2", "d3"}},
           // A clock set back: the copy just made is kept all the same.
           {-std::chrono::hours(1),
            {"config.xml.damaged-20261217-043701", "d4",  //
             "config.xml.damaged-20261217-053701", "d2", "config.xml.damaged-20261217-053701-2", "d3"}},
       };
       int n = 0;
       for (const auto& step : steps) {
         e.clock.set_now(e.clock.now() + step.advance);
         damage("d" + std::to_string(n++));
         std::vector<std::string> names;
         for (const auto& entry : fs::directory_iterator(folder)) {
           const std::string name = entry.path().filename().string();
           if (name != "config.xml.damaged-notes") names.push_back(name);
         }
         std::sort(names.begin(), names.end());
         std::vector<std::string> want;
         for (std::size_t i = 0; i < step.kept.size(); i += 2) {
           want.push_back(step.kept[i]);
           EXPECT_EQ(read_bytes(folder / step.kept[i]), step.kept[i + 1]) << step.kept[i];
         }
         EXPECT_EQ(names, want) << "after d" << n - 1;
       }
       EXPECT_EQ(read_bytes(folder / "config.xml.damaged-notes"), "mine");
       fs::remove(folder / "config.xml.damaged-notes");
       // Forgetting the account takes its damaged copies and then its folder.
       e.m.SetLastLoginUser(7, 0);
       e.m.DeleteUserConfig(7);
       EXPECT_FALSE(fs::exists(folder));
     }},
    {"UnreadableAccountFileIsKept",
     [](Env& e) {
       make_folder(e.account(7));  // a folder where the file should be: exists, cannot be read
       bool rem = true, autologin = false;
       std::u16string pwd = u"x";
       e.m.GetUserLoginConfig(7, rem, pwd, autologin);
       EXPECT_TRUE(fs::is_directory(e.account(7)));
       EXPECT_EQ(pwd, u"x");
       fs::remove(e.account(7));
     }},
    {"DeleteUserConfigRemovesTheFolderOnlyWhenEmpty",
     [](Env& e) {
       e.m.SetLastLoginUser(7, 0);
       e.m.SetLastLoginUser(8, 0);
       e.m.SetUserLoginConfig(7, true, u"a", false);
       e.m.SetUserLoginConfig(8, true, u"b", false);
       testing_support::write_bytes(e.F / "8" / "keep.txt", "x");
       e.m.DeleteUserConfig(7);
       e.m.DeleteUserConfig(8);
       EXPECT_FALSE(fs::exists(e.F / "7"));
       EXPECT_FALSE(fs::exists(e.account(8)));
       EXPECT_TRUE(fs::exists(e.F / "8" / "keep.txt"));
       EXPECT_TRUE(user_values(e.users(), "userid").empty());
       fs::remove(e.F / "8" / "keep.txt");
       // Without a list nothing happens.
       fs::remove(e.users());
       e.m.SetUserLoginConfig(9, true, u"c", false);
       e.m.DeleteUserConfig(9);
       EXPECT_TRUE(fs::exists(e.account(9)));
     }},
    {"DevicesNeedTheCurrentAccount",
     [](Env& e) {
       EXPECT_FALSE(e.m.SetDevIndex(5, 2, u"cam"));
       EXPECT_FALSE(fs::exists(e.F));
       e.m.GetDevIndex(5);
       EXPECT_EQ(e.m.RoomConfig().UserId, 5u);
       EXPECT_EQ(e.m.VideoDevIndex(), 0);
       EXPECT_TRUE(e.m.SetDevIndex(5, 2, u"cam & co"));
       EXPECT_TRUE(e.m.SetAudioDevIndex(5, 1, u"1"));
       TUserConfigManager fresh(e.F);
       fresh.GetDevIndex(6);
       fresh.GetAudioDevIndex(6);
       EXPECT_EQ(fresh.VideoDevIndex(), 2);
       EXPECT_EQ(fresh.VideoDevName(), u"cam & co");
       EXPECT_EQ(fresh.AudioDevIndex(), 1);
       EXPECT_EQ(fresh.AudioDevName(), u"1");
       EXPECT_EQ(fresh.RoomConfig().UserId, 6u);
     }},
};

class UserConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::replace_settings(platform::Settings().with("Security", "AesKey", "store test key"));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }
};

// Only the store's own files, each 0600, in folders of 0700.
void expect_only_store_files(const fs::path& F) {
  if (!fs::exists(F)) return;
  EXPECT_EQ(mode_of(F), 0700u);
  for (const auto& entry : fs::recursive_directory_iterator(F)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      EXPECT_EQ(mode_of(entry.path()), 0700u) << entry.path();
    } else {
      EXPECT_TRUE(name == "users.xml" || name == "config.xml" || name.starts_with("config.xml.damaged-") ||
                  name.starts_with("users.xml.damaged-"))
          << "stray file " << entry.path();
      EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    }
  }
}

}  // namespace

TEST_F(UserConfigTest, Operations) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(c.name);
    platform::replace_settings(platform::Settings().with("Security", "AesKey", "store test key"));
    TempDir dir;
    const fs::path F = dir.path() / "Users" / "F";
    platform::ManualClock clock(0, std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} +
                                       std::chrono::hours(5) + std::chrono::minutes(37));
    TUserConfigManager m(F, clock);
    Env env{F, m, clock};
    c.run(env);
    expect_only_store_files(F);
  }
}

TEST_F(UserConfigTest, LocationRunsStopAtAForeignTagAndCitiesAreFoundInLaterCountries) {
  TempDir dir;
  const fs::path file = dir / "Location.xml";
  testing_support::write_bytes(
      file,
      "<Location>"
      "<CountryRegion Name=\"A\"><State Name=\"P1\"><City Name=\"c1\"/><City/>"
      "<Town Name=\"t\"/><City Name=\"c9\"/></State><State Name=\"P2\"/></CountryRegion>"
      "<CountryRegion Name=\"B\"><State Name=\"P3\"><City Name=\"c3\"/></State>"
      "</CountryRegion>"
      "<Other Name=\"x\"/>"
      "<CountryRegion Name=\"C\"><State Name=\"P4\"/></CountryRegion>"
      "</Location>");
  std::vector<std::u16string> items{u"old"};
  using V = std::vector<std::u16string>;
  TUserConfigManager::LoadCountryList(items, file);
  EXPECT_EQ(items, (V{u"A", u"B"}));
  TUserConfigManager::LoadProvinceList(items, file, u"A");
  EXPECT_EQ(items, (V{u"P1", u"P2"}));
  TUserConfigManager::LoadProvinceList(items, file, u"C");  // past the run
  EXPECT_EQ(items, V{});
  TUserConfigManager::LoadCityList(items, file, u"P1", u"A");
  EXPECT_EQ(items, (V{u"c1", u""}));
  TUserConfigManager::LoadCityList(items, file, u"P3", u"A");
  EXPECT_EQ(items, (V{u"c3"}));
  TUserConfigManager::LoadCityList(items, file, u"P1", u"B");  // only onward from the country
  EXPECT_EQ(items, V{});
  items = {u"old"};
  TUserConfigManager::LoadCountryList(items, dir / "missing.xml");
  EXPECT_EQ(items, V{});
}
