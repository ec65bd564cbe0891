/*
 * Steps the engine by hand with ticks(n) and checks on which tick each timed action happens: the
 * room-information timeout, the login resends with the walk to another server, the IM shake hands
 * and the wrap of the counters. Tests plant the starting state through with_state or the setters,
 * then tick and read the outcome from the packets on the fake sockets and the RoomLoginFailed
 * calls of the hall sink. A login test fills the proxy table and the login before BeginRoomLogin,
 * and its steps then fall 150 ticks apart.
 */
#include <gtest/gtest.h>

#include "engine/wire/Commands.h"
#include "tests/engine/core/EngineFixture.h"

namespace engine::testing {
namespace {

class TimersTest : public EngineTest {
 protected:
  // A room login outstanding on entry `at` of a table with the given entries.
  void login_outstanding(uint32_t at, std::vector<std::pair<int, RoomProxyEntry>> entries) {
    handler().with_state([&](MessageHandler::RoomState& s) {
      // Entries not named stay as they were, which the walk test relies on as empty ones to pass
      // over.
      for (auto& [i, e] : entries) s.proxies[i] = e;
      s.proxy_index = at;
      s.login_room.Cmd = wire::CMD_LOGIN_ROOM;
      // A recognisable id, looked for again at offset 32 of the resent packets.
      s.login_room.UserID = 4242;
    });
    handler().BeginRoomLogin();
  }
  // The ticks (from now) at which the room connection sent something.
  std::vector<int> send_ticks(int n) {
    std::vector<int> at;
    for (int i = 1; i <= n; ++i) {
      // Comparing the count around a single tick gives the exact tick of a send; several packets
      // in one tick count once. Ticks are numbered from this call, not from the start of the test.
      const size_t before = room->sent().size();
      ticks(1);
      if (room->sent().size() > before) at.push_back(i);
    }
    return at;
  }
  std::vector<std::string> failures() {
    std::vector<std::string> out;
    for (const auto& c : hall->record.named("RoomLoginFailed")) out.push_back(c.args);
    return out;
  }
};

TEST_F(TimersTest, RoomInformationTimesOutAtTwoHundredTicks) {
  handler().with_state([](auto& s) { s.room_info_getting = true; });
  ticks(199);
  EXPECT_TRUE(failures().empty());
  ticks(1);
  EXPECT_EQ(failures(), std::vector<std::string>{"获取房间信息超时！"});
  EXPECT_FALSE(handler().state().room_info_getting);
  // The timeout cleared its flag, so two further periods must not report it again.
  ticks(400);
  EXPECT_EQ(failures().size(), 1u);
}

// The whole schedule of a login without an answer: resends at 150, 300, 450 and 600, the walk at
// 750, and the give-up at 900 when no other server took the connection.
TEST_F(TimersTest, ResendsThenWalkThenGiveUp) {
  const RoomProxyEntry a{0x0100007F, 9001, {}};
  const RoomProxyEntry zero_port{0x0200007F, 0, {}};
  const RoomProxyEntry b{0x0300007F, 9003, {}};
  login_outstanding(0, {{0, a}, {1, zero_port}, {3, b}});
  room->set_default_connect(false);

  // Stops one tick short of 750, so the walk can be watched by itself.
  EXPECT_EQ(send_ticks(749), (std::vector<int>{150, 300, 450, 600}));
  // The resends are the kept login, byte for byte.
  const auto sent = room->sent();
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& p : sent) {
    EXPECT_EQ(p, sent[0]);
    // A 28-byte header comes before the login, hence the command at 28 and the user id at 32.
    EXPECT_EQ(p.size(), 28u + sizeof(common::TLoginRoom));
    EXPECT_EQ(u32_at(p, 28), wire::CMD_LOGIN_ROOM);
    EXPECT_EQ(u32_at(p, 32), 4242u);
  }
  // Tick 750: the walk tries entry 3 only (1 has no port, the rest are empty).
  ticks(1);
  const auto tried = room->connects();
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_EQ(tried[0].ip, b.ip);
  EXPECT_EQ(tried[0].port, b.port);
  EXPECT_TRUE(failures().empty());
  // Entry 20 is the last one, so 21 means that the walk ran off the end and the next step has to
  // give up.
  EXPECT_EQ(handler().state().proxy_index, 21u);
  // Counted after the walk, so that the difference below is the give-up's own disconnect.
  const int disconnects = room->disconnects();
  ticks(149);
  EXPECT_TRUE(failures().empty());
  ticks(1);  // 900
  EXPECT_EQ(failures(), std::vector<std::string>{"连接房间服务器超时！"});
  EXPECT_EQ(room->disconnects(), disconnects + 1);
  EXPECT_FALSE(handler().state().room_logining);
}

TEST_F(TimersTest, ASuccessfulWalkMovesToTheServerAndResendsStartAgain) {
  const RoomProxyEntry b{0x0300007F, 9003, {}};
  login_outstanding(0, {{2, b}});
  room->script_connect(b.ip, b.port, true);
  ticks(750);
  EXPECT_EQ(engine->room_server_ip(), b.ip);
  EXPECT_EQ(engine->room_server_port(), b.port);
  const auto s = handler().state();
  EXPECT_EQ(s.proxy_index, 2u);
  // Back at zero, the step count allows four full resends again; carried over, it would cut them
  // short.
  EXPECT_EQ(s.login_room_time, 0u);
  // The count of resends starts again on the new server.
  EXPECT_EQ(send_ticks(600), (std::vector<int>{150, 300, 450, 600}));
}

// With no entry left to walk to, the first step at 150 reports the timeout at once instead of
// sending the login again.
TEST_F(TimersTest, OnTheLastEntryTheNextStepGivesUpWithoutAResend) {
  login_outstanding(20, {{20, RoomProxyEntry{0x0100007F, 9001, {}}}});
  EXPECT_TRUE(send_ticks(150).empty());
  EXPECT_EQ(failures(), std::vector<std::string>{"连接房间服务器超时！"});
}

TEST_F(TimersTest, ALoginStartedAfterAGiveUpIsResentAgain) {
  login_outstanding(20, {});
  ticks(150);
  ASSERT_EQ(failures().size(), 1u);
  // A re-login on a server the reconnection found (entry 0).
  handler().with_state([](auto& s) { s.proxy_index = 0; });
  // Needs the index moved off 20 first; still on the last entry, the new login would give up at
  // its first step as well.
  handler().BeginRoomLogin();
  EXPECT_EQ(send_ticks(300), (std::vector<int>{150, 300}));
}

TEST_F(TimersTest, NoResendsInTheRoom) {
  login_outstanding(0, {});
  // Set after the login has begun: being in the room silences resends that were already under way.
  handler().with_state([](auto& s) { s.is_in_room = true; });
  EXPECT_TRUE(send_ticks(900).empty());
}

TEST_F(TimersTest, IMShakeHandsEveryThreeThousandTicksUntilStopped) {
  engine->context()->records.write([](EngineRecords& r) {
    r.my_hall.UserID = 77;
    r.my_hall.szPassword = std::u16string(40, u'p');  // only 32 units go out
    r.my_hall.UserLevel.set_raw(5);
  });
  ticks(2999);
  EXPECT_TRUE(im->sent().empty());
  ticks(1);
  ASSERT_EQ(im->sent().size(), 1u);
  const auto p = im->sent()[0];
  ASSERT_EQ(p.size(), 28u + 97u);
  EXPECT_EQ(u32_at(p, 8), 0u);  // IM packets of the handler carry no room id
  EXPECT_EQ(u32_at(p, 24), 97u);
  EXPECT_EQ(u32_at(p, 28), wire::CMD_IM_SHAKE_HANDS);
  EXPECT_EQ(u32_at(p, 32), 77u);
  // The password starts at 8 and takes 32 units of two bytes, so its last unit is at 8 + 62 and
  // the level at 8 + 64 = 72.
  EXPECT_EQ(p[28 + 8 + 62], 'p');   // unit 31
  EXPECT_EQ(p[28 + 72], 5);         // level right after the 32 units
  ticks(3000);
  EXPECT_EQ(im->sent().size(), 2u);
  handler().with_state([](auto& s) { s.stop_im_shake_hands = true; });
  ticks(6000);
  EXPECT_EQ(im->sent().size(), 2u);
}

TEST_F(TimersTest, NoIMConnectionNoShake) {
  // Empties the engine's slot while the test keeps its own reference, so the socket can still be
  // checked for packets.
  im_slot.reset();
  ticks(3000);
  EXPECT_TRUE(im->sent().empty());
}

TEST_F(TimersTest, CountersWrap) {
  // At the wrap value the next tick yields 1, while the gift counter below goes from its wrap
  // minus one to 0.
  handler().set_timer_tick(MessageHandler::kTimerTickWrap);
  ticks(1);
  EXPECT_EQ(handler().timer_tick(), 1u);
  handler().set_gift_tick(MessageHandler::kGiftTickWrap - 1);
  int steps = 0;
  handler().SetGiftStep([&] { ++steps; });
  ticks(1);
  EXPECT_EQ(handler().gift_tick(), 0u);
  EXPECT_EQ(steps, 1);  // 0 is a multiple of 3
  // Gift ticks 1, 2 and 3 follow, and of these 3 alone runs the step.
  ticks(3);
  EXPECT_EQ(steps, 2);
}

}  // namespace
}  // namespace engine::testing
