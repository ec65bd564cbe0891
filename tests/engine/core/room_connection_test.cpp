// Room entry, room login and reconnection on a fake room connection: the
// server table of the room-information answer, the shake and the login, the
// resends and the walk, the login answer, the reconnection after a loss and
// logout. Bodies come from the fake service's builders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "common/GiftList.h"
#include "engine/core/RoomConnection.h"
#include "engine/core/EngineLog.h"
#include "engine/wire/Commands.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Builders.h"

namespace engine::testing {
namespace {

using fakepeer::Address;

// These ids come back in the checked bodies. The login, its acknowledgement, the session move and
// the logout carry kUser at offset 4, and the logout carries kRoomSession at offset 8, so the
// three values differ to expose swapped fields.
constexpr uint32_t kRoom = 3300;
constexpr uint32_t kUser = 1001;
constexpr uint32_t kRoomSession = 55;
// The marker of a header-only packet among the room connection's sends.
constexpr uint32_t kShake = 0xFFFFFFFF;

// No address behaves in a fixed way: a connect succeeds when the address is in the fixture's
// reachable list as the connection is set up. One test puts kSilent in that list and connects to
// it.
const Address kRefused{"10.0.0.1", 7001};
const Address kSilent{"10.0.0.2", 7002};
const Address kRoomServer{"10.0.0.3", 7003};

// Drives one room connection through its life. enter() sends the request and feeds the server
// table, whose handling walks the entries, sends the shakes and asks the hall for a password.
// login() stands for the hall's reply, and accept_login() for the server's. The helpers below read
// what was sent and what the hall was told; time passes only when a test runs ticks or advances
// the clock.
class RoomEntryTest : public EngineTest {
 protected:
  // Points the program folder at a temporary directory, so that the engine log lands where
  // engine_log() reads it.
  RoomEntryTest() : saved_(platform::settings()) {
    platform::replace_settings(saved_->with("Paths", "ProgramFolder", log_dir_.path().string()));
    // GetRoomInfo replaces the room connection, so the connect script has to be applied again to
    // each new one. The lambda reads reachable when it runs, which is why tests fill that list
    // before calling enter().
    room_setup = [this](FakeSocket& s) {
      s.set_report_connect(true);
      for (const Address& a : reachable) s.script_connect(fakepeer::ip_value(a.ip), a.port, true);
    };
    // The present connection was made before the hook was set, so it gets the script by hand.
    room_setup(*room);
    engine->context()->records.write([](EngineRecords& r) { r.my_hall.UserID = kUser; });
  }
  ~RoomEntryTest() override { platform::replace_settings(*saved_); }

  // Queues a body and runs the tick that handles it.
  void answer(const fakepeer::Body& body) {
    handler().AddMessageToList(body.data());
    ticks(1);
  }
  // Do not call this while a login outside a room is outstanding: GetRoomInfo then sends nothing
  // and keeps the old connection. The connects, the shakes and the password question all happen
  // inside the one tick of answer().
  void enter(std::vector<Address> servers, bool needs_password = false, bool open = true) {
    engine->GetRoomInfo(kRoom);
    answer(fakepeer::room_info_ans(
        {.room_id = kRoom, .open = open, .needs_password = needs_password, .servers = std::move(servers)}));
  }
  // The default mac of twelve zeroes means no adapter, and the body then carries the user id as
  // text, "1001". Any other value tested here goes out as given.
  void login(std::u16string mac = u"000000000000") {
    engine->LoginRoom(kUser, u"0123456789ABCDEF0123456789ABCDEF", mac, u"roompass", 0, true,
                      common::TOnlineState::osBusy, true, false);
  }
  // The values differ from one another so that a mixed-up field shows. The mic state 3, for
  // example, comes back as the argument of ClearView when no server can be reached.
  static fakepeer::RoomUser own_user() {
    return {.user_id = kUser, .session = kRoomSession, .level = 4, .nick = u"me", .head = 7, .mic_state = 3};
  }
  void accept_login() {
    answer(fakepeer::login_room_ans({.result = 0, .user = own_user(), .room = {.room_id = kRoom, .name = u"R"}}));
  }
  // In the room on the room server, with one other user listed.
  void in_room() {
    reachable = {kRoomServer};
    enter({kRoomServer});
    login();
    accept_login();
    // Added straight to the records, as no user list is played here. It makes user_count() 1, so a
    // test can tell a kept list (1 after a moved session) from an emptied one (0 after a stall).
    common::TUserInRoomInfo other{};
    other.UserID = 2002;
    engine->context()->records.write([&](EngineRecords& r) { r.users.AddUser(other); });
  }

