// The bag, the batch window and the runway window without widgets: presets,
// receivers, what "赠送" and "确定" send or refuse, the batch rows' filter,
// order, selections and total, and the exchange dialog's number.

#include <gtest/gtest.h>

#include <algorithm>

#include "client/room/gifts/BagModel.h"
#include "client/room/gifts/BatchGiftModel.h"
#include "client/room/gifts/RunwayGiftRules.h"
#include "common/GiftList.h"
#include "platform/Text.h"

namespace client::room {
namespace {

using common::TMicState;
using common::TMngLevel;
using common::TOnlineState;
using common::TSpecialLevel;
using common::TUserLevel;

// These tests feed hand-built gifts and room users to the gift models and compare the plain values
// that come back, so no window is opened. The bag tests mostly hand a catalogue to a model, which
// keeps receivers and one selected index between calls. The batch tests first fill the rows
// through Shown, then check some of them with Select, and only then ask Confirm, whose answer is
// one of four kinds: nothing, a message box, a tip or a send. The runway and exchange functions
// keep no state, so their cases are independent table rows.
common::TGiftInfo Gift(int32_t id, int64_t price, int32_t group = 1, bool can_fly = false) {
  common::TGiftInfo g;
  g.GiftID = id;
  g.GiftName = u"礼物" + platform::from_utf8(std::to_string(id));
  g.Price = price;
  g.GroupID = group;
  g.CanFly = can_fly;
  return g;
}

// The index is built after the vector has been moved in, so each ByID entry holds a position
// within the list's own Gifts and not a pointer to a gift.
common::TGiftList Catalogue(std::vector<common::TGiftInfo> gifts) {
  common::TGiftList list;
  list.Gifts = std::move(gifts);
  for (size_t i = 0; i < list.Gifts.size(); ++i) list.ByID.emplace(list.Gifts[i].GiftID, i);
  return list;
}

// ---- bag

TEST(BagModel, PresetsGiveTheirBareNumbers) {
  EXPECT_EQ(BagModel::PresetNumber(u"1314(一生一世)"), 1314);
  EXPECT_EQ(BagModel::PresetNumber(u"9(长久)"), 9);
  // Digits alone are not a preset: the number is given only when a caption in parentheses follows
  // it.
  EXPECT_EQ(BagModel::PresetNumber(u"1314"), std::nullopt);
  ASSERT_EQ(BagModel::PresetCaptions().size(), 12u);
  for (const auto caption : BagModel::PresetCaptions()) {
    const auto n = BagModel::PresetNumber(caption);
    ASSERT_TRUE(n.has_value());
    // Printing the number back and looking for it in front of the parenthesis proves that no digit
    // was lost: 1314 must give a caption that starts with "1314(".
    EXPECT_TRUE(caption.starts_with(platform::from_utf8(std::to_string(*n) + "(")));
  }
}

TEST(BagModel, SendNeedsAReceiverAndAQuantityAboveZero) {
  const auto gifts = Catalogue({Gift(777, 30), Gift(888, 5)});
  BagModel bag(&gifts);
  EXPECT_EQ(bag.DecideSend(u"9"), std::nullopt);  // no receiver
  // The receiver is listed and selected here, yet id 0 still counts as nobody. Without this case a
  // test for "something is selected" alone would pass.
  bag.AddUser(0, u"零", true);
  EXPECT_EQ(bag.DecideSend(u"9"), std::nullopt);  // receiver 0
  bag.AddUser(1002, u"小红", true);
  // Spaces around the number are dropped, so " 13 " sends 13. Zero, a negative number, a word and
  // an empty text all give no send. The first member of Send stays 0 because SetInfo is not called
  // on this bag.
  const struct {
    const char16_t* quantity;
    std::optional<BagModel::Send> expected;
  } rows[] = {
      {u"9", BagModel::Send{0, 1002, 9}}, {u" 13 ", BagModel::Send{0, 1002, 13}},
      {u"0", std::nullopt},               {u"x", std::nullopt},
      {u"", std::nullopt},                {u"-4", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(platform::to_utf8(r.quantity));
    EXPECT_EQ(bag.DecideSend(r.quantity), r.expected);
  }
}

TEST(BagModel, KindZeroTextsCarryTheVotePriceInSixtyFourBits) {
  // 5,000,000,000 does not fit in 32 bits; cut down to them it would read 705,032,704, which the
  // price text below would show.
  const auto gifts = Catalogue({Gift(777, 5'000'000'000), Gift(888, 12)});
  BagModel bag(&gifts);
  bag.SetVoiceInfo(20);
  bag.SetInfo(0);
  EXPECT_EQ(bag.texts().name, u"名称：Zelmo道具");
  EXPECT_EQ(bag.texts().price, u"价格：5000000000金币/个");
  EXPECT_EQ(bag.texts().count, u"20");
  // Kind 1 takes its price from gift 888, as kind 0 did from gift 777, so switching the kind must
  // rewrite both the name and the price.
  bag.SetInfo(1);
  EXPECT_EQ(bag.texts().name, u"名称：兑现娃娃");
  EXPECT_EQ(bag.texts().price, u"价格：12金币/个");
  // A bag without a catalogue is allowed: the price text falls back to 0 instead of looking up a
  // gift.
  BagModel none(nullptr);
  none.SetInfo(0);
  EXPECT_EQ(none.texts().price, u"价格：0金币/个");
}

TEST(BagModel, ReceiversRenameSelectWithIsAddAndClear) {
  BagModel bag(nullptr);
  EXPECT_EQ(bag.ReceiverText(), u"请选择赠送人");
  bag.AddUser(1002, u"小红", false);  // listed, not selected
  EXPECT_EQ(bag.selected(), -1);
  bag.AddUser(1003, u"小明", true);
  EXPECT_EQ(bag.selected(), 1);
  bag.AddUser(1002, u"小红红", false);  // listed + IsAdd False: renamed only
  EXPECT_EQ(bag.users()[0].nick, u"小红红");
  EXPECT_EQ(bag.selected(), 1);
  // The id is already listed, so no second row is made; the selection moves from index 1 to this
  // user's row 0. The single user left after the deletion below confirms that there were two and
  // not three.
  bag.AddUser(1002, u"小红红", true);
  EXPECT_EQ(bag.selected(), 0);
  // Deleting the selected receiver leaves nobody selected, so a gift cannot pass silently to the
  // neighbour. The other user slides from index 1 to 0, which is why Select(0) finds that one
  // next.
  bag.DeleteUser(1002);
  EXPECT_EQ(bag.selected(), -1);
  EXPECT_EQ(bag.users().size(), 1u);
  bag.Select(0);
  EXPECT_EQ(bag.ReceiverText(), u"小明");
  bag.ClearView();
  EXPECT_TRUE(bag.users().empty());
  EXPECT_EQ(bag.selected(), -1);
}

// ---- batch

common::TUserInRoomInfo User(uint32_t id, TUserLevel level, TMngLevel mng = TMngLevel::mlNone,
                             TSpecialLevel special = TSpecialLevel::slNone, TMicState mic = TMicState::msNone,
                             TOnlineState online = TOnlineState::osOnline) {
  // The empty braces zero the fields that are not set below, so a row's outcome depends only on
  // the arguments given.
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.UserLevel = level;
  u.NickName = u"用户" + platform::from_utf8(std::to_string(id));
  u.State.MngLevel = mng;
  u.State.SpecialLevel = special;
  u.State.MicState = mic;
  u.State.OnLineState = online;
  return u;
}

// Twelve users: the own id, a hidden one, a guest and a mic keeper are left
// out; eight rows remain.
std::vector<common::TUserInRoomInfo> Fixture() {
  return {
      User(1001, TUserLevel::ulVip3),  // own
      User(2001, TUserLevel::ulVip2, TMngLevel::mlRoomManager),
      User(2002, TUserLevel::ulZhuce, TMngLevel::mlNone, TSpecialLevel::slSinger1),
      User(2003, TUserLevel::ulVip5),
      User(2004, TUserLevel::ulZiJin, TMngLevel::mlNone, TSpecialLevel::slNone, TMicState::msPublic),
      User(2005, TUserLevel::ulNormal, TMngLevel::mlNone, TSpecialLevel::slNone, TMicState::msWaitPublic),
      User(2006, TUserLevel::ulZhuce, TMngLevel::mlNone, TSpecialLevel::slDaili, TMicState::msAccept),
      User(2007, TUserLevel::ulVip1, TMngLevel::mlNone, TSpecialLevel::slNone, TMicState::msVip),
      User(2008, TUserLevel::ulBaWang, TMngLevel::mlNone, TSpecialLevel::slNone, TMicState::msNone,
           TOnlineState::osHide),
      User(2009, TUserLevel::ulYouke),
      User(2010, TUserLevel::ulShouMai),
      User(2011, TUserLevel::ulNormal),
  };
}

// A level order past 32 bits for managers, by level otherwise.
uint64_t Order(const TBatchUserInRoomInfo& u) {
  // The number needs 64 bits. Any manager gets it whatever the level, so 2001 comes before 2004
  // and 2003 in the expected order.
  if (u.MngLevel != TMngLevel::mlNone) return 25525525510ull;
  return static_cast<uint64_t>(u.UserLevel) * 10;
}

// The ids come back in row order and are not sorted, so comparing them with a list checks the
// order as well as the content.
std::vector<uint32_t> Ids(const BatchGiftModel& m, bool checked_only = false) {
  std::vector<uint32_t> ids;
  for (const auto& r : m.rows())
    if (!checked_only || r.checked) ids.push_back(r.info.UserID);
  return ids;
}

BatchGiftModel Shown(const std::vector<common::TUserInRoomInfo>& users) {
  BatchGiftModel m;
  // 1001 is passed as the own id and is therefore left out. The first callback marks 2011 as the
  // only robot, and Order supplies each row's UserGroupOrder.
  m.ShowUsers(users, 1001, [](const common::TUserInRoomInfo& u) { return u.UserID == 2011; }, Order);
  return m;
}

TEST(BatchGiftModel, FilterAndOrder) {
  const BatchGiftModel m = Shown(Fixture());
  // The manager first (order past 32 bits), then by level; equal levels
  // (2002 and 2006 registered, 2005 and 2011 normal) put the higher id first.
  EXPECT_EQ(Ids(m), (std::vector<uint32_t>{2001, 2004, 2003, 2007, 2006, 2002, 2011, 2005}));
  // Cut to 32 bits the value would be 4,050,689,030, which could still sort first. The order alone
  // would not reveal the loss, so the number itself is compared.
  EXPECT_EQ(m.rows()[0].info.UserGroupOrder, 25525525510ull);
  const auto robot = std::find_if(m.rows().begin(), m.rows().end(), [](const auto& r) { return r.info.IsRobot; });
  // The test must stop here if no robot is found, because the next line dereferences the iterator.
  ASSERT_NE(robot, m.rows().end());
  EXPECT_EQ(robot->info.UserID, 2011u);
  EXPECT_EQ(m.rows()[0].info.NickName, u"用户2001");
}

TEST(BatchGiftModel, SelectionBoxes) {
  // Expected ids stand in row order. Manager 2001 also appears under VipUp through its own VIP
  // level. PublicMic takes only the user who is on the public mic, while MicQueue takes the three
  // other mic states of the fixture: 2007, 2006 and 2005.
  const struct {
    BatchSelection box;
    std::vector<uint32_t> checked;
  } rows[] = {
      {BatchSelection::Managers, {2001}},
      {BatchSelection::VipUp, {2001, 2004, 2003, 2007}},
      {BatchSelection::NobleUp, {2004}},
      {BatchSelection::Singers, {2002}},
      {BatchSelection::ListChoice, {}},
      {BatchSelection::PublicMic, {2004}},
      {BatchSelection::MicQueue, {2007, 2006, 2005}},
      {BatchSelection::RegisteredUp, {2001, 2004, 2003, 2007, 2006, 2002, 2011, 2005}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.box));
    // A new model for each box keeps the checks of one case out of the next.
    BatchGiftModel m = Shown(Fixture());
    // Row 7 is user 2005, the last one. Six of the eight boxes do not expect 2005, so a check left
    // behind would show up there.
    m.ToggleRow(7);  // a manual check is cleared by any box
    m.Select(r.box, true);
    EXPECT_EQ(Ids(m, true), r.checked);
    EXPECT_TRUE(m.box_checked(r.box));
    m.Select(r.box, false);  // unchecking the box unchecks every row
    EXPECT_TRUE(Ids(m, true).empty());
  }
}

TEST(BatchGiftModel, GiftsOfAGroupLeaveOutFireworks) {
  // 401 and 413 share group 1 with 10 and 11, so only their ids can keep them out. Gift 11 stands
  // after the group 2 gift to show that a group need not be contiguous and keeps catalogue order.
  const auto gifts = Catalogue({Gift(10, 100, 1), Gift(401, 300000, 1), Gift(413, 100000, 1), Gift(20, 5, 2),
                                Gift(11, 7, 1)});
  const auto group1 = BatchGiftModel::GiftsOfGroup(gifts.Gifts, 1);
  ASSERT_EQ(group1.size(), 2u);
  EXPECT_EQ(group1[0]->GiftID, 10);
  EXPECT_EQ(group1[1]->GiftID, 11);
  EXPECT_EQ(BatchGiftModel::GiftsOfGroup(gifts.Gifts, 2).size(), 1u);
}

TEST(BatchGiftModel, ConfirmRefusesInThePartsOrder) {
  const common::TGiftInfo rose = Gift(10, 100);
  // Gift 102 costs the same as the rose, so its different answer below comes from the id and not
  // from the price.
  const common::TGiftInfo singer = Gift(102, 100);
  const common::TGiftInfo fire = Gift(401, 300000);
  BatchGiftModel none = Shown(Fixture());
  EXPECT_EQ(none.Confirm(&rose, u"1"), (BatchDecision{BatchBox{u"请选择用户！"}}));
  // The gift is looked at before the users: with both missing, the answer is the empty decision
  // and not the request to choose a user.
  EXPECT_EQ(none.Confirm(nullptr, u"1"), (BatchDecision{std::monostate{}}));

  BatchGiftModel m = Shown(Fixture());
  // Four users are checked, which keeps the totals low: 10000 roses each make 4 × 10000 × 100 =
  // 4,000,000, far under the money limit. The tips in the table therefore come from the quantity
  // tests alone.
  m.Select(BatchSelection::VipUp, true);
  // 2147483648 is one more than a signed 32-bit number holds and counts as unreadable. -2147483648
  // does fit, but its positive counterpart does not, so taking the absolute value needs care; it
  // must end as "more than 9999" and not slip through as a negative count.
  const struct {
    const char* name;
    const common::TGiftInfo* gift;
    const char16_t* quantity;
    BatchDecision expected;
  } rows[] = {
      {"zero", &rose, u"0", BatchTip{u"赠送数量有误，请重新输入！"}},
      {"not a number", &rose, u"x", BatchTip{u"赠送数量有误，请重新输入！"}},
      {"past 32 bits", &rose, u"2147483648", BatchTip{u"赠送数量有误，请重新输入！"}},
      {"fireworks 100", &fire, u"100", BatchTip{u"烟花最多不能超过99个！"}},
      {"10000", &rose, u"10000", BatchTip{u"礼物数量最多不能超过9999个！"}},
      {"smallest 32-bit number", &rose, u"-2147483648", BatchTip{u"礼物数量最多不能超过9999个！"}},
      {"singer without the box", &singer, u"1", BatchBox{u"请选择歌手舞者！"}},
  };
  // One model serves all the rows, so a refused Confirm must leave the four checks as they were
  // for the send that follows.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(m.Confirm(r.gift, r.quantity), r.expected);
  }
  // "-5" gives five each, to the checked rows in row order, zeros after them.
  const BatchDecision d = m.Confirm(&rose, u"-5");
  // std::get throws when the variant holds another kind, so the test stops here first.
  ASSERT_TRUE(std::holds_alternative<BatchSend>(d));
  const BatchSend& s = std::get<BatchSend>(d);
  EXPECT_EQ(s.gift_id, 10);
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.user_count, 4);
  EXPECT_EQ(std::vector<uint32_t>(s.chosen().begin(), s.chosen().end()),
            (std::vector<uint32_t>{2001, 2004, 2003, 2007}));
  EXPECT_TRUE(std::all_of(s.ids.begin() + 4, s.ids.end(), [](uint32_t id) { return id == 0; }));
  // 99 fireworks pass the quantity test.
  const common::TGiftInfo cheap_fire = Gift(401, 1);
  EXPECT_TRUE(std::holds_alternative<BatchSend>(m.Confirm(&cheap_fire, u"99")));
  // This box replaces the four VIP checks with singer 2002, and the gift that was refused in the
  // table now goes out.
  m.Select(BatchSelection::Singers, true);
  EXPECT_TRUE(std::holds_alternative<BatchSend>(m.Confirm(&singer, u"1")));
}

// Ids start at 3000, clear of the own id 1001 and the robot 2011, so none of the n users is
// filtered out. All have one level, so the highest id takes row 0.
std::vector<common::TUserInRoomInfo> ManyUsers(int n) {
  std::vector<common::TUserInRoomInfo> users;
  for (int i = 0; i < n; ++i) users.push_back(User(3000 + static_cast<uint32_t>(i), TUserLevel::ulVip1));
  return users;
}

TEST(BatchGiftModel, TotalsAndUserCounts) {
  BatchGiftModel two_hundred = Shown(ManyUsers(200));
  two_hundred.Select(BatchSelection::RegisteredUp, true);
  // The total is 2,199,780,000. That is above the limit and also above 2,147,483,647, so a signed
  // 32-bit sum would turn negative and look small enough.
  const common::TGiftInfo costly = Gift(30, 1100);
  // A pasted "-9999" counts as 9999 each: 200 × 9999 × 1100 passes 2.1 billion.
  EXPECT_EQ(two_hundred.Confirm(&costly, u"-9999"), (BatchDecision{BatchTip{u"礼物总金额最多不能超过21亿！"}}));
  // The LL suffix makes the expected product 64-bit too; in plain int it would overflow inside the
  // test.
  EXPECT_EQ(two_hundred.Total(u"-9999", 1100), 200LL * 9999 * 1100);
  // Exactly 2,100,000,000 passes; one more unit of price is refused.
  const common::TGiftInfo exact = Gift(31, 10500);
  const BatchDecision pass = two_hundred.Confirm(&exact, u"1000");
  ASSERT_TRUE(std::holds_alternative<BatchSend>(pass));
  EXPECT_EQ(std::get<BatchSend>(pass).user_count, 200);
  // Two hundred users are the most one send takes, so the last row must land in slot 199.
  EXPECT_EQ(std::get<BatchSend>(pass).ids[199], two_hundred.rows()[199].info.UserID);
  // 200 × 1000 × 10501 = 2,100,200,000, the nearest total above the limit with this number of
  // users and gifts.
  const common::TGiftInfo over = Gift(32, 10501);
  EXPECT_EQ(two_hundred.Confirm(&over, u"1000"), (BatchDecision{BatchTip{u"礼物总金额最多不能超过21亿！"}}));
  // A price past 32 bits is counted in 64.
  EXPECT_EQ(two_hundred.Total(u"1", 5'000'000'000), 200LL * 5'000'000'000);
  // Total is more lenient than Confirm: the same "x" that Confirm refuses counts as 1 here, giving
  // 200 × 1 × 3 = 600.
  EXPECT_EQ(two_hundred.Total(u"x", 3), 600);  // not a number counts 1 in the total

  BatchGiftModel too_many = Shown(ManyUsers(201));
  too_many.Select(BatchSelection::RegisteredUp, true);
  // At price 1 the total is only 201, so the number of users is the one thing that can be refused.
  const common::TGiftInfo one = Gift(10, 1);
  EXPECT_EQ(too_many.Confirm(&one, u"1"), (BatchDecision{BatchBox{u"一次最多选择200个用户！"}}));
}

TEST(BatchGiftModel, DeleteUserRemovesTheRow) {
  BatchGiftModel m = Shown(Fixture());
  m.DeleteUser(2004);
  // An id that has no row changes nothing.
  m.DeleteUser(999);
  EXPECT_EQ(Ids(m), (std::vector<uint32_t>{2001, 2003, 2007, 2006, 2002, 2011, 2005}));
}

// ---- runway and exchange

TEST(RunwayGiftRules, OffersFlyingGiftsWithoutFireworks) {
  const auto gifts = Catalogue({Gift(10, 1, 1, true), Gift(401, 1, 1, true), Gift(11, 1, 1, false),
                                Gift(413, 1, 1, true), Gift(12, 1, 2, true)});
  // The answers are positions in the catalogue, not gift ids. Positions 1 and 3 are fireworks and
  // 2 cannot fly; position 4 stays although it is in group 2, since the group plays no part.
  EXPECT_EQ(RunwayGiftIndexes(gifts.Gifts), (std::vector<int32_t>{0, 4}));
}

TEST(RunwayGiftRules, WhatConfirmSends) {
  const common::TGiftInfo rose = Gift(10, 1, 1, true);
  const std::vector<uint32_t> receivers{1002, 1003};
  // The index counts from 0, so 1 means user 1003. The word loses its outer spaces and may be
  // empty, but the quantity may not. Unlike the batch window, "-5" is refused here and not read as
  // 5.
  const struct {
    const char* name;
    const common::TGiftInfo* gift;
    std::vector<uint32_t> receivers;
    int32_t index;
    const char16_t* quantity;
    const char16_t* word;
    std::optional<RunwaySend> expected;
  } rows[] = {
      {"sent", &rose, receivers, 1, u"9", u"  生日快乐 ", RunwaySend{1003, 10, 9, u"生日快乐", true}},
      {"empty word", &rose, receivers, 0, u"1", u"", RunwaySend{1002, 10, 1, u"", true}},
      {"quantity 0", &rose, receivers, 0, u"0", u"x", std::nullopt},
      {"empty quantity", &rose, receivers, 0, u"", u"x", std::nullopt},
      {"negative", &rose, receivers, 0, u"-5", u"x", std::nullopt},
      {"not a number", &rose, receivers, 0, u"9a", u"x", std::nullopt},
      {"no gift", nullptr, receivers, 0, u"1", u"x", std::nullopt},
      {"no receivers", &rose, {}, 0, u"1", u"x", std::nullopt},
      {"none selected", &rose, receivers, -1, u"1", u"x", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DecideRunwaySend(r.gift, r.receivers, r.index, r.quantity, r.word, true), r.expected);
  }
}

TEST(RunwayGiftRules, ExchangeTicks) {
  // The result is 64-bit, so 5,000,000,000 is accepted whole. The twenty-digit number is beyond
  // even that range and is refused, not wrapped or cut to the maximum.
  const struct {
    const char16_t* text;
    std::optional<int64_t> expected;
  } rows[] = {
      {u"500", 500},    {u"0", std::nullopt},  {u"x", std::nullopt},          {u"", std::nullopt},
      {u"-5", std::nullopt}, {u" 7 ", 7},       {u"5000000000", 5'000'000'000}, {u"99999999999999999999", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(platform::to_utf8(r.text));
    EXPECT_EQ(ExchangeTicks(r.text), r.expected);
  }
}

}  // namespace
}  // namespace client::room
