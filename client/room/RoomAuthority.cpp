/*
 * Answers rights questions from the currently loaded rights object, and with false when the source
 * or the object is missing.
 */
#include "client/room/RoomAuthority.h"

namespace client::room {

bool RoomAuthority::CheckOA(const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& target,
                            uint8_t operate) const {
  const auto* rights = rights_.load();
  // One load serves both the null check and the call, so a slot changed in between cannot split
  // them.
  const auto held = rights != nullptr ? rights->load() : nullptr;
  return held && held->CheckOA(&own, &target, operate);
}

bool RoomAuthority::CheckRA(uint8_t user_level, uint8_t mng_level, int right) const {
  const auto* rights = rights_.load();
  const auto held = rights != nullptr ? rights->load() : nullptr;
  return held && held->CheckRA(user_level, mng_level, right);
}

}  // namespace client::room
