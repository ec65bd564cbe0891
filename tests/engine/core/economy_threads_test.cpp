// Gifts and mics under concurrent use: the user-interface thread releases
// the room's data while the dispatch thread steps the gift roll, and reads
// the mic records while the dispatch thread changes them. Run under
// ThreadSanitizer (the tsan preset).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/GiftList.h"
#include "common/UserConfigStore.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/peer/EconomyBuilders.h"

namespace engine::testing {
namespace {

constexpr uint32_t kOwn = 1000;
constexpr uint32_t kOther = 2000;

class EconomyThreadsTest : public EngineTest {
 protected:
  EconomyThreadsTest() : EngineTest(/*autostart=*/true, /*bodies_per_tick=*/16) {
    config_slot.store(config);
    engine->SetUserConfigManager(&config_slot);
    testing_support::write_bytes(gifts_dir / "GiftList.txt",
                                 "<GiftList><Gift GiftID=\"10\" GiftPrice=\"100\" GiftName=\"花\" GiftUnit=\"朵\" "
                                 "GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/></GiftList>");
    engine->InitGiftManager(platform::from_utf8(gifts_dir.path().string() + "/"));
    enter();
  }
  // The dispatch thread ends before the store and its slot below go.
  ~EconomyThreadsTest() override { engine->SetSinkNil(); }

  // The own records and two listed users, as a room login leaves them.
  void enter() {
    engine->context()->records.write([](EngineRecords& r) {
      r.my_hall.UserID = kOwn;
      r.my_room.UserID = kOwn;
      for (uint32_t id : {kOwn, kOther}) {
        common::TUserInRoomInfo u{};
        u.UserID = id;
        u.NickName = u"用户";
        r.users.AddUser(u);
      }
    });
  }
  void queue(const fakepeer::Body& b) { handler().AddPacketToList(b.packet()); }

  testing_support::TempDir dir;
  testing_support::TempDir gifts_dir;
  std::shared_ptr<common::TUserConfigManager> config =
      std::make_shared<common::TUserConfigManager>(dir.path(), clock);
  platform::Slot<common::TUserConfigManager> config_slot;
};

TEST_F(EconomyThreadsTest, ReleasingTheRoomWhileTheRollSteps) {
  engine->SetGiftShowCount(1);
  std::thread ui([&] {
    for (int round = 0; round < 200; ++round) {
      enter();
      for (int k = 0; k < 8; ++k) {
        queue(fakepeer::gift_notify({.sender = kOther, .receiver = kOwn, .gift = 10, .this_count = 7, .all_count = 7}));
      }
      engine->ReleaseObjectAndData();
    }
  });
  ui.join();
  // After the last release the roll still runs for a room entered again.
  enter();
  queue(fakepeer::gift_notify({.sender = kOther, .receiver = kOwn, .gift = 10, .this_count = 2, .all_count = 2}));
  ASSERT_TRUE(room_sink->record.wait_for("DisplaySendGift"));
  for (const auto& c : room_sink->record.named("DisplaySendGift")) {
    EXPECT_NE(c.args.find("送给"), std::string::npos);
    EXPECT_EQ(c.thread, handler().dispatch_thread_id());
  }
  engine->ReleaseObjectAndData();
  EXPECT_EQ(engine->gift_list()->ItemListCount(), 0u);
}

// A mic record whose fields all derive from its user, so a torn copy shows.
fakepeer::MicInfo mic(uint8_t id, uint32_t user) {
  return {.mic_id = id,
          .user_id = user,
          .ct_ip = "10.0." + std::to_string(user >> 8 & 0xFF) + "." + std::to_string(user & 0xFF),
          .port = static_cast<uint16_t>(user),
          .mic_tick = static_cast<uint16_t>(user),
          .is_open = true};
}
bool whole(const common::TUserMicInfo& m) {
  const uint32_t user = m.UserID;
  if (user == 0) return m.ProxyerPort.get() == 0 && m.ProxyerCTIP.get() == 0;
  const uint32_t ip = 10u | (0u << 8) | ((user >> 8 & 0xFF) << 16) | ((user & 0xFF) << 24);
  return m.ProxyerPort.get() == static_cast<uint16_t>(user) && m.MicTick.get() == static_cast<uint16_t>(user) &&
         m.ProxyerCTIP.get() == ip;
}

TEST_F(EconomyThreadsTest, MicRecordsReadWhileDispatchChangesThem) {
  constexpr int kRounds = 400;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (uint8_t id = 1; id <= 3; ++id) {
        if (!whole(engine->GetMicInfo(id))) ++torn;
      }
      engine->GetP2PMicInfo(true);
      engine->GetPrivateMicInfo();
      ++reads;
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    const auto user = static_cast<uint32_t>(3000 + round);
    const uint8_t slot = static_cast<uint8_t>(1 + round % 3);
    fakepeer::RoomUser other{.user_id = user};
    queue(fakepeer::public_mic_info({.mic = mic(1, user), .user = other}));
    queue(fakepeer::my_up_mic({.user = kOwn, .state = 1, .mic = mic(slot, kOwn)}));
    queue(fakepeer::user_down_mic({.user = user, .which = 1}));
  }
  ASSERT_TRUE(room_sink->record.wait_for("UserDownMic", kRounds));
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // Every other user left the public mics; the own record stays.
  EXPECT_EQ(engine->GetMicInfo(1).UserID.get() == kOwn || engine->GetMicInfo(1).UserID.get() == 0, true);
  EXPECT_EQ(engine->GetMicInfo(static_cast<uint8_t>(1 + (kRounds - 1) % 3)).UserID.get(), kOwn);
}

}  // namespace
}  // namespace engine::testing
