#pragma once

// The room's rights over the rights of the global settings: operation rights
// of the own user (asked by the engine on its thread and by the room's
// handlers, always on copies of the records) and the red names of the member
// list and the mic views. Without rights loaded, no right is held.

#include <atomic>
#include <cstdint>

#include "client/base/AuthorityManager.h"
#include "client/room/RoomPorts.h"
#include "platform/Slot.h"

namespace client::room {

class RoomAuthority final : public Authority {
 public:
  // Set before the room's sink is handed to the engine.
  void SetSource(const platform::Slot<TAuthorityManager>* rights) { rights_.store(rights); }

  bool CheckOA(const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& target,
               uint8_t operate) const override;
  // Room right n of a member's levels.
  bool CheckRA(uint8_t user_level, uint8_t mng_level, int right) const;
  // A member's name is painted red (room right 15).
  bool RedName(uint8_t user_level, uint8_t mng_level) const { return CheckRA(user_level, mng_level, kRedNameRight); }

 private:
  std::atomic<const platform::Slot<TAuthorityManager>*> rights_{nullptr};
};

}  // namespace client::room
