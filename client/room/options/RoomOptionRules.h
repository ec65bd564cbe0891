#pragma once

// The chat centre's options menu and clear-views menu, without widgets: the
// items in order, their check marks, and what a click does. Each hiding and
// showing item stores exactly its own field in a copy of the own user's room
// configuration; "屏蔽公聊" and "屏蔽私聊" ask the engine to stop receiving
// (they are not stored, yet take their marks from the stored configuration,
// as the service always did); the two automatic items change only the public
// view, at once. User-interface thread.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "client/room/RoomPorts.h"
#include "common/MemoryRecords.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace common {
class TUserConfigManager;
}

namespace client::room {

enum class RoomOption : uint8_t {
  AutoScroll,
  AutoClear,
  ClearPublic,
  ClearPrivate,
  ClearHorn,
  HidePublicChat,
  HidePrivateChat,
  HideAccliam,
  HideGiftRoll,
  HideGiftMsg,
  HideBouns,
  HideSound,
  HideUserInOut,
  HideFlash,
  HideFirework,
  PrivateChatShowID,
  PublicChatShowID,
};

struct RoomOptionItem {
  RoomOption option;
  std::u16string_view caption;
  bool visible = true;
  bool checkable = true;
  bool separator_before = false;
};

// A Boolean of the room configuration.
using ConfigFlag = bool common::TRoomConfig::*;

// The options menu's items, in order.
std::span<const RoomOptionItem> RoomOptionItems();
// The stored field of an item; null for the automatic and clearing items and
// for the two receiving switches (never stored).
ConfigFlag StoredField(RoomOption option);
// The field an item's check mark is read from at show (the receiving
// switches included); null for the automatic and clearing items.
ConfigFlag MarkField(RoomOption option);

enum class ClearItem : uint8_t { Public, Private, Horn, All };
struct ClearItemText {
  ClearItem item;
  std::u16string_view caption;
};
std::span<const ClearItemText> ClearItems();

class RoomOptionRules {
 public:
  struct Ports {
    platform::Slot<engine::IClientEngine>* engine = nullptr;
    platform::Slot<common::TUserConfigManager>* config = nullptr;
    ChatCentre* centre = nullptr;     // the public, private and to-me views
    IChatViewPort* horn = nullptr;
    // The public view's automatic scroll and clear, set at once.
    std::function<void(bool enable_scroll, bool enable_clear)> public_auto;
    // Whether the chat frame's to-me button is down.
    std::function<bool()> to_me_down;
  };

  explicit RoomOptionRules(Ports ports) : ports_(std::move(ports)) {}

  // The marks of the stored items from the stored configuration; the two
  // automatic items checked.
  void LoadMarks();
  bool Checked(RoomOption option) const;
  // A click on an item: a checkable one toggles its mark and applies it.
  void Click(RoomOption option);
  void Clear(ClearItem item);

  bool EnableScroll() const { return Checked(RoomOption::AutoScroll); }
  bool EnableClear() const { return Checked(RoomOption::AutoClear); }

 private:
  void Apply(RoomOption option, bool checked);

  Ports ports_;
  common::TRoomConfig marks_{};
  bool auto_scroll_ = true;
  bool auto_clear_ = true;
};

}  // namespace client::room
