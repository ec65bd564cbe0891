#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/wire/Commands.h"
#include "tests/engine/core/EngineFixture.h"

namespace engine::testing {
namespace {

class DispatchTest : public EngineTest {
 protected:
  // Records every id its handlers see, in order.
  void record(uint32_t id) {
    ASSERT_TRUE(handler().SetHandler(id, [this](std::span<const uint8_t> b) {
      seen.push_back({b.begin(), b.end()});
    }));
  }
  std::vector<std::vector<uint8_t>> seen;
};

TEST_F(DispatchTest, OneBodyPerTickInArrivalOrder) {
  record(wire::CMD_SYSTEM_MSG);
  for (uint8_t i = 1; i <= 3; ++i) engine->AddMessageToList(packet(body(1, {i}), 1, 5).data(), 33);
  for (uint8_t i = 1; i <= 3; ++i) {
    ticks(1);
    ASSERT_EQ(seen.size(), i);
    EXPECT_EQ(seen.back(), body(1, {i}));
  }
}

class ThreePerTick : public EngineTest {
 protected:
  ThreePerTick() : EngineTest(false, 3) {}
};

TEST_F(ThreePerTick, BodiesPerTickTakesThatMany) {
  std::vector<uint8_t> order;
  ASSERT_TRUE(handler().SetHandler(1, [&](std::span<const uint8_t> b) { order.push_back(b[4]); }));
  for (uint8_t i = 1; i <= 4; ++i) engine->AddMessageToList(packet(body(1, {i}), 1, 5).data(), 33);
  ticks(1);
  EXPECT_EQ(order, (std::vector<uint8_t>{1, 2, 3}));
  ticks(1);
  EXPECT_EQ(order.size(), 4u);
}

TEST_F(DispatchTest, BodyIdBeatsHeaderCmd) {
  record(wire::CMD_SYSTEM_MSG);
  record(wire::CMD_RELOGIN_IM);
  engine->AddMessageToList(packet(body(2, {9, 9}), /*header says*/ 1, 6).data(), 34);
  ticks(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(u32_at(seen[0], 0), 2u);
}

TEST_F(DispatchTest, ShortBodiesDroppedAndDataLenNeverPastWhatArrived) {
  record(wire::CMD_SYSTEM_MSG);
  struct Row {
    std::vector<uint8_t> packet;
    uint16_t size;
    size_t expect_len;  // 0: nothing queued
  };
  const auto full = packet(body(1, {7, 7, 7, 7}), 1, 8);
  const std::vector<Row> rows = {
      {packet(body(1), 1, 3), 32, 0},                                  // DataLen 3: under 4 bytes
      {packet({1, 0, 0}, 1, 3), 31, 0},                                // 3 body bytes arrived
      {packet(body(1, {7, 7, 7, 7}), 1, 1000), 36, 8},                 // DataLen past the end: cut
      {full, 30, 0},                                                   // only 2 body bytes handed in
      {full, 34, 6},                                                   // handed-in size cuts it
      {std::vector<uint8_t>(10, 0), 10, 0},                            // not even a header
  };
  for (const Row& row : rows) {
    seen.clear();
    engine->AddMessageToList(row.packet.data(), row.size);
    EXPECT_EQ(handler().queued(), row.expect_len == 0 ? 0u : 1u) << row.size;
    ticks(1);
    if (row.expect_len == 0) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].size(), row.expect_len);
    }
  }
}

TEST_F(DispatchTest, OnlyReceivedIdsBelow288HaveHandlers) {
  EXPECT_FALSE(handler().SetHandler(288, [](auto) {}));
  EXPECT_FALSE(handler().SetHandler(wire::CMD_IM_SHAKE_HANDS, [](auto) {}));  // sent only
  EXPECT_FALSE(handler().SetHandler(12, [](auto) {}));                         // not a command
  EXPECT_TRUE(handler().SetHandler(wire::CMD_SYSTEM_MSG, [](auto) {}));
}

TEST_F(DispatchTest, UnlistedAndHighIdsAreDroppedQuietly) {
  record(wire::CMD_SYSTEM_MSG);
  for (uint32_t id : {288u, 0xFFFFFFFFu, 12u, 1u}) handler().AddMessageToList(body(id));
  ticks(4);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(u32_at(seen[0], 0), 1u);
  EXPECT_EQ(handler().queued(), 0u);
}

TEST_F(DispatchTest, ChatAndWelcomeShareOneHandler) {
  std::vector<uint32_t> ids;
  ASSERT_TRUE(handler().SetHandler(wire::CMD_CHAT_MESSAGE, [&](auto b) { ids.push_back(b[0] | b[1] << 8); }));
  handler().AddMessageToList(body(wire::CMD_WELCOME_MESSAGE));
  handler().AddMessageToList(body(wire::CMD_CHAT_MESSAGE));
  ticks(2);
  EXPECT_EQ(ids, (std::vector<uint32_t>{242, 166}));
}

TEST_F(DispatchTest, AThrowingHandlerLosesOnlyItsOwnBody) {
  record(wire::CMD_SYSTEM_MSG);
  ASSERT_TRUE(handler().SetHandler(wire::CMD_RELOGIN_IM, [](auto) { throw std::runtime_error("bad body"); }));
  // Warm the pool, then check that thrown-through bodies give their blocks back.
  handler().AddMessageToList(body(1));
  ticks(1);
  const int32_t blocks = handler().pool_length();
  for (int round = 0; round < 300; ++round) {
    handler().AddMessageToList(body(2));
    handler().AddMessageToList(body(1));
    ticks(2);
  }
  EXPECT_EQ(seen.size(), 301u);
  EXPECT_EQ(handler().pool_length(), blocks);
}

TEST_F(DispatchTest, NetDelayIsTakenWhenQueuedAndAgainWhenDispatched) {
  handler().with_state([&](auto& s) { s.send_shake_time = 1000; });
  clock.advance(std::chrono::milliseconds(40));
  handler().AddMessageToList(body(wire::CMD_NET_DELAY));
  EXPECT_EQ(handler().net_delay(), 40u);
  clock.advance(std::chrono::milliseconds(25));
  ticks(1);
  EXPECT_EQ(handler().net_delay(), 65u);
}

TEST_F(DispatchTest, ReleaseObjectAndDataEmptiesQueueAndZeroesRecords) {
  engine->context()->records.write([](EngineRecords& r) {
    r.my_room.UserID = 7;
    r.base_room.RoomID = 9;
  });
  handler().AddMessageToList(body(1));
  engine->ReleaseObjectAndData();
  EXPECT_EQ(handler().queued(), 0u);
  const auto mine = engine->GetMyInRoomInfo();
  const auto room_info = engine->GetBaseRoomInfo();
  const auto zero = [](const auto& rec) {
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    return std::all_of(p, p + sizeof rec, [](uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(zero(mine));
  EXPECT_TRUE(zero(room_info));
}

}  // namespace
}  // namespace engine::testing
