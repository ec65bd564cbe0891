// The kick choices: the mode-and-box table, the boxes' enabling, the account
// and hour fields.

#include <gtest/gtest.h>

#include "client/room/admin/KickChoice.h"

namespace client::room::admin {
namespace {

using common::TKickType;

// Checks how the kick dialog's mode, box and text fields become a request. KindFor maps mode and
// box to a kick type and says whether hours count, BoxesFor says which boxes a mode leaves enabled
// and which one ends up checked, and DialogKick joins these rules with the account and hour
// fields. DialogMute shares the account rule, the context menu has its own mapping to kinds, and
// the reason list is built from message templates behind a built-in first row.
TEST(KickChoice, KindTable) {
  const struct {
    KickMode mode;
    KickBox box;
    TKickType type;
    bool timed;
  } cases[] = {
      {KickMode::Account, KickBox::Normal, TKickType::ktDropOnly, false},
      {KickMode::Account, KickBox::Permanent, TKickType::ktDropDisable, false},
      {KickMode::Account, KickBox::Timed, TKickType::ktDropTime, true},
      {KickMode::Address, KickBox::Permanent, TKickType::ktDropDisableIP, false},
      {KickMode::Address, KickBox::Timed, TKickType::ktDropDisableIPTime, true},
      {KickMode::Address, KickBox::Normal, TKickType::ktDropDisableIP, false},
      {KickMode::Machine, KickBox::Normal, TKickType::ktDropDisableMac, false},
      {KickMode::Machine, KickBox::Timed, TKickType::ktDropDisableMac, false},
  };
  for (const auto& c : cases) {
    const KickKind k = KindFor(c.mode, c.box);
    // The scoped enums have no stream output of their own, so the casts print mode and box as
    // numbers on failure.
    EXPECT_EQ(k.type, c.type) << int(c.mode) << " " << int(c.box);
    EXPECT_EQ(k.timed, c.timed) << int(c.mode) << " " << int(c.box);
  }
}

TEST(KickChoice, BoxesFollowTheMode) {
  // Address mode disables the normal box, so a check on it moves to permanent, while timed stays
  // where it is. Machine mode disables all three boxes and leaves the check alone.
  const struct {
    KickMode mode;
    KickBox checked;
    bool normal, permanent, timed;
    KickBox after;
  } cases[] = {
      {KickMode::Account, KickBox::Normal, true, true, true, KickBox::Normal},
      {KickMode::Account, KickBox::Timed, true, true, true, KickBox::Timed},
      {KickMode::Address, KickBox::Normal, false, true, true, KickBox::Permanent},
      {KickMode::Address, KickBox::Timed, false, true, true, KickBox::Timed},
      {KickMode::Machine, KickBox::Permanent, false, false, false, KickBox::Permanent},
  };
  for (const auto& c : cases) {
    const KickBoxes b = BoxesFor(c.mode, c.checked);
    EXPECT_EQ(b.normal_enabled, c.normal) << int(c.mode);
    EXPECT_EQ(b.permanent_enabled, c.permanent) << int(c.mode);
    EXPECT_EQ(b.timed_enabled, c.timed) << int(c.mode);
    EXPECT_EQ(b.checked, c.after) << int(c.mode);
  }
}

TEST(KickChoice, AddressBanMovesThePlainKickToPermanent) {
  const KickBoxes b = BoxesFor(KickMode::Address, KickBox::Normal);
  // Passes on the box that BoxesFor settled on, as opposed to the one first checked. The hours
  // field says 5, but a permanent ban is not timed, so the request carries 0.
  auto r = DialogKick(u"1001", KickMode::Address, b.checked, u"5", u"刷屏");
  ASSERT_TRUE(std::holds_alternative<KickRequest>(r));
  EXPECT_EQ(std::get<KickRequest>(r), (KickRequest{1001, TKickType::ktDropDisableIP, 0, u"刷屏"}));
}

TEST(KickChoice, AccountField) {
  // Blanks around the number are dropped, then digits alone are accepted, so even "+7" is refused.
  // The range is 1 to 4294967295, the largest 32-bit value; one more gives no id.
  const struct {
    const char16_t* text;
    std::optional<uint32_t> id;
  } cases[] = {
      {u"1001", 1001u},     {u" 42 ", 42u},   {u"4294967295", 4294967295u}, {u"4294967296", std::nullopt},
      {u"0", std::nullopt}, {u"", std::nullopt}, {u"12a", std::nullopt},    {u"-5", std::nullopt},
      {u"1234567890123456", std::nullopt},    {u"+7", std::nullopt},
  };
  for (const auto& c : cases) {
    // Narrows the text unit by unit for the failure message; the rows are plain ASCII, so no
    // character is lost.
    EXPECT_EQ(ParseAccount(c.text), c.id) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST(KickChoice, DialogKickAndMute) {
  // A blank account raises nothing; "0" and overflowing numbers are refused.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(DialogKick(u"  ", KickMode::Account, KickBox::Normal, u"1", u"r")));
  // Kick and mute must refuse the same account texts with the same message, hence both are asked
  // in one loop.
  for (const char16_t* bad : {u"0", u"1234567890123456", u"x1"}) {
    auto r = DialogKick(bad, KickMode::Account, KickBox::Normal, u"1", u"r");
    ASSERT_TRUE(std::holds_alternative<const char*>(r));
    EXPECT_STREQ(std::get<const char*>(r), kBadAccount);
    auto m = DialogMute(bad);
    ASSERT_TRUE(std::holds_alternative<const char*>(m));
    EXPECT_STREQ(std::get<const char*>(m), kBadAccount);
  }
  // The hours reach the request here because account mode with the timed box gives a timed kind.
  auto timed = DialogKick(u"7", KickMode::Account, KickBox::Timed, u"12", u"r");
  EXPECT_EQ(std::get<KickRequest>(timed), (KickRequest{7, TKickType::ktDropTime, 12, u"r"}));
  // Same hours text, but an untimed kind: the 12 is dropped and the request holds 0.
  auto plain = DialogKick(u"7", KickMode::Account, KickBox::Normal, u"12", u"r");
  EXPECT_EQ(std::get<KickRequest>(plain), (KickRequest{7, TKickType::ktDropOnly, 0, u"r"}));
  // A machine ban has no timed form, so even with the timed box checked it stays ktDropDisableMac
  // with 0 hours.
  auto mac = DialogKick(u"7", KickMode::Machine, KickBox::Timed, u"12", u"r");
  EXPECT_EQ(std::get<KickRequest>(mac), (KickRequest{7, TKickType::ktDropDisableMac, 0, u"r"}));
  // On success a mute needs nothing but the account, so the variant holds the bare number.
  EXPECT_EQ(std::get<uint32_t>(DialogMute(u"9")), 9u);
}

TEST(KickChoice, HoursAndMenuKinds) {
  // Text that is no positive whole number falls back to 1 hour. An overflowing value does the same
  // and is not clamped to a maximum: "9999999999" gives 1.
  const struct {
    const char16_t* text;
    int hours;
  } cases[] = {{u"abc", 1}, {u"0", 1}, {u"-3", 1}, {u"", 1}, {u"2", 2}, {u" 24 ", 24}, {u"9999999999", 1}};
  for (const auto& c : cases) EXPECT_EQ(KickHours(c.text), c.hours);

  // The two menu entries with a time are timed; the plain kick and the machine ban are not.
  // Checking type and flag together catches a kind whose hours would be lost.
  EXPECT_EQ(MenuKickKind(MenuKick::KickOnly).type, TKickType::ktDropOnly);
  EXPECT_FALSE(MenuKickKind(MenuKick::KickOnly).timed);
  EXPECT_EQ(MenuKickKind(MenuKick::KickTime).type, TKickType::ktDropTime);
  EXPECT_TRUE(MenuKickKind(MenuKick::KickTime).timed);
  EXPECT_EQ(MenuKickKind(MenuKick::KickIPTime).type, TKickType::ktDropDisableIPTime);
  EXPECT_TRUE(MenuKickKind(MenuKick::KickIPTime).timed);
  EXPECT_EQ(MenuKickKind(MenuKick::KickMac).type, TKickType::ktDropDisableMac);
  EXPECT_FALSE(MenuKickKind(MenuKick::KickMac).timed);
}

TEST(KickChoice, ReasonList) {
  common::TMsgEditInfo a;
  a.MsgEditType = common::TMsgEditType::metReason;
  a.MsgEditID = 3;
  a.MsgEditName = u"刷屏";
  // Copied from a so that it stays a metReason template; just the id and name change.
  common::TMsgEditInfo b = a;
  b.MsgEditID = 8;
  b.MsgEditName = u"广告";
  // The built-in reason comes first with "-" in place of an id, followed by the templates in their
  // given order with their ids as text.
  const auto items = ReasonItems({a, b});
  EXPECT_EQ(items, (std::vector<ReasonItem>{{u"扰乱房间秩序", u"-"}, {u"刷屏", u"3"}, {u"广告", u"8"}}));
  // The index counts the built-in row, so the second template is 2. A name that is gone falls back
  // to 0, the built-in reason.
  EXPECT_EQ(ReasonSelection(items, u"广告"), 2u);
  EXPECT_EQ(ReasonSelection(items, u"gone"), 0u);
  // Without templates the built-in row remains, which keeps the fallback index 0 valid.
  EXPECT_EQ(ReasonItems({}), (std::vector<ReasonItem>{{u"扰乱房间秩序", u"-"}}));
}

}  // namespace
}  // namespace client::room::admin
