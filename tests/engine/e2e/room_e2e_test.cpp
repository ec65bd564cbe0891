// A room visit end to end: the engine with the hall's IM side (HallDriver)
// and a recording room sink against the fake service over TCP. The balancer
// and the IM service run scripts; the silent room S only records; the test
// plays the room R itself (it reads what R received and writes R's packets),
// so that each step can wait for the one before. The heartbeat stall is made
// with the manual clock of the room connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "common/UserConfigStore.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/EngineLog.h"
#include "engine/transport/TcpClient.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Builders.h"
#include "tests/peer/EconomyBuilders.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/Records.h"

namespace engine::testing {
namespace {

using namespace std::chrono_literals;
using fakepeer::BodyView;
using fakepeer::Millis;
using fakepeer::Record;
using fakepeer::Script;

constexpr uint32_t kOwn = 1001;
constexpr uint32_t kImSession = 77;
constexpr uint32_t kRoomSession = 31;
constexpr uint32_t kRoom = 7001;
constexpr uint32_t kX = 2002;
constexpr uint32_t kY = 2003;
constexpr Millis kWait{30000};
const std::string kS = fakepeer::room("S");
const std::string kR = fakepeer::room("R");

// Room users: the own user, X, Y and 17 more; three groups of 8, 8 and 4.
std::vector<fakepeer::RoomUser> room_users() {
  std::vector<fakepeer::RoomUser> users;
  // The own user may speak; the own user accepts the others' chat lines.
  users.push_back(
      {.user_id = kOwn, .session = kRoomSession, .level = 4, .nick = u"me", .state_data = fakepeer::state_bits({0})});
  // Ids 2002 to 2020 make 19 users, and the own user before them makes 20. X and Y are the first
  // two of these, so they arrive with group 0.
  for (uint32_t id = kX; id < kX + 19; ++id) {
    users.push_back({.user_id = id,
                     .session = id,
                     .level = 2,
                     .nick = u"u" + fakepeer::utf16_from_utf8(std::to_string(id)),
                     .state_data = fakepeer::state_bits({0, 8})});
  }
  return users;
}

std::vector<fakepeer::RoomUser> group(int index) {
  const auto all = room_users();
  const size_t from = static_cast<size_t>(index) * 8;
  // The last group is cut at the end of the list: index 2 starts at 16 and ends at min(20, 24) =
  // 20, which leaves four users.
  const size_t to = std::min(all.size(), from + 8);
  return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to)};
}

class RoomVisit : public ::testing::Test {
 protected:
  RoomVisit() : saved_settings_(*platform::settings()) {
    // The roles are added before the settings and the engine, since their ports are needed there
    // and in the scripts. The program folder is a directory of this test, from which the engine
    // log is read at the end.
    im_port_ = service_.add_role(fakepeer::kIm);
    balancer_port_ = service_.add_role(fakepeer::kBalancer);
    service_.add_role(kS);
    service_.add_role(kR);
    platform::replace_settings(platform::Settings()
                                   .with("Login", "BalancerHost1", "localhost")
                                   .with("Login", "BalancerPort1", std::to_string(balancer_port_))
                                   .with("Paths", "ProgramFolder", program_dir_.path().string()));
    EngineOptions options;
    options.handler.tick_period = 2ms;
    // The engine and its room connections share the test's clock, so one advance is seen by both.
    options.clock = &clock_;
    options.load_udp = false;
    options.make_room_socket = [this] {
      // Room connections are real TCP clients with short periods, so that refusals and reconnects
      // come quickly. The stall limit of 100000 ms equals the 100 s by which the test advances the
      // manual clock, so that single step is enough to reach it.
      transport::TcpClientOptions o = transport::TcpClientOptions::from_settings(transport::kEngineProfile);
      o.heartbeat_period = 200ms;
      o.connect_timeout = 300ms;
      o.stall = 100000ms;
      o.clock = &clock_;
      return platform::RefPtr<IClientSocket>(transport::TcpClient::create(std::move(o)));
    };
    engine_ = ClientEngine::create(std::move(options));
    // The slot is filled before the engine learns its address, so the engine finds a sink there
    // from its first look.
    room_slot_.store(room_sink_);
    engine_->SetClientRoomViewSink(&room_slot_);
    driver_ = std::make_unique<HallDriver>(
        *engine_, HallDriverOptions{.user_id = static_cast<int32_t>(kOwn), .password = u"123456",
                                    .room_password = u"secret"});
  }
  ~RoomVisit() override {
    // The sinks are released first, then the driver goes and then the engine it refers to; the
    // settings come back last, when no engine of this test runs.
    engine_->SetSinkNil();
    driver_.reset();
    engine_.reset();
    platform::replace_settings(saved_settings_);
  }