  // The commands the room connection sent, header-only packets as kShake.
  std::vector<uint32_t> room_commands() const {
    // A packet is a 28-byte header and then a body whose first four bytes are the command, hence
    // the read at 28. A shake has no body, so that read would run past its end; the size is tested
    // first.
    std::vector<uint32_t> out;
    for (const auto& p : room->sent()) out.push_back(p.size() == wire::kHeaderSize ? kShake : u32_at(p, 28));
    return out;
  }
  // The header is cut off, so offsets count from the command: it sits at 0 and the first field at
  // 4. The list covers all sends of the present connection, so tests compare counts before and
  // after a step.
  std::vector<std::vector<uint8_t>> sent_bodies(uint32_t cmd) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& p : room->sent()) {
      if (p.size() > wire::kHeaderSize && u32_at(p, 28) == cmd) out.emplace_back(p.begin() + 28, p.end());
    }
    return out;
  }
  std::vector<std::string> hall_calls(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& c : hall->record.named(name)) out.push_back(c.args);
    return out;
  }
  // The file name depends on the clock, so call this with the clock still at the time the line was
  // written.
  std::string engine_log() {
    std::ifstream in(engine_log_path(clock, log_dir_.path()));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The ticks (from now, up to n) at which the room connection sent a 62.
  std::vector<int> login_ticks(int n) {
    // This runs the ticks itself, so the engine is n ticks further on afterwards. The send that
    // login() makes at once is not counted: 300 ticks after a login give {150, 300}. Several sends
    // within one tick would show as one entry.
    std::vector<int> at;
    for (int i = 1; i <= n; ++i) {
      const size_t before = sent_bodies(wire::CMD_LOGIN_ROOM).size();
      ticks(1);
      if (sent_bodies(wire::CMD_LOGIN_ROOM).size() > before) at.push_back(i);
    }
    return at;
  }

  // Read when a connection is set up. A later change does not reach the present connection, which
  // has to be scripted directly.
  std::vector<Address> reachable;
  size_t user_count() { return engine->SnapshotUsers().size(); }

 private:
  // Members are built in this order, so the settings are saved once both temporary places exist.
  // The destructor body puts them back before either place is removed.
  testing_support::TempDir log_dir_;
  ScopedConfigHome config_home_;
  std::shared_ptr<const platform::Settings> saved_;
};

// ---------------------------------------------------------------- entry

TEST_F(RoomEntryTest, RequestGoesOutOnTheImConnectionWithANewRoomConnection) {
  // Replacing the connection at the request, before any answer, is what lets late callbacks of the
  // old one be told apart.
  auto* first = room.get();
  engine->GetRoomInfo(kRoom);
  EXPECT_NE(room.get(), first);
  ASSERT_EQ(im->sent().size(), 1u);
  const auto p = im->sent()[0];
  // The nine body bytes are the command (4), the room id (4) and one zero byte.
  ASSERT_EQ(p.size(), 28u + 9u);
  EXPECT_EQ(u32_at(p, 28), wire::CMD_GET_ROOM_INFO);
  EXPECT_EQ(u32_at(p, 32), kRoom);
  EXPECT_EQ(p[36], 0);
  EXPECT_TRUE(handler().state().room_info_getting);
}

// One server table and what must follow from it. The two string lists hold the exact arguments of
// the hall calls, in order, so an empty list means that the call must not happen.
struct EntryCase {
  const char* name;
  std::vector<Address> servers;
  std::vector<Address> reachable;
  bool open;
  bool needs_password;
  std::vector<std::string> failures;
  std::vector<std::string> pass_forms;
  int connected_entry;  // -1: none
  size_t shakes;
};

