/*
 * Carries out what the user does in room chat by checking it against the engine's current state
 * and then calling the engine or a window port. Handlers that need the engine load it from the
 * slot when they run, and do nothing when the slot is empty. Typed lines, quick replies and the
 * automatic welcome meet in DoSendChat, while horns, notices and the automatic reply have paths of
 * their own. Link clicks enter at OnLink, whose handlers parse ids with LinkId before using them.
 * Choices of a user end in SetChatGiftTarget, which keeps the chat centre, the gift list and the
 * open dialogs on the same person.
 */
#include "client/room/chat/RoomChatActions.h"

#include "client/av/core/MicFrameShared.h"
#include "client/room/chat/ChatInput.h"
#include "client/shell/ClientConstants.h"
#include "engine/html/ChatLink.h"
#include "platform/Folders.h"

namespace client::room {

namespace {

using common::TUserInRoomInfo;

constexpr uint8_t kGuest = 0;
constexpr uint8_t kMicKeeper = 2;
constexpr uint8_t kVipLevel = 4;
constexpr uint8_t kNobleLevel = 9;
constexpr uint8_t kHidden = 3;
// Limit handed to FitUnits when a nick is cut for the gift list; the chat target keeps the nick
// uncut.
constexpr size_t kGiftNickUnits = 21;
constexpr int32_t kDialogPickerLift = 10;
constexpr int32_t kQuickReplyGap = 20;
constexpr uint8_t kRoomNotice = 4;

constexpr std::u16string_view kIllegalTip = u"发送内容包含非法字符！";
constexpr std::u16string_view kEmptyTip = u"内容不能为空！";
constexpr std::u16string_view kDefaultAutoReply = u"我有事离开一会儿，稍后回复你...";

// Texts that others see never carry these, whatever their case.
bool Illegal(std::u16string_view text) {
  // A plain substring test, so an ordinary word such as "description" is refused too, because it
  // contains "script".
  return ContainsText(text, u"script") || ContainsText(text, u"XSS:EXPRESSION");
}

bool Hidden(const TUserInRoomInfo& user) {
  return user.State.OnLineState.raw() == kHidden;
}

// The user level and the management level below are separate scales: guest, mic keeper and
// emoticon checks use this one, notices and room texts use MngLevel.
uint8_t UserLevel(const TUserInRoomInfo& user) {
  return user.UserLevel.raw();
}

uint8_t MngLevel(const TUserInRoomInfo& user) {
  return user.State.MngLevel.raw();
}

// Blank: nothing but characters up to the space.
bool Blank(std::u16string_view text) {
  // Tabs, line breaks and other control characters count as blank, and so does an empty text. The
  // full-width space U+3000 is above u' ' and does not.
  for (const char16_t c : text) {
    if (c > u' ') return false;
  }
  return true;
}

}  // namespace

ScreenPoint PlaceEmotionPicker(const PickerAnchor& anchor, ScreenSize picker, EmotionWindow type) {
  ScreenPoint at;
  // With an anchor 300 wide centred at x 500 and a picker 400 wide, x is 300 + 500 - 400 = 400. An
  // anchor at least as wide as the picker gives 500, the centre itself.
  at.x = anchor.width < picker.width ? anchor.width + anchor.centre.x - picker.width : anchor.centre.x;
  if (at.x < 0) at.x = 0;
  at.y = anchor.centre.y - picker.height - (type == EmotionWindow::Chat ? 0 : kDialogPickerLift);
  // A picker 300 high over a centre at y 200 gives -100 for chat, so it opens downwards from 200.
  // For a dialog with its centre at y 400 it fits above, at 400 - 300 - 10 = 90.
  if (at.y < 0) at.y = anchor.centre.y;
  return at;
}

ScreenPoint PlaceQuickReply(ScreenPoint cursor, ScreenSize window) {
  // A cursor at (500, 400) and a window of 200 by 100 give (320, 280).
  return {cursor.x + kQuickReplyGap - window.width, cursor.y - kQuickReplyGap - window.height};
}

std::optional<uint32_t> LinkId(std::u16string_view text) {
  // 4294967295 has ten digits, so a longer text is refused before any arithmetic, even one padded
  // with zeros. An empty text must be refused here as well, since the loop would accept it.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    // Ten digits reach at most 9999999999, which 64 bits hold. A 32-bit sum would wrap 4294967296
    // to 0 and larger values to some other user's id, so the range is checked only after the loop.
    value = value * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

void WindowMessagePosts::PostEnterRoom(uint32_t room_id) {
  // hall_ is called at each post, so the window is looked up anew every time; without a callable
  // nothing is posted.
  if (hall_) platform::PostMessage(hall_(), kEnterRoom, room_id, 0);
}

void WindowMessagePosts::PostLocateUser(uint32_t user_id) {
  platform::PostMessage(room_, kLocateUser, user_id, 0);
}

RoomChatActions::RoomChatActions(Deps deps) : deps_(std::move(deps)) {}

platform::RefPtr<engine::IClientEngine> RoomChatActions::engine() const {
  // The returned reference keeps the engine alive while a caller works with it, even if the slot
  // is emptied meanwhile. Callers therefore hold it in a local and test it once.
  return deps_.engine != nullptr ? deps_.engine->load() : nullptr;
}

bool RoomChatActions::Refuse(engine::IClientEngine& e, std::u16string_view tip) const {
  e.ShowTips(tip);
  return false;
}

// ---------------------------------------------------------------- sending

bool RoomChatActions::DoSendChat(uint32_t user_id_to, std::u16string_view /*nick_name_to*/, bool is_stealthily,
                                 bool /*is_auto_reply*/, bool is_auto_welcome, std::u16string_view html) {
  auto e = engine();
  if (!e) return false;
  if (Illegal(html)) return Refuse(*e, kIllegalTip);
  const TUserInRoomInfo own = e->GetMyInRoomInfo();
  if (UserLevel(own) == kGuest) return Refuse(*e, u"游客不能发言");
  std::optional<TUserInRoomInfo> receiver;
  // Id 0 means everybody and leaves receiver empty, which is why the hidden check below tests
  // receiver before reading it.
  if (user_id_to != 0) {
    receiver = e->GetUserRoomInfo(user_id_to);
    if (!receiver) return Refuse(*e, u"用户已离开！");
  }
  if (is_stealthily && user_id_to == 0) return Refuse(*e, u"悄悄话不能对大家说");
  // Everybody is never hidden.
  if (!is_stealthily && receiver && Hidden(*receiver)) return Refuse(*e, u"对方隐身，请私聊");

  // The type follows from the receiver and from who may see the line. To everybody it stays 2; to
  // user 7 it is 1 when spoken openly by a visible user, 3 when whispered or when the sender is
  // hidden, and 24 when such a line is the automatic welcome.
  uint8_t type = kPublicToAll;
  if (user_id_to != 0) {
    // Both conditions are needed: a hidden sender's open line to one user would otherwise go out
    // publicly and reveal that user's presence.
    if (!is_stealthily && !Hidden(own)) {
      type = kPublicToOne;
    } else if (is_auto_welcome) {
      auto config = deps_.config != nullptr ? deps_.config->load() : nullptr;
      const bool no_name = config && config->RoomConfig().NoWelcomeName;
      // The welcome returns here, before the ShowMySendChat call at the end. Without a
      // configuration no_name is false.
      return e->SendWelcomeMessage(user_id_to, kWelcome, html, no_name);
    } else {
      // A hidden user's line to one user goes as private chat.
      type = kPrivate;
    }
  } else if (Hidden(own)) {
    return Refuse(*e, u"您处于隐身状态，不能对大家说");
  }
  // The order matters: when ShowMySendChat fails, && stops and nothing is sent. When only the send
  // fails, the line has already been shown and the result is still false.
  return e->ShowMySendChat(type, user_id_to, html) && e->SendChatMessage(user_id_to, type, html);
}

bool RoomChatActions::DoSendQuickMsg(std::u16string_view msg) {
  const ChatTarget target =
      deps_.room.chat_centre != nullptr ? deps_.room.chat_centre->CurrentTarget() : ChatTarget{};
  // Goes through the same checks as typed text, so a quick reply can be refused, for instance when
  // the target has left.
  return DoSendChat(target.id, target.nick, target.stealthily, false, false, msg);
}

void RoomChatActions::ShowQuickReply(ScreenPoint cursor) {
  QuickReplyWindow* window = deps_.actions.quick_reply;
  if (window != nullptr) window->Show(PlaceQuickReply(cursor, window->Size()));
}

void RoomChatActions::SendAutoWelcome(uint32_t receiver_id, std::u16string_view text) {
  // Stealthy must be true here. With false, a visible sender's welcome would take the public
  // branch of DoSendChat and never reach the welcome type.
  DoSendChat(receiver_id, u"", true, false, true, text);
}

void RoomChatActions::CheckAutoReply(uint32_t receiver_id) {
  // The store copies the configuration under its own lock: the user-interface
  // thread may be changing it right now.
  auto config = deps_.config != nullptr ? deps_.config->load() : nullptr;
  if (!config) return;
  const common::TRoomConfig room = config->RoomConfig();
  if (!room.AutoReply) return;
  auto e = engine();
  if (!e) return;
  // An empty configured text falls back to the built-in one. The reply goes straight to the engine
  // rather than through DoSendChat, so it makes no ShowMySendChat call.
  e->SendChatMessage(receiver_id, kAutoReply, room.AutoReplyStr.empty() ? kDefaultAutoReply : room.AutoReplyStr);
}

void RoomChatActions::DoSendHorn(uint8_t info_type, bool b_room_id, std::u16string_view html) {
  auto e = engine();
  if (!e) return;
  const uint32_t own_id = e->GetMyInRoomInfo().UserID;
  // The checks form one chain, so the user sees a single tip, and the right to send horns is
  // tested before the text.
  if (!e->CheckUserState(own_id, common::TUserStateType::usCanSendHorn)) {
    Refuse(*e, u"您被禁止发送喇叭！");
  } else if (html.empty()) {
    Refuse(*e, kEmptyTip);
  } else if (Illegal(html)) {
    Refuse(*e, kIllegalTip);
  } else {
    e->SendHorn(info_type, b_room_id, html);
  }
}

void RoomChatActions::DoSendNotice(uint8_t info_type, std::u16string_view html, bool test) {
  auto e = engine();
  if (!e) return;
  // The dialog opens for managers only; a demoted manager's open dialog
  // must not send either.
  if (MngLevel(e->GetMyInRoomInfo()) < 2) {
    Refuse(*e, u"只有管理员才能使用广播！");
  } else if (html.empty()) {
    Refuse(*e, kEmptyTip);
  } else if (Illegal(html)) {
    Refuse(*e, kIllegalTip);
  } else {
    // The configured notice font, not the built-in one.
    e->SendNotice(info_type, html, false, test);
  }
}

void RoomChatActions::ShowRoomNotice() {
  auto e = engine();
  if (!e) return;
  // The same threshold as in DoSendNotice; the two must change together, or the dialog would open
  // for users whose notices are then refused.
  if (MngLevel(e->GetMyInRoomInfo()) < 2) {
    Refuse(*e, u"只有管理员才能使用广播！");
  } else if (deps_.actions.notice_dialog != nullptr) {
    deps_.actions.notice_dialog->Show();
  }
}

void RoomChatActions::DoSendSetRoomMsg(std::u16string_view msg, uint8_t type) {
  auto e = engine();
  if (!e) return;
  // The text is checked before the right, so a forbidden text gets its own tip whoever wrote it.
  // Unlike horns and notices, an empty text is not refused here.
  if (Illegal(msg)) {
    Refuse(*e, kIllegalTip);
  } else if (DoCheckEditRoomMsg()) {
    e->SendSetRoomMsg(msg, type);
  } else {
    Refuse(*e, u"您没有发布房间公告的权限！");
  }
}

bool RoomChatActions::DoCheckEditRoomMsg() {
  auto e = engine();
  // Room texts need level 3 or more, one above what notices ask for; level 2 may broadcast but not
  // edit. Without an engine the answer is no.
  return e && MngLevel(e->GetMyInRoomInfo()) > 2;
}

void RoomChatActions::DoSendAccalim(uint32_t user_id_to) {
  auto e = engine();
  if (!e) return;
  if (UserLevel(e->GetMyInRoomInfo()) == kGuest) {
    Refuse(*e, u"游客不能喝彩");
  } else {
    e->SendAccalim(user_id_to);
  }
}

// ---------------------------------------------------------------- links

void RoomChatActions::OnLink(const LinkEvent& event) {
  using K = LinkEvent::Kind;
  // Most handlers read the event's args, but selection reads its address and the user menu its
  // number and position. The folder link needs nothing from the event.
  switch (event.kind) {
    case K::Select:
      DoSelectLink(event);
      break;
    case K::TransLogin:
      DoTransLogin(event);
      break;
    case K::TransBouns:
      DoTransBouns(event);
      break;
    case K::TransGift:
      DoTransGift(event);
      break;
    case K::AskAcceptMic:
      DoAnswerAskMic(event);
      break;
    case K::AskP2PMic:
      DoAnswerAskP2P(event);
      break;
    case K::ReqPrivateMic:
      DoRequestPrivateMic(event);
      break;
    case K::OpenFile:
      DoOpenSnapshotFolder();
      break;
    case K::EnterRoom:
      DoEnterRoomLink(event);
      break;
    case K::PopupUserMenu:
      DoPopupUserMenu(static_cast<uint32_t>(event.number), event.at);
      break;
    case K::GoHongBao:
    case K::OpenApp:
      // Red envelopes and apps are the gift side's.
      if (deps_.actions.gift_links != nullptr) deps_.actions.gift_links->OnLink(event);
      break;
  }
}

void RoomChatActions::Forward(const LinkEvent& event, std::u16string_view refusal) {
  auto e = engine();
  if (!e) return;
  // Level 2 and up may forward, as with notices. The caller supplies the refusal, since thanks for
  // gifts have their own wording.
  if (MngLevel(e->GetMyInRoomInfo()) <= 1) {
    Refuse(*e, refusal);
    return;
  }
  // The text as the formatter wrote it: its segments are decoded exactly, so
  // a "`" or a "%60" in it arrives as typed.
  std::u16string text;
  // Puts back the slashes between the segments: "a", "b" and "c" become "a/b/c", with none at
  // either end.
  for (size_t i = 0; i < event.args.size(); ++i) {
    if (i > 0) text += u'/';
    text += event.args[i];
  }
  // The third argument selects the built-in font here, whereas DoSendNotice passes false for the
  // configured one.
  e->SendNotice(kRoomNotice, text, true, false);
}

void RoomChatActions::DoTransLogin(const LinkEvent& event) {
  Forward(event, u"您不是管理员，不能转发！");
}

void RoomChatActions::DoTransBouns(const LinkEvent& event) {
  Forward(event, u"您不是管理员，不能转发！");
}

void RoomChatActions::DoTransGift(const LinkEvent& event) {
  Forward(event, u"您不是管理员，不能转发感谢！");
}

void RoomChatActions::AnswerMic(const LinkEvent& event, bool p2p) {
  // "answer/sender": the answer "1" or "0", the sender a link id; anything
  // else is not an answer.
  if (event.args.size() != 2) return;
  const std::u16string& answer = event.args[0];
  // Args "1" and "1234" accept user 1234 and "0" declines. A malformed link is dropped without a
  // tip, so it can't be taken for a refusal.
  if (answer != u"1" && answer != u"0") return;
  const auto sender = LinkId(event.args[1]);
  if (!sender) return;
  auto e = engine();
  if (!e) return;
  if (p2p) {
    e->AnsAskP2PMic(*sender, answer == u"1");
  } else {
    e->AnsAskAcceptMic(*sender, answer == u"1");
  }
}

void RoomChatActions::DoAnswerAskMic(const LinkEvent& event) {
  AnswerMic(event, false);
}

void RoomChatActions::DoAnswerAskP2P(const LinkEvent& event) {
  AnswerMic(event, true);
}

void RoomChatActions::DoRequestPrivateMic(const LinkEvent& event) {
  if (event.args.size() != 1) return;
  const auto user_id = LinkId(event.args[0]);
  if (!user_id) return;
  auto e = engine();
  if (!e) return;
  const auto target = e->GetUserRoomInfo(*user_id);
  // The order guards the dereference of target in CheckOA. A user who has left or a missing
  // authority port counts as not allowed and gets the same tip.
  const bool allowed = target && deps_.room.authority != nullptr &&
                       deps_.room.authority->CheckOA(e->GetMyInRoomInfo(), *target, kPrivateMicRight);
  if (allowed) {
    e->RecvPrivateMicReq(*user_id);
  } else {
    Refuse(*e, u"您没有权限连接私麦，升级会员享有更多权限！");
  }
}

void RoomChatActions::DoEnterRoomLink(const LinkEvent& event) {
  if (event.args.empty()) return;
  // Only the first segment is read; further ones are ignored, unlike in the mic links, which need
  // an exact count.
  const auto room_id = LinkId(event.args[0]);
  if (room_id && deps_.actions.hall != nullptr) deps_.actions.hall->PostEnterRoom(*room_id);
}

void RoomChatActions::DoOpenSnapshotFolder() {
  // The folder the mic frames save in (the Documents one when the program
  // folder cannot be written).
  if (deps_.actions.desktop != nullptr)
    deps_.actions.desktop->OpenFolder(av::mic_save_folder({}, platform::program_folder(), platform::documents_folder()));
}

void RoomChatActions::DoSelectLink(const LinkEvent& event) {
  const size_t at = event.address.find(chat_link::kUserPrefix);
  if (at == std::u16string::npos) return;
  // Everything after the prefix must be the id: the prefix followed by "1234" selects user 1234,
  // while "1234/x" selects nobody.
  const auto user_id = LinkId(std::u16string_view(event.address).substr(at + chat_link::kUserPrefix.size()));
  if (!user_id) return;
  auto e = engine();
  if (!e) return;
  // A click on one's own name changes no target but still posts the locate request below. For
  // another user who has left, the return skips that request too.
  if (*user_id != static_cast<uint32_t>(e->GetMyInRoomInfo().UserID)) {
    const auto user = e->GetUserRoomInfo(*user_id);
    if (!user) return;
    SetChatGiftTarget(*user_id, user->NickName.str(), true);
  }
  if (deps_.actions.room_queue != nullptr) deps_.actions.room_queue->PostLocateUser(*user_id);
}

void RoomChatActions::DoPopupUserMenu(uint32_t user_id, ScreenPoint at) {
  auto e = engine();
  if (!e || !e->GetUserRoomInfo(user_id)) return;
  // The row is selected for the eye; the popup makes the user the target.
  if (deps_.room.member_list != nullptr) deps_.room.member_list->LocationUser(user_id);
  if (deps_.actions.user_menu != nullptr) deps_.actions.user_menu->Popup(user_id, at);
}

void RoomChatActions::DoSelectUser(uint32_t user_id, std::u16string_view /*nick_name*/) {
  // The row is located before any check, so mic keepers and the user's own row are still
  // highlighted although they never become a target.
  if (deps_.room.member_list != nullptr) deps_.room.member_list->LocationUser(user_id);
  auto e = engine();
  if (!e) return;
  const auto user = e->GetUserRoomInfo(user_id);
  // The nick passed in is ignored; the engine's current one is used for the target.
  if (!user || UserLevel(*user) == kMicKeeper || user_id == static_cast<uint32_t>(e->GetMyInRoomInfo().UserID)) return;
  SetChatGiftTarget(user_id, user->NickName.str(), true);
}

void RoomChatActions::SetChatGiftTarget(uint32_t user_id, std::u16string_view nick, bool is_add) {
  auto e = engine();
  if (!e) return;
  // The user is never a target of their own, so this returns before any list is touched.
  if (user_id == static_cast<uint32_t>(e->GetMyInRoomInfo().UserID)) return;
  ChatCentre* centre = deps_.room.chat_centre;
  RoomWindows* windows = deps_.room.room_windows;
  const auto user = e->GetUserRoomInfo(user_id);
  // A user the engine no longer knows is removed everywhere, whatever is_add says, so no line or
  // gift stays aimed at someone who left.
  if (!user) {
    if (centre != nullptr) {
      centre->RemoveTarget(user_id);
      centre->RemoveGiftUser(user_id);
    }
    if (windows != nullptr) windows->UserGone(user_id);
    return;
  }
  if (UserLevel(*user) == kMicKeeper) return;
  // A blank nick stops only a pick; a state change with a blank nick still goes through.
  if (is_add && Blank(nick)) return;
  if (centre != nullptr) {
    centre->SetChatGiftTarget(user_id, nick, is_add);
    // The gift panel lists and selects the user only when the user was
    // picked; a state change renames a listed user and selects nobody, so
    // that a paid gift never goes to a member the user did not choose.
    const std::u16string engine_nick = user->NickName.str();
    // The view points into engine_nick, which must stay alive until the call returns. This list
    // takes the engine's nick, the chat centre and the dialogs the caller's.
    centre->AppendGiftUser(user_id, std::u16string_view(engine_nick).substr(0, FitUnits(engine_nick, kGiftNickUnits)),
                           is_add);
  }
  if (windows != nullptr) windows->SetDialogUser(user_id, nick, is_add);
}

// ---------------------------------------------------------------- emoticons

void RoomChatActions::ShowEmotionForm(EmotionWindow type) {
  EmotionPicker* picker = deps_.actions.emotion_picker;
  if (picker == nullptr) return;
  // Stays empty when the requested window's port is missing; the picker is then not shown at all.
  std::optional<PickerAnchor> anchor;
  switch (type) {
    case EmotionWindow::Chat:
      if (deps_.room.chat_centre != nullptr) anchor = deps_.room.chat_centre->EmotionAnchor();
      break;
    case EmotionWindow::Notice:
      if (deps_.actions.notice_dialog != nullptr) anchor = deps_.actions.notice_dialog->EmotionAnchor();
      break;
    case EmotionWindow::Horn:
      if (deps_.actions.horn_dialog != nullptr) anchor = deps_.actions.horn_dialog->EmotionAnchor();
      break;
  }
  if (anchor) picker->Show(type, PlaceEmotionPicker(*anchor, picker->Size(), type));
}

bool RoomChatActions::DoChatInsertEmotion(std::u16string_view file) {
  // False when there is no chat centre; the horn and notice versions below answer the same way for
  // their dialogs.
  return deps_.room.chat_centre != nullptr && deps_.room.chat_centre->InsertEmotion(file);
}

bool RoomChatActions::DoHornInsertEmotion(std::u16string_view file) {
  return deps_.actions.horn_dialog != nullptr && deps_.actions.horn_dialog->InsertEmotion(file);
}

bool RoomChatActions::DoNoticeInsertEmotion(std::u16string_view file) {
  return deps_.actions.notice_dialog != nullptr && deps_.actions.notice_dialog->InsertEmotion(file);
}

bool RoomChatActions::DoCheckEmotionLevel(int index) {
  // Other groups are open to everyone, guests included, and need no engine.
  if (index != 1 && index != 2) return true;
  auto e = engine();
  if (!e) return false;
  const uint8_t level = UserLevel(e->GetMyInRoomInfo());
  // Level 4 opens group 1 but not group 2; level 9 opens both.
  if (index == 1 && level < kVipLevel) return Refuse(*e, u"您不能使用VIP表情，办理会员享受更多特权！");
  if (index == 2 && level < kNobleLevel) return Refuse(*e, u"您不能使用贵族表情，办理会员享受更多特权！");
  return true;
}

}  // namespace client::room
