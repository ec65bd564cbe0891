// Mic requests and queues, administration, red envelopes and room app
// notices.

#include <string>

#include "common/Endpoints.h"
#include "engine/html/HtmlFormat.h"
#include "engine/html/HtmlPieces.h"

namespace html {

using namespace pieces;  // NOLINT: the shared pieces read as plain names here

namespace {

const SafeHtml& ManagerWord() {
  static const SafeHtml piece = Grey(Literal<u"管理员">());
  return piece;
}
const SafeHtml& ByWord() {
  static const SafeHtml piece = Grey(Literal<u"被">());
  return piece;
}
const SafeHtml& UserWord() {
  static const SafeHtml piece = Grey(Literal<u"用户">());
  return piece;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mic requests and answers

SafeHtml THtmlFormat::MicRequest(const TUserInRoomInfo* sender, bool p2p) const {
  if (sender == nullptr) return {};
  const auto s = sources();
  // The deny link is one below the accept link; ids step by 3, so neither
  // touches another request's links when the view greys the neighbours.
  const auto tick = static_cast<std::int64_t>(link_ids_.Next());
  const std::int64_t deny = tick - 1;
  const SafeHtml tip = GetImgHtml(*s, 7);
  const SafeHtml user = GetUserLinkHtml(*s, sender, LinkColor());
  if (p2p) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">%s%s邀请您对聊：<a id=%dAskP2P "
        u"href=\"http://param/AskP2P/%d/1/%d\">允许</a> <a id=%dAskP2P "
        u"href=\"http://param/AskP2P/%d/0/%d\">拒绝</a></div>">(tip, user, tick, tick, Id(*sender), deny,
                                                                deny, Id(*sender));
  }
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s请求接收您的私麦：<a id=%dAskMic "
      u"href=\"http://param/AskMic/%d/1/%d\">允许</a> <a id=%dAskMic "
      u"href=\"http://param/AskMic/%d/0/%d\">拒绝</a></div>">(tip, user, tick, tick, Id(*sender), deny, deny,
                                                              Id(*sender));
}

SafeHtml THtmlFormat::FormatAskAcceptMicHtml(const TUserInRoomInfo* sender) const {
  return MicRequest(sender, false);
}

SafeHtml THtmlFormat::FormatAskP2PMicHtml(const TUserInRoomInfo* sender) const {
  return MicRequest(sender, true);
}

SafeHtml THtmlFormat::FormatWaitP2PMicHtml(const TUserInRoomInfo* receiver) const {
  const auto s = sources();
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s您邀请%s对聊，等待对方接受</div>">(
      GetImgHtml(*s, 7), GetUserLinkHtml(*s, receiver, LinkColor()));
}

SafeHtml THtmlFormat::FormatP2PMicReqAnsHtml(const TUserInRoomInfo* receiver, bool is_accept,
                                             int error) const {
  const auto s = sources();
  const SafeHtml tip = GetImgHtml(*s, 7);
  const SafeHtml user = GetUserLinkHtml(*s, receiver, LinkColor());
  if (error != 0) return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s您邀请%s对聊失败</div>">(tip, user);
  if (is_accept)
    return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s接受了您的对聊请求</div>">(tip, user);
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s拒绝了您的对聊请求</div>">(tip, user);
}

SafeHtml THtmlFormat::FormatPrivateMicHtml(const TUserInRoomInfo* sender, int mic_type) const {
  if (sender == nullptr) return {};
  const auto s = sources();
  SafeHtml state;
  SafeHtml open;
  if (mic_type == 3 || mic_type == 4) {
    const Plain name(common::GetMicStateName(static_cast<common::TMicState>(mic_type)));
    state = Fill<u"正在%s上,">(name);
    const Plain tick(link_ids_.NextText());
    open = Fill<u"<a id=%sPrivatekMic href=\"http://param/PrivatekMic/%s/%d\">点击打开%s</a>">(
        tick, tick, Id(*sender), name);
  }
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">%s</font><font style=\"font-size:14px;font-family:宋体;\">%s</font></div>">(
      GetImgHtml(*s, 7), GetUserLinkHtml(*s, sender, LinkColor()), state, open);
}

// ---------------------------------------------------------------------------
// Mic queue and public mics

SafeHtml THtmlFormat::FormatPublicMicTip(const TUserInRoomInfo* user) const {
  if (user == nullptr) return {};
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">正在麦上happy！</font></div>">(GetImgHtml(*s, 7),
                                                           GetUserLinkHtml(*s, user, LinkColor()));
}

SafeHtml THtmlFormat::FormatUserUpPublicMicTip(const TUserInRoomInfo* user, std::int32_t mic_id) const {
  if (user == nullptr || mic_id == 0) return {};
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">上%d麦</font></div>">(GetImgHtml(*s, 7), GetUserLinkHtml(*s, user, LinkColor()),
                                                  mic_id);
}

SafeHtml THtmlFormat::FormatPublicMicSetTip(const PublicMicSetArgs& a) const {
  const auto s = sources();
  if (a.type == 0 && a.sender != nullptr && a.receiver != nullptr) {
    return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s%s</div>">(
        GetImgHtml(*s, 11), ManagerWord(), GetUserLinkHtml(*s, a.sender, LinkColor()),
        Grey(Literal<u"收回了">()), GetUserLinkHtml(*s, a.receiver, LinkColor()),
        Literal<u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">的麦！</font>">());
  }
  if (a.type == 2 && a.sender != nullptr) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s<font style=\"font-size:14px; color:#333333; "
        u"font-family:宋体;\">%s%d麦</font></div>">(
        GetImgHtml(*s, 11), ManagerWord(), GetUserLinkHtml(*s, a.sender, LinkColor()),
        a.is_open ? Literal<u"打开了">() : Literal<u"关闭了">(), a.mic_id);
  }
  return {};
}

