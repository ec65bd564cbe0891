// Gifts, seals, fireworks, acclaims, votes and money: the bytes of every
// sender, the refusals and throttles, and the handlers of the answers and
// notices, with the gift roll on the gift timer.

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/GiftList.h"
#include "tests/engine/core/EconomyFixture.h"

namespace engine::testing {
namespace {

using fakepeer::Body;

// ---------------------------------------------------------------- golden bytes

std::vector<SendCase> send_cases() {
  const std::u16string long_word(200, u'字');
  return {
      {"89 gift with a word",
       [](ClientEngine& e) { EXPECT_TRUE(e.SendGift(kPlain, 10, 3, u"hi", true)); },
       Body(26).u32(0, 89).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain).i32(17, 10).i32(21, 3).u8(25, 1).text8(
           26, u"hi")},
      {"89 word cut at 127 units: L is their byte count",
       [long_word](ClientEngine& e) { e.SendGift(kPlain, 10, 1, long_word, false); },
       Body(26).u32(0, 89).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain).i32(17, 10).i32(21, 1).text8(
           26, std::u16string(127, u'字'))},
      {"243 batch, the first n receivers",
       [](ClientEngine& e) {
         const uint32_t ids[] = {kPlain, kSinger, kAgent};
         e.BatchSendGift(10, 2, ids);
       },
       Body(825).u32(0, 243).u32(4, kOwn).u32(8, kOwnSession).i32(12, 10).i32(16, 2).i32(20, 3).u32(25, kPlain).u32(
           29, kSinger).u32(33, kAgent)},
      {"149 fireworks",
       [](ClientEngine& e) { e.SendFire(1, true, u"好", 5, 2); },
       Body(267).u32(0, 149).u32(4, kOwn).utf16(8, 21, u"自己").u32(50, kOwnSession).u8(54, 1).u8(55, 2).utf16(
           56, 101, u"好").u32(258, kRoomId).u8(262, 1).i32(263, 5)},
      {"78 seal",
       [](ClientEngine& e) { e.SendSeal(kPlain, 3, 44); },
       Body(21).u32(0, 78).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain).u8(16, 3).i32(17, 44)},
      {"80 seal removal",
       [](ClientEngine& e) { e.CancelSeal(kPlain); },
       Body(21).u32(0, 80).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain)},
      {"133 acclaim (no acclaim list: item 0)",
       [](ClientEngine& e) { e.SendAccalim(kPlain); },
       Body(20).u32(0, 133).u32(4, kOwn).i32(8, 0).u32(12, kOwnSession).u32(16, kPlain)},
      {"70 vote",
       [](ClientEngine& e) { e.SendVoice(kPlain, 4); },
       Body(20).u32(0, 70).u32(4, kOwn).u32(8, kPlain).i32(12, 777).i32(16, 4)},
      {"236 cash doll",
       [](ClientEngine& e) { e.SendCashWawa(kAgent, 6); },
       Body(20).u32(0, 236).u32(4, kOwn).u32(8, kAgent).i32(12, 888).i32(16, 6)},
      {"145 vote count",
       [](ClientEngine& e) { e.GetVoiceCount(); },
       Body(12).u32(0, 145).u32(4, kOwn).u32(8, kOwnSession)},
      {"113 money of a user",
       [](ClientEngine& e) { e.GetUserMoney(kPlain); },
       Body(16).u32(0, 113).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain)},
      {"113 refresh of the own money",
       [](ClientEngine& e) { e.RefreshUserMoney(); },
       Body(16).u32(0, 113).u32(4, kOwn).u32(8, kOwnSession).u32(12, kOwn)},
      {"95 tick exchange, 64 bits",
       [](ClientEngine& e) { e.SendTickToMoney(123456789012); },
       Body(20).u32(0, 95).u32(4, kOwn).u32(8, kOwnSession).i64(12, 123456789012)},
  };
}

TEST_F(EconomyTest, GiftSendersWriteTheirBodies) {
  // Each send starts outside every throttle window.
  expect_sends(send_cases(), [&] { clock.advance(std::chrono::seconds(10)); });
  EXPECT_TRUE(lines().empty());
}

