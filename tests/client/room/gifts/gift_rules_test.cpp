// The gift panel's rules without widgets: quantities, what "赠送" gives, the
// lock, presets, the hint's texts, bands and placement; the receivers; the
// red-envelope dialog's arithmetic and texts.

#include <gtest/gtest.h>

#include <string>

#include "client/room/gifts/GiftReceivers.h"
#include "client/room/gifts/GiftRules.h"
#include "client/room/gifts/HongBaoModel.h"
#include "platform/Text.h"

namespace client::room {
namespace {

// With the defaults the receiver's share is 5000 * 70 / 100 = 3500. no_tick decides whether the
// hint names that share in 点 or 豆.
common::TGiftInfo Gift(int32_t id, int64_t price = 5000, int32_t percent = 70, bool no_tick = true) {
  common::TGiftInfo g;
  g.GiftID = id;
  g.GiftName = u"玫瑰";
  g.GiftUnit = u"朵";
  g.GiftIntro = u"一朵玫瑰";
  g.Price = price;
  g.ExchangePercent = percent;
  g.NoTick = no_tick;
  g.GroupID = 1;
  return g;
}

// Blanks around a number are ignored, and text that is no number counts as 1. Zero and negative
// numbers give 0, which is refused later. A number above 2147483647 becomes 10000, one more than
// the 9999 the room accepts, so it ends in a refusal instead of wrapping round to a small count.
TEST(GiftRules, Quantities) {
  const struct {
    const char16_t* text;
    int32_t quantity;
  } cases[] = {
      {u"", 1},     {u"abc", 1},  {u" 9 ", 9},        {u"0", 0},      {u"-5", 0},
      {u"99999999999", 10000},    {u"2147483647", 2147483647},        {u"2147483648", 10000},
      {u"1 2", 1},  {u"  ", 1},   {u"-99999999999", 0},               {u"+7", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.text));
    EXPECT_EQ(GiftQuantity(c.text), c.quantity);
  }
}

// The decision is a tip, a firework or an ordinary gift. Fireworks carry no receiver. An ordinary
// gift to receiver 0, or with a count of 10000, is passed on as it is, because the room's gift
// actions refuse those with their own tips.
TEST(GiftRules, GiveDecisions) {
  const common::TGiftInfo rose = Gift(10);
  const common::TGiftInfo big_fire = Gift(kRoomFireGift);
  const common::TGiftInfo small_fire = Gift(kManagerFireGift);
  const struct {
    const char* name;
    const common::TGiftInfo* gift;
    // The raw text of the quantity box; empty counts as 1, as the placeholder row shows.
    const char16_t* quantity;
    uint32_t receiver;
    bool hide;
    GiveDecision expected;
  } cases[] = {
      {"no icon", nullptr, u"1", 40, false, GiftTip{u"请选择赠送礼物！"}},
      {"zero", &rose, u"0", 40, false, GiftTip{u"赠送数量至少为1！"}},
      {"negative", &rose, u"-5", 40, false, GiftTip{u"赠送数量至少为1！"}},
      {"401 with the placeholder", &big_fire, u"3", 0, false, GiftFire{1, false, 3, 401}},
      {"413 with a receiver", &small_fire, u"2", 40, true, GiftFire{0, true, 2, 413}},
      {"ordinary, placeholder", &rose, u"", 0, false, GiftGive{0, 10, 1, u"", false}},
      {"ordinary, receiver", &rose, u"9", 40, true, GiftGive{40, 10, 9, u"", true}},
      {"too many for 32 bits", &rose, u"99999999999", 40, false, GiftGive{40, 10, 10000, u"", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecideGive(c.gift, c.quantity, c.receiver, c.hide), c.expected);
  }
}

// The first argument says whether the lock is shown, the second whether it is down. A lock that is
// down but hidden must not keep the quantity, since the user could not see why it stays.
TEST(GiftRules, LockAndPresets) {
  EXPECT_FALSE(ResetQuantityAfterGive(true, true));   // shown and down: kept
  EXPECT_TRUE(ResetQuantityAfterGive(true, false));   // up
  EXPECT_TRUE(ResetQuantityAfterGive(false, true));   // hidden
  EXPECT_TRUE(ResetQuantityAfterGive(false, false));
  const auto presets = QuantityPresets();
  // An ASSERT, because the indexed reads below would run past the end of a shorter list.
  ASSERT_EQ(presets.size(), 14u);
  EXPECT_EQ(presets.front().text, u"1");
  EXPECT_EQ(presets[1].text, u"9(长久)");
  EXPECT_EQ(presets[1].quantity, 9);
  EXPECT_EQ(presets[12].text, u"1314(一生一世)");
  EXPECT_EQ(presets[12].quantity, 1314);
  EXPECT_EQ(presets.back().quantity, 3344);
  // A preset without a bracket works too: find then returns npos and substr keeps the whole text,
  // as for "1".
  for (const auto& p : presets) {
    // Each text starts with its quantity.
    EXPECT_EQ(GiftQuantity(p.text.substr(0, p.text.find(u'('))), p.quantity);
  }
}

// Balance divided by price, rounded down, and never below 0 even for a negative balance. A price
// of 0 or less means no limit.
TEST(GiftRules, BuyCount) {
  EXPECT_EQ(GiftBuyCount(1000, 300), 3);
  EXPECT_EQ(GiftBuyCount(299, 300), 0);
  EXPECT_EQ(GiftBuyCount(-5, 300), 0);
  EXPECT_EQ(GiftBuyCount(0, 0), INT64_MAX);  // free: no limit, no division by zero
  EXPECT_EQ(GiftBuyCount(10, -1), INT64_MAX);
  EXPECT_EQ(GiftBuyCount(50'000'000, 5000), 10'000);
}

TEST(GiftRules, HintTexts) {
  const struct {
    const char* name;
    common::TGiftInfo gift;
    // How many the user can afford. 0 replaces the count line with the advice to top up, and a
    // value beyond 32 bits is shown as 2147483647.
    int64_t buy;
    const char16_t* price;
    // Gifts 401 and 413 name who shares the points instead of an amount, as they have no single
    // receiver.
    const char16_t* share;
    const char16_t* count;
  } cases[] = {
      {"points", Gift(10, 5000, 70, true), 3, u"价格：5000点", u"对方可得：3500点", u"可送出3朵"},
      {"beans", Gift(10, 5000, 70, false), 0, u"价格：5000点", u"对方可得：3500豆", u"买不起，请充值"},
      {"room fireworks", Gift(401), 1, u"价格：5000点", u"平均分配给房间所有人", u"可送出1朵"},
      {"manager fireworks", Gift(413), 1, u"价格：5000点", u"平均分配给所有管理员", u"可送出1朵"},
      // 32-bit arithmetic would overflow here.
      {"64-bit share", Gift(20, 30'000'000, 80, true), 1, u"价格：30000000点", u"对方可得：24000000点",
       u"可送出1朵"},
      {"count clamped", Gift(1, 0, 0, true), INT64_MAX, u"价格：0点", u"对方可得：0点", u"可送出2147483647朵"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GiftHintTexts t = MakeGiftHintTexts(c.gift, c.buy);
    EXPECT_EQ(t.name, u"名称：玫瑰");
    EXPECT_EQ(t.price, c.price);
    EXPECT_EQ(t.share, c.share);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.description, u"一朵玫瑰");
  }
}

// The bands are 8 to 123 and 132 to 186, both ends included. Each limit is tested together with
// its neighbour outside, so a shift by one pixel fails.
TEST(GiftRules, HintBands) {
  const struct {
    int32_t x;
    bool in;
  } cases[] = {{7, false}, {8, true}, {123, true}, {124, false}, {131, false}, {132, true}, {186, true}, {187, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(InGiftHintBand(c.x), c.in);
  }
}

// Rectangles are left, top, width, height. The hint starts at the icon's left and 50 below the
// pointer. If it would cross the right edge it moves to 10 short of it: 1366 - 200 - 10 = 1156. At
// the bottom it goes above the pointer with the same gap: 600 - 50 - 148 = 402.
TEST(GiftRules, HintPlacement) {
  const HintRect screen1{0, 0, 1366, 768};
  const HintRect screen2{1366, 0, 1920, 1080};  // right of the first
  const struct {
    const char* name;
    int32_t icon_left, pointer_y;
    HintRect work;
    HintRect expected;
  } cases[] = {
      {"inside", 100, 100, screen1, {100, 150, 200, 148}},
      {"right edge", 1200, 100, screen1, {1156, 150, 200, 148}},
      {"just inside the right", 1165, 100, screen1, {1165, 150, 200, 148}},
      {"bottom edge", 100, 600, screen1, {100, 402, 200, 148}},
      {"both edges", 1300, 700, screen1, {1156, 502, 200, 148}},
      // On the second screen its own right edge counts, not the first's width.
      {"second screen", 1500, 100, screen2, {1500, 150, 200, 148}},
      {"second screen right", 3200, 100, screen2, {3076, 150, 200, 148}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceGiftHint(c.icon_left, c.pointer_y, c.work), c.expected);
  }
}

// ---------------------------------------------------------------- receivers

using Entries = std::vector<GiftReceivers::Entry>;

// Entry 0 is the placeholder with user id 0, so user entries start at index 1. Adding a new user
// also selects it, which is why the selection stands at 2 after two additions.
TEST(GiftReceivers, ListingRenamingSelecting) {
  GiftReceivers r;
  EXPECT_EQ(r.entries(), (Entries{{0, u"选择赠送人"}}));
  EXPECT_EQ(r.selected(), 0);
  EXPECT_EQ(r.ReceiverId(), 0u);

  r.AppendUser(40, u"甲", true);
  r.AppendUser(41, u"乙", true);
  EXPECT_EQ(r.entries(), (Entries{{0, u"选择赠送人"}, {40, u"甲"}, {41, u"乙"}}));
  EXPECT_EQ(r.selected(), 2);
  EXPECT_EQ(r.ReceiverId(), 41u);

  // A listed user's state change renames, the selection stays.
  r.AppendUser(40, u"甲2", false);
  EXPECT_EQ(r.entries()[1].nick, u"甲2");
  EXPECT_EQ(r.selected(), 2);
  // An unlisted user with add false: nothing.
  r.AppendUser(50, u"丙", false);
  EXPECT_EQ(r.entries().size(), 3u);
  EXPECT_EQ(r.selected(), 2);
  // An empty nickname lists nothing and clears the selection.
  r.AppendUser(60, u"", true);
  EXPECT_EQ(r.entries().size(), 3u);
  EXPECT_EQ(r.selected(), -1);
  // No selection and the placeholder both answer 0, so callers need a single test for "no
  // receiver".
  EXPECT_EQ(r.ReceiverId(), 0u);
  // ... but selects a listed user.
  r.AppendUser(40, u"", true);
  EXPECT_EQ(r.ReceiverId(), 40u);
}

TEST(GiftReceivers, DeletingAndClearing) {
  GiftReceivers r;
  r.AppendUser(40, u"甲", true);
  r.AppendUser(41, u"乙", true);
  r.AppendUser(42, u"丙", true);
  // The third user stands at index 3. Once user 40 is gone the same user is at index 2, so the
  // check below goes by id and not by index.
  r.Select(3);
  // Deleting an entry before the selection keeps the same user selected.
  r.DeleteUser(40);
  EXPECT_EQ(r.ReceiverId(), 42u);
  // Deleting the selected user clears the selection.
  r.DeleteUser(42);
  // The selection does not slide to the neighbour, which would send the next gift to someone the
  // user did not pick.
  EXPECT_EQ(r.selected(), -1);
  EXPECT_EQ(r.entries(), (Entries{{0, u"选择赠送人"}, {41, u"乙"}}));
  r.DeleteUser(99);  // not listed
  EXPECT_EQ(r.entries().size(), 2u);
  r.Clear();
  EXPECT_EQ(r.entries(), (Entries{{0, u"选择赠送人"}}));
  // Clearing goes back to the placeholder at 0, unlike deleting the selected user, which leaves
  // -1.
  EXPECT_EQ(r.selected(), 0);
}

// ---------------------------------------------------------------- red envelopes

TEST(HongBaoModel, Totals) {
  // Money is typed in units of ten thousand points: 10000 * 10000 = 100,000,000 in total, and
  // divided by 20 envelopes 5,000,000 in each.
  const HongBaoSend send = DecideHongBaoSend(kHongBaoEqual, u"10000", u"20", u"恭喜");
  ASSERT_TRUE(send.request);
  EXPECT_EQ(send.request->total, 100'000'000);
  EXPECT_EQ(send.request->count, 20);
  EXPECT_EQ(send.request->content, u"恭喜");
  EXPECT_EQ(HongBaoPart(u"10000", u"20"), 5'000'000);
  EXPECT_EQ(HongBaoPart(u"100", u"abc"), 1'000'000);  // not a number: one
  EXPECT_EQ(HongBaoPart(u"100", u"0"), 1'000'000);
  // Money that is no number counts as 0, while such a count is taken as one envelope.
  EXPECT_EQ(HongBaoPart(u"x", u"10"), 0);
}

// The equal kind's share is rounded down: 70000 / 3 = 23333. The lucky kind names no amount. The
// word counter starts from 100 and counts punctuation as well, so five characters leave 95.
TEST(HongBaoModel, Hints) {
  // The ordinary kind's hint is the computed one, equal to the fixed text at
  // the initial values.
  EXPECT_EQ(HongBaoHint(kHongBaoEqual, u"100", u"10"), u"您已经准备了10个红包，\r\n每个红包有100000点。");
  EXPECT_EQ(HongBaoHint(kHongBaoEqual, u"7", u"3"), u"您已经准备了3个红包，\r\n每个红包有23333点。");
  EXPECT_EQ(HongBaoHint(kHongBaoLucky, u"100", u"10"), u"您已经准备了10个红包，\r\n每个红包点数不等。");
  EXPECT_EQ(HongBaoHint(kHongBaoEqual, u"", u"10"), std::nullopt);  // part 0: unchanged
  EXPECT_EQ(HongBaoWordCounter(u"恭喜发财！"), u"还可以输入95个字。");
  EXPECT_EQ(HongBaoWordCounter(kHongBaoInitialWords), u"还可以输入90个字。");
}

// Money must be 1 to 10000 and the count 1 to 20. The hint's arithmetic takes a count of 0 or an
// empty one as 1, but sending refuses both.
TEST(HongBaoModel, SendRefusals) {
  const struct {
    const char* name;
    const char16_t* money;
    const char16_t* count;
    HongBaoField focus;
  } cases[] = {
      {"empty money", u"", u"10", HongBaoField::Money},     {"money 0", u"0", u"10", HongBaoField::Money},
      {"money too big", u"10001", u"10", HongBaoField::Money}, {"letters", u"abc", u"10", HongBaoField::Money},
      {"empty count", u"100", u"", HongBaoField::Count},    {"count 21", u"100", u"21", HongBaoField::Count},
      {"count 0", u"100", u"0", HongBaoField::Count},       {"fine", u"1", u"1", HongBaoField::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HongBaoSend send = DecideHongBaoSend(kHongBaoLucky, c.money, c.count, u"");
    EXPECT_EQ(send.focus, c.focus);
    // A request exists exactly when no field asks for the focus, so a caller may go by either.
    EXPECT_EQ(send.request.has_value(), c.focus == HongBaoField::None);
  }
}

}  // namespace
}  // namespace client::room
