#pragma once

// The rules of the hall's small dialogs, without widgets: the line choice,
// the room password, the exit choice and the system message's count-down.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/AsciiText.h"

namespace common {
class TUserConfigManager;
}

namespace client {

// Blanks and control characters off both ends, as the dialogs trim.
using common::TrimBlanks;

// ---- line choice ("线路选择")
inline constexpr std::array<std::u16string_view, 4> kNetLineNames = {u"中国电信", u"中国联通", u"中国移动",
                                                                     u"中国铁通"};
// The label above the boxes, from the engine's own line when the dialog is made.
std::u16string NetLineLabel(uint8_t own_line);
// The line of the first checked box in the order above; empty when none is.
std::optional<uint8_t> FirstCheckedLine(const std::array<bool, 4>& checked);

// ---- room password ("提示")
inline constexpr int kRoomPassMaxLength = 15;
// The password the room login gets: what was typed, trimmed.
std::u16string RoomPasswordAnswer(std::u16string_view typed);

// ---- exit ("是否退出平台")
enum class ExitState : uint8_t { None = 0, Exit = 1, Restart = 2 };
// The exit dialog's choice: when remembered, the user's room settings keep
// it as ExitByQuery and the user's room settings file is saved. False when
// the file could not be saved (the choice still holds for this run).
bool RememberExitChoice(common::TUserConfigManager& store, uint32_t user_id, ExitState state, bool remember);

// ---- system message ("系统消息")
// Seconds the pop-up counts down when "自动关闭" is checked.
inline constexpr int kSysMessageSeconds = 10;

// The pop-up's count-down, one step per tick of its one-second timer.
class SysMessageCountdown {
 public:
  // Shown again: the count starts at 10 and the timer runs when auto-close is on.
  void Show(bool auto_close);
  // Closing stops the timer.
  void Close() { running_ = false; }

  struct Step {
    std::u16string caption;  // the close button's new text
    bool close = false;      // the window closes after this tick
  };
  // One tick of the timer (only while it runs).
  Step Tick();

  bool Running() const { return running_; }
  int Left() const { return left_; }

 private:
  int left_ = kSysMessageSeconds;
  bool running_ = false;
};

struct PopupPlace {
  int left = 0;
  int top = 0;
  bool operator==(const PopupPlace&) const = default;
};
// Bottom right of the screen, clear of a 25-pixel task bar.
PopupPlace SysMessagePlace(int screen_width, int screen_height, int window_width, int window_height);

// ---- disclaimer ("免责声明"): its three labels.
inline constexpr std::array<std::u16string_view, 3> kDeclareTexts = {
    u"    Ovra直播为互联网公共视频互动平台，嘉宾（参与者）言论仅代表其个人观点，并不意味Ovra直播赞同其观点或证实其描述。"
    u"内容仅供参考，请用户谨慎辨别。",
    u"    Ovra直播不对任何非官方内容承担任何直接、间接、附带或衍生的损失和责任。",
    u"Ovra直播",
};

}  // namespace client