// gtest finds this by its name and prints the case name in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class RoomEntryCases : public RoomEntryTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(RoomEntryCases, ServerTableAnswer) {
  const EntryCase& c = GetParam();
  reachable = c.reachable;
  enter(c.servers, c.needs_password, c.open);
  EXPECT_EQ(hall_calls("RoomLoginFailed"), c.failures);
  EXPECT_EQ(hall_calls("ShowRoomPassForm"), c.pass_forms);
  const auto commands = room_commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kShake), static_cast<long>(c.shakes));
  const auto state = handler().state();
  EXPECT_FALSE(state.room_info_getting);
  // The index counts skipped entries too: in the first case entry 0 is passed over and entry 1
  // refuses, so the connected index is 2, not 0 or 1.
  if (c.connected_entry >= 0) {
    EXPECT_EQ(state.proxy_index, static_cast<uint32_t>(c.connected_entry));
    EXPECT_EQ(engine->room_server_ip(), fakepeer::ip_value(c.servers[c.connected_entry].ip));
    EXPECT_EQ(engine->room_server_port(), c.servers[c.connected_entry].port);
    EXPECT_EQ(engine->GetBaseRoomInfo().RoomID, kRoom);
  }
  // Only entries with both an address and a port are tried, in order.
  std::vector<uint16_t> tried;
  for (const auto& call : room->connects()) tried.push_back(call.port);
  // Works out the expected walk from the table. For the first case, entry 0 is skipped, 7001 is
  // tried and refused, and 7003 connects and ends the walk, giving {7001, 7003}.
  std::vector<uint16_t> expected;
  for (size_t i = 0; i < c.servers.size(); ++i) {
    if (c.servers[i].port == 0 || c.servers[i].ip == "0.0.0.0") continue;
    expected.push_back(c.servers[i].port);
    if (static_cast<int>(i) == c.connected_entry) break;
  }
  // A closed room is turned down before any connect, even though its server is reachable.
  if (!c.open) expected.clear();
  EXPECT_EQ(tried, expected);
}

// The hall hears "0" or "1" for whether a password is needed, and only after a connect. With
// nothing reachable it gets one failure text for the whole walk, not one per entry.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomEntryCases,
    ::testing::Values(
        EntryCase{"ZeroThenRefusedThenOpen", {{}, kRefused, kRoomServer}, {kRoomServer}, true, true, {}, {"1"}, 2, 3},
        EntryCase{"PortZeroSkipped", {{"10.0.0.9", 0}, kRoomServer}, {kRoomServer}, true, false, {}, {"0"}, 1, 3},
        EntryCase{"NothingReachable", {kRefused, kSilent}, {}, true, false, {"房间连接失败"}, {}, -1, 0},
        EntryCase{"Closed", {kRoomServer}, {kRoomServer}, false, false, {"房间未开启"}, {}, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomEntryTest, ARefusedEntryIsLoggedAndTheWalkGoesOn) {
  reachable = {kRoomServer};
  enter({kRefused, kRoomServer});
  const std::string log = engine_log();
  EXPECT_NE(log.find("OnSocketConnect Room连接失败：Connection refused"), std::string::npos) << log;
  EXPECT_EQ(hall_calls("ShowRoomPassForm").size(), 1u);
}

TEST_F(RoomEntryTest, ShakesAreThreeHeaderOnlyPacketsOfTypeSix) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  const auto sent = room->sent();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& p : sent) {
    // Apart from the type in the first byte the header is all zeroes; a shake carries neither room
    // nor user.
    std::vector<uint8_t> expected(wire::kHeaderSize, 0);
    expected[0] = 6;
    EXPECT_EQ(p, expected);
  }
}

TEST_F(RoomEntryTest, RequestIgnoredWhileALoginOutsideARoomIsOutstanding) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  login();
  auto* current = room.get();
  engine->GetRoomInfo(kRoom + 1);
  EXPECT_EQ(room.get(), current);
  // The one request is that of enter(); the ignored call neither sent nor replaced anything.
  EXPECT_EQ(im->sent().size(), 1u);
  // A request already outstanding is not repeated either.
  hall->record.clear();
  // The login must be answered and the room left before a new request counts. Of the two requests
  // that follow, the first goes out and the second meets room_info_getting still set, so the total
  // is 2 and not 3.
  accept_login();
  engine->LogoutRoom();
  engine->GetRoomInfo(kRoom);
  engine->GetRoomInfo(kRoom);
  EXPECT_EQ(im->sent().size(), 2u);
}

TEST_F(RoomEntryTest, RequestInTheRoomDropsTheOldConnectionAtOnce) {
  in_room();
  // This copy keeps the old connection alive after the engine has let go of it, so its disconnect
  // count can still be read.
  auto old = room;
  const int before = old->disconnects();
  engine->GetRoomInfo(kRoom + 1);
  EXPECT_NE(room.get(), old.get());
  EXPECT_EQ(old->disconnects(), before + 1);
  EXPECT_EQ(im->sent().size(), 2u);
}

// ---------------------------------------------------------------- login

