// The room users under concurrent use: the dispatch thread loads, updates and
// removes users while a reader copies them out and the user-interface thread
// changes the own state. Run under ThreadSanitizer (the tsan preset).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/peer/Builders.h"

namespace engine::testing {
namespace {

constexpr uint32_t kUsers = 1500;
constexpr uint32_t kPerGroup = 8;
constexpr uint32_t kFirstId = 10000;
constexpr int32_t kUpdated = 1000000;

std::u16string nick(uint32_t id, bool updated) {
  return platform::from_utf8((updated ? "v" : "u") + std::to_string(id));
}

fakepeer::RoomUser listed_user(uint32_t id, bool updated) {
  return {.user_id = id,
          .nick = nick(id, updated),
          .head = static_cast<int32_t>(id) + (updated ? kUpdated : 0),
          .online_state = uint8_t(id % 5 == 0 ? 3 : 0)};  // some hidden: the sink is asked about them
}

// A record is whole when its face and nick belong to the same version.
bool whole(const common::TUserInRoomInfo& u) {
  const uint32_t id = u.UserID;
  const int32_t head = u.HeadImgIndex;
  if (head == static_cast<int32_t>(id)) return u.NickName.str() == nick(id, false);
  if (head == static_cast<int32_t>(id) + kUpdated) return u.NickName.str() == nick(id, true);
  return false;
}

class RoomThreadsTest : public EngineTest {
 protected:
  RoomThreadsTest() : EngineTest(/*autostart=*/true, /*bodies_per_tick=*/64) {
    engine->context()->records.write([](EngineRecords& r) {
      r.my_hall.UserID = 1;
      r.my_room.UserID = 1;
    });
  }
  void queue(const fakepeer::Body& b) { handler().AddPacketToList(b.packet()); }
};

TEST_F(RoomThreadsTest, ReadersSeeWholeRecordsWhileDispatchChangesTheList) {
  // Sink calls come with the lock let go: a sink that reads the list back
  // (as the member list does) would otherwise wait for itself. The hook may
  // outlive this test's body: it keeps its counter, not this stack's.
  auto reads_in_sinks = std::make_shared<std::atomic<int>>(0);
  ClientEngine* e = engine.get();
  room_sink->record.set_hook([e, reads_in_sinks](const SinkCall& c) {
    if (c.name == "UserEnterRoom" || c.name == "CheckUserOA" || c.name == "UserExitRoom") {
      const uint32_t id = static_cast<uint32_t>(std::stoul(c.args.substr(0, c.args.find(','))));
      e->GetUserRoomInfo(id);
      ++*reads_in_sinks;
    } else if (c.name == "UserListFinished") {
      e->SnapshotUsers();
      ++*reads_in_sinks;
    }
  });

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<size_t> largest{0};
  std::thread reader([&] {
    while (!done.load()) {
      const auto users = engine->SnapshotUsers();
      size_t n = 0;
      for (const auto& u : users) {
        if (!whole(u)) ++torn;
        ++n;
      }
      if (n > largest.load()) largest.store(n);
      for (uint32_t id = kFirstId; id < kFirstId + kUsers; id += 97) {
        if (auto u = engine->GetUserRoomInfo(id); u && !whole(*u)) ++torn;
        engine->CheckUserState(id, common::TUserStateType::usRecvChatMsg);
      }
      engine->GetMyInRoomInfo();
      std::this_thread::yield();
    }
  });
  std::thread ui([&] {
    for (int i = 0; i < 200 && !done.load(); ++i) {
      engine->ChangeOnlineState(i % 2 == 0 ? common::TOnlineState::osBusy : common::TOnlineState::osOnline);
      engine->SetUserStateData(kFirstId + static_cast<uint32_t>(i), common::TUserStateType::usRecvChatMsg, true);
      engine->SetMyStateData(common::TUserStateType::usOpenMic, i % 2 == 0);
    }
  });

  const uint32_t groups = (kUsers + kPerGroup - 1) / kPerGroup;
  for (uint32_t g = 0; g < groups; ++g) {
    std::vector<fakepeer::RoomUser> users;
    for (uint32_t id = kFirstId + g * kPerGroup; id < std::min(kFirstId + (g + 1) * kPerGroup, kFirstId + kUsers);
         ++id) {
      users.push_back(listed_user(id, false));
    }
    queue(fakepeer::user_list(
        {.group_count = uint16_t(groups), .group_index = uint16_t(g), .users = std::move(users)}));
  }
  for (uint32_t id = kFirstId; id < kFirstId + kUsers; ++id) {
    queue(fakepeer::user_enter({.command = fakepeer::cmd::kUserInfoUpdate, .user = listed_user(id, true)}));
  }
  for (uint32_t id = kFirstId; id < kFirstId + kUsers; ++id) {
    queue(fakepeer::user_exit({.command = fakepeer::cmd::kRemoveUser, .user_id = id}));
  }
  EXPECT_TRUE(room_sink->record.wait_for("UserListFinished"));
  EXPECT_TRUE(room_sink->record.wait_for("UserExitRoom", kUsers));
  done.store(true);
  reader.join();
  ui.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(largest.load(), 0u);
  EXPECT_TRUE(engine->SnapshotUsers().empty());
  EXPECT_EQ(room_sink->record.named("UserEnterRoom").size(), kUsers);
  const auto updates = room_sink->record.named("UpdateUserState");
  EXPECT_EQ(std::count_if(updates.begin(), updates.end(), [](const SinkCall& c) { return c.args != "1"; }),
            kUsers);
  EXPECT_GE(reads_in_sinks->load(), int(kUsers * 2));
}

}  // namespace
}  // namespace engine::testing