TEST_F(EconomyTest, BatchGiftCarriesTheHiddenStateAndAtMost200Receivers) {
  set_own([](common::TUserInRoomInfo& u) { u.State.OnLineState = common::TOnlineState::osHide; });
  std::vector<uint32_t> ids(250);
  for (size_t k = 0; k < ids.size(); ++k) ids[k] = 5000 + static_cast<uint32_t>(k);
  engine->BatchSendGift(10, 1, ids);
  const auto b = room_bodies().at(0);
  ASSERT_EQ(b.size(), 825u);
  EXPECT_EQ(u32_at(b, 20), 200u);
  EXPECT_EQ(b[24], 1);
  EXPECT_EQ(u32_at(b, 25 + 4 * 199), 5199u);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* name;
  std::function<bool(ClientEngine&)> send;  // false: the slot answered False
  const char* tip;
};

TEST_F(EconomyTest, RefusalsShowATipAndSendNothing) {
  const RefusalCase cases[] = {
      {"gift to an unlisted user", [](ClientEngine& e) { return e.SendGift(kUnlisted, 10, 1, u"", false); },
       "用户信息异常，不能赠送！"},
      {"gift to a mic guard", [](ClientEngine& e) { return e.SendGift(kGuard, 10, 1, u"", false); },
       "您不能赠送礼物给守麦员！"},
      {"cheer gift to a user without a special level",
       [](ClientEngine& e) { return e.SendGift(kPlain, 102, 1, u"", false); }, "对方不能接收此礼物！"},
      {"vote to an unlisted user", [](ClientEngine& e) { return e.SendVoice(kUnlisted, 1), false; },
       "用户数据有误，不能赠送！"},
      {"vote to a mic guard", [](ClientEngine& e) { return e.SendVoice(kGuard, 1), false; },
       "您不能赠送礼物给守麦员！"},
      {"seal to a mic guard", [](ClientEngine& e) { return e.SendSeal(kGuard, 1, 1), false; },
       "不能给守麦员盖章！"},
      {"cash doll to an unlisted user", [](ClientEngine& e) { return e.SendCashWawa(kUnlisted, 1), false; },
       "用户数据有误，不能赠送！"},
      {"cash doll to a user who is no agent", [](ClientEngine& e) { return e.SendCashWawa(kPlain, 1), false; },
       "对方不能接收兑现娃娃！"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    room_sink->record.clear();
    EXPECT_FALSE(c.send(*engine));
    EXPECT_TRUE(room_bodies().empty());
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(has(l[0].first, c.tip)) << l[0].first;
    EXPECT_EQ(l[0].second, 19);
  }
  // A seal for an unlisted user is dropped without a word.
  room_sink->record.clear();
  engine->SendSeal(kUnlisted, 1, 1);
  EXPECT_TRUE(room_bodies().empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(EconomyTest, CheerGiftFromASingerGivesTheLastFailingText) {
  set_own([](common::TUserInRoomInfo& u) { u.State.SpecialLevel = common::TSpecialLevel::slSinger2; });
  EXPECT_FALSE(engine->SendGift(kPlain, 102, 1, u"", false));
  const auto l = lines();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_TRUE(has(l[0].first, "您不能赠送此礼物！"));
  EXPECT_FALSE(has(l[0].first, "对方不能接收此礼物！"));
  EXPECT_TRUE(room_bodies().empty());
}

TEST_F(EconomyTest, FireworkGiftsSkipTheReceiverChecks) {
  EXPECT_TRUE(engine->SendGift(kUnlisted, 401, 1, u"", false));
  EXPECT_TRUE(engine->SendGift(kGuard, 413, 1, u"", false));
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{89, 89}));
  EXPECT_TRUE(lines().empty());
}

TEST_F(EconomyTest, AcclaimsAreRefusedWithinTwoSecondsAndInRoomsThatForbidThem) {
  engine->SendAccalim(kPlain);
  clock.advance(std::chrono::milliseconds(1999));
  engine->SendAccalim(kPlain);
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{133}));
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_TRUE(has(texts()[0], "彩条间隔时间为2秒"));
  clock.advance(std::chrono::milliseconds(1));
  context().records.write(
      [](EngineRecords& r) { common::set_bit(r.base_room.RoomState, common::TRoomStateType::rsNoAccliam); });
  engine->SendAccalim(kPlain);
  EXPECT_EQ(sent_ids().size(), 1u);
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_TRUE(has(texts()[1], "本房间禁止喝彩"));
  EXPECT_EQ(line_kinds(), (std::vector<int>{19, 19}));
}