TEST_F(RoomEntryTest, LoginBodyFieldByField) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  engine->SetMyNetType(common::TNetType::TYPE_CNC);
  login();
  const auto bodies = sent_bodies(wire::CMD_LOGIN_ROOM);
  ASSERT_EQ(bodies.size(), 1u);
  const fakepeer::BodyView v(bodies[0]);
  // The size follows from the layout: 8 bytes of command and user id, two texts of 32 units (64
  // bytes each), 12 units (24), 41 units (82) and seven single bytes make 249. Moving one field
  // shifts all the offsets below.
  EXPECT_EQ(v.size(), 249u);
  EXPECT_EQ(v.u32(4), kUser);
  EXPECT_EQ(v.utf16(8, 32), u"0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(v.utf16(72, 32), u"roompass");
  EXPECT_EQ(v.utf16(136, 12), u"1001");  // the user id stands in for "no adapter"
  EXPECT_EQ(v.utf16(160, 41).size(), 36u);
  EXPECT_EQ(v.u8(242), 1);  // busy
  EXPECT_EQ(v.u8(243), 1);
  EXPECT_EQ(v.u8(244), 1);  // not the CT line
  EXPECT_EQ(v.u8(245), 0);
  EXPECT_EQ(v.u8(246), 0);
  EXPECT_EQ(v.u8(247), 1);
  EXPECT_EQ(v.u8(248), 0);
  EXPECT_TRUE(handler().state().room_logining);

  room->sent();
  // A second login while the first is unanswered is still sent, so the newest body is the one to
  // read.
  login(u"00AA11BB22CC");
  EXPECT_EQ(fakepeer::BodyView(sent_bodies(wire::CMD_LOGIN_ROOM).back()).utf16(136, 12), u"00AA11BB22CC");
}

TEST_F(RoomEntryTest, AcceptedLoginPutsTheEngineInTheRoom) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  login();
  // The delay is measured on the fake clock from the login to its answer, so this step must stand
  // between the two to give 42.
  clock.advance(std::chrono::milliseconds(42));
  fakepeer::RoomUser me = own_user();
  me.nick = u"ABCDEFGHIJKLMNOPQRSTU";  // 21 units: the field holds no terminator
  me.money = 900;
  me.tick = 12;
  me.mng_level = 2;
  me.special_level = 1;
  answer(fakepeer::login_room_ans({.result = 0, .user = me, .room = {.room_id = kRoom, .name = u"Room R"}}));

  EXPECT_TRUE(handler().state().is_in_room);
  EXPECT_FALSE(handler().state().room_logining);
  EXPECT_EQ(handler().net_delay(), 42u);
  EXPECT_EQ(hall_calls("SetIsInRoom"), std::vector<std::string>{"1"});
  EXPECT_EQ(hall_calls("RoomLoginSuccess").size(), 1u);
  const auto self = room_sink->record.named("ShowSelfInfo");
  ASSERT_EQ(self.size(), 1u);
  // In order: user id, head, nick, level, manager level, special level, money, tick. All 21 units
  // of the nick must arrive, with nothing from the next field behind them.
  EXPECT_EQ(self[0].args, "1001,7,ABCDEFGHIJKLMNOPQRSTU,4,2,1,900,12");
  const auto lines = room_sink->record.named("AddInfoToView");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].args.find("房间已连接"), std::string::npos);
  EXPECT_EQ(lines[0].args.substr(lines[0].args.size() - 3), ",19");
  // The acknowledgement carries the hall id; the records are the answer's.
  const auto acks = sent_bodies(wire::CMD_LOGIN_ROOM_ACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].size(), 8u);
  EXPECT_EQ(u32_at(acks[0], 4), kUser);
  EXPECT_EQ(uint32_t{engine->GetMyInRoomInfo().SessionID}, kRoomSession);
  EXPECT_EQ(engine->GetBaseRoomInfo().RoomName.str(), u"Room R");
  EXPECT_EQ(engine->gift_list()->ShowCount(), 1);
}

// A result code of the login answer and the text the hall must be given for it.
struct RefusalCase {
  uint8_t code;
  const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << "code " << int(c.code); }

class RoomRefusals : public RoomEntryTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RoomRefusals, TextAndTheConnectionClosed) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  login();
  // Counted after the entry and the login, so the one disconnect below can only come from the
  // refusal.
  const int before = room->disconnects();
  answer(fakepeer::login_room_ans({.result = GetParam().code}));
  EXPECT_EQ(hall_calls("RoomLoginFailed"), std::vector<std::string>{GetParam().text});
  EXPECT_EQ(room->disconnects(), before + 1);
  EXPECT_FALSE(handler().state().is_in_room);
  EXPECT_FALSE(handler().state().room_logining);
  EXPECT_TRUE(hall_calls("SetIsInRoom").empty());
  EXPECT_TRUE(sent_bodies(wire::CMD_LOGIN_ROOM_ACK).empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, RoomRefusals,
                         ::testing::Values(RefusalCase{1, "账号或密码错误"}, RefusalCase{2, "账号禁止登录"},
                                           RefusalCase{3, "房间人数已满"}, RefusalCase{4, "房间密码错误"},
                                           RefusalCase{5, "等级不够"}, RefusalCase{6, "房间已锁"},
                                           RefusalCase{9, ""}));

