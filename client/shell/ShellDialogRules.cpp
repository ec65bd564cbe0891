#include "client/shell/ShellDialogRules.h"

#include "common/UserConfigStore.h"

namespace client {

std::u16string NetLineLabel(uint8_t own_line) {
  return own_line != 0 ? u"系统判断您当前的网络类型为：联通" : u"系统判断您当前的网络类型为：电信";
}

std::optional<uint8_t> FirstCheckedLine(const std::array<bool, 4>& checked) {
  for (uint8_t i = 0; i < checked.size(); ++i) {
    if (checked[i]) return i;
  }
  return std::nullopt;
}

std::u16string RoomPasswordAnswer(std::u16string_view typed) { return std::u16string(TrimBlanks(typed)); }

bool RememberExitChoice(common::TUserConfigManager& store, uint32_t user_id, ExitState state, bool remember) {
  if (!remember) return true;
  auto cfg = store.RoomConfig();
  cfg.ExitByQuery = static_cast<uint8_t>(state);
  store.SetRoomConfig(cfg);
  return store.SaveRoomConfig(user_id);
}

void SysMessageCountdown::Show(bool auto_close) {
  left_ = kSysMessageSeconds;
  running_ = auto_close;
}

SysMessageCountdown::Step SysMessageCountdown::Tick() {
  Step step;
  running_ = false;
  step.caption = u"关闭  ( ";
  for (char c : std::to_string(left_)) step.caption.push_back(static_cast<char16_t>(c));
  step.caption += u" )";
  --left_;
  if (left_ > 0) {
    running_ = true;
  } else {
    step.close = true;
  }
  return step;
}

PopupPlace SysMessagePlace(int screen_width, int screen_height, int window_width, int window_height) {
  return {screen_width - window_width, screen_height - window_height - 25};
}

}  // namespace client