SafeHtml THtmlFormat::FormatMicSetHtml(const MicSetArgs& a) const {
  if (a.sender == nullptr || a.receiver == nullptr) return {};
  const auto s = sources();
  const SafeHtml tip = GetImgHtml(*s, 7);
  const SafeHtml sender = GetUserLinkHtml(*s, a.sender, LinkColor());
  const SafeHtml receiver = GetUserLinkHtml(*s, a.receiver, LinkColor());
  switch (a.set_type) {
    case 0:
      return Fill<
          u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s%s<font style=\"font-size:14px; color:#333333; "
          u"font-family:宋体;\">递上%s麦</font></div>">(tip, ManagerWord(), sender, Grey(Literal<u"把">()),
                                                        UserWord(), receiver, GetMicWord(a.mic_index));
    case 1:
    case 2:
      return Fill<
          u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s%s<font style=\"font-size:14px; color:#333333; "
          u"font-family:宋体;\">插麦到麦序第%d位</font></div>">(tip, UserWord(), receiver, ByWord(),
                                                                ManagerWord(), sender, a.mic_index);
    case 3:
      return Fill<
          u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s%s<font style=\"font-size:14px; color:#333333; "
          u"font-family:宋体;\">插麦到顶麦</font></div>">(tip, UserWord(), receiver, ByWord(), ManagerWord(),
                                                          sender);
    case 4:
      return Fill<
          u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s<font style=\"font-size:14px; color:#333333; "
          u"font-family:宋体;\">的麦</font></div>">(tip, ManagerWord(), sender, Grey(Literal<u"取消了">()),
                                                    receiver);
    default:
      return {};
  }
}

SafeHtml THtmlFormat::FormatMicOrderBroadHtml(const SafeHtml& info, const TUserInRoomInfo* sender) const {
  if (sender == nullptr) return {};
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\"><font style=\"font-size:14px; "
      u"font-family:宋体;\">%s%s%s</font></div>">(
      info, IsHidden(*sender) ? AnonymousMark14() : GetUserLinkHtml(*s, sender, LinkColor()), PublishMark());
}

// ---------------------------------------------------------------------------
// Administration

