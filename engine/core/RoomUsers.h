#pragma once

// The room's users on the dispatch thread: the paged user list, enter, exit,
// remove and full-update notices, presence, chat-refusal, nick and address
// answers. The slots that change the own state are ClientEngine members,
// defined in RoomUsers.cpp.
//
// Every handler changes the list under the records' exclusive lock, copies
// what its lines and sink calls need, and lets the lock go before the first
// sink call (CheckUserOA included).

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "engine/core/EngineContext.h"
#include "engine/core/MessageHandler.h"

namespace common {
class TGiftManager;
}  // namespace common

namespace html {
class SafeHtml;
class THtmlFormat;
}  // namespace html

namespace engine {

class RoomChatState;

// What the room handlers work with besides the context.
struct RoomServices {
  std::shared_ptr<EngineContext> context;
  std::shared_ptr<html::THtmlFormat> format;
  std::shared_ptr<common::TGiftManager> gifts;
  std::shared_ptr<RoomChatState> chat;
};

// Fills the handler's table with ids 51, 73, 74, 76, 82, 234, 251, 268, 272.
void InstallRoomUserHandlers(MessageHandler& handler, const RoomServices& services);

// The right an entering, listed or leaving hidden user's line needs.
inline constexpr uint8_t kSeeHiddenUser = 9;

// The own user as the room handlers see it, copied under one lock.
struct OwnUser {
  uint32_t hall_id = 0;
  common::TUserInRoomInfo room{};  // the own room record
  bool is(uint32_t id) const { return id != 0 && (id == hall_id || id == uint32_t{room.UserID}); }
};
OwnUser own_user(const EngineRecords& records);

// The configuration store's room settings; defaults without a store.
common::TRoomConfig room_config(const EngineContext& context);

// A line to the room view; the formatter's "nothing to show" never goes out.
void show_line(const EngineContext& context, const html::SafeHtml& line, uint8_t kind);
// A tip line built from one of the engine's own texts.
void show_tip(const EngineContext& context, const html::THtmlFormat& format, std::u16string_view text,
              uint8_t kind);

}  // namespace engine
