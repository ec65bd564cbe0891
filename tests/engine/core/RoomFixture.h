#pragma once

// An engine in a room: the own records set as a room login leaves them, a
// configuration store and a level list for the formatter, bodies from the
// fake service's builders fed through the queue one tick each.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/BitSet.h"
#include "common/LevelList.h"
#include "common/UserConfigStore.h"
#include "engine/wire/Packet.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/peer/Builders.h"

namespace engine::testing {

inline constexpr uint32_t kOwnId = 1001;
inline constexpr uint32_t kOwnSession = 77;
inline constexpr uint32_t kRoomId = 7001;

using Bytes = std::vector<uint8_t>;

class RoomTest : public EngineTest {
 protected:
  RoomTest() {
    context().records.write([](EngineRecords& r) {
      r.my_hall.UserID = kOwnId;
      r.my_room.UserID = kOwnId;
      r.my_room.SessionID = kOwnSession;
      r.my_room.NickName = u"自己";
      common::set_bit(r.my_room.State.StateData, common::TUserStateType::usCanSpeak);
      r.base_room.RoomID = kRoomId;
    });
    config_slot.store(config);
    engine->SetUserConfigManager(&config_slot);
    levels_slot.store(std::make_shared<common::TUserLevelManager>());
    engine->SetUserLevelManager(&levels_slot);
  }

  EngineContext& context() { return *engine->context(); }

  void feed(const fakepeer::Body& body) {
    const Bytes p = body.packet(kRoomId);
    engine->AddMessageToList(p.data(), static_cast<uint16_t>(p.size()));
    ticks(1);
  }

  // A listed user (the engine's list, as if the user list had brought it).
  void list(const common::TUserInRoomInfo& user) {
    context().records.write([&](EngineRecords& r) { r.users.AddUser(user); });
  }
  static common::TUserInRoomInfo user(uint32_t id, std::u16string_view nick = u"某人") {
    common::TUserInRoomInfo u{};
    u.UserID = id;
    u.NickName = nick;
    return u;
  }
  void set_room_config(void (*change)(common::TRoomConfig&)) {
    common::TRoomConfig c = config->RoomConfig();
    change(c);
    config->SetRoomConfig(c);
  }

  // The view's lines as (text, kind).
  std::vector<std::pair<std::string, int>> lines() {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& c : room_sink->record.named("AddInfoToView")) {
      const size_t comma = c.args.rfind(',');
      out.emplace_back(c.args.substr(0, comma), std::stoi(c.args.substr(comma + 1)));
    }
    return out;
  }
  std::vector<int> line_kinds() {
    std::vector<int> out;
    for (const auto& l : lines()) out.push_back(l.second);
    return out;
  }
  // Room-sink calls other than lines, as "Name(args)".
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const auto& c : room_sink->record.calls()) {
      if (c.name != "AddInfoToView") out.push_back(c.name + "(" + c.args + ")");
    }
    return out;
  }
  // The bodies sent on the room connection.
  std::vector<Bytes> room_bodies() {
    std::vector<Bytes> out;
    for (const auto& p : room->sent()) out.emplace_back(p.begin() + wire::kHeaderSize, p.end());
    return out;
  }
  std::vector<uint32_t> sent_ids() {
    std::vector<uint32_t> out;
    for (const auto& b : room_bodies()) out.push_back(u32_at(b, 0));
    return out;
  }

  testing_support::TempDir dir;
  std::shared_ptr<common::TUserConfigManager> config =
      std::make_shared<common::TUserConfigManager>(dir.path(), clock);
  platform::Slot<common::TUserConfigManager> config_slot;
  platform::Slot<common::TUserLevelManager> levels_slot;
};

}  // namespace engine::testing
