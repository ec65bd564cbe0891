// Room administration, relay rooms and red envelopes: the bytes of their
// senders and the handlers of their answers and notices.

#include <functional>
#include <string>
#include <vector>

#include "common/BitSet.h"
#include "common/GiftList.h"
#include <cstring>
#include "tests/engine/core/EconomyFixture.h"

namespace engine::testing {
namespace {

using common::TManageType;
using fakepeer::Body;

TEST_F(EconomyTest, AdministrationAndEnvelopeSendersWriteTheirBodies) {
  std::vector<TTransStateItem> relay(150);
  for (size_t k = 0; k < relay.size(); ++k) relay[k] = {static_cast<uint32_t>(8000 + k), static_cast<uint8_t>(k % 2)};
  Body relay_body(512);
  relay_body.u32(0, 275).i32(8, 100);
  for (size_t k = 0; k < 100; ++k) relay_body.u32(12 + 5 * k, 8000 + uint32_t(k)).u8(16 + 5 * k, uint8_t(k % 2));
  const SendCase cases[] = {
      {"228 manage", [](ClientEngine& e) { e.SendManageUser(kPlain, TManageType::mtSetNoSpeak); },
       Body(17).u32(0, 228).u8(4, 4).u32(5, kOwn).u32(9, kOwnSession).u32(13, kPlain)},
      {"225 kick", [](ClientEngine& e) { e.SendKickUser(kPlain, common::TKickType::ktDropTime, 30, u"吵闹"); },
       Body(221).u32(0, 225).u8(4, 1).u32(5, kOwn).u32(9, kOwnSession).u32(13, kPlain).i32(17, 30).utf16(21, 100,
                                                                                                          u"吵闹")},
      {"119 room state", [](ClientEngine& e) { e.SendChangeRoomState(0x00810000, 5); },
       Body(20).u32(0, 119).u32(4, kOwn).u32(8, kOwnSession).u32(12, 0x00810000).i32(16, 5)},
      {"46 lock with its password", [](ClientEngine& e) { e.SetRoomLockState(true, u"pw"); },
       Body(77).u32(0, 46).u32(4, kOwn).u32(8, kOwnSession).utf16(12, 32, u"pw").u8(76, 1)},
      {"46 unlock without one", [](ClientEngine& e) { e.SetRoomLockState(false, u"pw"); },
       Body(77).u32(0, 46).u32(4, kOwn).u32(8, kOwnSession)},
      {"247 batch removal",
       [](ClientEngine& e) {
         const uint32_t ids[] = {kPlain, kSinger};
         e.BatchDeleteMng(common::TMngLevel::mlRoomManager, ids);
       },
       Body(817).u32(0, 247).u32(4, kOwn).u32(8, kOwnSession).u8(12, 2).i32(13, 2).u32(17, kPlain).u32(21, kSinger)},
      {"248 vice owners: the first four of each list",
       [](ClientEngine& e) {
         const uint32_t del[] = {1, 2, 3, 4, 5};
         const uint32_t add[] = {6};
         e.BatchSetFRoomOwner(del, add);
       },
       Body(44).u32(0, 248).u32(4, kOwn).u32(8, kOwnSession).u32(12, 1).u32(16, 2).u32(20, 3).u32(24, 4).u32(28, 6)},
      {"154 favourite: session first", [](ClientEngine& e) { e.SendCollectRoom(); },
       Body(16).u32(0, 154).u32(4, kOwnSession).u32(8, kOwn).u32(12, kRoomId)},
      {"280 relay states", [](ClientEngine& e) { e.SendGetTransState(); }, Body(8).u32(0, 280).u32(4, kOwn)},
      {"270 one relay state", [](ClientEngine& e) { e.SetTransState(9, 1); },
       Body(13).u32(0, 270).u32(4, kOwn).u32(8, 9).u8(12, 1)},
      {"275 with 150 items sends 100", [relay](ClientEngine& e) { e.BatchSetTransRoomState(relay); }, relay_body},
      {"259 envelope", [](ClientEngine& e) { e.SendHongBao(1, 1000, 123456789012, 3, u"恭喜", true); },
       Body(228).u32(0, 259).u32(4, kOwnSession).u32(8, 1000).utf16(12, 101, u"恭喜").u8(214, 1).u8(215, 1).i64(
           216, 123456789012).i32(224, 3)},
      {"262 grab", [](ClientEngine& e) { e.SendReciveHongBao(55); }, Body(12).u32(0, 262).i32(4, 55).u32(8, kOwn)},
  };
  expect_sends(cases);
}

TEST_F(EconomyTest, AGuestCannotGrab) {
  context().records.write([](EngineRecords& r) { r.my_hall.UserLevel = common::TUserLevel::ulYouke; });
  engine->SendReciveHongBao(55);
  EXPECT_TRUE(room_bodies().empty());
  ASSERT_EQ(line_kinds(), (std::vector<int>{19}));
  EXPECT_TRUE(has(texts()[0], "游客不能抢红包！"));
}

TEST_F(EconomyTest, RoomStateBits) {
  using common::TRoomStateType;
  context().records.write([](EngineRecords& r) { common::set_bit(r.base_room.RoomState, TRoomStateType::rsLocked); });
  engine->SetRoomState(TRoomStateType::rsLocked, false);
  engine->SetRoomState(TRoomStateType::rsNoAccliam, true);
  EXPECT_TRUE(engine->CheckRoomState(TRoomStateType::rsLocked));
  EXPECT_FALSE(engine->CheckRoomState(TRoomStateType::rsNoAccliam));
  engine->SetRoomState(TRoomStateType::rsCloseVideo, true);
  EXPECT_TRUE(engine->CheckRoomState(TRoomStateType::rsCloseVideo));
  engine->SetRoomState(TRoomStateType::rsCloseVideo, false);
  EXPECT_FALSE(engine->CheckRoomState(TRoomStateType::rsCloseVideo));
  EXPECT_FALSE(engine->CheckRoomState(static_cast<TRoomStateType>(12)));
  EXPECT_TRUE(room_bodies().empty());
}

TEST_F(EconomyTest, ManageNoticesForTheOwnUserAndAnother) {
  struct Case {
    TManageType type;
    std::function<bool(const common::TUserInRoomInfo&)> applied;
  };
  using common::TUserStateType;
  const Case cases[] = {
      {TManageType::mtSetTempMng, [](const auto& u) { return u.State.MngLevel.raw() == 1; }},
      {TManageType::mtUnSetTempMng, [](const auto& u) { return u.State.MngLevel.raw() == 0; }},
      {TManageType::mtSetMng, [](const auto& u) { return u.State.MngLevel.raw() == 2; }},
      {TManageType::mtUnSetMng, [](const auto& u) { return u.State.MngLevel.raw() == 0; }},
      {TManageType::mtSetNoSpeak,
       [](const auto& u) { return !common::get_bit(u.State.StateData, TUserStateType::usCanSpeak); }},
      {TManageType::mtUnSetNoSpeak,
       [](const auto& u) { return common::get_bit(u.State.StateData, TUserStateType::usCanSpeak); }},
      {TManageType::mtSetSendHorn,
       [](const auto& u) { return common::get_bit(u.State.StateData, TUserStateType::usCanSendHorn); }},
      {TManageType::mtUnSetSendHorn,
       [](const auto& u) { return !common::get_bit(u.State.StateData, TUserStateType::usCanSendHorn); }},
  };
  for (uint32_t user : {kOwn, kPlain}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(user) + " type " + std::to_string(int(c.type)));
      room_sink->record.clear();
      feed(fakepeer::manage_user_notify({.type = common::ordinal(c.type), .manager = kSinger, .user = user}));
      EXPECT_TRUE(c.applied(*stored(user)));
      if (user == kOwn) {
        EXPECT_TRUE(c.applied(own_room()));
      }
      for (int kind : line_kinds()) EXPECT_EQ(kind, user == kOwn ? 3 : 16);
      EXPECT_LE(lines().size(), 1u);
      EXPECT_EQ(named("UpdateUserState"), (std::vector<std::string>{std::to_string(user)}));
      std::vector<std::string> mic_manage;
      if (user == kOwn && c.type == TManageType::mtSetMng) mic_manage = {"1"};
      if (user == kOwn && c.type == TManageType::mtUnSetMng) mic_manage = {"0"};
      EXPECT_EQ(named("SetMicManage"), mic_manage);
      if (user == kOwn && c.type == TManageType::mtSetNoSpeak) {
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_TRUE(has(texts()[0], "禁止发言"));
      }
    }
  }
  // The other user's line names the user, not "you".
  room_sink->record.clear();
  feed(fakepeer::manage_user_notify({.type = 2, .manager = kUnlisted, .user = kPlain}));
  EXPECT_TRUE(room_sink->record.calls().empty());
}

