/*
 * Turns the engine's room messages into calls on the room's ports, such as the member list, the
 * mic views and the chat views. A handler that needs more than its message carries loads the
 * engine, reads the user's record and passes on a plain row or update. Gift lines take another
 * path: they wait in the shared queue until DisplayGiftMsg drains them into ShowInfo. Leaving or
 * losing the room runs a fixed list of reset parts in order. Ports may be null, and a call to a
 * missing one is skipped.
 */
#include "client/room/RoomController.h"

#include <exception>
#include <string>

#include "client/room/InfoRouting.h"
#include "platform/Messages.h"

namespace client::room {

namespace {

using common::TUserStateType;

// The operation number MaySeeHidden passes to CheckOA for a hidden user other than oneself.
constexpr uint8_t kSeeHiddenRight = 9;

uint8_t ord(auto e) {
  return common::ordinal(e);
}

template <class E>
uint8_t raw(const common::Enum8<E>& e) {
  return e.raw();
}

}  // namespace

// The link kinds a view of this role reacts to, as a mask with one bit per kind. The sets differ
// on purpose of the role: EnterRoom is bound in the private and horn views but not in the public
// one, and the to-me view binds nothing.
uint32_t BoundLinkKinds(ViewRole role) {
  using K = LinkEvent::Kind;
  switch (role) {
    case ViewRole::Public:
      return LinkKindBit(K::TransBouns) | LinkKindBit(K::TransLogin) | LinkKindBit(K::PopupUserMenu) |
             LinkKindBit(K::Select);
    case ViewRole::Private:
      return LinkKindBit(K::TransBouns) | LinkKindBit(K::TransGift) | LinkKindBit(K::EnterRoom) |
             LinkKindBit(K::PopupUserMenu) | LinkKindBit(K::AskAcceptMic) | LinkKindBit(K::ReqPrivateMic) |
             LinkKindBit(K::OpenFile) | LinkKindBit(K::TransLogin) | LinkKindBit(K::AskP2PMic) |
             LinkKindBit(K::Select) | LinkKindBit(K::GoHongBao) | LinkKindBit(K::OpenApp);
    case ViewRole::Horn:
      return LinkKindBit(K::PopupUserMenu) | LinkKindBit(K::EnterRoom);
    case ViewRole::ToMe:
      return 0;
  }
  // Reached only by a value outside the listed roles; such a view binds no links.
  return 0;
}

RoomController::RoomController(platform::Slot<engine::IClientEngine>* engine, RoomPorts ports,
                               GiftLineQueue& queue, Later later)
    : engine_(engine), ports_(ports), queue_(queue), later_(std::move(later)) {}

// Null both when no slot was given and when the slot is empty, so callers test the result. They
// keep it in a local for the whole handler, which lets one handler work with one engine even if
// the slot changes meanwhile.
platform::RefPtr<engine::IClientEngine> RoomController::engine() const {
  return engine_ != nullptr ? engine_->load() : nullptr;
}

// Runs the work at once, or hands it to later_ when the thread is serving another thread's send,
// because the sender stays blocked until the handler returns. Without later_ the work runs at once
// even then. As it may run after the caller has returned, the work must not capture the caller's
// locals by reference.
void RoomController::Modal(std::function<void()> work) {
  if (platform::serving_cross_thread_send() && later_) {
    later_(std::move(work));
  } else {
    work();
  }
}

void RoomController::ShowInfo(std::u16string_view info, uint8_t info_type) {
  // The result is a set, so one fragment can be appended to several views: kind 26 gives 4 | 8 =
  // 12, which passes the private and the to-me tests and fails the other two.
  const uint8_t views = RouteInfo(info_type);
  if ((views & kPublicView) != 0 && ports_.chat_centre != nullptr)
    ports_.chat_centre->PublicView().AppendHtml(info);
  if ((views & kHornView) != 0 && ports_.horn_view != nullptr) ports_.horn_view->AppendHtml(info);
  if ((views & kPrivateView) != 0 && ports_.chat_centre != nullptr)
    ports_.chat_centre->PrivateView().AppendHtml(info);
  if ((views & kToMeView) != 0 && ports_.chat_centre != nullptr)
    ports_.chat_centre->ToMeView().AppendHtml(info);
}

// Whether the own user may see this user in the list. The cheap answers come first: oneself and
// anyone not hidden are visible, and only a hidden other user costs a rights check. Without an
// authority port, hidden users stay unseen.
bool RoomController::MaySeeHidden(const engine::IClientEngine& /*e*/, const common::TUserInRoomInfo& own,
                                  const common::TUserInRoomInfo& user) const {
  if (static_cast<uint32_t>(user.UserID) == static_cast<uint32_t>(own.UserID)) return true;
  if (user.State.OnLineState.raw() != ord(common::TOnlineState::osHide)) return true;
  return ports_.authority != nullptr && ports_.authority->CheckOA(own, user, kSeeHiddenRight);
}

void RoomController::On(const AddInfoToViewMsg& m) {
  ShowInfo(m.info, m.info_type);
}

// Serves both the listing of users already present and live arrivals, told apart by
// is_show_in_room. The message carries little more than the id, so the row is filled from the
// engine's record; without that record neither the row nor the welcome follows.
void RoomController::On(const UserEnterRoomMsg& m) {
  auto e = engine();
  if (!e) return;
  const auto user_id = static_cast<uint32_t>(m.user_id);
  const auto found = e->GetUserRoomInfo(user_id);
  if (!found) return;
  const common::TUserInRoomInfo& user = *found;
  const common::TUserInRoomInfo own = e->GetMyInRoomInfo();
  const bool is_own = user_id == static_cast<uint32_t>(own.UserID);

  if (ports_.member_list != nullptr) {
    MemberRow row;
    row.user_id = user_id;
    row.nick_name = user.NickName.str();
    row.face_id = user.HeadImgIndex;
    row.user_level = raw(user.UserLevel);
    row.mng_level = raw(user.State.MngLevel);
    row.special_level = raw(user.State.SpecialLevel);
    row.consume_level = raw(user.State.ConsumeStar);
    row.online_state = raw(user.State.OnLineState);
    // The device and speech flags are asked of the engine rather than read from the record, so its
    // rules for them stay in one place.
    row.has_dev = e->CheckUserState(user, TUserStateType::usHaveDev);
    row.mic_state = raw(user.State.MicState);
    row.seal_id = user.SealID;
    row.week_star = raw(user.WeekStar);
    row.can_say = e->CheckUserState(user, TUserStateType::usCanSpeak);
    row.can_see_dev = e->CheckUserState(user, TUserStateType::usCanSeeDev);
    row.can_see_hide = MaySeeHidden(*e, own, user);
    row.is_show_in_room = m.is_show_in_room;
    ports_.member_list->AddUser(row);
  }

  // The automatic welcome goes to live arrivals only, never for the list.
  if (m.is_show_in_room || is_own) return;
  // Only an own management level of 2 or more sends welcomes; levels 0 and 1 stop here.
  if (own.State.MngLevel.raw() < 2 || ports_.room_options == nullptr || ports_.chat_sender == nullptr) return;
  const AutoWelcome welcome = ports_.room_options->AutoWelcomeSetting();
  // An enabled welcome with an empty text sends nothing.
  if (!welcome.enabled || welcome.text.empty()) return;
  ports_.chat_sender->SendAutoWelcome(user_id, welcome.text);
}

void RoomController::On(const InitPublicMicInfoMsg& m) {
  // Only mic 1 is set up here; the message for any other mic is dropped before the engine is
  // asked.
  if (m.mic_id != 1 || ports_.mic_views == nullptr) return;
  auto e = engine();
  if (!e) return;
  const common::TUserMicInfo mic = e->GetMicInfo(1);
  // The same threshold as for the automatic welcome: above 1 means level 2 and up.
  const bool is_mng = e->GetMyInRoomInfo().State.MngLevel.raw() > 1;
  ports_.mic_views->InitPublicMic(mic, is_mng);
}

void RoomController::On(const SetMyWawaCountMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->SetMyWawaCount(m.count, m.mic_state);
}

void RoomController::On(const UserUpMicMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->UserUpMic(m);
}

void RoomController::On(const UpdateUserMicOrderMsg& /*m*/) {}

void RoomController::On(const UserDownMicMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->UserDownMic(m.user_id, m.mic_state);
}

void RoomController::On(const StarRecvPrivateMicMsg& m) {
  if (ports_.mic_views != nullptr && m.mic_info != nullptr)
    ports_.mic_views->StartPrivateReceive(*m.mic_info);
}

// Works from the id alone and never asks the engine, so it also holds when the user's record is
// already gone.
void RoomController::On(const UserExitRoomMsg& m) {
  if (ports_.member_list != nullptr) ports_.member_list->DeleteUser(m.user_id);
  if (ports_.chat_centre != nullptr) {
    ports_.chat_centre->RemoveTarget(m.user_id);
    // A leaver cannot be given to: it goes from the gift panel too.
    ports_.chat_centre->RemoveGiftUser(m.user_id);
  }
  if (ports_.room_windows != nullptr) ports_.room_windows->RemoveUser(m.user_id);
}

void RoomController::On(const UpdateNickAndHeadMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->SetOwnNick(m.nick);
}

void RoomController::On(const ShowSelfInfoMsg& m) {
  // A new room login (also after a stall, when the engine lists the users
  // again): members kept from before would include leavers.
  if (ports_.member_list != nullptr) {
    // This has to come before the new login's users are added, since it would drop their rows as
    // well.
    ports_.member_list->DeleteAllUser();
    ports_.member_list->SetUserID(static_cast<uint32_t>(m.user_id));
  }
  if (ports_.chat_centre != nullptr) ports_.chat_centre->ShowMoney(m.user_money);
}

void RoomController::On(const UpdateUserMoneyMsg& m) {
  if (ports_.chat_centre != nullptr) ports_.chat_centre->ShowMoney(m.user_money);
}

void RoomController::On(const ClearViewBySelfMsg& m) {
  ResetRoom(m.mic_state);
}

void RoomController::On(const ClearGiftViewMsg& /*m*/) {}

void RoomController::On(const ShowRoomTitleMsg& m) {
  if (ports_.announcement != nullptr) ports_.announcement->ShowTitle(m.room_title);
}

void RoomController::On(const AddBounInfoMsg& /*m*/) {}

void RoomController::On(const ShowCollectRoomTipMsg& m) {
  auto e = engine();
  if (e) e->ShowTips(m.ok ? u"收藏房间成功!" : u"收藏房间失败!");
}

// Brings everything that shows this user up to date from the engine's current record, not from the
// message, which supplies the id. Several updates in quick succession therefore each show the
// latest state.
void RoomController::On(const UpdateUserStateMsg& m) {
  auto e = engine();
  if (!e) return;
  const auto found = e->GetUserRoomInfo(m.user_id);
  // No record means the user is no longer in the room: the chat target and the user's windows are
  // dropped, and there is nothing to update. The member row is left to UserExitRoomMsg.
  if (!found) {
    if (ports_.chat_centre != nullptr) ports_.chat_centre->RemoveTarget(m.user_id);
    if (ports_.room_windows != nullptr) ports_.room_windows->UserGone(m.user_id);
    return;
  }
  const common::TUserInRoomInfo& user = *found;
  const common::TUserInRoomInfo own = e->GetMyInRoomInfo();
  const std::u16string nick = user.NickName.str();
  if (ports_.member_list != nullptr) {
    MemberUpdate u;
    u.user_id = m.user_id;
    u.nick_name = nick;
    u.face_index = user.HeadImgIndex;
    u.can_say = e->CheckUserState(user, TUserStateType::usCanSpeak);
    u.mic_state = raw(user.State.MicState);
    u.mic_order_index = user.State.MicOrderIndex;
    u.mng_level = raw(user.State.MngLevel);
    u.online_state = raw(user.State.OnLineState);
    u.seal_id = user.SealID;
    u.can_see_hide = MaySeeHidden(*e, own, user);
    // The record's levels too: a level or week star gained in the room shows.
    u.has_levels = true;
    u.user_level = raw(user.UserLevel);
    u.special_level = raw(user.State.SpecialLevel);
    u.consume_level = raw(user.State.ConsumeStar);
    u.week_star = raw(user.WeekStar);
    u.has_dev = e->CheckUserState(user, TUserStateType::usHaveDev);
    u.can_see_dev = e->CheckUserState(user, TUserStateType::usCanSeeDev);
    ports_.member_list->UpdateUserInfo(u);
  }
  // Exactly one receiver gets the new nick: chat_targets when it is set, otherwise the chat
  // centre. Telling both would apply the change twice.
  if (ports_.chat_targets != nullptr) {
    ports_.chat_targets->SetChatGiftTarget(m.user_id, nick, false);
  } else if (ports_.chat_centre != nullptr) {
    ports_.chat_centre->SetChatGiftTarget(m.user_id, nick, false);
  }
  if (ports_.mic_views != nullptr) ports_.mic_views->UpdateUser(m.user_id, nick, raw(user.UserLevel));
}

void RoomController::On(const ShowFireWorksMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->ShowFireWorks(m);
}

void RoomController::On(const CloseAllAVMsg& m) {
  CloseAV(m.mic_state);
}

void RoomController::On(const SetVoiceCountMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->SetVoiceCount(m.voice_count);
}

void RoomController::On(const FlashMyWindowMsg& /*m*/) {
  // The room window lives inside the hall and is never the foreground window
  // itself, so the program always asks for attention.
  if (ports_.attention != nullptr) ports_.attention->Alert();
}

void RoomController::On(const ShowUserInfoMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->ShowUserInfo(m);
}

void RoomController::On(const ShowUserIPInfoMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->ShowUserIPInfo(m.info);
}

// Rows come in one at a time through UserEnterRoomMsg; ShowUsers is called once, after the last of
// them.
void RoomController::On(const UserListFinishedMsg& /*m*/) {
  if (ports_.member_list != nullptr) ports_.member_list->ShowUsers();
}

void RoomController::On(const ChangeUserAVSendStateMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->ChangeUserAVSendState(m);
}

void RoomController::On(const SetMicManageMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->SetMicManage(m.is_mng);
}

void RoomController::On(const RefreshRoomMngMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->RefreshRoomMng(m.mng_level);
}

void RoomController::On(const ResetNewMicOrderMsg& m) {
  if (ports_.member_list != nullptr) ports_.member_list->ResetMicOrder(m.mic_users);
}

void RoomController::On(const UserSwitchMicMsg& m) {
  // Mic 1 only, as in InitPublicMicInfoMsg; a switch on any other mic is ignored.
  if (m.mic_id == 1 && ports_.mic_views != nullptr) ports_.mic_views->UserSwitchMic(m.mic_id, m.is_open);
}

void RoomController::On(const UserManageMicMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->UserManageMic(m);
}

void RoomController::On(const UserAddMicTimeMsg& m) {
  if (ports_.mic_views != nullptr) ports_.mic_views->UserAddMicTime(m);
}

void RoomController::On(const ReSendAVMsg& m) {
  // mic_info is a pointer in the message and may be null; it is dereferenced only after this
  // check, and the port gets a reference.
  if (ports_.mic_views != nullptr && m.mic_info != nullptr)
    ports_.mic_views->ReSendAV(*m.mic_info, m.mic_state);
}

void RoomController::On(const ReReceiveAVMsg& m) {
  if (ports_.mic_views != nullptr && m.mic_info != nullptr)
    ports_.mic_views->ReReceiveAV(*m.mic_info, m.mic_state, m.sender_id);
}

void RoomController::On(const SetTransViewMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->SetTransView(m.state, m.room_id);
}

void RoomController::On(const SetTransSateListMsg& m) {
  if (ports_.room_windows != nullptr) ports_.room_windows->SetTransStateList(m.list);
}

// GiftPanel stands in this list but not in ResetRoom's, which has Lecturer and RelayTab instead. A
// part added to one list does not reach the other, so a new one has to be considered for both.
void RoomController::On(const ClearAllViewMsg& m) {
  // The engine lost the room for good: the same reset as leaving, in the
  // order this message always had (no lecturer panel, no relay tab).
  static constexpr ResetPart kLostRoom[] = {
      ResetPart::GiftQueue,   ResetPart::CloseAV,       ResetPart::MemberList, ResetPart::GiftPanel,
      ResetPart::MuteButtons, ResetPart::GiftAnimation, ResetPart::ChatCentre, ResetPart::HornView,
      ResetPart::WebWindows,  ResetPart::Bag,           ResetPart::Configs,    ResetPart::BatchSend,
      ResetPart::QueueButton, ResetPart::Mic1,          ResetPart::SubWindows};
  Reset(kLostRoom, m.mic_state);
}

void RoomController::On(const ClearGiftViewMessageMsg& /*m*/) {
  // Clears only what is already shown; lines still waiting in the gift queue stay there and appear
  // with the next drain.
  if (ports_.chat_centre != nullptr) ports_.chat_centre->PublicView().ClearView();
}

// Shows all waiting gift lines in one go. The loop has to run until Take answers nothing, because
// that is what lowers the processing flag; were it left early, Enqueue would go on telling callers
// that no post is needed and new lines would wait unseen.
void RoomController::On(const DisplayGiftMsg& /*m*/) {
  // Several posts may follow one burst; the later ones find the queue empty and stop here.
  if (!queue_.BeginDrain()) return;
  // Lines queued while this runs are taken by it; the lock is held only
  // inside Take.
  while (auto line = queue_.Take()) {
    // The loop tests whether there is a line, not whether it has text, so an empty line is skipped
    // without ending the drain. Kind 18 routes to the public view.
    if (!line->empty()) ShowInfo(*line, 18);
  }
}

void RoomController::ResetRoom(common::TMicState mic_state) {
  // The drain flag goes with the queue, under its lock.
  static constexpr ResetPart kLeaving[] = {
      ResetPart::Lecturer,   ResetPart::CloseAV,     ResetPart::GiftQueue,   ResetPart::ChatCentre,
      ResetPart::HornView,   ResetPart::MemberList,  ResetPart::MuteButtons, ResetPart::GiftAnimation,
      ResetPart::WebWindows, ResetPart::RelayTab,    ResetPart::Bag,         ResetPart::Configs,
      ResetPart::BatchSend,  ResetPart::QueueButton, ResetPart::Mic1,        ResetPart::SubWindows};
  Reset(kLeaving, mic_state);
}

// Runs the parts in list order, each in its own try block: if the member list throws, the failure
// is logged under its name and the remaining parts still run. Work that Modal hands to later_ runs
// after this and is not covered by the catch.
void RoomController::Reset(std::span<const ResetPart> parts, common::TMicState mic_state) {
  for (const ResetPart part : parts) {
    try {
      ResetOne(part, mic_state);
    } catch (const std::exception& e) {
      if (log_) log_(std::string("room reset: ") + ResetPartName(part) + " failed: " + e.what());
    } catch (...) {
      if (log_) log_(std::string("room reset: ") + ResetPartName(part) + " failed");
    }
  }
}

// The names used in the failure log. The switch has no default, so compilers that check enum
// switches can point out a part that was added without a name.
const char* RoomController::ResetPartName(ResetPart part) {
  switch (part) {
    case ResetPart::Lecturer:
      return "lecturer";
    case ResetPart::CloseAV:
      return "close av";
    case ResetPart::GiftQueue:
      return "gift queue";
    case ResetPart::ChatCentre:
      return "chat centre";
    case ResetPart::HornView:
      return "horn view";
    case ResetPart::MemberList:
      return "member list";
    case ResetPart::GiftPanel:
      return "gift panel";
    case ResetPart::MuteButtons:
      return "mute buttons";
    case ResetPart::GiftAnimation:
      return "gift animation";
    case ResetPart::WebWindows:
      return "web windows";
    case ResetPart::RelayTab:
      return "relay tab";
    case ResetPart::Bag:
      return "bag";
    case ResetPart::Configs:
      return "configs";
    case ResetPart::BatchSend:
      return "batch send";
    case ResetPart::QueueButton:
      return "queue button";
    case ResetPart::Mic1:
      return "mic 1";
    case ResetPart::SubWindows:
      return "sub-windows";
  }
  // Only for a value outside the enumeration, so that the log line can still be built.
  return "?";
}

// Carries out one part and may throw; Reset does the catching. A part whose port is missing counts
// as done.
void RoomController::ResetOne(ResetPart part, common::TMicState mic_state) {
  const RoomPorts& p = ports_;
  switch (part) {
    case ResetPart::Lecturer:
      if (p.room_options) p.room_options->ClearLecturer();
      break;
    case ResetPart::CloseAV:
      // Inside a cross-thread send the mic work is put off, so parts listed after this one can run
      // before the mic views have stopped.
      CloseAV(mic_state);
      break;
    case ResetPart::GiftQueue:
      // Also lowers the drain flag, so the next Enqueue asks for a new post.
      queue_.Clear();
      break;
    case ResetPart::ChatCentre:
      if (p.chat_centre) p.chat_centre->ClearView();
      break;
    case ResetPart::HornView:
      if (p.horn_view) p.horn_view->ClearView();
      break;
    case ResetPart::MemberList:
      if (p.member_list) p.member_list->DeleteAllUser();
      break;
    case ResetPart::GiftPanel:
      if (p.chat_centre) p.chat_centre->ClearGiftPanel();
      break;
    case ResetPart::MuteButtons:
      if (p.mic_views) p.mic_views->ReleaseMuteButtons();
      break;
    case ResetPart::GiftAnimation:
      if (p.room_windows) p.room_windows->HideGiftAnimation();
      break;
    case ResetPart::WebWindows:
      if (p.room_windows) p.room_windows->ClearWebWindows();
      break;
    case ResetPart::RelayTab:
      if (p.room_windows) p.room_windows->HideRelayTab();
      break;
    case ResetPart::Bag:
      if (p.room_windows) p.room_windows->ClearBag();
      break;
    case ResetPart::Configs:
      // The one part that calls for saving instead of clearing or hiding.
      if (p.room_options) p.room_options->SaveConfigs();
      break;
    case ResetPart::BatchSend:
      if (p.room_windows) p.room_windows->ClearBatchSend();
      break;
    case ResetPart::QueueButton:
      if (p.mic_views) p.mic_views->ReleaseQueueButton();
      break;
    case ResetPart::Mic1:
      if (p.mic_views) p.mic_views->EnableMic1AV();
      break;
    case ResetPart::SubWindows:
      if (p.room_windows) p.room_windows->HideDynamicForm();
      break;
  }
}

// Takes the own user off the mic, first at the engine and then in the mic views. The views are
// stopped even without an engine, with 0 as the own id, so local sound and picture do not depend
// on the connection.
void RoomController::CloseAV(common::TMicState mic_state) {
  auto e = engine();
  uint32_t own_id = 0;
  if (e) {
    // The request goes out only if the user holds some mic state; with msNone there is nothing to
    // give up, but the views below are still told.
    if (mic_state != common::TMicState::msNone) e->DownMicRequest();
    own_id = e->GetMyInRoomInfo().UserID;
  }
  MicViews* mics = ports_.mic_views;
  if (mics == nullptr) return;
  // Stopping mic views joins their threads: never inside a send.
  Modal([mics, own_id, mic_state] {
    // The lambda holds copies of the id, the state and the port pointer, since it may run after
    // CloseAV has returned; the mic views must still exist by then.
    mics->UserDownMic(own_id, mic_state);
    mics->ClearPrivateMic();
  });
}

void RoomController::InitAVForm() {
  auto e = engine();
  if (e && ports_.mic_views != nullptr)
    ports_.mic_views->InitAVForm(e->GetMyInRoomInfo().State.MngLevel.raw() > 1);
}

// Closes sound and picture with the state the engine holds now, for callers that have no message
// to take it from.
void RoomController::CloseAVFirst() {
  auto e = engine();
  // With no engine, or when value_or finds no state, msNone is used and CloseAV sends no down-mic
  // request.
  const auto state =
      e ? e->GetMyInRoomInfo().State.MicState.value_or(common::TMicState::msNone) : common::TMicState::msNone;
  CloseAV(state);
}

// The full leaving reset, started without an engine message; the mic state is read before the
// reset begins.
void RoomController::ClearRoomView() {
  auto e = engine();
  const auto state =
      e ? e->GetMyInRoomInfo().State.MicState.value_or(common::TMicState::msNone) : common::TMicState::msNone;
  // Releases this reference first, so the engine is not held here through the whole reset; CloseAV
  // loads it again for itself.
  e = nullptr;
  ResetRoom(state);
}

void RoomController::LocateUser(uint32_t user_id) {
  if (ports_.member_list != nullptr) ports_.member_list->LocationUser(user_id);
}

void RoomController::LoadLectureImg() {
  if (ports_.room_options != nullptr) ports_.room_options->LoadLectureImg();
}

void RoomController::OnLink(const LinkEvent& event) {
  if (ports_.link_actions != nullptr) ports_.link_actions->OnLink(event);
}

}  // namespace client::room
