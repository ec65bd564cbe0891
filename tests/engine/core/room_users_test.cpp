// The room's users: the paged list, enter, exit, remove and update notices,
// presence and state changes, and the own-state slots.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/wire/Commands.h"
#include "tests/engine/core/RoomFixture.h"

namespace engine::testing {
namespace {

using common::TOnlineState;
using common::TUserStateType;
using fakepeer::RoomUser;

// A row of the arrival and departure tables: who comes or goes, what the
// room answers about hidden users and settings, and whether a line shows.
struct VisibilityCase {
  const char* name;
  // The raw presence value. The rows named hidden use 3, and that is the value for which
  // EnterNotices expects the room to be asked CheckUserOA.
  uint8_t online_state;
  // Matters for a hidden user alone: with state 0 the sink is not asked, so the visible rows may
  // set it either way.
  bool oa;
  bool hide_in_out;
  // True stands for exactly one line of kind 15, false for no line at all.
  bool line;
};

// Most tests feed notice bodies to the handler and then compare three results: the engine's list,
// the sink calls in the order they were recorded, and the bodies sent on the room connection.
class RoomUsersTest : public RoomTest {
 protected:
  // A fresh record, the room's answer to CheckUserOA and the in/out setting.
  void arrange(const VisibilityCase& c) {
    // Clearing comes first, so that checks such as at(0) and back() see nothing from the row
    // before.
    room_sink->record.clear();
    room_sink->oa_answer = c.oa;
    // The unary plus turns each captureless lambda into a plain function pointer, which gives both
    // arms of the conditional one type.
    set_room_config(c.hide_in_out ? +[](common::TRoomConfig& r) { r.HideUserInOut = true; }
                                  : +[](common::TRoomConfig& r) { r.HideUserInOut = false; });
  }

