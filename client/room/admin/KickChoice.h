#pragma once

// The kick part of the room management dialog and the kick dialog of the user
// menu: which kind of removal the mode and the box choose, which boxes are
// enabled, and the checks on the account and hour fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/MemoryRecords.h"

#include "common/Enums.h"

namespace client::room::admin {

// "操作方式：": "封账号", "封IP", "封MAC".
enum class KickMode : uint8_t { Account, Address, Machine };
// "一般踢出", "永久踢出", "限时踢出".
enum class KickBox : uint8_t { Normal, Permanent, Timed };

struct KickBoxes {
  bool normal_enabled = true;
  bool permanent_enabled = true;
  bool timed_enabled = true;
  KickBox checked = KickBox::Normal;
};

// The boxes after the mode changed to `mode` with `checked` checked: the
// address ban has no plain kick, so a checked "一般踢出" moves to "永久踢出";
// the machine ban has no boxes.
KickBoxes BoxesFor(KickMode mode, KickBox checked);

struct KickKind {
  common::TKickType type = common::TKickType::ktDropOnly;
  bool timed = false;  // the hours go with it; otherwise 0
};
KickKind KindFor(KickMode mode, KickBox checked);

inline constexpr const char* kBadAccount = "输入账号错误！";

// An account field: digits only (blanks around allowed), 1 to 4294967295.
// "0" (what the field holds once the chosen member left) and numbers past 32
// bits name nobody.
std::optional<uint32_t> ParseAccount(std::u16string_view text);

// Hours of a timed kick: the field as a number, 1 when it is not one or is
// below 1.
int KickHours(std::u16string_view text);

struct KickRequest {
  uint32_t receiver = 0;
  common::TKickType type = common::TKickType::ktDropOnly;
  int hours = 0;
  std::u16string reason;
  bool operator==(const KickRequest&) const = default;
};

// "踢出" of the management dialog. An empty (blank) account raises nothing
// (monostate); a bad one gives kBadAccount.
std::variant<std::monostate, KickRequest, const char*> DialogKick(std::u16string_view account, KickMode mode,
                                                                  KickBox checked, std::u16string_view hours,
                                                                  std::u16string reason);

// "禁言": the account to mute, or kBadAccount.
std::variant<uint32_t, const char*> DialogMute(std::u16string_view account);

// The four kick items of the user menu: the kind and whether the dialog shows
// its hour list.
enum class MenuKick : uint8_t { KickOnly, KickTime, KickIPTime, KickMac };
KickKind MenuKickKind(MenuKick item);

// The reason list of both kick dialogs: "扰乱房间秩序" (id "-") first, then
// the user's reason templates by name with their ids.
inline constexpr const char16_t* kDefaultReason = u"扰乱房间秩序";
struct ReasonItem {
  std::u16string text;
  std::u16string id;
  bool operator==(const ReasonItem&) const = default;
};
std::vector<ReasonItem> ReasonItems(const std::vector<common::TMsgEditInfo>& templates);
// After the templates were edited: the item with the remembered text, else
// the first.
std::size_t ReasonSelection(const std::vector<ReasonItem>& items, std::u16string_view remembered);

// A text of at most `max_units` decimal digits as a number; nothing for an
// empty text, any other unit or a longer text.
std::optional<uint64_t> ParseDigits(std::u16string_view text, std::size_t max_units);

// The text with blanks (spaces, tabs, line ends) cut from both ends.
std::u16string_view Trimmed(std::u16string_view text);

}  // namespace client::room::admin
