#pragma once

// A room with the users the economy tests talk about: the own user 1000,
// 2000 (plain), 2001 (a mic guard), 2002 (a singer), 2003 (hidden) and 2004
// (an agent), and a gift list with gifts 10, 102, 401, 413 and 777.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/BitSet.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/RoomFixture.h"
#include "tests/peer/EconomyBuilders.h"

namespace engine::testing {

inline constexpr uint32_t kOwn = 1000;
inline constexpr uint32_t kPlain = 2000;
inline constexpr uint32_t kGuard = 2001;
inline constexpr uint32_t kSinger = 2002;
inline constexpr uint32_t kHidden = 2003;
inline constexpr uint32_t kAgent = 2004;
inline constexpr uint32_t kUnlisted = 3999;
inline constexpr int64_t kPrice10 = 100;
inline constexpr int64_t kPrice777 = 500;

// One sender call and the body it must write.
struct SendCase {
  const char* name;
  std::function<void(ClientEngine&)> send;
  fakepeer::Body expected;
};

class EconomyTest : public RoomTest {
 protected:
  EconomyTest() {
    context().records.write([](EngineRecords& r) {
      r.my_hall.UserID = kOwn;
      r.my_hall.UserLevel = common::TUserLevel::ulVip1;
      r.my_room.UserID = kOwn;
      r.my_room.UserMoney = 5000;
      r.my_room.UserTick = 60;
    });
    list(own_listed());
    list(user(kPlain, u"二千"));
    common::TUserInRoomInfo guard = user(kGuard, u"守麦");
    guard.UserLevel = common::TUserLevel::ulShouMai;
    list(guard);
    common::TUserInRoomInfo singer = user(kSinger, u"歌手");
    singer.State.SpecialLevel = common::TSpecialLevel::slSinger2;
    list(singer);
    common::TUserInRoomInfo hidden = user(kHidden, u"隐身");
    hidden.State.OnLineState = common::TOnlineState::osHide;
    list(hidden);
    common::TUserInRoomInfo agent = user(kAgent, u"代理");
    agent.State.SpecialLevel = common::TSpecialLevel::slDaili;
    list(agent);

    testing_support::write_bytes(
        gifts_dir / "GiftList.txt",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><GiftList>"
        "<Gift GiftID=\"10\" GiftPrice=\"100\" GiftName=\"玫瑰\" GiftUnit=\"朵\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
        "<Gift GiftID=\"102\" GiftPrice=\"1000\" GiftName=\"喝彩\" GiftUnit=\"个\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
        "<Gift GiftID=\"401\" GiftPrice=\"300000\" GiftName=\"大烟花\" GiftUnit=\"个\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
        "<Gift GiftID=\"413\" GiftPrice=\"100000\" GiftName=\"小烟花\" GiftUnit=\"个\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
        "<Gift GiftID=\"777\" GiftPrice=\"500\" GiftName=\"好声音\" GiftUnit=\"票\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
        "</GiftList>");
    engine->InitGiftManager(platform::from_utf8(gifts_dir.path().string() + "/"));
  }

  common::TUserInRoomInfo own_listed() {
    return context().records.read([](const EngineRecords& r) { return r.my_room; });
  }
  std::optional<common::TUserInRoomInfo> stored(uint32_t id) { return context().records.find_user(id); }
  common::TUserInRoomInfo own_room() {
    return context().records.read([](const EngineRecords& r) { return r.my_room; });
  }
  void set_own(void (*change)(common::TUserInRoomInfo&)) {
    context().records.write([&](EngineRecords& r) {
      change(r.my_room);
      if (auto* u = r.users.FindUserByID(kOwn)) change(*u);
    });
  }

  // The texts of the view's lines, and the calls of one name.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& l : lines()) out.push_back(l.first);
    return out;
  }
  std::vector<std::string> named(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& c : room_sink->record.named(name)) out.push_back(c.args);
    return out;
  }
  static bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

  // Each case sends exactly its body; `before` runs ahead of each case.
  void expect_sends(std::span<const SendCase> cases, const std::function<void()>& before = {}) {
    for (const SendCase& c : cases) {
      SCOPED_TRACE(c.name);
      const size_t sent_before = room_bodies().size();
      if (before) before();
      c.send(*engine);
      const auto bodies = room_bodies();
      ASSERT_EQ(bodies.size(), sent_before + 1);
      EXPECT_EQ(bodies.back(), c.expected.data());
    }
  }

  testing_support::TempDir gifts_dir;
};

inline std::vector<uint8_t> bytes(const fakepeer::Body& b) { return b.data(); }

}  // namespace engine::testing
