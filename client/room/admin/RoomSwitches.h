#pragma once

// The room switches of the management dialog over the room's state flags.
// Only the switches' own flags are written; every other flag (the lock, the
// hidden big-video box's flag, flags this dialog does not know) passes
// through as received. The state goes out only when a switch was clicked
// since the dialog was shown.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Enums.h"
#include "common/MemoryRecords.h"

namespace client::room::admin {

// "禁止公聊", "禁止私聊", "VIP房间", "自动补麦", "大视频显示" (hidden), "禁止喝彩".
enum class RoomSwitch : uint8_t { NoPublicChat, NoPrivateChat, VipRoom, AutoMic, BigVideo, NoAccliam };
inline constexpr std::size_t kRoomSwitchCount = 6;

common::TRoomStateType FlagOf(RoomSwitch s);
// The hidden box is never written from the dialog.
inline bool Writable(RoomSwitch s) {
  return s != RoomSwitch::BigVideo;
}

class RoomSwitches {
 public:
  // Before each show: the boxes from the room's flags, nothing changed.
  void Show(uint32_t room_state);
  bool Checked(RoomSwitch s) const { return boxes_[static_cast<std::size_t>(s)]; }
  // A click on a box.
  void Click(RoomSwitch s, bool checked);
  bool Changed() const { return changed_; }
  // On close: the state to send (with gift count 1) when a switch was clicked.
  std::optional<uint32_t> Close() const;

 private:
  uint32_t state_ = 0;
  std::array<bool, kRoomSwitchCount> boxes_{};
  bool changed_ = false;
};

// The welcome settings of the same tab, kept per user whether or not a switch
// changed. On show: the welcome template named by the configuration, else the
// first (-1: no templates).
int WelcomeSelection(const std::vector<common::TMsgEditInfo>& templates, const common::TRoomConfig& config);

struct WelcomeSave {
  common::TRoomConfig config;
  std::optional<common::TSysFontStyle> welcome_font;  // the template's, when one is selected
};
// On close: the two boxes, and the selected template's name, content and
// font (`selected` null: both texts emptied, the font left alone).
WelcomeSave SaveWelcome(const common::TRoomConfig& config, bool auto_welcome, bool no_welcome_name,
                        const common::TMsgEditInfo* selected);

}  // namespace client::room::admin