// A management line shows the user as they were when the change was made:
// an appointment shows no manager picture beside the name yet, a withdrawal
// still shows the one it takes away; the records change after the line is
// built, and the calls come in the order change, mic management, line, state.
TEST_F(EconomyTest, ManageLinesShowTheUserAsBeforeTheChange) {
  struct Row {
    TManageType type;
    uint8_t before;           // the user's MngLevel before
    const char* verb;         // the line's verb, before the user's link
    const char* picture;      // the manager picture beside the name, or none
    uint8_t after;
  };
  const Row rows[] = {
      {TManageType::mtSetTempMng, 0, "任命", nullptr, 1},
      {TManageType::mtUnSetTempMng, 1, "收回了", "m_1.gif", 0},
      {TManageType::mtSetMng, 0, "任命", nullptr, 2},
      {TManageType::mtUnSetMng, 2, "收回了", "m_2.gif", 0},
  };
  engine->SetImgPath(u"/lv/", u"/tip/", u"/gift/", u"/seal/", u"/emo/");
  for (const Row& row : rows) {
    SCOPED_TRACE(common::ordinal(row.type));
    context().records.write([&](EngineRecords& r) {
      r.users.FindUserByID(kPlain)->State.MngLevel = static_cast<common::TMngLevel>(row.before);
    });
    room_sink->record.clear();
    feed(fakepeer::manage_user_notify({.type = common::ordinal(row.type), .manager = kSinger, .user = kPlain}));
    ASSERT_EQ(texts().size(), 1u);
    const std::string line = texts()[0];
    const size_t verb = line.find(row.verb);
    ASSERT_NE(verb, std::string::npos) << line;
    const std::string user_part = line.substr(verb);
    ASSERT_TRUE(has(user_part, "http://paramuser/" + std::to_string(kPlain))) << line;
    if (row.picture != nullptr) {
      EXPECT_TRUE(has(user_part, std::string("/lv/") + row.picture)) << line;
    } else {
      EXPECT_FALSE(has(user_part, "/lv/m_")) << line;
    }
    EXPECT_EQ(stored(kPlain)->State.MngLevel.raw(), row.after);
  }
  // The own user: the mic management comes before the line, the state after.
  for (const TManageType type : {TManageType::mtSetMng, TManageType::mtUnSetMng}) {
    room_sink->record.clear();
    feed(fakepeer::manage_user_notify({.type = common::ordinal(type), .manager = kSinger, .user = kOwn}));
    std::vector<std::string> order;
    for (const auto& c : room_sink->record.calls()) order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"SetMicManage", "AddInfoToView", "UpdateUserState"}));
  }
}