// ---------------------------------------------------------------- throttles

TEST_F(EconomyTest, FireworksWithin200MsOfAGiftOrFireworkSendOnce) {
  engine->SendFire(1, false, u"", 1, 0);
  clock.advance(std::chrono::milliseconds(100));
  engine->SendFire(1, false, u"", 1, 0);
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{149}));

  clock.advance(std::chrono::milliseconds(150));  // 250 ms after the first
  engine->SendGift(kPlain, 10, 1, u"", false);
  engine->SendFire(1, false, u"", 1, 0);  // right after the gift
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{149, 89}));
  clock.advance(std::chrono::milliseconds(200));
  engine->SendFire(1, false, u"", 1, 0);
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{149, 89, 149}));
}

TEST_F(EconomyTest, TheFirstSendPassesWhateverTheClockReads) {
  // A clock near its start or wrap must not read as "sent just now".
  clock.set_tick(5);
  engine->SendFire(1, false, u"", 1, 0);
  engine->RefreshUserMoney();
  engine->SendAccalim(kPlain);
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{149, 113, 133}));
}

TEST_F(EconomyTest, MoneyRefreshesWithinFiveSecondsSendOnce) {
  engine->RefreshUserMoney();
  clock.advance(std::chrono::milliseconds(4999));
  engine->RefreshUserMoney();
  EXPECT_EQ(sent_ids().size(), 1u);
  clock.advance(std::chrono::milliseconds(1));
  engine->RefreshUserMoney();
  EXPECT_EQ(sent_ids().size(), 2u);
  // Asking about another user is never throttled.
  engine->GetUserMoney(kPlain);
  engine->GetUserMoney(kPlain);
  EXPECT_EQ(sent_ids().size(), 4u);
}

// ---------------------------------------------------------------- gift notices and the roll

// The "received" totals of a roll text, in order.
std::vector<int> totals(const std::string& text) {
  static const std::regex re("已收到<font style=\"color:#ff0000\">([0-9]+)</font>");
  std::vector<int> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stoi((*it)[1]));
  }
  return out;
}

TEST_F(EconomyTest, HiddenRollShowsTheGiftAtOnceWithKind15) {
  set_room_config([](common::TRoomConfig& c) { c.HideGiftRoll = true; });
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kSinger, .gift = 10, .this_count = 3, .all_count = 9}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{15}));
  EXPECT_TRUE(has(texts()[0], "玫瑰"));
  EXPECT_EQ(engine->gift_list()->ItemListCount(), 0u);
  ticks(6);
  EXPECT_TRUE(named("DisplaySendGift").empty());
}

TEST_F(EconomyTest, GiftNoticesThatNameNoListedUserOrKnownGiftAreDropped) {
  feed(fakepeer::gift_notify({.sender = kUnlisted, .receiver = kPlain, .gift = 10, .this_count = 1}));
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kUnlisted, .gift = 10, .this_count = 1}));
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kSinger, .gift = 55, .this_count = 1}));
  set_room_config([](common::TRoomConfig& c) { c.HideGiftMsg = true; });
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kSinger, .gift = 10, .this_count = 1}));
  EXPECT_EQ(engine->gift_list()->ItemListCount(), 0u);
  EXPECT_TRUE(lines().empty());
}

TEST_F(EconomyTest, RollTextOf35GiftsAtShowCount10) {
  engine->SetGiftShowCount(10);
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kSinger, .gift = 10, .this_count = 35, .all_count = 35}));
  ticks(5);
  const auto shown = named("DisplaySendGift");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(totals(shown[0]), (std::vector<int>{10, 20, 30, 35}));
  EXPECT_TRUE(has(shown[0], "二千(2000)"));
  EXPECT_TRUE(has(shown[0], "歌手(2002)"));
}

