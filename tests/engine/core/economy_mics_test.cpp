// Mics: the bytes of the mic senders, the hidden-user refusals, and the
// handlers that keep the mic records, the users' mic states and the queue.

#include <functional>
#include <string>
#include <vector>

#include "engine/PublicMicManager.h"
#include "tests/engine/core/EconomyFixture.h"

namespace engine::testing {
namespace {

using common::TMicState;
using fakepeer::Body;

// Each row pairs a call with the exact body it must produce, so a shifted field fails here. Fields
// are packed without padding: in the 97 row the state is one byte at 12, a 32-bit zero fills 13 to
// 16 and the last byte sits at 17, which makes 18 bytes.
TEST_F(EconomyTest, MicSendersWriteTheirBodies) {
  // The 212 row expects the own state at byte 8 and its call passes no argument, so the record
  // must say public (1) before the table runs.
  set_own([](common::TUserInRoomInfo& u) { u.State.MicState = TMicState::msPublic; });
  const SendCase cases[] = {
      {"97 up-mic request", [](ClientEngine& e) { e.UpMicRequest(TMicState::msPublic, 0, 1); },
       Body(18).u32(0, 97).u32(4, kOwn).u32(8, kOwnSession).u8(12, 1).u32(13, 0).u8(17, 1)},
      {"212 down-mic request with the own state", [](ClientEngine& e) { e.DownMicRequest(); },
       Body(9).u32(0, 212).u32(4, kOwn).u8(8, 1)},
      {"214 move: type at +4, own id at +5", [](ClientEngine& e) { e.SetUserMic(kPlain, common::TSetMicType::smtMove, 3); },
       Body(17).u32(0, 214).u8(4, 2).u32(5, kOwn).u32(9, kPlain).i32(13, 3)},
      {"218 public mic setting",
       [](ClientEngine& e) { e.SetUserPublicMic(2, common::TSetPubMicType::spmtGuan, 300, true, false); },
       Body(16).u32(0, 218).u8(4, 2).u32(5, kOwn).u8(9, 2).u32(10, 300).u8(14, 1).u8(15, 0)},
      {"250 queue broadcast", [](ClientEngine& e) { e.BroadMicOrder(); },
       Body(12).u32(0, 250).u32(4, kOwn).u32(8, kOwnSession)},
      {"104 private mic request", [](ClientEngine& e) { e.RecvPrivateMicReq(kPlain); },
       Body(16).u32(0, 104).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain)},
      {"105 answer with its zero tail", [](ClientEngine& e) { e.AnsAskAcceptMic(kPlain, true); },
       Body(36).u32(0, 105).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain).u8(16, 1)},
      {"219 one-to-one request", [](ClientEngine& e) { e.SendP2PMicReq(kPlain); },
       Body(16).u32(0, 219).u32(4, kOwn).u32(8, kOwnSession).u32(12, kPlain)},
      {"220 one-to-one answer: the inviting user at +4", [](ClientEngine& e) { e.AnsAskP2PMic(kPlain, true); },
       Body(14).u32(0, 220).u32(4, kPlain).u32(8, kOwn).u8(12, 1)},
      {"238 sending state", [](ClientEngine& e) { e.SendAVState(1, true, false); },
       Body(12).u32(0, 238).u32(4, kOwn).u8(8, 1).u8(9, 1).u8(10, 1).u8(11, 0)},
  };
  expect_sends(cases);
  // The one-to-one request names the invited user in a line.
  EXPECT_EQ(line_kinds(), (std::vector<int>{19}));
}