TEST_F(EconomyTest, ManageAnswerTexts) {
  for (uint8_t result : {0, 1, 2, 3}) feed(Body(9).u32(0, 229).u32(4, kOwn).u8(8, result));
  feed(Body(9).u32(0, 229).u32(4, kPlain).u8(8, 0));
  EXPECT_EQ(lines(), (std::vector<std::pair<std::string, int>>{
                         {"设置成功！", 20}, {"设置失败！", 20}, {"设置失败,管理已到达人数上限！", 20}}));
}

TEST_F(EconomyTest, KickNotices) {
  feed(fakepeer::kick_user_notify({.type = 1, .manager = kSinger, .user = kPlain}));
  EXPECT_EQ(line_kinds(), (std::vector<int>{17}));
  EXPECT_EQ(named("UserExitRoom"), (std::vector<std::string>{"2000,0"}));
  EXPECT_FALSE(stored(kPlain).has_value());
  EXPECT_TRUE(hall->record.named("CloseRoomByKick").empty());
  feed(fakepeer::kick_user_notify({.type = 2, .manager = kSinger, .user = kOwn}));
  ASSERT_EQ(hall->record.named("CloseRoomByKick").size(), 1u);
  EXPECT_EQ(hall->record.named("CloseRoomByKick")[0].args, "2");
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(named("UserExitRoom").size(), 1u);
}

TEST_F(EconomyTest, RoomStateNoticeKeepsOrTakesThePassword) {
  handler().with_state([](MessageHandler::RoomState& s) {
    s.login_room.Cmd = 62;
    s.login_room.RoomPassword = u"old";
  });
  feed(fakepeer::change_room_state_notify({.changer = kOwn, .room_state = 0x80, .gift_count = 6}));
  EXPECT_EQ(handler().state().login_room.RoomPassword.str(), u"old");
  EXPECT_EQ(engine->GetBaseRoomInfo().RoomState.get(), 0x80u);
  EXPECT_EQ(engine->GetBaseRoomInfo().ExtInfo.GiftCount.get(), 6);
  EXPECT_EQ(engine->gift_list()->ShowCount(), 6);
  EXPECT_EQ(line_kinds(), (std::vector<int>{4}));
  feed(fakepeer::change_room_state_notify({.changer = kPlain, .room_state = 0, .gift_count = 9, .password = u"新密码"}));
  EXPECT_EQ(engine->GetBaseRoomInfo().RoomPassword.str(), u"新密码");
  EXPECT_EQ(engine->gift_list()->ShowCount(), 6);  // another user's change leaves the show count
  // The next automatic login sends the new password.
  handler().LoginRoomWithPwd();
  const auto body = room_bodies().back();
  ASSERT_EQ(body.size(), sizeof(common::TLoginRoom));
  common::TLoginRoom sent{};
  std::memcpy(&sent, body.data(), sizeof sent);
  EXPECT_EQ(sent.RoomPassword.str(), u"新密码");
}