// ---------------------------------------------------------------- resends and the walk

TEST_F(RoomEntryTest, UnansweredLoginResendsWalksAndGivesUp) {
  reachable = {kRoomServer};
  enter({kRoomServer, kRefused});
  login();
  // Together with the send at login() that makes five equal bodies. Tick 750 is kept out of this
  // range because the walk, not a resend, is due there.
  EXPECT_EQ(login_ticks(749), (std::vector<int>{150, 300, 450, 600}));
  const auto bodies = sent_bodies(wire::CMD_LOGIN_ROOM);
  for (const auto& b : bodies) EXPECT_EQ(b, bodies[0]);
  // Tick 750: the walk tries entry 1, which refuses; tick 900 gives up.
  ticks(1);
  EXPECT_EQ(room->connects().back().port, kRefused.port);
  EXPECT_TRUE(hall_calls("RoomLoginFailed").empty());
  // This brings the count to 749 + 1 + 149 = 899, the last tick at which the engine must still be
  // waiting. The refused entry at 750 does not end the login early.
  ticks(149);
  EXPECT_TRUE(hall_calls("RoomLoginFailed").empty());
  ticks(1);
  EXPECT_EQ(hall_calls("RoomLoginFailed"), std::vector<std::string>{"连接房间服务器超时！"});
  EXPECT_FALSE(handler().state().room_logining);
}

TEST_F(RoomEntryTest, AfterAGiveUpANewRoomResendsAtItsOwnTick150) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  login();
  ticks(900);
  ASSERT_EQ(hall_calls("RoomLoginFailed"), std::vector<std::string>{"连接房间服务器超时！"});
  enter({kRoomServer});
  // The resend count must start at the login. If it had run on through these ticks, the first
  // resend would come at 113 instead of 150.
  ticks(37);  // a hall that takes its time to answer the form
  login();
  EXPECT_EQ(login_ticks(300), (std::vector<int>{150, 300}));
}

TEST_F(RoomEntryTest, AWalkThatConnectsAsksAgainAndTheLoginStartsOver) {
  reachable = {kSilent, kRoomServer};
  enter({kSilent, kRoomServer});
  login();
  // Entry 0 connects but its login goes unanswered, so at tick 750 the walk moves to entry 1. That
  // connect asks the hall again, which is the second "0" below, rather than sending the stored
  // login.
  ticks(750);
  EXPECT_EQ(hall_calls("ShowRoomPassForm"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(handler().state().proxy_index, 1u);
  login();
  EXPECT_EQ(login_ticks(150), std::vector<int>{150});
}

// ---------------------------------------------------------------- reconnection

TEST_F(RoomEntryTest, ConnectionLostInTheRoomMovesTheSession) {
  in_room();
  room->sent();
  const size_t before = room->sent().size();
  // The test plays the heartbeat by calling the sink directly. The argument 0 stands for a lost
  // connection and 1 for a stalled one, and the two recover differently.
  auto sink = platform::query<IClientSocketSink>(room->sink());
  sink->OnReConnectRoom(0);
  auto sent = room_commands();
  // Drops the packets of the entry and the first login, leaving those of the reconnection.
  sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
  EXPECT_EQ(sent, (std::vector<uint32_t>{kShake, kShake, kShake, wire::CMD_EXCHANGE_PROXY}));
  const auto moves = sent_bodies(wire::CMD_EXCHANGE_PROXY);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].size(), 12u);
  EXPECT_EQ(u32_at(moves[0], 4), kUser);
  EXPECT_EQ(u32_at(moves[0], 8), kRoom);
  // The session lives on at the server, so the user list is kept; a new login would have emptied
  // it.
  EXPECT_EQ(user_count(), 1u);
  const auto state = handler().state();
  EXPECT_TRUE(state.is_in_room);
  EXPECT_FALSE(state.is_time_out);
  // Longer than the 900 ticks after which a login gives up, so a resend count started by mistake
  // would show here.
  ticks(1000);
  EXPECT_EQ(sent_bodies(wire::CMD_LOGIN_ROOM).size(), 1u);  // the first login only
  EXPECT_TRUE(room_sink->record.named("ClearView").empty());
}