  // Commands received on one connection, in order.
  std::vector<Record> commands(uint64_t connection) { return service_.recorder().commands(connection); }
  bool wait_command(uint64_t connection, uint32_t command, size_t count = 1) {
    return service_.recorder().wait_for(
        [&](const std::vector<Record>& all) {
          return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const Record& r) {
                   // is_command() is tested before command() because the recorder also holds
                   // header-only packets, which have no command to read. The count is cumulative
                   // for the connection, so a later wait must ask for the total and not for the
                   // new ones.
                   return r.connection == connection && r.is_command() && r.command() == command;
                 })) >= count;
        },
        kWait);
  }
  std::vector<Record> received(uint64_t connection, uint32_t command) {
    std::vector<Record> out;
    for (const auto& r : commands(connection)) {
      if (r.command() == command) out.push_back(r);
    }
    return out;
  }
  uint64_t room_connection(size_t k) {
    // k counts from zero, so the k-th connection exists once k + 1 have been made. The connections
    // to R are numbered over the whole test: 0 is the entry, and each reconnect that reaches R
    // adds one.
    EXPECT_TRUE(service_.wait_connections(kR, k + 1, kWait));
    return service_.connections(kR).at(k);
  }
  void send(uint64_t connection, const fakepeer::Body& body) {
    // A failed assertion here ends this helper but not the calling test, which then fails at its
    // next wait.
    ASSERT_TRUE(service_.inject(connection, body.packet(kRoom)));
  }
  void x_says(uint64_t connection, int from, int to, uint8_t type = 2, uint32_t receiver = 0) {
    // Both ends are included. The text is "x", the number and a dot; the dot marks where the
    // number ends, so x_lines() can tell x4 from x41.
    for (int n = from; n <= to; ++n) {
      send(connection, fakepeer::chat_line({.chat_type = type, .sender = kX, .receiver = receiver,
                                            .text = u"x" + fakepeer::utf16_from_utf8(std::to_string(n)) + u"."}));
    }
  }
  size_t room_calls(const std::string& name) { return room_sink_->record.named(name).size(); }
  bool wait_room(const std::string& name, size_t count) { return room_sink_->record.wait_for(name, count); }
  std::vector<int> entered_ids() {
    std::vector<int> ids;
    // stoi stops at the first character that is not a digit, so the id is taken from the front of
    // the arguments whatever follows it.
    for (const auto& c : room_sink_->record.named("UserEnterRoom")) ids.push_back(std::stoi(c.args));
    return ids;
  }
  // X's numbered lines as the view got them: "x7.,2" and the like.
  std::vector<std::string> x_lines() {
    std::vector<std::string> out;
    for (const auto& c : room_sink_->record.named("AddInfoToView")) {
      // Lines without ">x" are not X's and are skipped. For the others, the text from the "x" up
      // to and including the dot is joined with the last argument and its comma: "...>x7....,2"
      // gives "x7.,2". The last argument is the kind of line.
      const size_t at = c.args.find(">x");
      if (at == std::string::npos) continue;
      const size_t dot = c.args.find('.', at);
      out.push_back(c.args.substr(at + 1, dot - at) + c.args.substr(c.args.rfind(',')));
    }
    return out;
  }
  // Header-only packets before the first command of a connection.
  size_t shakes(uint64_t connection, uint32_t command) {
    return service_.recorder().header_only_before(connection, command);
  }
  void login_answer(uint64_t connection) {
    // The first room user is the own user, so the answer carries the session kRoomSession that the
    // logout must repeat.
    send(connection, fakepeer::login_room_ans({.user = room_users()[0], .room = {.room_id = kRoom, .name = u"R"}}));
  }

  // Members are destroyed in reverse order, and the engine gets pointers to the clock and the room
  // slot. Both are therefore declared before engine_, as are the program folder and the service,
  // and must stay so.
  ScopedConfigHome config_home_;
  testing_support::TempDir program_dir_;
  platform::Settings saved_settings_;
  platform::ManualClock clock_{1000};
  fakepeer::FakeService service_;
  uint16_t im_port_ = 0;
  uint16_t balancer_port_ = 0;
  platform::RefPtr<RecordingRoomSink> room_sink_ = RecordingRoomSink::create();
  platform::Slot<IClientRoomViewSink> room_slot_;
  platform::RefPtr<ClientEngine> engine_;
  std::unique_ptr<HallDriver> driver_;
};

