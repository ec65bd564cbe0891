#pragma once

// A room window on the fake engine: shown on its engine, and members that
// both know (the engine answers with their records, and the room's sink
// hears of each entering as the engine would tell it).

#include <gtest/gtest.h>

#include <QTest>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/room/RoomWindow.h"
#include "engine/include/ClientRoomViewSinkInf.h"
#include "platform/Slot.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room::testing {

// The room on `engine_slot`, shown at 1050 x 600.
inline void ShowOn(RoomWindow& room, platform::Slot<::engine::IClientEngine>& engine_slot) {
  room.SetInterface(&engine_slot);
  room.resize(1050, 600);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
}

// A plain member of the room (user level 3).
inline common::TUserInRoomInfo Member(uint32_t id, std::u16string_view nick) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.NickName = nick;
  u.UserLevel.set_raw(3);
  return u;
}

// The first member is the user; then the whole list is complete.
inline void EnterMembers(::engine::testing::FakeEngine& engine, ::engine::IClientRoomViewSink& sink,
                         const std::vector<std::pair<uint32_t, std::u16string_view>>& members) {
  if (members.empty()) return;
  engine.set_own(Member(members.front().first, members.front().second));
  for (const auto& [id, nick] : members) engine.add_user(Member(id, nick));
  sink.ShowSelfInfo(static_cast<int32_t>(members.front().first), 0, std::u16string(members.front().second).c_str(), 0,
                    0, 0, 0, 0);
  for (const auto& m : members) sink.UserEnterRoom(static_cast<int32_t>(m.first), true);
  sink.UserListFinished();
}

}  // namespace client::room::testing