// Three refused calls give only two lines. A hidden target and a hidden own user are each
// explained in the room view, while a target missing from the user list is dropped without a word.
TEST_F(EconomyTest, SettingAHiddenOrUnlistedUserOnAMicIsRefused) {
  using common::TSetMicType;
  engine->SetUserMic(kHidden, TSetMicType::smtSetTo, 1);
  engine->SetUserMic(kUnlisted, TSetMicType::smtInsert, 1);
  // The own user is hidden only after the first two calls, so the first line can only be about the
  // hidden target.
  set_own([](common::TUserInRoomInfo& u) { u.State.OnLineState = common::TOnlineState::osHide; });
  engine->SetUserMic(kOwn, TSetMicType::smtPrepare, 1);
  // A refusal happens before anything is written to the room connection.
  EXPECT_TRUE(room_bodies().empty());
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_TRUE(has(texts()[0], "对方隐身不能抱麦"));
  EXPECT_TRUE(has(texts()[1], "您处于隐身状态，不能上麦"));
  EXPECT_EQ(line_kinds(), (std::vector<int>{19, 19}));
  // Taking a user down is sent whoever it is.
  engine->SetUserMic(kHidden, TSetMicType::smtDown, 0);
  // Taking down needs no user record, so even an unlisted id goes out. The refused calls sent
  // nothing, which is why these two 214 packets are the whole list.
  engine->SetUserMic(kUnlisted, TSetMicType::smtDown, 0);
  EXPECT_EQ(sent_ids(), (std::vector<uint32_t>{214, 214}));
}

// Address and port are fixed because these tests look only at the ids. A user of 0 stands for an
// empty mic.
fakepeer::MicInfo mic(uint8_t id, uint32_t user) {
  return {.mic_id = id, .user_id = user, .ct_ip = "10.0.0.1", .port = 7000, .is_open = true};
}

// The mic id in this packet does not choose the slot: a record with id 2 lands in slot 1 and keeps
// its MicID of 2. The user who comes with it is found in the user list afterwards.
TEST_F(EconomyTest, PublicMicInfoIsStoredAsMicOne) {
  fakepeer::RoomUser on_mic{.user_id = 2500, .nick = u"新人"};
  feed(fakepeer::public_mic_info({.mic = mic(2, 2500), .user = on_mic}));
  EXPECT_EQ(engine->GetMicInfo(1).UserID.get(), 2500u);
  EXPECT_EQ(engine->GetMicInfo(1).MicID, 2);
  // Slot 2 staying empty shows that the packet's id was not used as the index.
  EXPECT_EQ(engine->GetMicInfo(2).UserID.get(), 0u);
  EXPECT_TRUE(stored(2500).has_value());
  // The arguments are user, state and mic. The window is told mic 1, the slot used, and not the 2
  // from the packet.
  EXPECT_EQ(named("UserUpMic"), (std::vector<std::string>{"2500,1,1"}));
  // With user 0 nobody is on the mic, so the window gets an initialising call for mic 1.
  feed(fakepeer::public_mic_info({.mic = mic(1, 0)}));
  EXPECT_EQ(named("InitPublicMicInfo"), (std::vector<std::string>{"1"}));
}

// The state byte picks the record that is filled: 1 the public slot named by the mic id, 3 the
// single private record, 5 the own side of the one-to-one pair.
TEST_F(EconomyTest, OwnMicStatesGiveTheirTipsAndRecords) {
  feed(fakepeer::my_up_mic({.user = kOwn, .state = 1, .mic = mic(2, kOwn)}));
  EXPECT_EQ(engine->GetMicInfo(2).UserID.get(), kOwn);
  EXPECT_EQ(own_room().State.MicState.raw(), 1);
  // The own user is held twice, in the own room record and in the user list, and both copies must
  // follow the change.
  EXPECT_EQ(stored(kOwn)->State.MicState.raw(), 1);
  feed(fakepeer::my_up_mic({.user = kOwn, .state = 3, .mic = mic(1, kOwn)}));
  EXPECT_EQ(engine->GetPrivateMicInfo().MicID, 1);
  // The stored record keeps its own user, 4242, while the window is called with the packet's user,
  // 1000.
  feed(fakepeer::my_up_mic({.user = kOwn, .state = 5, .mic = mic(0, 4242)}));
  EXPECT_EQ(engine->GetP2PMicInfo(true).UserID.get(), 4242u);
  feed(fakepeer::my_up_mic({.user = kPlain, .state = 1, .mic = mic(3, kPlain)}));  // not the own user
  // This packet type is only for the own user, so one naming somebody else must leave slot 3
  // empty.
  EXPECT_EQ(engine->GetMicInfo(3).UserID.get(), 0u);
  ASSERT_EQ(texts().size(), 2u);  // no tip for the one-to-one mic
  EXPECT_TRUE(has(texts()[0], "您已经上2号公麦, 开始发送视频<br/>"));
  EXPECT_TRUE(has(texts()[1], "您已经上VIP麦,开始发送视频<br/>"));
  EXPECT_EQ(line_kinds(), (std::vector<int>{3, 3}));
  // Three calls for four packets: the one for the other user did not reach the window either.
  EXPECT_EQ(named("UserUpMic"), (std::vector<std::string>{"1000,1,2", "1000,3,1", "1000,5,0"}));
}