TEST_F(RoomVisit, EntryWalkUsersChatKickDropStallAndLogout) {
  const fakepeer::HallUser hall_user{.user_id = kOwn, .level = 4, .session = kImSession, .nick = u"me",
                                     .password = u"0123456789ABCDEF0123456789ABCDEF"};
  service_.script_for_command(fakepeer::kBalancer, fakepeer::cmd::kGetImProxy,
                              Script("balancer")
                                  .expect(fakepeer::cmd::kGetImProxy)
                                  .send(fakepeer::im_proxy_ans({.first = {"127.0.0.1", im_port_}}))
                                  .expect_closed());
  // Nothing listens on this port, so a connect to it is refused. The address list built below has
  // an empty entry 0, this port as entry 1, S as entry 2 and R as entry 3, and the client walks it
  // in that order.
  const uint16_t closed = service_.closed_port();
  service_.scripts_in_order(
      fakepeer::kIm,
      {Script("im: login and room address")
           .expect(fakepeer::cmd::kLoginIm)
           .send(fakepeer::login_im_ans({.user = hall_user}))
           .expect(fakepeer::cmd::kGetRoomInfo,
                   [](const Record& r) {
                     const BodyView v(r.body);
                     // Nine bytes: the command, the room id at +4 and one zero byte at +8. An
                     // empty string passes the step.
                     return v.size() == 9 && v.u32(4) == kRoom && v.u8(8) == 0 ? "" : "22 body";
                   })
           .send(fakepeer::room_info_ans({.room_id = kRoom,
                                          .needs_password = true,
                                          .servers = {{},
                                                      {"127.0.0.1", closed},
                                                      {"127.0.0.1", service_.port(kS)},
                                                      {"127.0.0.1", service_.port(kR)}}}))});

  // Login.
  ASSERT_TRUE(driver_->ConnectBalancer(balancer_port_));
  ASSERT_TRUE(driver_->record().wait_for("IMLoginSuccess"));

  // Entry: entry 1 refuses, S takes the connection and asks for the password.
  driver_->EnterRoom(kRoom);
  ASSERT_TRUE(driver_->record().wait_for("ShowRoomPassForm"));
  EXPECT_EQ(driver_->record().named("ShowRoomPassForm")[0].args, "1");

  // Walk: S gets the login and four equal resends, then R gets a login.
  ASSERT_TRUE(service_.wait_connections(kS, 1, kWait));
  const uint64_t s = service_.connections(kS)[0];
  // S accepts the connection but never answers, so the login comes five times, once and then four
  // resends, before the client gives up on S and goes on to R.
  ASSERT_TRUE(wait_command(s, fakepeer::cmd::kLoginRoom, 5));
  const auto s_logins = received(s, fakepeer::cmd::kLoginRoom);
  EXPECT_GE(shakes(s, fakepeer::cmd::kLoginRoom), 3u);
  for (const auto& r : s_logins) {
    // A resend must repeat the first login byte for byte, so nothing in it may depend on the time
    // or the attempt.
    EXPECT_EQ(r.body, s_logins[0].body);
    EXPECT_EQ(r.body.size(), 249u);
  }
  EXPECT_EQ(BodyView(s_logins[0].body).utf16(72, 32), u"secret");
  const uint64_t r0 = room_connection(0);
  ASSERT_TRUE(wait_command(r0, fakepeer::cmd::kLoginRoom));
  EXPECT_GE(shakes(r0, fakepeer::cmd::kLoginRoom), 3u);
  // The password form is shown a second time because R gets a login of its own after S was left.
  ASSERT_TRUE(driver_->record().wait_for("ShowRoomPassForm", 2));
  // This body is kept to compare with the logins after the stall and after R's return, which must
  // be the same bytes.
  const auto stored_login = received(r0, fakepeer::cmd::kLoginRoom).back().body;

  // In: the answer, the acknowledgement with the hall id.
  login_answer(r0);
  ASSERT_TRUE(wait_command(r0, fakepeer::cmd::kLoginRoomAck));
  const auto acks = received(r0, fakepeer::cmd::kLoginRoomAck);
  // The acknowledgement carries the hall user id, the same value the IM login used.
  EXPECT_EQ(BodyView(acks[0].body).u32(4), kOwn);
  ASSERT_TRUE(driver_->record().wait_for("RoomLoginSuccess"));
  EXPECT_EQ(driver_->record().named("SetIsInRoom")[0].args, "1");
  ASSERT_TRUE(wait_room("ShowSelfInfo", 1));
  EXPECT_EQ(room_sink_->record.named("ShowSelfInfo")[0].args.substr(0, 7), "1001,0,");
  ASSERT_TRUE(wait_room("AddInfoToView", 1));
  const auto first_lines = room_sink_->record.named("AddInfoToView");
  ASSERT_FALSE(first_lines.empty());
  EXPECT_NE(first_lines[0].args.find("房间已连接"), std::string::npos);
  // The last argument is the kind of the line, 19 for this connection notice; the gift error in
  // the other test has the same kind.
  EXPECT_EQ(first_lines[0].args.substr(first_lines[0].args.rfind(',')), ",19");

  // Users: group 2 first; the client asks for 0 and 1 once each.
  send(r0, fakepeer::user_list({.group_count = 3, .group_index = 2, .users = group(2)}));
  ASSERT_TRUE(wait_command(r0, fakepeer::cmd::kGetUserListGroup, 2));
  const auto asks = received(r0, fakepeer::cmd::kGetUserListGroup);
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(BodyView(asks[0].body).u32(8), 0u);
  EXPECT_EQ(BodyView(asks[1].body).u32(8), 1u);
  send(r0, fakepeer::user_list({.group_count = 3, .group_index = 0, .users = group(0)}));
  send(r0, fakepeer::user_list({.group_count = 3, .group_index = 1, .users = group(1)}));
  ASSERT_TRUE(wait_room("UserListFinished", 1));
  std::vector<int> first_list;
  // Users enter in the order in which their groups arrive, here 2, 0, 1, and not by group index.
  for (int g : {2, 0, 1}) {
    for (const auto& u : group(g)) first_list.push_back(static_cast<int>(u.user_id));
  }
  EXPECT_EQ(entered_ids(), first_list);

  // Chat: the own line goes out; X's thirty public lines and one to the own user come in.
  engine_->SendChatMessage(0, 2, u"hi");
  ASSERT_TRUE(wait_command(r0, fakepeer::cmd::kChatMessage));
  const auto chats = received(r0, fakepeer::cmd::kChatMessage);
  const BodyView chat(chats[0].body);
  EXPECT_EQ(chat.u8(4), 2);
  EXPECT_EQ(chat.u32(5), kOwn);
  EXPECT_EQ(chat.u16(63), 4);
  x_says(r0, 1, 30);
  x_says(r0, 31, 31, 1, kOwn);
  ASSERT_TRUE(wait_room("FlashMyWindow", 1));

  // Kick: Y leaves without a line.
  const size_t lines_before_kick = room_calls("AddInfoToView");
  send(r0, fakepeer::user_exit({.command = fakepeer::cmd::kRemoveUser, .user_id = kY, .logout_type = 3}));
  ASSERT_TRUE(wait_room("UserExitRoom", 1));
  EXPECT_EQ(room_sink_->record.named("UserExitRoom")[0].args, "2003,3");
  // The count is compared without a wait: a line for this exit would have to be there by the time
  // UserExitRoom was recorded.
  EXPECT_EQ(room_calls("AddInfoToView"), lines_before_kick);

  // Drop: S stops listening, R sends ten more lines and drops; the heartbeat
  // thread moves the session to R's next connection.
  service_.stop_listening(kS);
  x_says(r0, 32, 41);
  // The ten lines must be shown before the drop, or some of them could be lost with the connection
  // and the list of 51 below would have gaps.
  ASSERT_TRUE(wait_room("AddInfoToView", lines_before_kick + 10));
  const size_t entered_before_drop = entered_ids().size();
  service_.drop(kR);
  const uint64_t r1 = room_connection(1);
  // After a plain drop the client moves its session with kExchangeProxy instead of logging in. The
  // body is the command, the own id and the room id, 3 * 4 = 12 bytes; the check below makes sure
  // that no login was sent as well.
  ASSERT_TRUE(wait_command(r1, fakepeer::cmd::kExchangeProxy));
  EXPECT_GE(shakes(r1, fakepeer::cmd::kExchangeProxy), 3u);
  const auto moves = received(r1, fakepeer::cmd::kExchangeProxy);
  const BodyView move(moves[0].body);
  EXPECT_EQ(move.size(), 12u);
  EXPECT_EQ(move.u32(4), kOwn);
  EXPECT_EQ(move.u32(8), kRoom);
  EXPECT_TRUE(received(r1, fakepeer::cmd::kLoginRoom).empty());

  // After: ten more lines; nobody enters again, nothing is cleared.
  x_says(r1, 42, 51);
  // Ten lines from before the drop and ten from after it, counted from the same starting point.
  ASSERT_TRUE(wait_room("AddInfoToView", lines_before_kick + 20));
  // The move keeps the user list, so no user enters a second time.
  EXPECT_EQ(entered_ids().size(), entered_before_drop);
  EXPECT_EQ(room_calls("ClearView"), 0u);
  std::vector<std::string> expected_lines;
  // The 51 lines come in order, without a gap or a repeat across the drop. Number 31 has kind 26
  // because it was addressed to the own user; the public ones have kind 2.
  for (int n = 1; n <= 51; ++n) expected_lines.push_back("x" + std::to_string(n) + "." + (n == 31 ? ",26" : ",2"));
  EXPECT_EQ(x_lines(), expected_lines);

  // The stall: the heartbeat thread did not run for 100 s; the stored login
  // goes out again and the list comes anew.
  clock_.advance(100s);
  const uint64_t r2 = room_connection(2);
  ASSERT_TRUE(wait_command(r2, fakepeer::cmd::kLoginRoom));
  EXPECT_EQ(received(r2, fakepeer::cmd::kLoginRoom)[0].body, stored_login);
  // Unlike the move after a drop, the new login starts from an empty user list. This is read
  // before the login answer is sent, so no user can have come back yet.
  EXPECT_TRUE(engine_->SnapshotUsers().empty());
  login_answer(r2);
  for (uint16_t g : {0, 1, 2}) send(r2, fakepeer::user_list({.group_count = 3, .group_index = g, .users = group(g)}));
  ASSERT_TRUE(wait_room("UserListFinished", 2));
  // The sink's record is cumulative, so the second expectation starts with the 20 entries of the
  // first and adds 20 more, this time in group order 0, 1, 2.
  std::vector<int> second_list = first_list;
  for (int g : {0, 1, 2}) {
    for (const auto& u : group(g)) second_list.push_back(static_cast<int>(u.user_id));
  }
  EXPECT_EQ(entered_ids(), second_list);
  EXPECT_EQ(room_calls("ClearView"), 0u);

  // R goes down: no server answers, the view is cleared and the users go;
  // when R is back, the stored login goes out again.
  service_.stop_listening(kR);
  service_.drop(kR);
  // ClearView shows that a whole walk has failed, so R may listen again only after it. With S
  // stopped and entry 1 closed, R is then the one server that can answer.
  ASSERT_TRUE(wait_room("ClearView", 1));
  EXPECT_EQ(room_sink_->record.named("ClearView")[0].args, "0");
  service_.listen_again(kR);
  const uint64_t r3 = room_connection(3);
  ASSERT_TRUE(wait_command(r3, fakepeer::cmd::kLoginRoom));
  EXPECT_TRUE(engine_->SnapshotUsers().empty());
  EXPECT_EQ(received(r3, fakepeer::cmd::kLoginRoom)[0].body, stored_login);
  login_answer(r3);
  // Three successes belong to r0, r2 and r3; the move to r1 was made without a login.
  ASSERT_TRUE(driver_->record().wait_for("RoomLoginSuccess", 3));

  // End: the logout on R, then the IM logout.
  engine_->LogoutRoom();
  // The streamed lambda runs only when the wait fails, and lists what R received on its
  // connections.
  ASSERT_TRUE(wait_command(r3, fakepeer::cmd::kLogoutRoom)) << [&] {
    std::string all;
    for (const auto& r : service_.recorder().snapshot()) {
      if (r.role == kR) all += r.describe() + "\n";
    }
    return all;
  }();
  const auto logouts = received(r3, fakepeer::cmd::kLogoutRoom);
  const BodyView logout(logouts[0].body);
  EXPECT_EQ(logout.u32(4), kOwn);
  // The session is that of the room login answer, 31, not the IM session 77.
  EXPECT_EQ(logout.u32(8), kRoomSession);
  engine_->LogOutIM();
  // The IM connection of the first login has stayed open through the room's drops, so the IM
  // logout is expected there.
  const uint64_t im = service_.connections(fakepeer::kIm).at(0);
  ASSERT_TRUE(wait_command(im, fakepeer::cmd::kLogoutIm));

  for (const auto& result : service_.results()) EXPECT_TRUE(result.ok) << result;
  // The refused entries are in the engine log: entry 1 at the entry, entries
  // 1 and 2 at every pass that walked past them.
  std::ifstream in(engine_log_path(clock_, program_dir_.path()));
  // The file is read whole, because the failures are counted by searching for the message text.
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  size_t failures = 0;
  for (size_t at = log.find("OnSocketConnect Room连接失败："); at != std::string::npos;
       at = log.find("OnSocketConnect Room连接失败：", at + 1)) {
    ++failures;
  }
  // Three is the least possible: entry 1 once at the first entry, then entries 1 and 2 in a single
  // later pass. The number of passes while R was down depends on timing, so there is no upper
  // bound.
  EXPECT_GE(failures, 3u) << log;
}