TEST_F(EconomyTest, RelayPagesGoToTheWindowOnceAfterTheLastPage) {
  using fakepeer::TransState;
  feed(fakepeer::trans_state_ans({.user = kOwn, .pages = 3, .page = 1, .items = {{1, 1}, {2, 0}}}));
  feed(fakepeer::trans_state_ans({.user = kOwn, .pages = 3, .page = 2, .items = {{3, 1}}}));
  EXPECT_TRUE(named("SetTransSateList").empty());
  feed(fakepeer::trans_state_ans({.user = kOwn, .pages = 3, .page = 3, .items = {{4, 0}}}));
  EXPECT_EQ(named("SetTransSateList"), (std::vector<std::string>{"4:1,1;2,0;3,1;4,0"}));
  // Page 1 again starts a new list.
  feed(fakepeer::trans_state_ans({.user = kOwn, .pages = 2, .page = 1, .items = {{5, 1}}}));
  feed(fakepeer::trans_state_ans({.user = kOwn, .pages = 2, .page = 1, .items = {{6, 1}}}));
  feed(fakepeer::trans_state_ans({.user = kOwn, .pages = 2, .page = 2, .items = {}}));
  EXPECT_EQ(named("SetTransSateList").back(), "1:6,1");
  // Another user's answer is not the own list.
  feed(fakepeer::trans_state_ans({.user = kPlain, .pages = 1, .page = 1, .items = {{7, 1}}}));
  EXPECT_EQ(named("SetTransSateList").size(), 2u);
}

TEST_F(EconomyTest, RelayListStopsAtTenThousandItems) {
  std::vector<fakepeer::TransState> page(200);
  for (size_t k = 0; k < page.size(); ++k) page[k] = {static_cast<uint32_t>(k + 1), 1};
  const int32_t pages = 51;  // 10,200 items
  for (int32_t p = 1; p <= pages; ++p) {
    const auto b = fakepeer::trans_state_ans({.user = kOwn, .pages = pages, .page = p, .items = page});
    const auto packet = b.packet(kRoomId);
    engine->AddMessageToList(packet.data(), static_cast<uint16_t>(packet.size()));
    ticks(1);
  }
  const auto sent = named("SetTransSateList");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find(':')), "10000");
}

TEST_F(EconomyTest, EnvelopeAnswersAndNotices) {
  // The own envelope refused: the tip names shares, kind, total and kind.
  feed(fakepeer::send_hongbao_ans({.user = kOwn, .envelope = 8, .kind = 1, .total = 1000, .shares = 3, .result = 1}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{19}));
  EXPECT_TRUE(has(texts()[0], "发送3个手气红包总价值1000金币的手气红包送失败，余额不足！"));
  // Sent: the money, the window's money with the stored tick, the own line.
  feed(fakepeer::send_hongbao_ans({.user = kOwn, .money = 4000, .envelope = 8, .kind = 1, .total = 1000, .shares = 3}));
  EXPECT_EQ(own_room().UserMoney.get(), 4000);
  EXPECT_EQ(stored(kOwn)->UserMoney.get(), 4000);
  EXPECT_EQ(named("UpdateUserMoney"), (std::vector<std::string>{"4000,60"}));
  EXPECT_EQ(line_kinds(), (std::vector<int>{19, 19}));
  // The own envelope's notice shows nothing; another's shows its greeting escaped.
  feed(fakepeer::hongbao_notify({.envelope = 8, .sender = kOwn, .total = 1000, .kind = 1, .shares = 3}));
  EXPECT_EQ(lines().size(), 2u);
  feed(fakepeer::hongbao_notify(
      {.envelope = 9, .sender = kPlain, .total = 500, .kind = 0, .shares = 2, .text = u"<img src=x onerror=alert(1)>"}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{19, 19, 25}));
  EXPECT_TRUE(has(texts()[2], "&lt;img src=x onerror=alert(1)&gt;"));
  EXPECT_FALSE(has(texts()[2], "<img src=x"));
  // Grabs: too late, grabbed, and another user's grab.
  feed(fakepeer::recive_hongbao_ans({.user = kOwn, .result = 1}));
  EXPECT_TRUE(has(texts()[3], "您下手太晚了，没有抢到红包！"));
  feed(fakepeer::recive_hongbao_ans({.user = kOwn, .amount = 120, .money = 4120, .kind = 1}));
  EXPECT_EQ(named("UpdateUserMoney").back(), "4120,60");
  feed(fakepeer::recive_hongbao_notify({.user = kPlain, .amount = 30, .kind = 0}));
  feed(fakepeer::recive_hongbao_notify({.user = kUnlisted, .amount = 30, .kind = 0}));
  EXPECT_EQ(line_kinds(), (std::vector<int>{19, 19, 25, 19, 19, 2}));
}

}  // namespace
}  // namespace engine::testing