// Mic 0 has no slot of its own. The line shows it as mic 1 and the user's state still becomes
// public, but the window receives the raw 0 and no mic record changes.
TEST_F(EconomyTest, AnotherUserOnMicZeroShowsMicOneAndStoresNothing) {
  feed(fakepeer::user_up_public_mic({.user = kPlain, .mic = mic(0, kPlain)}));
  // The loop starts at 0 because asking for that id must also give an empty record.
  for (uint8_t id = 0; id <= 3; ++id) EXPECT_EQ(engine->GetMicInfo(id).UserID.get(), 0u);
  EXPECT_EQ(stored(kPlain)->State.MicState.raw(), 1);
  EXPECT_EQ(named("UserUpMic"), (std::vector<std::string>{"2000,1,0"}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{3}));
  EXPECT_TRUE(has(texts()[0], "上1麦"));
}

// Positions in the packet count from 0 and places shown to users count from 1. The window still
// gets the raw 0, while the line and the stored MicOrderIndex say 1.
TEST_F(EconomyTest, QueuePositionZeroIsPlaceOne) {
  feed(fakepeer::wait_mic_order({.user = kOwn, .position = 0, .queue = {kOwn, kPlain}}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{3}));
  EXPECT_TRUE(has(texts()[0], "您已排麦，您现在的位置是1<br/>"));
  EXPECT_EQ(named("UserUpMic"), (std::vector<std::string>{"1000,2,0"}));
  // The argument is the number of queued users taken from the packet, here two.
  EXPECT_EQ(named("ResetNewMicOrder"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(own_room().State.MicState.raw(), 2);
  EXPECT_EQ(stored(kOwn)->State.MicOrderIndex.get(), 1);
  EXPECT_EQ(stored(kPlain)->State.MicOrderIndex.get(), 2);
  // The queue list updates everyone in it, so the second user becomes queued although the notice
  // is about the own user.
  EXPECT_EQ(stored(kPlain)->State.MicState.raw(), 2);
  // An unlisted user's queue notice changes nothing.
  feed(fakepeer::wait_mic_order({.user = kUnlisted, .position = 0, .queue = {kSinger}}));
  // The whole packet is dropped, including its queue: the singer listed there is not marked as
  // queued.
  EXPECT_EQ(stored(kSinger)->State.MicState.raw(), 0);
  EXPECT_EQ(named("ResetNewMicOrder").size(), 1u);
}

// The count in the packet is not taken at its word. 120 entries are cut to 100, a count of 90 with
// two ids in the body gives 2, and -5 gives 0.
TEST_F(EconomyTest, QueueCountsAreClampedToOneHundredAndTheBody) {
  std::vector<uint32_t> queue(120, kPlain);
  feed(fakepeer::new_mic_order({.queue = queue}));
  feed(fakepeer::wait_mic_order({.user = kPlain, .position = 3, .queue = {kPlain, kSinger}, .count = 90}));
  feed(fakepeer::wait_mic_order({.user = kPlain, .position = 3, .queue = {kPlain}, .count = -5}));
  EXPECT_EQ(named("ResetNewMicOrder"), (std::vector<std::string>{"100", "2", "0"}));
}

// All types share one packet layout, and the type decides which window calls follow. Type 2
// changes only the order and leaves the mic state alone; type 3 both queues the user and updates
// the order.
TEST_F(EconomyTest, SetUserMicNoticeByType) {
  struct Case {
    uint8_t type;
    std::vector<std::string> calls;
    int state;  // the user's mic state afterwards
  };
  const Case cases[] = {
      {0, {"UserUpMic(2000,1,2)"}, 1},
      {1, {"UserUpMic(2000,2,4)", "ResetNewMicOrder(2)"}, 2},
      {2, {"UpdateUserMicOrder(2000,4)", "ResetNewMicOrder(2)"}, 0},
      {3, {"UserUpMic(2000,2,4)", "UpdateUserMicOrder(2000,0)", "ResetNewMicOrder(2)"}, 2},
      {4, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    // The rows share one engine. Without this reset the state 2 left by type 1 would still be
    // there for type 2, which expects 0.
    context().records.write([](EngineRecords& r) { r.users.FindUserByID(kPlain)->State.MicState.set_raw(0); });
    room_sink->record.clear();
    feed(fakepeer::set_user_mic_notify({.type = c.type,
                                        .manager = kSinger,
                                        .user = kPlain,
                                        .index = c.type == 0 ? 2 : 4,
                                        .mic = mic(2, kPlain),
                                        .queue = {kPlain, kSinger}}));
    // The lists are compared in sequence, so for type 3 the order of the three calls is checked
    // too.
    EXPECT_EQ(calls(), c.calls);
    // Every type writes one line, even type 4, which makes no other call.
    EXPECT_EQ(line_kinds(), (std::vector<int>{3}));
    EXPECT_EQ(stored(kPlain)->State.MicState.raw(), c.state);
  }
  // Type 0 filled this slot, and none of the later rows emptied it.
  EXPECT_EQ(engine->GetMicInfo(2).UserID.get(), kPlain);
  // An unlisted manager: nothing.
  room_sink->record.clear();
  feed(fakepeer::set_user_mic_notify({.type = 0, .manager = kUnlisted, .user = kPlain}));
  // The raw record is checked because calls() leaves lines out, and here not even a line may
  // appear.
  EXPECT_TRUE(room_sink->record.calls().empty());
}

// Types 0 and 1 make no window call and differ only in the line. Type 2 accepts user 0, meaning
// that no user is named.
TEST_F(EconomyTest, PublicMicSettingNoticeByType) {
  struct Case {
    uint8_t type;
    uint32_t user;
    std::vector<std::string> calls;
    size_t lines;
  };
  const Case cases[] = {
      {0, kPlain, {}, 1},
      {1, kPlain, {}, 0},
      {2, 0, {"UserSwitchMic(2,1)"}, 1},
      {3, kOwn, {"UserManageMic(2,1,1)"}, 0},
      {4, kPlain, {"UserAddMicTime(2,90,0)"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    room_sink->record.clear();
    feed(fakepeer::set_user_public_mic_notify(
        {.type = c.type, .manager = kSinger, .user = c.user, .mic = 2, .mic_time = 90, .open = true, .managed = true}));
    EXPECT_EQ(calls(), c.calls);
    // The count is checked apart from the kinds, because the loop below passes on an empty list.
    EXPECT_EQ(lines().size(), c.lines);
    for (int kind : line_kinds()) EXPECT_EQ(kind, 20);
  }
  room_sink->record.clear();
  // Type 2 worked above with user 0, but a nonzero id that is not listed stops both the call and
  // the line.
  feed(fakepeer::set_user_public_mic_notify({.type = 2, .manager = kSinger, .user = kUnlisted, .mic = 2}));
  EXPECT_TRUE(room_sink->record.calls().empty());
}

TEST_F(EconomyTest, AnotherUserLeavingAMic) {
  feed(fakepeer::user_up_public_mic({.user = kPlain, .mic = mic(3, kPlain)}));
  room_sink->record.clear();
  feed(fakepeer::user_down_mic({.user = kPlain, .which = 1}));
  // The packet gives the kind of mic (1, public) and no slot number, so slot 3 is cleared by
  // looking for the user.
  EXPECT_EQ(engine->GetMicInfo(3).UserID.get(), 0u);
  EXPECT_EQ(stored(kPlain)->State.MicState.raw(), 0);
  ASSERT_EQ(line_kinds(), (std::vector<int>{3}));
  EXPECT_TRUE(has(texts()[0], "已下公麦"));
  EXPECT_EQ(named("UserDownMic"), (std::vector<std::string>{"2000,1"}));
  // An unlisted user: only the window hears of it.
  feed(fakepeer::user_down_mic({.user = kUnlisted, .which = 2}));
  // The second argument is the packet's value passed on unchanged, and the call is made without a
  // user record.
  EXPECT_EQ(named("UserDownMic"), (std::vector<std::string>{"2000,1", "3999,2"}));
  EXPECT_EQ(lines().size(), 1u);
}

// The own user's notice has its own command, yet it must end like anybody else's, with the own
// room record reset as well.
TEST_F(EconomyTest, TheOwnUserLeavingAMic) {
  feed(fakepeer::my_up_mic({.user = kOwn, .state = 1, .mic = mic(1, kOwn)}));
  room_sink->record.clear();
  feed(fakepeer::user_down_mic({.command = fakepeer::cmd::kMyDownMic, .user = kOwn, .which = 1}));
  EXPECT_EQ(own_room().State.MicState.raw(), 0);
  EXPECT_EQ(stored(kOwn)->State.MicState.raw(), 0);
  EXPECT_EQ(engine->GetMicInfo(1).UserID.get(), 0u);
  EXPECT_EQ(named("UserDownMic"), (std::vector<std::string>{"1000,1"}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{3}));
  EXPECT_TRUE(has(texts()[0], "已下公麦"));
}

// A place is the position in the packet. The unlisted second user is skipped without renumbering,
// so the singer stays at 3 and no 2 appears.
TEST_F(EconomyTest, QueueBroadcastListsListedUsersByTheirPlace) {
  // The line is HTML, so a nickname containing markup must come out escaped.
  context().records.write([](EngineRecords& r) { r.users.FindUserByID(kSinger)->NickName = u"<b>x"; });
  feed(fakepeer::broad_mic_order_notify({.sender = kPlain, .queue = {kPlain, kUnlisted, kSinger}}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{4}));
  const std::string line = texts()[0];
  EXPECT_TRUE(has(line, "当前麦序("));
  EXPECT_TRUE(has(line, " 【1】二千"));
  EXPECT_FALSE(has(line, "【2】"));
  EXPECT_TRUE(has(line, " 【3】&lt;b&gt;x"));
  EXPECT_FALSE(has(line, "<b>x"));
  // An unlisted sender: no line.
  feed(fakepeer::broad_mic_order_notify({.sender = kUnlisted, .queue = {kPlain}}));
  EXPECT_EQ(lines().size(), 1u);
}

// The own user is the inviter in the 220 packet, hence its id at 4 and the answering user at 8.
TEST_F(EconomyTest, OneToOneMicsAndPrivateReceiving) {
  feed(Body(16).u32(0, 219).u32(4, kPlain).u32(12, kOwn));              // invited
  feed(Body(14).u32(0, 220).u32(4, kOwn).u32(8, kPlain).u8(12, 0).u8(13, 1));  // busy
  feed(Body(12).u32(0, 221).u32(4, kOwn).u32(8, kPlain));              // opened
  EXPECT_EQ(stored(kPlain)->State.MicState.raw(), 5);
  EXPECT_EQ(named("UpdateUserState"), (std::vector<std::string>{"1000", "2000"}));
  // The mic record starts at 8 and takes the 19 bytes that remain of 27.
  fakepeer::Body peer(27);
  peer.u32(0, 222).u32(4, kOwn);
  fakepeer::write_mic_info(peer, 8, mic(0, kPlain));
  feed(peer);
  // False selects the peer's side; true, used for the own mic above, selects the own side.
  EXPECT_EQ(engine->GetP2PMicInfo(false).UserID.get(), kPlain);
  engine->ReSetP2PMic();
  EXPECT_EQ(engine->GetP2PMicInfo(false).UserID.get(), 0u);
  feed(Body(36).u32(0, 105).u8(16, 0));
  EXPECT_EQ(lines().back(), (std::pair<std::string, int>{"对方拒绝或没有权限！<br/>", 20}));
  // Five packets give three lines, and the refusal is the last of them.
  EXPECT_EQ(line_kinds(), (std::vector<int>{20, 20, 20}));
}

TEST_F(EconomyTest, PrivateMicEmptyTipGivesNoLine) {
  // A one-to-one own mic has no tip: no empty line reaches the view.
  feed(fakepeer::my_up_mic({.user = kOwn, .state = 5, .mic = mic(0, kPlain)}));
  EXPECT_TRUE(lines().empty());
  // The missing tip suppresses only the line; the window is still told.
  EXPECT_EQ(named("UserUpMic").size(), 1u);
}

}  // namespace
}  // namespace engine::testing