TEST_F(EconomyTest, RollLinksHideAHiddenSenderAndAHiddenReceiverButNotTheOwnUser) {
  feed(fakepeer::gift_notify(
      {.sender = kPlain, .receiver = kHidden, .hidden = true, .gift = 10, .this_count = 1, .all_count = 1}));
  set_own([](common::TUserInRoomInfo& u) { u.State.OnLineState = common::TOnlineState::osHide; });
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kOwn, .gift = 10, .this_count = 1, .all_count = 1}));
  const auto items = engine->gift_list()->QueuedItems();
  ASSERT_EQ(items.size(), 2u);
  const std::string anonymous = "<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>";
  EXPECT_EQ(platform::to_utf8(items[0].Line.SenderHtml), anonymous);
  EXPECT_EQ(platform::to_utf8(items[0].Line.ReceiverHtml), anonymous);
  EXPECT_TRUE(has(platform::to_utf8(items[1].Line.ReceiverHtml), "自己(1000)"));
  EXPECT_TRUE(has(platform::to_utf8(items[1].Line.SenderHtml), "#ff0000"));
}

TEST_F(EconomyTest, FullRollKeepsTheNewestItemsInOrder) {
  engine->gift_list()->SetRollLimit(4);
  for (int k = 1; k <= 6; ++k) {
    const fakepeer::Body b =
        fakepeer::gift_notify({.sender = kPlain, .receiver = kSinger, .gift = 10, .this_count = 1, .all_count = k});
    const auto p = b.packet(kRoomId);
    engine->AddMessageToList(p.data(), static_cast<uint16_t>(p.size()));
  }
  // The six notices are handled before the roll steps once (its step comes
  // every third tick; each of these ticks starts the count again).
  for (int k = 0; k < 6; ++k) {
    handler().set_gift_tick(0);
    handler().run_one_tick();
  }
  EXPECT_EQ(engine->gift_list()->ItemListCount(), 4u);
  ticks(12);
  std::vector<int> rolled;
  for (const auto& t : named("DisplaySendGift")) {
    for (int v : totals(t)) rolled.push_back(v);
  }
  EXPECT_EQ(rolled, (std::vector<int>{3, 4, 5, 6}));
}