TEST_F(RoomEntryTest, StallLogsInAgainWithTheStoredBody) {
  in_room();
  const auto first_login = sent_bodies(wire::CMD_LOGIN_ROOM).at(0);
  // Left in the queue on purpose: the renewal must drop lines that belong to the old session.
  handler().AddMessageToList(fakepeer::chat_line({.text = u"queued"}).data());
  auto sink = platform::query<IClientSocketSink>(room->sink());
  sink->OnReConnectRoom(1);
  EXPECT_EQ(user_count(), 0u);
  EXPECT_EQ(handler().queued(), 0u);
  const auto logins = sent_bodies(wire::CMD_LOGIN_ROOM);
  ASSERT_EQ(logins.size(), 2u);
  // The stored body goes out byte for byte, room password included, so the hall need not be asked
  // again.
  EXPECT_EQ(logins[1], first_login);
  EXPECT_EQ(hall_calls("ShowRoomPassForm").size(), 1u);  // the first entry's only
  const auto state = handler().state();
  EXPECT_FALSE(state.is_in_room);
  EXPECT_TRUE(state.with_pwd);
  EXPECT_TRUE(state.room_logining);
  EXPECT_EQ(login_ticks(150), std::vector<int>{150});
  // The answer puts the engine back and clears the stored-login mode.
  accept_login();
  EXPECT_FALSE(handler().state().with_pwd);
  EXPECT_TRUE(handler().state().is_in_room);
}

TEST_F(RoomEntryTest, NoServerReachableClearsTheViewAndRetriesOnTheNextPass) {
  in_room();
  reachable.clear();
  // Clearing reachable affects new connections only, so the present one is told to refuse here.
  room->script_connect(fakepeer::ip_value(kRoomServer.ip), kRoomServer.port, false);
  // Far outside the table of one entry, so the 0 expected below proves that the failed walk resets
  // the index.
  handler().with_state([](MessageHandler::RoomState& s) { s.proxy_index = 5; });
  auto sink = platform::query<IClientSocketSink>(room->sink());
  sink->OnReConnectRoom(0);
  EXPECT_EQ(room_sink->record.named("ClearView").size(), 1u);
  EXPECT_EQ(room_sink->record.named("ClearView")[0].args, "3");  // the own record's mic state
  EXPECT_EQ(user_count(), 0u);
  auto state = handler().state();
  EXPECT_EQ(state.proxy_index, 0u);
  EXPECT_FALSE(state.is_in_room);
  EXPECT_TRUE(state.with_pwd);
  // The next heartbeat pass tries again; this time the server is back.
  room->script_connect(fakepeer::ip_value(kRoomServer.ip), kRoomServer.port, true);
  const size_t logins = sent_bodies(wire::CMD_LOGIN_ROOM).size();
  // The same call that would move a session now logs in instead: the engine is no longer in the
  // room, and with_pwd selects the stored body. The view is already clear and is not cleared
  // twice.
  sink->OnReConnectRoom(0);
  EXPECT_EQ(sent_bodies(wire::CMD_LOGIN_ROOM).size(), logins + 1);
  EXPECT_EQ(room_sink->record.named("ClearView").size(), 1u);
}

TEST_F(RoomEntryTest, LossWhileALoginIsOutstandingWaitsForTheWalk) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  login();
  const size_t connects = room->connects().size();
  platform::query<IClientSocketSink>(room->sink())->OnReConnectRoom(0);
  // The resend count of the login already leads to the walk, so a second reconnection beside it
  // would compete for the same connection.
  EXPECT_EQ(room->connects().size(), connects);
}

// ---------------------------------------------------------------- a flooding server

