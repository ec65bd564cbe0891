#include "client/room/admin/RoomSwitches.h"

#include "common/BitSet.h"

namespace client::room::admin {

using common::TRoomStateType;

TRoomStateType FlagOf(RoomSwitch s) {
  switch (s) {
    case RoomSwitch::NoPublicChat:
      return TRoomStateType::rsNoPublicChat;
    case RoomSwitch::NoPrivateChat:
      return TRoomStateType::rsNoPrivateChat;
    case RoomSwitch::VipRoom:
      return TRoomStateType::rsVipRoom;
    case RoomSwitch::AutoMic:
      return TRoomStateType::rsAutoMic;
    case RoomSwitch::BigVideo:
      return TRoomStateType::rsCompareMng;
    case RoomSwitch::NoAccliam:
      break;
  }
  return TRoomStateType::rsNoAccliam;
}

void RoomSwitches::Show(uint32_t room_state) {
  state_ = room_state;
  for (std::size_t i = 0; i < kRoomSwitchCount; ++i) {
    boxes_[i] = (room_state & common::flag_mask32(common::flag_number(FlagOf(static_cast<RoomSwitch>(i))))) != 0;
  }
  changed_ = false;
}

void RoomSwitches::Click(RoomSwitch s, bool checked) {
  if (!Writable(s)) return;
  boxes_[static_cast<std::size_t>(s)] = checked;
  changed_ = true;
}

std::optional<uint32_t> RoomSwitches::Close() const {
  if (!changed_) return std::nullopt;
  uint32_t state = state_;
  for (std::size_t i = 0; i < kRoomSwitchCount; ++i) {
    const auto s = static_cast<RoomSwitch>(i);
    if (!Writable(s)) continue;
    const uint32_t mask = common::flag_mask32(common::flag_number(FlagOf(s)));
    state = boxes_[i] ? (state | mask) : (state & ~mask);
  }
  return state;
}

int WelcomeSelection(const std::vector<common::TMsgEditInfo>& templates, const common::TRoomConfig& config) {
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (templates[i].MsgEditName == config.AutoWelcomeID) return static_cast<int>(i);
  }
  return templates.empty() ? -1 : 0;
}

WelcomeSave SaveWelcome(const common::TRoomConfig& config, bool auto_welcome, bool no_welcome_name,
                        const common::TMsgEditInfo* selected) {
  WelcomeSave out{config, std::nullopt};
  out.config.AutoWelcome = auto_welcome;
  out.config.NoWelcomeName = no_welcome_name;
  if (selected != nullptr) {
    out.config.AutoWelcomeID = selected->MsgEditName;
    out.config.AutoWelcomeStr = selected->MsgEditContent;
    out.welcome_font = selected->MsgEditFontStyle;
  } else {
    out.config.AutoWelcomeID.clear();
    out.config.AutoWelcomeStr.clear();
  }
  return out;
}

}  // namespace client::room::admin