  // Group g of a list: users 100 + 10 g and 101 + 10 g.
  static fakepeer::Body group(uint16_t count, uint16_t index, std::vector<RoomUser> extra = {}) {
    // The ids name their group, so a wrong or repeated group shows up in the entry list: group 2
    // yields 120 and 121, group 5 would yield 150 and 151.
    std::vector<RoomUser> users = {{.user_id = 100u + 10u * index, .nick = u"甲"},
                                   {.user_id = 101u + 10u * index, .nick = u"乙"}};
    // Extra records go after the two fixed ones, so the expected entries still start with the
    // group's own pair.
    users.insert(users.end(), extra.begin(), extra.end());
    return fakepeer::user_list({.group_count = count, .group_index = index, .users = users});
  }
  // Collects the group numbers requested since the test began, in sending order. A request is
  // three 32-bit values, 12 bytes: the command, a zero and the group number. The format checks sit
  // here, so a test that calls this helper also checks the layout of each request it counts.
  std::vector<uint32_t> asked_groups() {
    std::vector<uint32_t> out;
    for (const auto& b : room_bodies()) {
      if (u32_at(b, 0) == wire::CMD_GET_USER_LIST_GROUP) {
        EXPECT_EQ(b.size(), 12u);
        EXPECT_EQ(u32_at(b, 4), 0u);
        out.push_back(u32_at(b, 8));
      }
    }
    return out;
  }
  // Each string is "id,flag". The tests expect flag 1 for users who came with the list and 0 for
  // those who arrived by an enter or update notice.
  std::vector<std::string> entered() {
    std::vector<std::string> out;
    for (const auto& c : room_sink->record.named("UserEnterRoom")) out.push_back(c.args);
    return out;
  }
  size_t finished() { return room_sink->record.named("UserListFinished").size(); }
  bool listed(uint32_t id) { return engine->GetUserRoomInfo(id).has_value(); }
};

// A group that arrives ahead of others makes the handler ask for the lower ones it lacks, once
// each. With 2,3,0,1 of 4, group 2 triggers requests for 0 and 1; group 3 finds them already
// requested and adds none. In order, nothing is ever missing and nothing is asked.
TEST_F(RoomUsersTest, GroupsInAnyOrderCompleteTheListAndAskForMissingOnesOnce) {
  struct Case {
    const char* name;
    uint16_t count;
    std::vector<uint16_t> order;
    std::vector<uint32_t> asked;
  };
  const Case cases[] = {
      {"2,0,1 of 3", 3, {2, 0, 1}, {0, 1}},
      {"0,1,2 of 3", 3, {0, 1, 2}, {}},
      {"2,3,0,1 of 4", 4, {2, 3, 0, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handler().ClearMessageList();  // a new room: a new list
    context().records.clear_users();
    room_sink->record.clear();
    // Clearing the sink record does not touch what the socket has sent, so requests from earlier
    // rows are skipped by starting at this count.
    const size_t sent_before = room->sent().size();
    std::vector<std::string> expected_entries;
    for (size_t i = 0; i < c.order.size(); ++i) {
      // Checked before each group is fed, so a list that finishes early, for example on the
      // highest index instead of the last missing group, fails here.
      EXPECT_EQ(finished(), 0u);
      feed(group(c.count, c.order[i]));
      // Entries are expected in order of arrival, not of group number: for 2,0,1 the first two are
      // "120,1" and "121,1".
      for (uint32_t k : {0u, 1u}) expected_entries.push_back(std::to_string(100 + 10 * c.order[i] + k) + ",1");
    }
    EXPECT_EQ(finished(), 1u);
    EXPECT_EQ(entered(), expected_entries);
    std::vector<uint32_t> asked;
    const auto bodies = room_bodies();
    for (size_t i = sent_before; i < bodies.size(); ++i) {
      if (u32_at(bodies[i], 0) == wire::CMD_GET_USER_LIST_GROUP) asked.push_back(u32_at(bodies[i], 8));
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(handler().state().user_list_finished);
  }
}

// Completion depends on distinct groups inside the count, not on how many bodies came in. Six
// bodies leave the list unfinished here, because group 1 is not among them; the seventh brings it
// and ends the list.
TEST_F(RoomUsersTest, DuplicateMissingAndOutOfRangeGroups) {
  feed(group(3, 0));
  feed(group(3, 0));  // again: adds nothing
  EXPECT_EQ(entered().size(), 2u);
  feed(group(3, 5));  // past the count: no flag, nothing added
  // 150 is the first id that group 5 would have added.
  EXPECT_FALSE(listed(150));
  feed(group(3, 2));  // group 1 is missing: asked for
  feed(group(3, 2));
  // An empty repeat of group 2 must be as harmless as a full one: no second request for group 1
  // and no finish.
  feed(fakepeer::user_list({.group_count = 3, .group_index = 2}));
  EXPECT_EQ(asked_groups(), std::vector<uint32_t>{1});
  EXPECT_EQ(finished(), 0u);
  feed(group(3, 1));
  EXPECT_EQ(finished(), 1u);
  // Three groups of two users, each reported once in spite of the repeats.
  EXPECT_EQ(entered().size(), 6u);
}

// The zero record is the third of the group. It is neither stored nor reported to the sink, while
// the two before it are kept and the group still counts.
TEST_F(RoomUsersTest, ListRecordsWithIdZeroAreSkipped) {
  feed(group(1, 0, {{.user_id = 0, .nick = u"空"}}));
  EXPECT_EQ(entered(), (std::vector<std::string>{"100,1", "101,1"}));
  EXPECT_EQ(engine->SnapshotUsers().size(), 2u);
}

TEST_F(RoomUsersTest, ListLinesForNoblesMicsAndTheOwnUser) {
  constexpr uint8_t kZiJin = 9, kBaWang = 14, kLecture = 15, kShouMai = 2;
  constexpr uint8_t kHide = 3, kPublic = 1, kVip = 3;
  // With the answer no, the hidden noble must stay without a line, although the level alone would
  // earn one.
  room_sink->oa_answer = false;
  // A count of one makes this single body the whole list, so the own arrival line is produced in
  // the same feed.
  feed(fakepeer::user_list({.group_count = 1,
                            .users = {
                                {.user_id = 300, .level = kZiJin, .nick = u"紫金"},
                                {.user_id = 301, .level = kBaWang, .nick = u"隐身", .online_state = kHide},
                                {.user_id = 302, .level = kLecture, .nick = u"讲师"},
                                {.user_id = 303, .level = kShouMai, .nick = u"首麦", .mic_state = kPublic},
                                {.user_id = 304, .level = 1, .nick = u"公麦", .mic_state = kPublic},
                                {.user_id = 305, .level = 1, .nick = u"私麦", .mic_state = kVip},
                                {.user_id = kOwnId, .level = kZiJin, .nick = u"自己"},
                            }}));
  // Hidden noble: asked about once, answered no.
  EXPECT_EQ(room_sink->record.named("CheckUserOA").size(), 1u);
  EXPECT_EQ(room_sink->record.named("CheckUserOA")[0].args, "301,9");
  // Holds "nick:kind" in the order the lines appeared. The exact comparison below also proves
  // absence: 隐身, 讲师 and 首麦 yield no line. 首麦 and 公麦 have the same mic state and differ in level, 2
  // against 1, so the level decides whether the mic line shows.
  std::vector<std::string> who;
  for (const auto& [text, kind] : lines()) {
    for (const char* nick : {"紫金", "隐身", "讲师", "首麦", "公麦", "私麦", "自己"}) {
      if (text.find(nick) != std::string::npos) who.push_back(std::string(nick) + ":" + std::to_string(kind));
    }
  }
  // The noble (16), the public mic (4), the private mic (4), the own
  // arrival once the list is complete (16); the own noble line is not shown.
  EXPECT_EQ(who, (std::vector<std::string>{"紫金:16", "公麦:4", "私麦:4", "自己:16"}));
}

// An enter notice for a listed user or for the own id changes nothing and calls no sink. A new
// user is stored and reported whatever the presence or settings; those decide the line alone.
TEST_F(RoomUsersTest, EnterNotices) {
  list(user(500));
  feed(fakepeer::user_enter({.user = {.user_id = 500, .nick = u"已在"}}));
  feed(fakepeer::user_enter({.user = {.user_id = kOwnId}}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(engine->GetUserRoomInfo(500)->NickName.str(), u"某人");  // unchanged

  const VisibilityCase cases[] = {
      {"visible", 0, false, false, true},
      {"hidden, may see", 3, true, false, true},
      {"hidden, may not see", 3, false, false, false},
      {"visible, entries hidden", 0, true, true, false},
  };
  // Incremented before use, so the rows get 601 to 604. A repeated id would already be listed and
  // its notice ignored.
  uint32_t id = 600;
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    arrange(c);
    feed(fakepeer::user_enter({.user = {.user_id = ++id, .nick = u"来者", .online_state = c.online_state}}));
    EXPECT_TRUE(listed(id));
    EXPECT_EQ(room_sink->record.named("UserEnterRoom").at(0).args, std::to_string(id) + ",0");
    // The room is asked once for a hidden user and not at all for a visible one, even when entries
    // are hidden by the settings.
    EXPECT_EQ(room_sink->record.named("CheckUserOA").size(), c.online_state == 3 ? 1u : 0u);
    EXPECT_EQ(line_kinds(), c.line ? std::vector<int>{15} : std::vector<int>{});
  }
}

// The mirror of the enter test: the user is always dropped and reported, and visibility affects
// the line alone. The own user is left in place, and a removal is silent in the chat whatever the
// presence.
TEST_F(RoomUsersTest, ExitAndRemove) {
  const VisibilityCase cases[] = {
      {"visible", 0, false, false, true},
      {"exits hidden by the settings", 0, true, true, false},
      {"hidden user, may see", 3, true, false, true},
      {"hidden user, may not see", 3, false, false, false},
  };
  uint32_t id = 700;
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    arrange(c);
    auto u = user(++id, u"离开者");
    // The exit body built below carries an id and a logout type but no presence, so whether the
    // leaver is hidden has to come from the stored record.
    u.State.OnLineState.set_raw(c.online_state);
    list(u);
    feed(fakepeer::user_exit({.user_id = id, .logout_type = 1}));
    EXPECT_FALSE(listed(id));
    // The logout type is passed on as the second argument.
    EXPECT_EQ(calls().back(), "UserExitRoom(" + std::to_string(id) + ",1)");
    EXPECT_EQ(line_kinds(), c.line ? std::vector<int>{15} : std::vector<int>{});
  }

  // Unknown users and the own user: nothing.
  room_sink->record.clear();
  // The own user is listed first, so the lack of calls below shows that the id is refused, not
  // that it was unknown.
  list(user(kOwnId));
  feed(fakepeer::user_exit({.user_id = 9999}));
  feed(fakepeer::user_exit({.user_id = kOwnId}));
  EXPECT_TRUE(room_sink->record.calls().empty());

  // A removal shows no line.
  list(user(800));
  feed(fakepeer::user_exit({.command = fakepeer::cmd::kRemoveUser, .user_id = 800, .logout_type = 4}));
  // The second removal finds nobody, so the sink must have heard of 800 exactly once.
  feed(fakepeer::user_exit({.command = fakepeer::cmd::kRemoveUser, .user_id = 800, .logout_type = 4}));
  EXPECT_FALSE(listed(800));
  EXPECT_EQ(calls(), std::vector<std::string>{"UserExitRoom(800,4)"});
  EXPECT_TRUE(lines().empty());
}

// An update for a listed user replaces the record and calls UpdateUserState; for an unknown one it
// adds the record and calls UserEnterRoom with flag 0. The own id is neither added nor reported.
TEST_F(RoomUsersTest, FullUpdatesReplaceOrAdd) {
  list(user(900, u"旧名"));
  feed(fakepeer::user_enter({.command = fakepeer::cmd::kUserInfoUpdate, .user = {.user_id = 900, .nick = u"新名"}}));
  feed(fakepeer::user_enter({.command = fakepeer::cmd::kUserInfoUpdate, .user = {.user_id = 901, .nick = u"新人"}}));
  feed(fakepeer::user_enter({.command = fakepeer::cmd::kUserInfoUpdate, .user = {.user_id = kOwnId}}));
  EXPECT_EQ(engine->GetUserRoomInfo(900)->NickName.str(), u"新名");
  EXPECT_EQ(engine->GetUserRoomInfo(901)->NickName.str(), u"新人");
  EXPECT_FALSE(listed(kOwnId));
  EXPECT_EQ(calls(), (std::vector<std::string>{"UpdateUserState(900)", "UserEnterRoom(901,0)"}));
  // The list keeps its order: the replaced user stays first.
  EXPECT_EQ(uint32_t{engine->SnapshotUsers().front().UserID}, 900u);
}

TEST_F(RoomUsersTest, StateNicksAndAddresses) {
  list(user(20, u"十四个字的昵称十四个字的昵称"));
  list(user(21));
  // Presence of another user and of the own user.
  list(user(kOwnId));
  // Nine bytes: the command at 0, the user id at 4 and the raw presence at 8.
  feed(fakepeer::Body(9).u32(0, wire::CMD_CHANGE_ONLINE_STATE).u32(4, 21).u8(8, 2));
  feed(fakepeer::Body(9).u32(0, wire::CMD_CHANGE_ONLINE_STATE).u32(4, kOwnId).u8(8, 1));
  feed(fakepeer::Body(9).u32(0, wire::CMD_CHANGE_ONLINE_STATE).u32(4, 9999).u8(8, 1));
  EXPECT_EQ(engine->GetUserRoomInfo(21)->State.OnLineState.raw(), 2);
  // The own presence is kept twice, in the own record and in the list. Both must change, or the
  // getters would disagree.
  EXPECT_EQ(engine->GetMyInRoomInfo().State.OnLineState.raw(), 1);
  EXPECT_EQ(engine->GetUserRoomInfo(kOwnId)->State.OnLineState.raw(), 1);
  // Chat refusal of another user; the own user's is not taken.
  feed(fakepeer::Body(10).u32(0, wire::CMD_DISABLE_RECV_CHAT).u32(4, 21).u8(8, 1).u8(9, 0));
  // Both refusal bytes are set, yet the own bits must stay clear. For user 21, byte 8 sets the
  // public refusal and byte 9, being 0, leaves the private one off.
  feed(fakepeer::Body(10).u32(0, wire::CMD_DISABLE_RECV_CHAT).u32(4, kOwnId).u8(8, 1).u8(9, 1));
  EXPECT_TRUE(engine->CheckUserState(21, TUserStateType::usDisablePubChat));
  EXPECT_FALSE(engine->CheckUserState(21, TUserStateType::usDisablePriChat));
  EXPECT_FALSE(engine->CheckUserState(kOwnId, TUserStateType::usDisablePubChat));
  // "XY" after a nick of 14 characters: nothing of the old nick stays.
  feed(fakepeer::Body(54).u32(0, wire::CMD_UPDATE_NICK_AND_HEAD).u32(4, 20).u32(8, 33).utf16(12, 21, u"XY"));
  EXPECT_EQ(engine->GetUserRoomInfo(20)->NickName.str(), u"XY");
  EXPECT_EQ(int32_t{engine->GetUserRoomInfo(20)->HeadImgIndex}, 33);
  // The address answer of a listed user; an unlisted one is dropped.
  feed(fakepeer::Body(414).u32(0, wire::CMD_GET_USER_IP_ANS).u32(4, 21).ip(8, "10.1.2.3").utf16(12, 201, u"某地"));
  // 414 bytes are 12 in front of the text plus 201 units of two bytes each.
  feed(fakepeer::Body(414).u32(0, wire::CMD_GET_USER_IP_ANS).u32(4, 9999).ip(8, "10.1.2.3"));
  // The exact list also shows what stays silent: the notices for 9999 and both chat refusals leave
  // no call. The single entry for 21 comes from the presence change, as it precedes the own
  // user's.
  EXPECT_EQ(calls(), (std::vector<std::string>{"UpdateUserState(21)", "UpdateUserState(1001)", "UpdateUserState(20)",
                                               "ShowUserIPInfo(10.1.2.3   某地)"}));
}

// Hiding is refused while the own record shows a public mic: the call returns false, sends nothing
// and shows one line of kind 19. An accepted change is sent, stored and reported.
TEST_F(RoomUsersTest, OnlineStateOfTheOwnUser) {
  list(user(kOwnId));
  // The mic state is set in the own record and not in the listed one, so it is the own record that
  // decides.
  context().records.write([](EngineRecords& r) { r.my_room.State.MicState = common::TMicState::msPublic; });
  EXPECT_FALSE(engine->ChangeOnlineState(TOnlineState::osHide));
  EXPECT_TRUE(room->sent().empty());
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].first.find("您在麦上，请下麦后再设置隐身"), std::string::npos);
  EXPECT_EQ(lines()[0].second, 19);

  // On a mic but not hiding, or hiding off the mic: sent and stored.
  EXPECT_TRUE(engine->ChangeOnlineState(TOnlineState::osLeave));
  context().records.write([](EngineRecords& r) { r.my_room.State.MicState = common::TMicState::msNone; });
  EXPECT_TRUE(engine->ChangeOnlineState(TOnlineState::osHide));
  const auto bodies = room_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The body is the command 82, the own id 1001 in little-endian order (0x03E9, so E9 03 00 00)
  // and the state byte 3.
  EXPECT_EQ(bodies[1], (Bytes{82, 0, 0, 0, 0xE9, 0x03, 0, 0, 3}));
  EXPECT_EQ(engine->GetMyInRoomInfo().State.OnLineState.raw(), 3);
  EXPECT_EQ(engine->GetUserRoomInfo(kOwnId)->State.OnLineState.raw(), 3);
  // One call for each accepted change; the refused one adds none.
  EXPECT_EQ(calls(), (std::vector<std::string>{"UpdateUserState(1001)", "UpdateUserState(1001)"}));
}

// The setters accept different slots. The own setter takes usOpenMic but must leave the whole
// state word as it was for usRecvChatMsg; the setter for others takes usRecvChatMsg but not
// usCanSpeak.
TEST_F(RoomUsersTest, StateSlotsTouchOnlyTheirOwnBits) {
  const uint32_t before = engine->GetMyInRoomInfo().State.StateData.get();
  engine->SetMyStateData(TUserStateType::usCanSpeak, false);
  engine->SetMyStateData(TUserStateType::usRecvChatMsg, true);
  EXPECT_EQ(engine->GetMyInRoomInfo().State.StateData.get(), before);
  engine->SetMyStateData(TUserStateType::usOpenMic, true);
  EXPECT_TRUE(engine->CheckUserState(engine->GetMyInRoomInfo(), TUserStateType::usOpenMic));

  list(user(30));
  engine->SetUserStateData(30, TUserStateType::usRecvChatMsg, true);
  engine->SetUserStateData(30, TUserStateType::usCanSpeak, true);
  engine->SetUserStateData(31, TUserStateType::usRecvChatMsg, true);  // unknown: nothing
  EXPECT_TRUE(engine->CheckUserState(30, TUserStateType::usRecvChatMsg));
  EXPECT_FALSE(engine->CheckUserState(30, TUserStateType::usCanSpeak));
  // Setting a state on an unknown id must not create a record for it.
  EXPECT_FALSE(listed(31));

  // The own state goes out as it is now.
  engine->SendChangeMyState();
  // The newest body is the one just sent; its 16 bytes are the command, own id, session and state
  // word, four bytes each.
  const Bytes b = room_bodies().back();
  EXPECT_EQ(b.size(), 16u);
  EXPECT_EQ(u32_at(b, 0), wire::CMD_CHANGE_MY_STATE);
  EXPECT_EQ(u32_at(b, 4), kOwnId);
  EXPECT_EQ(u32_at(b, 8), kOwnSession);
  EXPECT_EQ(u32_at(b, 12), engine->GetMyInRoomInfo().State.StateData.get());
}

// The interface view works on the engine's own list.
TEST_F(RoomUsersTest, TheInterfaceViewSharesTheEnginesList) {
  // Changes are made from both sides in turn, and each must be visible from the other: 60 is added
  // through the view and read through the engine, 61 the other way round.
  auto view = context().users.load();
  ASSERT_TRUE(view);
  view->AddUser(user(60, u"经接口"));
  list(user(61));
  EXPECT_EQ(view->GetUserCount(), 2);
  EXPECT_EQ(engine->GetUserRoomInfo(60)->NickName.str(), u"经接口");
  EXPECT_EQ(view->FindUserByID(61)->UserID, 61u);
  view->SetUserState(61, TUserStateType::usSendAudio, true);
  EXPECT_TRUE(engine->CheckUserState(61, TUserStateType::usSendAudio));
  EXPECT_EQ(view->GetUserList().size(), engine->SnapshotUsers().size());
  view->DeleteByID(60);
  EXPECT_FALSE(listed(60));
  engine->ReleaseObjectAndData();
  // The view is still held and callable after the engine has released its data, and must then
  // report an empty list.
  EXPECT_EQ(view->GetUserCount(), 0);
}

}  // namespace
}  // namespace engine::testing
