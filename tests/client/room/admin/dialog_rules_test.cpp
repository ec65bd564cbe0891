// The broadcast, lock and unban dialogs' rules.

#include <gtest/gtest.h>

#include <stdexcept>

#include "client/room/admin/DialogRules.h"
#include "common/Enums.h"

namespace client::room::admin {
namespace {

// Checks which notice, lock and unban inputs are sent and which are refused, and in what form. The
// notice and lock rules answer with a variant that holds either the value to send or an error
// text, so the tables compare the alternative first and its content second. Font builds the styles
// that the notice cases pass in, and ScopedNoticeFont is tried against a local variable through a
// getter and a setter.
common::TSysFontStyle Font(const char16_t* name, uint8_t size) {
  common::TSysFontStyle f{};
  f.FontName = name;
  f.FontSize = size;
  return f;
}

TEST(NoticeRules, SystemBoxAndFontSizes) {
  using common::TMngLevel;
  // Walks the raw numbers up to and including mlBoss; the streamed level tells which one broke the
  // 25 to 27 range.
  for (int level = 0; level <= static_cast<int>(TMngLevel::mlBoss); ++level) {
    EXPECT_EQ(SystemNoticeAllowed(static_cast<uint8_t>(level)), level >= 25 && level <= 27) << level;
  }
  // The edit box has a floor of 14: a stored 10 is lifted to 14, while 14 and 20 pass unchanged.
  EXPECT_EQ(NoticeEditSize(10), 14);
  EXPECT_EQ(NoticeEditSize(14), 14);
  EXPECT_EQ(NoticeEditSize(20), 20);

  // Size 10 is kept as stored.
  const auto kept = NoticeFontAtCreation(Font(u"黑体", 10));
  EXPECT_EQ(kept.FontName.str(), u"黑体");
  EXPECT_EQ(kept.FontSize, 10);
  // Never chosen: the usable chat font.
  const auto fresh = NoticeFontAtCreation(common::TSysFontStyle{});
  EXPECT_EQ(fresh.FontName.str(), u"宋体");
  EXPECT_EQ(fresh.FontSize, 18);
}

TEST(NoticeRules, SendAndPreview) {
  // Two blanks rather than an empty string, so a text sent as stored can be told from a trimmed
  // one.
  const NoticeTemplate empty{u"  ", Font(u"宋体", 12)};
  const NoticeTemplate full{u" 欢迎 ", Font(u"宋体", 12)};
  // Edited text is trimmed and refused when blank, while a template is sent exactly as stored,
  // even "  ". The kind is 5 when both flags are true and 4 otherwise. A preview trims like an
  // edit and sets the last field.
  const struct {
    const char* what;
    NoticeResult got;
    NoticeResult want;
  } cases[] = {
      {"edit blank", SendEdited(u"   ", false, true), kEmptyNotice},
      {"edit room", SendEdited(u" 你好 ", false, true), NoticeSend{4, u"你好", false}},
      {"edit system", SendEdited(u"你好", true, true), NoticeSend{5, u"你好", false}},
      {"edit system hidden", SendEdited(u"你好", true, false), NoticeSend{4, u"你好", false}},
      {"template none", SendTemplate(nullptr, false, true), kNoTemplate},
      {"template empty sent", SendTemplate(&empty, false, true), NoticeSend{4, u"  ", false}},
      {"template system", SendTemplate(&full, true, true), NoticeSend{5, u" 欢迎 ", false}},
      {"template system hidden", SendTemplate(&full, true, false), NoticeSend{4, u" 欢迎 ", false}},
      {"preview none", PreviewTemplate(nullptr), kNoTemplate},
      {"preview empty", PreviewTemplate(&empty), kEmptyNotice},
      {"preview", PreviewTemplate(&full), NoticeSend{4, u"欢迎", true}},
  };
  for (const auto& c : cases) {
    // Must be an ASSERT: std::get on the wrong alternative would throw instead of reporting the
    // case.
    ASSERT_EQ(c.got.index(), c.want.index()) << c.what;
    if (std::holds_alternative<NoticeSend>(c.want)) {
      EXPECT_EQ(std::get<NoticeSend>(c.got), std::get<NoticeSend>(c.want)) << c.what;
    } else {
      // Compares the characters, because EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(std::get<const char*>(c.got), std::get<const char*>(c.want)) << c.what;
    }
  }
}

TEST(NoticeRules, FontRestoredOnEveryExit) {
  common::TSysFontStyle stored = Font(u"黑体", 10);
  auto get = [&] { return stored; };
  auto set = [&](const common::TSysFontStyle& f) { stored = f; };
  {
    // The constructor puts the temporary font in place and the destructor writes the old one back,
    // so the inner braces must end before the restored value is checked.
    ScopedNoticeFont swap(get, set, Font(u"楷体", 16));
    EXPECT_EQ(stored.FontName.str(), u"楷体");
  }
  EXPECT_EQ(stored.FontName.str(), u"黑体");
  // Unwinding destroys the swap before the exception is caught outside; a restore written after
  // the send would be skipped here.
  EXPECT_THROW(
      {
        ScopedNoticeFont swap(get, set, Font(u"楷体", 16));
        throw std::runtime_error("send failed");
      },
      std::runtime_error);
  EXPECT_EQ(stored.FontName.str(), u"黑体");
  EXPECT_EQ(stored.FontSize, 10);
}

TEST(LockRules, Choices) {
  // A blank password is refused when normal is false and accepted when it is true. The password is
  // not trimmed: " 88 " keeps both blanks.
  const struct {
    bool normal;
    const char16_t* password;
    std::variant<LockSend, const char*> want;
  } cases[] = {
      {false, u"   ", kEmptyPassword},
      {false, u"", kEmptyPassword},
      {false, u"8888", LockSend{true, u"8888"}},
      {false, u" 88 ", LockSend{true, u" 88 "}},
      {true, u"8888", LockSend{false, u"8888"}},
      {true, u"", LockSend{false, u""}},
  };
  for (const auto& c : cases) {
    const auto got = LockChoice(c.normal, c.password);
    ASSERT_EQ(got.index(), c.want.index());
    if (std::holds_alternative<LockSend>(c.want)) {
      EXPECT_EQ(std::get<LockSend>(got), std::get<LockSend>(c.want));
    } else {
      EXPECT_STREQ(std::get<const char*>(got), kEmptyPassword);
    }
  }
  // The shown password is cut to 32 units, so 40 become 32 and a short one stays whole.
  EXPECT_EQ(ShownRoomPassword(std::u16string(40, u'a')).size(), 32u);
  EXPECT_EQ(ShownRoomPassword(u"abc"), u"abc");
}

TEST(UnbanRules, PageAddressEncodesTheValues) {
  // An unencoded & or = in the hash would start another parameter, so "ab&c=d" has to travel as
  // "ab%26c%3Dd".
  EXPECT_EQ(UnbanPageUrl(u"http://h/DeblockInfo.aspx?", 7001, 1001, u"ab&c=d"),
            u"http://h/DeblockInfo.aspx?RoomID=7001&userId=1001&userpass=ab%26c%3Dd");
  // The hash is cut at 33 units.
  const std::u16string long_hash(40, u'f');
  // The letter f needs no encoding, so the 33 units that survive can be counted directly in the
  // address.
  const auto url = UnbanPageUrl(u"e?", 1, 2, long_hash);
  EXPECT_EQ(url, u"e?RoomID=1&userId=2&userpass=" + std::u16string(33, u'f'));
}

}  // namespace
}  // namespace client::room::admin