TEST_F(EconomyTest, PastTwoThousandGiftsTheRollClearsTheViewAndShowsThatStepsText) {
  engine->SetGiftShowCount(1);
  feed(fakepeer::gift_notify({.sender = kPlain, .receiver = kSinger, .gift = 10, .this_count = 2001, .all_count = 2001}));
  ticks(2);
  const auto calls = room_sink->record.calls();
  std::vector<std::string> names;
  for (const auto& c : calls) names.push_back(c.name);
  ASSERT_EQ(names, (std::vector<std::string>{"ClearGiftViewMessage", "DisplaySendGift"}));
  EXPECT_EQ(totals(calls[1].args), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(named("ClearGiftView").empty());
}

TEST_F(EconomyTest, ListNoticeUsesAtMost100Receivers) {
  set_room_config([](common::TRoomConfig& c) { c.HideGiftRoll = true; });
  // 150 claimed, a full body of 100 receivers, each the listed user 2000.
  fakepeer::GiftListNotify n{.sender = kSinger, .gift = 10, .this_count = 1, .count = 150};
  n.receivers.assign(100, kPlain);
  n.all_counts.assign(100, 7);
  feed(fakepeer::gift_list_notify(n));
  EXPECT_EQ(lines().size(), 100u);
  // A count past the body's end reads what is there.
  room_sink->record.clear();
  fakepeer::Body short_body(21 + 8);
  short_body.u32(0, 246).u32(4, kSinger).i32(9, 10).i32(13, 1).i32(17, 100).u32(21, kPlain).u32(25, kPlain);
  feed(short_body);
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(EconomyTest, BatchNoticeNamesTheSender) {
  fakepeer::Body b(17);
  b.u32(0, 245).u32(4, kPlain).i32(8, 10).i32(12, 30).u8(16, 0);
  feed(b);
  ASSERT_EQ(line_kinds(), (std::vector<int>{4}));
  EXPECT_TRUE(has(texts()[0], "玫瑰"));
}

// ---------------------------------------------------------------- money

TEST_F(EconomyTest, GiftAnswerCreditsTheOwnMoneyOnceOrShowsTheError) {
  feed(fakepeer::send_gift_ans({.money = 4000, .tick = 70}));
  EXPECT_EQ(named("UpdateUserMoney"), (std::vector<std::string>{"4000,70"}));
  EXPECT_EQ(own_room().UserMoney.get(), 4000);
  EXPECT_EQ(stored(kOwn)->UserTick.get(), 70);
  feed(fakepeer::send_gift_ans({.money = 1, .tick = 1, .error = 1}));
  EXPECT_EQ(named("UpdateUserMoney").size(), 1u);
  EXPECT_EQ(line_kinds(), (std::vector<int>{19}));
  EXPECT_EQ(own_room().UserMoney.get(), 4000);
}

TEST_F(EconomyTest, MoneyAnswerForTheOwnUserCreditsOnceForAnotherShowsALine) {
  feed(fakepeer::user_money_ans({.user = kOwn, .money = 777, .tick = 8}));
  EXPECT_EQ(named("UpdateUserMoney"), (std::vector<std::string>{"777,8"}));
  EXPECT_EQ(own_room().UserMoney.get(), 777);
  feed(fakepeer::user_money_ans({.user = kPlain, .money = 55, .tick = 1}));
  EXPECT_EQ(named("UpdateUserMoney").size(), 1u);
  EXPECT_EQ(line_kinds(), (std::vector<int>{19}));
  EXPECT_EQ(own_room().UserMoney.get(), 777);
  feed(fakepeer::user_money_ans({.user = kUnlisted, .money = 55, .tick = 1}));
  EXPECT_EQ(line_kinds(), (std::vector<int>{19}));
}

TEST_F(EconomyTest, TickExchangeAnswer) {
  // The own user: stored and room records, and the window.
  feed(fakepeer::tick_to_money_ans({.user = kOwn, .money = 900, .tick = 3, .result = 1}));
  EXPECT_EQ(named("UpdateUserMoney"), (std::vector<std::string>{"900,3"}));
  EXPECT_EQ(own_room().UserMoney.get(), 900);
  EXPECT_EQ(stored(kOwn)->UserMoney.get(), 900);
  // Another listed user: that user's record only; the own money stays.
  feed(fakepeer::tick_to_money_ans({.user = kPlain, .money = 111, .tick = 2, .result = 1}));
  EXPECT_EQ(stored(kPlain)->UserMoney.get(), 111);
  EXPECT_EQ(own_room().UserMoney.get(), 900);
  EXPECT_EQ(named("UpdateUserMoney").size(), 1u);
  // Not exchanged: the plain text, kind 3.
  feed(fakepeer::tick_to_money_ans({.user = kOwn, .money = 0, .tick = 0, .result = 0}));
  EXPECT_EQ(lines(), (std::vector<std::pair<std::string, int>>{{"积分兑换失败!", 3}}));
  EXPECT_EQ(own_room().UserMoney.get(), 900);
}

TEST_F(EconomyTest, ReceivedGiftReachingTheConfiguredValueShowsAndFlashes) {
  set_room_config([](common::TRoomConfig& c) { c.GiftValue = 1000; });
  feed(fakepeer::receive_gift({.sender = kPlain, .gift = 10, .count = 10, .money = 10, .tick = 1}));  // 1000
  EXPECT_EQ(line_kinds(), (std::vector<int>{20}));
  EXPECT_TRUE(has(texts()[0], "二千"));
  EXPECT_EQ(named("FlashMyWindow").size(), 1u);
  feed(fakepeer::receive_gift({.sender = kPlain, .gift = 10, .count = 9, .money = 20, .tick = 2}));  // 900
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(named("FlashMyWindow").size(), 1u);
  EXPECT_EQ(named("UpdateUserMoney"), (std::vector<std::string>{"10,1", "20,2"}));
}

TEST_F(EconomyTest, BonusPrizeIn64BitsAndTheRewardEffectFromTwoTopPrizes) {
  // 777 costs 500: 500 × (10 × 1 + 50 × 0 + 500 × 9000000) passes 32 bits.
  feed(fakepeer::bonus_info({.winner = kOwn, .gift = 777, .wins_10 = 1, .wins_500 = 9000000}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{13}));
  EXPECT_TRUE(has(texts()[0], "2250000005000"));
  EXPECT_EQ(named("ShowRewordEffict"), (std::vector<std::string>{"9000000,自己,777"}));
  EXPECT_EQ(named("AddBounInfo").size(), 1u);
  room_sink->record.clear();
  feed(fakepeer::bonus_info({.winner = kPlain, .gift = 777, .hidden = true, .wins_500 = 2}));
  EXPECT_TRUE(lines().empty());  // not the own user: no card
  EXPECT_EQ(named("ShowRewordEffict"), (std::vector<std::string>{"2,神秘人,777"}));
  room_sink->record.clear();
  feed(fakepeer::bonus_info({.winner = kPlain, .gift = 777, .wins_500 = 1}));
  EXPECT_TRUE(named("ShowRewordEffict").empty());
  set_room_config([](common::TRoomConfig& c) {
    c.HideFlash = true;
    c.HideBouns = true;
  });
  feed(fakepeer::bonus_info({.winner = kPlain, .gift = 777, .wins_500 = 2}));
  EXPECT_TRUE(named("ShowRewordEffict").empty());
  EXPECT_EQ(named("AddBounInfo").size(), 1u);
}

TEST_F(EconomyTest, RunwayShowsTheFirstAMinuteLaterOrAValueAsHigh) {
  const double t0 = common::to_tdatetime(common::DateTimeMs(std::chrono::hours(24 * 20000)));
  const double second = 1.0 / 86400;
  auto runway = [&](int32_t count, double at) {
    feed(fakepeer::runway({.sender = kPlain, .sender_name = u"甲", .receiver = kSinger, .receiver_name = u"乙",
                           .gift_name = u"玫瑰", .gift = 10, .count = count, .time_given = at, .room_name = u"房"}));
    return named("ShowRunway").size();
  };
  EXPECT_EQ(runway(5, t0), 1u);                // the first
  EXPECT_EQ(runway(4, t0 + 30 * second), 1u);  // lower, same minute
  EXPECT_EQ(runway(4, t0 + 60 * second), 2u);  // a whole minute later
  EXPECT_EQ(runway(4, t0 + 61 * second), 3u);  // as high as the last shown
  EXPECT_EQ(runway(3, t0 + 62 * second), 3u);
  EXPECT_EQ(runway(9, t0 + 62 * second), 4u);  // higher
  handler().ClearMessageList();                // an emptied queue: the next is the first again
  EXPECT_EQ(runway(1, t0 + 63 * second), 5u);
  EXPECT_TRUE(has(named("ShowRunway")[0], "玫瑰"));
}

TEST_F(EconomyTest, SealNoticeActions) {
  feed(fakepeer::seal_notify({.sender = kPlain, .receiver = kOwn, .seal = 12, .action = 0}));
  EXPECT_EQ(stored(kOwn)->SealID.get(), 12u);
  EXPECT_EQ(own_room().SealID.get(), 12u);
  feed(fakepeer::seal_notify({.sender = kPlain, .receiver = kOwn, .seal = 12, .action = 1}));
  EXPECT_EQ(own_room().SealID.get(), 0u);
  feed(fakepeer::seal_notify({.sender = kPlain, .receiver = kSinger, .seal = 13, .action = 0}));
  EXPECT_EQ(stored(kSinger)->SealID.get(), 13u);
  feed(fakepeer::seal_notify({.sender = kPlain, .receiver = kSinger, .seal = 13, .action = 2}));
  EXPECT_EQ(stored(kSinger)->SealID.get(), 0u);
  EXPECT_EQ(line_kinds(), (std::vector<int>{19, 19}));  // lines for the own user's seal only
  EXPECT_EQ(named("UpdateUserState"),
            (std::vector<std::string>{"1000", "1000", "2002", "2002"}));
}

TEST_F(EconomyTest, FireNoticeCreditsOnlyWhenTheOwnUserWasCredited) {
  feed(fakepeer::fire_notify({.sender = kPlain, .own_money = 6000, .type = 1, .amount = 1000, .not_credited = 0, .count = 2}));
  EXPECT_EQ(named("UpdateUserMoney"), (std::vector<std::string>{"6000,0"}));
  EXPECT_EQ(line_kinds(), (std::vector<int>{19}));
  feed(fakepeer::fire_notify({.sender = kPlain, .own_money = 9, .hidden = true, .type = 0, .not_credited = 1, .count = 3}));
  EXPECT_EQ(named("UpdateUserMoney").size(), 1u);
  EXPECT_EQ(own_room().UserMoney.get(), 6000);
  EXPECT_EQ(named("ShowFireWorks"), (std::vector<std::string>{"二千,1,2", "神秘人,0,3"}));
}

TEST_F(EconomyTest, AcclaimLineAndTheOwnSingerCount) {
  set_own([](common::TUserInRoomInfo& u) { u.State.MicState = common::TMicState::msPublic; });
  feed(fakepeer::Body(20).u32(0, 135).u32(4, kPlain).i32(8, 102).u32(12, kOwn).i32(16, 41));
  EXPECT_EQ(own_room().SingerCount.get(), 41);
  EXPECT_EQ(stored(kOwn)->SingerCount.get(), 41);
  EXPECT_EQ(named("SetMyWawaCount"), (std::vector<std::string>{"41,1"}));
  // Items above 100 have no acclaim line.
  EXPECT_TRUE(lines().empty());
}

TEST_F(EconomyTest, GiftValueThresholdFlashesFromExactlyTheValue) {
  set_room_config([](common::TRoomConfig& c) { c.GiftValue = 500; });
  feed(fakepeer::receive_gift({.sender = kPlain, .gift = 10, .count = 4}));  // 400: just below
  EXPECT_TRUE(named("FlashMyWindow").empty());
  feed(fakepeer::receive_gift({.sender = kPlain, .gift = 10, .count = 5}));  // 500
  EXPECT_EQ(named("FlashMyWindow").size(), 1u);
  EXPECT_EQ(line_kinds(), (std::vector<int>{20}));
}

// The answers to the own sends share one check: another user's answer does
// nothing, the own failed one shows its tip of its kind, the own done one
// takes effect without a line. Each answer has its failure byte where its
// body puts it.
TEST_F(EconomyTest, OwnSendAnswersActForTheOwnUserOnlyAndShowTheirOwnFailureTip) {
  struct AnswerCase {
    const char* name;
    uint32_t command;
    size_t size;
    size_t failure_at;
    void (*fill)(fakepeer::Body&);  // the fields a done answer carries
    std::string tip;
    int kind;
    std::string call;  // what a done answer tells the window
    std::string args;
  };
  const AnswerCase cases[] = {
      {"244 batch", 244, 17, 8, [](fakepeer::Body& b) { b.i64(9, 321); }, "群刷失败！", 4, "UpdateUserMoney",
       "321,0"},
      {"79 seal", 79, 34, 33, [](fakepeer::Body& b) { b.i64(17, 321).i64(25, 9); }, "盖章失败！", 19,
       "UpdateUserMoney", "321,9"},
      {"81 seal removal", 81, 34, 33, [](fakepeer::Body& b) { b.i64(17, 322).i64(25, 8); }, "清除印章失败！", 19,
       "UpdateUserMoney", "322,8"},
      {"150 fireworks", 150, 17, 16, [](fakepeer::Body& b) { b.i64(8, 323); }, "发送烟花失败，金币不足！", 19,
       "UpdateUserMoney", "323,0"},
      {"71 vote", 71, 13, 8, [](fakepeer::Body& b) { b.i32(9, 7); }, "好声音礼物赠送失败！", 19, "SetVoiceCount",
       "7"},
      {"237 cash doll", 237, 13, 8, [](fakepeer::Body& b) { b.i32(9, 6); }, "兑现娃娃赠送失败！", 19,
       "SetMoneyWawaCount", "6"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = [&c](uint32_t user, uint8_t failure) {
      fakepeer::Body b(c.size);
      b.u32(0, c.command).u32(4, user).u8(c.failure_at, failure);
      c.fill(b);
      return b;
    };
    const size_t lines_before = lines().size();
    const size_t calls_before = named(c.call).size();
    feed(answer(kPlain, 0));
    feed(answer(kPlain, 1));
    EXPECT_EQ(lines().size(), lines_before);
    EXPECT_EQ(named(c.call).size(), calls_before);
    feed(answer(kOwn, 1));
    ASSERT_EQ(lines().size(), lines_before + 1);
    EXPECT_TRUE(has(lines().back().first, c.tip));
    EXPECT_EQ(lines().back().second, c.kind);
    EXPECT_EQ(named(c.call).size(), calls_before);
    feed(answer(kOwn, 0));
    EXPECT_EQ(lines().size(), lines_before + 1);
    ASSERT_EQ(named(c.call).size(), calls_before + 1);
    EXPECT_EQ(named(c.call).back(), c.args);
  }
}

}  // namespace
}  // namespace engine::testing