// ---- gifts and money, mics, administration

TEST_F(RoomVisit, GiftsMicsAndAKickAfterLogin) {
  // The gift list and the configuration store the gift roll needs.
  testing_support::TempDir gifts;
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before InitGiftManager reads the folder.
  std::ofstream(gifts / "GiftList.txt")
      << "<GiftList><Gift GiftID=\"10\" GiftPrice=\"100\" GiftName=\"玫瑰\" GiftUnit=\"朵\" GroupID=\"1\" "
         "Notick=\"0\" CanFly=\"0\"/></GiftList>";
  // The folder is passed with its trailing slash.
  engine_->InitGiftManager(fakepeer::utf16_from_utf8(gifts.path().string() + "/"));
  engine_->SetGiftShowCount(1);
  testing_support::TempDir store_dir;
  platform::Slot<common::TUserConfigManager> config_slot;
  config_slot.store(std::make_shared<common::TUserConfigManager>(store_dir.path(), clock_));
  engine_->SetUserConfigManager(&config_slot);
  // The engine stops before the store and its slot go, whatever ends the test.
  struct StopFirst {
    ClientEngine& engine;
    // This object is declared after the store and its slot, so it is destroyed before them, also
    // when an assertion leaves the test early. The fixture's destructor calls SetSinkNil again, so
    // a second call must do no harm.
    ~StopFirst() { engine.SetSinkNil(); }
  } stop_first{*engine_};

  const fakepeer::HallUser hall_user{.user_id = kOwn, .level = 4, .session = kImSession, .nick = u"me",
                                     .password = u"0123456789ABCDEF0123456789ABCDEF"};
  service_.script_for_command(fakepeer::kBalancer, fakepeer::cmd::kGetImProxy,
                              Script("balancer")
                                  .expect(fakepeer::cmd::kGetImProxy)
                                  .send(fakepeer::im_proxy_ans({.first = {"127.0.0.1", im_port_}}))
                                  .expect_closed());
  // There is one server and no password here, so the entry goes straight to R without a form.
  service_.scripts_in_order(fakepeer::kIm,
                            {Script("im: login and room address")
                                 .expect(fakepeer::cmd::kLoginIm)
                                 .send(fakepeer::login_im_ans({.user = hall_user}))
                                 .expect(fakepeer::cmd::kGetRoomInfo)
                                 .send(fakepeer::room_info_ans(
                                     {.room_id = kRoom, .servers = {{}, {"127.0.0.1", service_.port(kR)}}}))});
  ASSERT_TRUE(driver_->ConnectBalancer(balancer_port_));
  ASSERT_TRUE(driver_->record().wait_for("IMLoginSuccess"));
  driver_->EnterRoom(kRoom);
  const uint64_t r = room_connection(0);
  ASSERT_TRUE(wait_command(r, fakepeer::cmd::kLoginRoom));
  login_answer(r);
  ASSERT_TRUE(driver_->record().wait_for("RoomLoginSuccess"));
  // The whole list has to be in before the gifts, because the rolled texts name senders and
  // receivers by the nicks of listed users.
  for (uint16_t g : {0, 1, 2}) send(r, fakepeer::user_list({.group_count = 3, .group_index = g, .users = group(g)}));
  ASSERT_TRUE(wait_room("UserListFinished", 1));

  // Gifts: twenty notices of X (counts 1 to 5) and one for three receivers
  // of Y roll one text each, in the order they came.
  std::vector<std::string> expected;
  for (int k = 0; k < 20; ++k) {
    // Receivers and counts repeat with a period of five: k = 7 gives 2004 + 2 = 2006 and a count
    // of 3, and the expected text is "u2006(2006)".
    const uint32_t receiver = 2004 + static_cast<uint32_t>(k % 5);
    send(r, fakepeer::gift_notify({.sender = kX, .receiver = receiver, .gift = 10, .this_count = k % 5 + 1,
                                   .all_count = k % 5 + 1}));
    expected.push_back("u" + std::to_string(receiver) + "(" + std::to_string(receiver) + ")");
  }
  send(r, fakepeer::gift_list_notify({.sender = kY, .gift = 10, .this_count = 2, .receivers = {2010, 2011, 2012},
                                      .all_counts = {2, 4, 6}}));
  for (uint32_t receiver : {2010, 2011, 2012}) {
    expected.push_back("u" + std::to_string(receiver) + "(" + std::to_string(receiver) + ")");
  }
  // Twenty single notices and three receivers of the list notice make 20 + 3 = 23 texts. The wait
  // is met by 23 or more, so the exact size is checked after it.
  ASSERT_TRUE(wait_room("DisplaySendGift", 23));
  const auto rolled = room_sink_->record.named("DisplaySendGift");
  ASSERT_EQ(rolled.size(), 23u);
  for (size_t k = 0; k < rolled.size(); ++k) {
    SCOPED_TRACE(k);
    // The first twenty texts are X's and the last three are Y's, which checks the order of arrival
    // together with the receivers in expected.
    const std::string sender = k < 20 ? "u2002(2002)" : "u2003(2003)";
    EXPECT_NE(rolled[k].args.find(sender), std::string::npos);
    EXPECT_NE(rolled[k].args.find(expected[k]), std::string::npos);
    EXPECT_NE(rolled[k].args.find("玫瑰"), std::string::npos);
  }

  // The own gift: its body, the refusal and a received gift.
  // The scenario's users are of level 2, mic guards, who take no gifts:
  // X becomes an ordinary user for the own gift.
  engine_->context()->records.write(
      [](EngineRecords& rec) { rec.users.FindUserByID(kX)->UserLevel = common::TUserLevel::ulNormal; });
  const size_t lines_before = room_calls("AddInfoToView");
  EXPECT_TRUE(engine_->SendGift(kX, 10, 3, u"hi", false));
  ASSERT_TRUE(wait_command(r, fakepeer::cmd::kSendGift));
  const auto gifts_sent = received(r, fakepeer::cmd::kSendGift);
  const BodyView gift(gifts_sent[0].body);
  EXPECT_EQ(gift.u32(12), kX);
  EXPECT_EQ(gift.i32(17), 10);
  EXPECT_EQ(gift.i32(21), 3);
  EXPECT_EQ(gift.u8(26), 4);
  send(r, fakepeer::send_gift_ans({.error = 1}));
  ASSERT_TRUE(wait_room("AddInfoToView", lines_before + 1));
  // The count from before the gift is also the index of the first new line, since the calls are
  // numbered from zero.
  const auto error_line = room_sink_->record.named("AddInfoToView").at(lines_before).args;
  EXPECT_EQ(error_line.substr(error_line.rfind(',')), ",19");
  send(r, fakepeer::receive_gift({.sender = kX, .gift = 10, .count = 1, .money = 900, .tick = 5}));
  ASSERT_TRUE(wait_room("UpdateUserMoney", 1));
  EXPECT_EQ(room_sink_->record.named("UpdateUserMoney")[0].args, "900,5");

  // Mics: the request, the queue, the mic and the way down.
  engine_->UpMicRequest(common::TMicState::msPublic, 0, 1);
  ASSERT_TRUE(wait_command(r, fakepeer::cmd::kUpMicRequest));
  const auto mic_requests = received(r, fakepeer::cmd::kUpMicRequest);
  const BodyView up(mic_requests[0].body);
  EXPECT_EQ(up.u8(12), 1);
  EXPECT_EQ(up.u8(17), 1);
  // The own user gets mic 2; the address, port and open flag are read back below through
  // GetMicInfo.
  const fakepeer::MicInfo mic2{.mic_id = 2, .user_id = kOwn, .ct_ip = "10.1.1.1", .port = 6000, .is_open = true};
  // Position 0 is the head of the queue and is shown to the user as 1, as the expected text below
  // has it.
  send(r, fakepeer::wait_mic_order({.user = kOwn, .position = 0, .queue = {kOwn, kX}}));
  send(r, fakepeer::new_mic_order({.queue = {kX, kOwn}}));
  send(r, fakepeer::my_up_mic({.user = kOwn, .state = 1, .mic = mic2}));
  // The first UserUpMic comes from joining the queue and the second from taking the mic, so two
  // calls mean that my_up_mic has been handled and the mic can be read.
  ASSERT_TRUE(wait_room("UserUpMic", 2));
  // Mic 2 is read before the packet that takes the user down is sent, while it still belongs to
  // the own user.
  const common::TUserMicInfo on_mic = engine_->GetMicInfo(2);
  EXPECT_EQ(on_mic.MicID, 2);
  EXPECT_EQ(on_mic.UserID.get(), kOwn);
  EXPECT_EQ(on_mic.ProxyerPort.get(), 6000);
  EXPECT_TRUE(on_mic.IsOpen.get());
  send(r, fakepeer::user_down_mic({.command = fakepeer::cmd::kMyDownMic, .user = kOwn, .which = 1}));
  ASSERT_TRUE(wait_room("UserDownMic", 1));
  EXPECT_EQ(room_sink_->record.named("UserUpMic").at(0).args, "1001,2,0");
  // State 1 and mic 2 are the values sent in my_up_mic; the call before it, for the queue, names
  // mic 0.
  EXPECT_EQ(room_sink_->record.named("UserUpMic").at(1).args, "1001,1,2");
  EXPECT_EQ(room_calls("ResetNewMicOrder"), 2u);
  EXPECT_EQ(room_sink_->record.named("UserDownMic")[0].args, "1001,1");
  std::vector<std::string> mic_lines;
  for (const auto& c : room_sink_->record.named("AddInfoToView")) {
    for (const char* text : {"您已排麦，您现在的位置是1<br/>", "您已经上2号公麦", "已下公麦"}) {
      // Other lines may lie between these, so each is recognised by its text and recorded with its
      // kind. The comparison below then checks the order, the kind 3 and that none appears twice.
      if (c.args.find(text) != std::string::npos) mic_lines.push_back(text + c.args.substr(c.args.rfind(',')));
    }
  }
  EXPECT_EQ(mic_lines, (std::vector<std::string>{"您已排麦，您现在的位置是1<br/>,3", "您已经上2号公麦,3", "已下公麦,3"}));

  // A kick of Y: the line and Y's exit.
  const size_t lines_before_kick = room_calls("AddInfoToView");
  send(r, fakepeer::kick_user_notify({.type = 1, .manager = kX, .user = kY}));
  ASSERT_TRUE(wait_room("UserExitRoom", 1));
  EXPECT_EQ(room_sink_->record.named("UserExitRoom")[0].args, "2003,0");
  // In contrast to the removal in the other test, this kick adds one line. It is already there
  // when UserExitRoom is recorded, so the count needs no wait of its own.
  ASSERT_EQ(room_calls("AddInfoToView"), lines_before_kick + 1);
  const auto kick_line = room_sink_->record.named("AddInfoToView").back().args;
  EXPECT_EQ(kick_line.substr(kick_line.rfind(',')), ",17");
}

}  // namespace
}  // namespace engine::testing