size_t occurrences(const std::string& text, const std::string& part) {
  // Counts without overlap, as the search goes on behind each hit. The part must not be empty, or
  // the search would never move forward.
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A room server that sends far faster than the dispatch thread takes: the
// queue holds no more than its cap, the tick renews the flooding connection
// as a stalled one is renewed (the queue emptied, a new login with the
// stored body), the engine log says so once, and the line the server sends
// afterwards is shown at once, behind no backlog.
TEST_F(RoomEntryTest, AFloodingRoomConnectionIsCappedAndRenewed) {
  in_room();
  const size_t logins = sent_bodies(wire::CMD_LOGIN_ROOM).size();
  auto sink = platform::query<IClientSocketSink>(room->sink());
  // A 1 KiB body.
  const auto flood = fakepeer::chat_line({.sender = 2002, .text = std::u16string(480, u'洪')}).packet(kRoom);
  ASSERT_GT(flood.size(), 1000u);
  size_t most = 0;
  // No tick runs inside the loop, so nothing is taken from the queue. At most 4096 of the 60000
  // lines can be waiting, and the peak is noted after each read because the final length alone
  // could hide an overshoot.
  for (int i = 0; i < 60000; ++i) {
    sink->OnSocketRead(flood.data(), static_cast<uint16_t>(flood.size()), room.get());
    most = std::max(most, handler().queued());
  }
  EXPECT_LE(most, 4096u);
  // The pool grows in steps of kGrowBlocks, so it may pass the cap by up to one step.
  EXPECT_LE(handler().pool_length(), 4096 + transport::BlockPool::kGrowBlocks);
  ticks(1);
  EXPECT_EQ(handler().queued(), 0u);
  EXPECT_EQ(sent_bodies(wire::CMD_LOGIN_ROOM).size(), logins + 1);
  // At least 55904 lines found no place, yet the log must hold a single entry for them all.
  EXPECT_EQ(occurrences(engine_log(), "Room连接接收队列已满"), 1u) << engine_log();
  accept_login();
  // The new login's user list brings the sender back.
  engine->context()->records.write([](EngineRecords& r) {
    common::TUserInRoomInfo other{};
    other.UserID = 2002;
    r.users.AddUser(other);
  });
  // The accepted login adds a line of its own to the view, which would otherwise be counted below.
  room_sink->record.clear();
  const auto last = fakepeer::chat_line({.sender = 2002, .text = u"洪水过后"}).packet(kRoom);
  sink->OnSocketRead(last.data(), static_cast<uint16_t>(last.size()), room.get());
  ticks(1);
  const auto shown = room_sink->record.named("AddInfoToView");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].args.find("洪水过后"), std::string::npos);
}

// ---------------------------------------------------------------- replaced connections, texts, logout

TEST_F(RoomEntryTest, CallbacksOfAReplacedConnectionAreIgnored) {
  in_room();
  // Held so that the callbacks below can be made with the old connection after the engine has
  // replaced it.
  auto old = room;
  auto old_sink = platform::query<IClientSocketSink>(old->sink());
  engine->LogoutRoom();
  engine->GetRoomInfo(kRoom);
  ASSERT_NE(room.get(), old.get());
  const auto packet = fakepeer::chat_line({.text = u"late"}).packet();
  EXPECT_FALSE(old_sink->OnSocketRead(packet.data(), static_cast<uint16_t>(packet.size()), old.get()));
  EXPECT_EQ(handler().queued(), 0u);
  // The sum covers both connections, so a stale callback that connects either one is caught.
  const size_t connects = room->connects().size() + old->connects().size();
  old_sink->OnReConnectRoom(0);
  old_sink->OnReConnectRoom(1);
  EXPECT_EQ(room->connects().size() + old->connects().size(), connects);
  EXPECT_FALSE(old_sink->OnSocketConnect(0, u"", old.get()));
  // The one form is from the first entry; the new request has not been answered, and the stale
  // connect must not ask in its place.
  EXPECT_TRUE(hall_calls("ShowRoomPassForm").size() == 1u);
  // The current connection's reads still go in.
  auto sink = platform::query<IClientSocketSink>(room->sink());
  EXPECT_TRUE(sink->OnSocketRead(packet.data(), static_cast<uint16_t>(packet.size()), room.get()));
  EXPECT_EQ(handler().queued(), 1u);
}

TEST_F(RoomEntryTest, StreamAndWebAddressesOfTheCurrentRoomOnly) {
  in_room();
  auto url = [](uint32_t cmd, uint32_t room_id, std::u16string_view text) {
    // The size is 12 bytes up to the text plus 101 units of two bytes, 214 in all.
    fakepeer::Body b(214);
    b.u32(0, cmd).u32(8, room_id).utf16(12, 101, text);
    return b;
  };
  answer(url(wire::CMD_ROOM_RTMP_URL, kRoom, u"rtmp://a/live"));
  // Sent after the right address, so taking it by mistake would overwrite the value checked below.
  answer(url(wire::CMD_ROOM_RTMP_URL, kRoom + 1, u"rtmp://other"));
  answer(url(wire::CMD_ROOM_WEB_URL, kRoom, u"http://a/room"));
  EXPECT_EQ(engine->GetRoomRtmpUrl().RtmpUrl, u"rtmp://a/live");
  EXPECT_EQ(engine->GetRoomRtmpUrl().WebUrl, u"http://a/room");
}

TEST_F(RoomEntryTest, NetDelayIsShownToTheHall) {
  in_room();
  clock.advance(std::chrono::milliseconds(250));
  fakepeer::Body b(4);
  b.u32(0, wire::CMD_NET_DELAY);
  answer(b);
  EXPECT_EQ(hall_calls("ShowNetDelay").back(), "250");
}