SafeHtml THtmlFormat::FormatManageUserHtml(const ManageUserArgs& a) const {
  if (a.sender == nullptr || a.receiver == nullptr) return {};
  const auto s = sources();
  const SafeHtml tip = GetImgHtml(*s, 7);
  const SafeHtml sender = GetUserLinkHtml(*s, a.sender, LinkColor());
  const SafeHtml receiver = a.is_me ? YouMark() : GetUserLinkHtml(*s, a.receiver, LinkColor());
  const SafeHtml temp = Literal<u"临时管理员！">();
  const SafeHtml room = Literal<u"房间管理员！">();
  auto appoint = [&](const SafeHtml& title) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s<font style=\"font-size:14px; color:#333333; "
        u"font-family:宋体;\">为%s</font></div>">(tip, ManagerWord(), sender, Grey(Literal<u"任命">()),
                                                  receiver, title);
  };
  auto withdraw = [&](const SafeHtml& title) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s<font style=\"font-size:14px; color:#333333; "
        u"font-family:宋体;\">的%s</font></div>">(tip, ManagerWord(), sender, Grey(Literal<u"收回了">()),
                                                  receiver, title);
  };
  switch (a.manage_type) {
    case 0:
      return appoint(temp);
    case 1:
      return withdraw(temp);
    case 2:
      return appoint(room);
    case 3:
      return withdraw(room);
    default:
      return {};
  }
}

SafeHtml THtmlFormat::FormatKickUserHtml(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                                         int kick_type) const {
  if (sender == nullptr || receiver == nullptr) return {};
  const auto s = sources();
  constexpr int kRoomFull = 10;  // ktUserMax: no one removed the user
  const bool full = kick_type == kRoomFull;
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">%s</font></div>">(GetImgHtml(*s, 7), GetUserLinkHtml(*s, receiver, LinkColor()),
                                              ByWord(),
                                              full ? SafeHtml() : GetUserLinkHtml(*s, sender, LinkColor()),
                                              full ? Literal<u"挤出了房间！">() : Literal<u"请出了房间！">());
}

SafeHtml THtmlFormat::FormatSetUserSpeakHtml(const SetUserSpeakArgs& a) const {
  const auto s = sources();
  const SafeHtml tip = GetImgHtml(*s, 7);
  const SafeHtml receiver = a.is_me ? YouMark() : GetUserLinkHtml(*s, a.receiver, LinkColor());
  const SafeHtml sender = GetUserLinkHtml(*s, a.sender, LinkColor());
  if (a.can_say) {
    return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s允许发言</div>">(tip, receiver, ByWord(),
                                                                                   sender);
  }
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s禁止发言</div>">(tip, receiver, ByWord(),
                                                                                 sender);
}

SafeHtml THtmlFormat::FormatChangeRoomStateHtml(const TUserInRoomInfo* sender) const {
  if (sender == nullptr) return {};
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s<font style=\"font-size:12px; color:#333333; "
      u"font-family:宋体;\">修改了房间属性!</font></div>">(GetImgHtml(*s, 7), ManagerWord(),
                                                           GetUserLinkHtml(*s, sender, LinkColor()));
}

// ---------------------------------------------------------------------------
// Red envelopes

SafeHtml THtmlFormat::FormatHongBaoHintHtml(const HongBaoHintArgs& a) const {
  const auto s = sources();
  SafeHtml who;
  if (a.is_me) {
    who = Literal<u"<font style=\"font-size:14px; color:#0066cc; font-family:宋体;\"> 您 </font>">();
  } else if (a.is_hide) {
    who = AnonymousMark14();
  } else if (a.user != nullptr) {
    who = GetUserLinkWithIDHtml(*s, a.user, LinkColor());
  } else {
    who =
        Fill<u"<font style=\"font-size:14px; color:#0066cc; font-family:宋体;\">用户[%d]</font>">(a.user_id);
  }
  const Plain kind(common::GetHongBaoTypeName(static_cast<std::uint8_t>(a.hongbao_type)));
  const SafeHtml line = Fill<
      u" %s<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\"> 向大家派送了%d个%s</font><a "
      u"id=%dAskHongBao href=\"http://param/VTHONGBAO/%d/0/\" ><img src=\"%s\" align=\"absmiddle\" "
      u"border=\"0\"/></a> 总价值%d%s。 %s  %s">(who, a.user_count, kind, a.hongbao_id, a.hongbao_id,
                                                 Fill<u"%sredpacket.gif">(s->tip_img), a.total_money,
                                                 Literal<u"点">(), a.content, NowText());
  return TipLine(*s, line);
}

