#include "client/room/admin/UserMenuRules.h"

#include <array>

namespace client::room::admin {

namespace {

constexpr std::array<const char*, kMenuActionCount> kCaptions = {
    "",           "递到一麦",     "准备接麦",     "插麦到",       "接收VIP私麦",  "接收密麦",     "接收聊天消息",
    "拒绝聊天消息", "禁止发言",     "允许发言",     "允许发送喇叭", "禁止发送喇叭", "踢出聊天室",   "限时踢出",
    "查看用户金币", "查看用户IP",   "限时封IP",     "请出并封Mac",  "任命房间管理员", "取消房间管理员", "任命临时管理员",
    "取消临时管理员", "盖章",       "清除印章",     "复制用户ID",   "复制用户昵称",
};

void Show(Visible& v, MenuAction a, bool on = true) {
  if (on) v.set(static_cast<std::size_t>(a));
}

}  // namespace

const char* Caption(MenuAction a) {
  return kCaptions[static_cast<std::size_t>(a)];
}

bool SeparatorAfter(MenuAction a) {
  return a == MenuAction::RecvAcceptMic || a == MenuAction::UnSetUserHorn || a == MenuAction::KickMac;
}

std::optional<Visible> VisibleItems(const MenuTarget& target, const std::optional<TargetState>& state,
                                    const Rights& rights) {
  if (target.empty()) return std::nullopt;
  Visible v;
  if (!state) return v;
  const TargetState& t = *state;
  using A = MenuAction;

  Show(v, A::ViewUserInfo, rights[kRightProfile]);
  Show(v, A::ViewUserMoney, rights[kRightMoney]);
  Show(v, A::SetSeal);
  Show(v, A::UnSetSeal, t.is_own);
  // Copying the id or the nickname needs nothing but a known target.
  Show(v, A::CopyUserID);
  Show(v, A::CopyUserNick);

  if (t.mic_state == 0 && rights[kRightMic]) {
    Show(v, A::PrepareMic);
    Show(v, A::InsertMic);
  }

  if (t.is_own) {
    // The own row never offers the chat, speech, horn, kick or manager items,
    // even where a rights file grants rights over one's own level.
    v.reset(static_cast<std::size_t>(A::PrepareMic));
    v.reset(static_cast<std::size_t>(A::InsertMic));
    if (rights[kRightMic]) {
      if (t.mic_state == 0) {
        Show(v, A::PrepareMic);
        Show(v, A::InsertMic);
        Show(v, A::SendToMicOne);
      } else if (t.mic_state == 2) {
        Show(v, A::SendToMicOne);
      }
    }
  } else {
    Show(v, t.recv_chat_msg ? A::RefuseMsg : A::AcceptMsg);
    Show(v, A::SendToMicOne, rights[kRightMic]);
    if (rights[kRightNoSpeak]) Show(v, t.can_speak ? A::NoSpeak : A::UnSetNoSpeak);
    if (rights[kRightHorn]) Show(v, t.can_send_horn ? A::UnSetUserHorn : A::SetUserHorn);
    if (t.mng_level == 0) {
      Show(v, A::SetTempMng, rights[kRightTempMng]);
      Show(v, A::SetMng, rights[kRightSetMng]);
    } else if (t.mng_level == 1) {
      Show(v, A::UnSetTempMng, rights[kRightTempMng]);
    } else if (t.mng_level == 2) {
      Show(v, A::UnSetMng, rights[kRightTempMng]);
    }
    Show(v, A::KickOnly, rights[kRightKick]);
    Show(v, A::KickTime, rights[kRightKick]);
    Show(v, A::KickIPTime, rights[kRightBanAddress]);
    Show(v, A::KickMac, rights[kRightKickMac]);
  }
  Show(v, A::ViewIP, rights[kRightAddress]);

  Show(v, A::RecvPrivateMic, t.mic_state == 3 && rights[kRightVipPrivateMic]);
  Show(v, A::RecvAcceptMic, t.mic_state == 4);
  return v;
}

std::u16string ViewInfoCaption(const MenuTarget& target) {
  std::u16string out = target.nick;
  out += u'(';
  for (char c : std::to_string(target.id)) out += static_cast<char16_t>(c);
  out += u')';
  return out;
}

}  // namespace client::room::admin
