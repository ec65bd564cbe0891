#pragma once

// Which items of the room's user menu show for a target. The menu target is
// the member last chosen in the member list or a chat view's user link; the
// rights are the own user's operation rights over that target (right n at
// bit n). Pure: the menu widget sets the visibility of its actions from the
// set returned here.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace client::room::admin {

// In menu order (the separators fall after RecvAcceptMic, UnSetUserHorn and
// KickMac).
enum class MenuAction : uint8_t {
  ViewUserInfo,
  SendToMicOne,
  PrepareMic,
  InsertMic,
  RecvPrivateMic,
  RecvAcceptMic,
  AcceptMsg,
  RefuseMsg,
  NoSpeak,
  UnSetNoSpeak,
  SetUserHorn,
  UnSetUserHorn,
  KickOnly,
  KickTime,
  ViewUserMoney,
  ViewIP,
  KickIPTime,
  KickMac,
  SetMng,
  UnSetMng,
  SetTempMng,
  UnSetTempMng,
  SetSeal,
  UnSetSeal,
  CopyUserID,
  CopyUserNick,
};
inline constexpr std::size_t kMenuActionCount = 26;

// The fixed caption (UTF-8); ViewUserInfo's comes from ViewInfoCaption.
const char* Caption(MenuAction a);
// A separator follows this action in the menu.
bool SeparatorAfter(MenuAction a);

// Operation rights over the target.
enum Right : uint8_t {
  kRightSetMng = 1,
  kRightTempMng = 2,
  kRightKick = 3,
  kRightNoSpeak = 4,
  kRightProfile = 5,
  kRightMic = 6,
  kRightSeeHidden = 9,
  kRightMoney = 10,
  kRightKickMac = 11,
  kRightHorn = 12,
  kRightAddress = 13,
  kRightVipPrivateMic = 14,
  kRightBanAddress = 15,
};
using Rights = std::bitset<16>;

struct MenuTarget {
  uint32_t id = 0;
  std::u16string nick;
  // Neither a zero id nor an empty nickname names anybody.
  bool empty() const { return id == 0 || nick.empty(); }
};

// What the engine knows of the target while it is in the room.
struct TargetState {
  bool is_own = false;
  uint8_t mic_state = 0;  // 0 none, 2 on a public mic, 3 VIP mic, 4 secret mic
  bool recv_chat_msg = false;
  bool can_speak = true;
  bool can_send_horn = false;
  uint8_t mng_level = 0;  // TMngLevel ordinal
};

using Visible = std::bitset<kMenuActionCount>;
inline bool Shown(const Visible& v, MenuAction a) {
  return v.test(static_cast<std::size_t>(a));
}

// The items shown for `target`. An empty target gives nothing: the menu keeps
// what it showed. A target the engine does not know (`state` empty: not or no
// longer in the room) shows no item at all.
std::optional<Visible> VisibleItems(const MenuTarget& target, const std::optional<TargetState>& state,
                                    const Rights& rights);

// "nick(id)".
std::u16string ViewInfoCaption(const MenuTarget& target);

// "递到一麦" goes ahead when nobody holds mic 1 (`mic1_holder` 0) or the own
// user holds the mic right over its holder; otherwise the caller tips.
inline bool MayHandMicOne(uint32_t mic1_holder, bool mic_right_over_holder) {
  return mic1_holder == 0 || mic_right_over_holder;
}

}  // namespace client::room::admin