SafeHtml THtmlFormat::FormatHongBaoRecvierHintHtml(const HongBaoReceiverHintArgs& a) const {
  const auto s = sources();
  SafeHtml who;
  if (a.is_me) {
    who = Literal<u"您">();
  } else if (a.is_hide) {
    who = AnonymousMark14();
  } else {
    who = GetUserLinkWithIDHtml(*s, a.user, LinkColor());
  }
  const Plain kind(common::GetHongBaoTypeName(static_cast<std::uint8_t>(a.hongbao_type)));
  const SafeHtml picture = Fill<u"%sredpacket.gif">(s->tip_img);
  if (a.is_me) {
    return TipLine(
        *s, Fill<u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\"> 恭喜 </font><font "
                 u"style=\"font-size:14px; color:#0066cc; font-family:宋体;\"> %s </font><font "
                 u"style=\"font-size:14px; color:#000000; font-family:宋体;\">抢到了一个价值<font "
                 u"style=\"font-size:14px; color:#ff0000; font-family:宋体;\">%d</font>%s的%s。<img "
                 u"src=\"%s\" align=\"absmiddle\" border=\"0\"/>%s</font>">(
                who, a.get_money, Literal<u"点">(), kind, picture, NowText()));
  }
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\"> %s <font style=\"font-size:14px; color:#000000; "
      u"font-family:宋体;\">抢到了一个价值 <font style=\"font-size:14px; color:#ff0000; "
      u"font-family:宋体;\">%d</font>%s 的%s。<img src=\"%s\" align=\"absmiddle\" "
      u"border=\"0\"/>%s</font></div>">(who, a.get_money, Literal<u"点">(), kind, picture, NowText());
}

// ---------------------------------------------------------------------------
// Room app notices

SafeHtml THtmlFormat::FormatRooAppNotifyHtml(const RoomAppNotifyArgs& a) const {
  const SafeHtml prefix = a.user != nullptr ? Literal<u"在">() : SafeHtml();
  SafeHtml first;
  SafeHtml second;
  SafeHtml action;
  switch (a.app_type) {
    case 200:
      first = prefix + Literal<u"本房间发布了新的">();
      second = Literal<u"交易提醒">();
      action = Literal<u"查看">();
      break;
    case 201:
      first = prefix + Literal<u"本房间发布了新的">();
      second = Literal<u"交易策略">();
      action = Literal<u"查看">();
      break;
    case 202:
      first = prefix + Literal<u"本房间发起了新的实时投票">();
      second = Fill<u"[投票主题：%s]">(a.app_topic);
      action = Literal<u"参与投票">();
      break;
    case 203:
      first = prefix + Literal<u"本房间上传了新的资料">();
      second = Fill<u" [%s]">(a.app_topic);
      action = Literal<u"下载">();
      break;
    default:
      return {};
  }
  const auto s = sources();
  const SafeHtml head = Fill<
      u"<font style=\"font-size:14px; color:#333333;font-family:宋体;\">%s</font><font "
      u"style=\"font-size:14px; "
      u"color:#ff0000;font-family:宋体;\">%s</font>">(first, second);
  SafeHtml who;
  if (a.is_self) {
    who = Literal<u"<font style=\"font-size:14px; color:#296dcc;font-family:宋体;\">您</font>">();
  } else if (a.user != nullptr && IsHidden(*a.user)) {
    who = Literal<u"神秘人">();
  } else {
    who = GetUserLinkHtml(*s, a.user, LinkColor());
  }
  if (!a.is_self_room) {
    who += Literal<
        u"<font "
        u"style=\"font-size:14px;font-weight:bold;color:#ff0000;font-family:宋体;\">[来自直播间]</font>">();
  }
  const Plain tick(link_ids_.NextText());
  const SafeHtml link = Fill<
      u"<a id=%sOpenApp href=\"http://param/OpenApp/%s/%d/%d\" style=text-decoration:none><font "
      u"style=\"font-size:14px; color:#333333;font-family:宋体;\"> 可点击</font><font "
      u"style=\"font-size:14px; "
      u"color:#ff0000; font-family:宋体;\">%s</font></a>">(tick, tick, a.app_id, a.item_id, action);
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s %s%s%s</div>">(GetImgHtml(*s, 16), who, head,
                                                                          link);
}

}  // namespace html