TEST_F(RoomEntryTest, LogoutSendsZeroesAndLeaves) {
  in_room();
  const int before = room->disconnects();
  engine->LogoutRoom();
  const auto bodies = sent_bodies(wire::CMD_LOGOUT_ROOM);
  ASSERT_EQ(bodies.size(), 1u);
  // The command, the user id and the session id, four bytes each.
  EXPECT_EQ(bodies[0].size(), 12u);
  EXPECT_EQ(u32_at(bodies[0], 4), kUser);
  EXPECT_EQ(u32_at(bodies[0], 8), kRoomSession);
  EXPECT_EQ(room->disconnects(), before + 1);
  // Comparing whole records as bytes catches any field that logout leaves behind, including ones
  // added later.
  const auto zero_room = common::TUserInRoomInfo{};
  const auto zero_base = common::TRoomInfo{};
  const auto mine = engine->GetMyInRoomInfo();
  const auto base = engine->GetBaseRoomInfo();
  EXPECT_EQ(std::memcmp(&mine, &zero_room, sizeof mine), 0);
  EXPECT_EQ(std::memcmp(&base, &zero_base, sizeof base), 0);
  const auto state = handler().state();
  const common::TLoginRoom zero_login{};
  EXPECT_EQ(std::memcmp(&state.login_room, &zero_login, sizeof zero_login), 0);
  EXPECT_FALSE(state.is_in_room || state.with_pwd || state.room_logining || state.is_time_out);
  EXPECT_EQ(user_count(), 0u);
}

TEST_F(RoomEntryTest, PasswordRewriteChangesOnlyThePasswordOfTheStoredBody) {
  reachable = {kRoomServer};
  enter({kRoomServer});
  login();
  const auto before = handler().state().login_room;
  handler().RewriteLoginPassword(u"FEDCBA9876543210FEDCBA9876543210");
  // The resend takes the stored body as it is at that moment, so the new password reaches the
  // server without another login call.
  ticks(150);
  const auto resent = sent_bodies(wire::CMD_LOGIN_ROOM).back();
  const fakepeer::BodyView v(resent);
  EXPECT_EQ(v.utf16(8, 32), u"FEDCBA9876543210FEDCBA9876543210");
  std::vector<uint8_t> old_bytes(reinterpret_cast<const uint8_t*>(&before),
                                 reinterpret_cast<const uint8_t*>(&before) + sizeof before);
  // The password ends at 8 + 32 * 2 = 72. The stored record has the layout of the body, so
  // everything from there on can be compared directly.
  EXPECT_TRUE(std::equal(resent.begin() + 72, resent.end(), old_bytes.begin() + 72));
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// A walk on the dispatch thread and a reconnection on the heartbeat thread
// can both connect and run OnSocketConnect at once: the session moves once,
// the other connect falls through to the password question, and every
// connect sends its shake.
TEST_F(RoomEntryTest, OnSocketConnectOnDispatchAndRunnerAtOnce) {
  in_room();
  auto sink = platform::query<IClientSocketSink>(room->sink());
  constexpr int kRounds = 200;
  int moves_seen = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Puts back the state of a session waiting to be moved. The first connect of a round clears
    // is_time_out, so without this later rounds would have nothing to move.
    handler().with_state([](MessageHandler::RoomState& s) {
      s.is_in_room = true;
      s.is_time_out = true;
      s.with_pwd = false;
    });
    // Neither thread goes on until both have arrived, which makes the two calls overlap as closely
    // as possible.
    std::latch start(2);
    auto connect = [&] {
      start.arrive_and_wait();
      sink->OnSocketConnect(0, u"", room.get());
    };
    std::thread dispatch(connect);
    std::thread runner(connect);
    dispatch.join();
    runner.join();
    const int moves = static_cast<int>(sent_bodies(wire::CMD_EXCHANGE_PROXY).size());
    // The bodies add up over the rounds, so the total must grow by exactly one. Two would mean
    // that both threads saw the waiting session, none that each left it to the other.
    ASSERT_EQ(moves, moves_seen + 1) << "round " << round;
    moves_seen = moves;
  }
  // One form from the entry in in_room() and one per round from the connect that did not move the
  // session: 201 in all.
  EXPECT_EQ(hall_calls("ShowRoomPassForm").size(), 1u + kRounds);
  const auto cmds = room_commands();
  // The entry sent 3 shakes, and two connects of 3 each in 200 rounds add 1200, so at least 1203
  // are due.
  EXPECT_GE(std::count(cmds.begin(), cmds.end(), kShake), 3 + 6 * kRounds);
  EXPECT_FALSE(handler().state().is_time_out);
}

}  // namespace
}  // namespace engine::testing
