/*
 * Carries out what the user menu and the administration dialogs ask for in a room. DoSetMenuItem
 * stores the chosen member as the target, and a menu choice then comes in through Act and works on
 * that stored target. Most actions look the member up in the engine again, check a right through
 * the authority, and then either show a tip or send the request. Requests made by the dialogs
 * bring their own ids and leave the menu's target alone. The insert-mic dialog has a target of its
 * own, kept from its opening until its answer.
 */
#include "client/room/admin/AdminActions.h"

#include "client/room/admin/DialogRules.h"
#include "client/room/admin/KickChoice.h"
#include "client/room/admin/ProfileCardText.h"
#include "client/room/members/MemberStore.h"
#include "common/BitSet.h"
#include "engine/udp/Addresses.h"

namespace client::room::admin {

namespace {

using common::TKickType;
using common::TManageType;
using common::TSetMicType;
using common::TUserInRoomInfo;
using common::TUserStateType;

// Compared by order, so level 2 and every higher level pass as managers, while 0 and 1 do not.
constexpr uint8_t kRoomManagerLevel = 2;
// The room type for which ShowRoomMng turns on the relay tab.
constexpr uint8_t kLiveRoomType = 1;
constexpr uint8_t kMicOne = 1;

uint8_t MngLevel(const TUserInRoomInfo& user) {
  return user.State.MngLevel.raw();
}

// Digits are plain ASCII, so each char widens to one UTF-16 unit: 305 becomes the three units of
// u"305", and 0 becomes u"0".
std::u16string Decimal(uint32_t value) {
  std::u16string out;
  for (char c : std::to_string(value)) out += static_cast<char16_t>(c);
  return out;
}

// A receiver of a dialog's request who is not in the room: judged as a
// plain member (the service checks its own records too).
TUserInRoomInfo Absent(uint32_t user_id) {
  // Value-initialised, so the authority judges the absent receiver by his id and otherwise empty
  // fields, not by leftover memory.
  TUserInRoomInfo user{};
  user.UserID = user_id;
  return user;
}

}  // namespace

// Builds the table the menu is drawn from: entry n answers right number n for `own` over `target`.
// Counting starts at 1, so entry 0 keeps its initial value; DoKickUser likewise uses 0 for "no
// right applies".
Rights RightsOver(const Authority& authority, const TUserInRoomInfo& own, const TUserInRoomInfo& target) {
  Rights rights;
  for (std::size_t n = 1; n < rights.size(); ++n) {
    rights[n] = authority.CheckOA(own, target, static_cast<uint8_t>(n));
  }
  return rights;
}

AdminActions::AdminActions(Deps deps) : deps_(std::move(deps)) {}

// The slot is read at each request instead of keeping an engine pointer, because the engine may be
// set or taken away between two calls. Null comes back both without a slot and with an empty one,
// so every caller has to test the result.
platform::RefPtr<engine::IClientEngine> AdminActions::engine() const {
  return deps_.engine != nullptr ? deps_.engine->load() : nullptr;
}

// Reads the member's record anew at each call, so an action is judged by the state of this moment
// and not by what the menu showed when it opened.
std::optional<AdminActions::Known> AdminActions::Target() const {
  return KnownOf(target_);
}

// Yields nothing in three cases: no target chosen, no engine, or a member the engine no longer
// finds in the room. Callers treat all three alike and stop without a tip.
std::optional<AdminActions::Known> AdminActions::KnownOf(const MenuTarget& target) const {
  if (target.empty()) return std::nullopt;
  auto e = engine();
  if (!e) return std::nullopt;
  auto user = e->GetUserRoomInfo(target.id);
  if (!user) return std::nullopt;
  return Known{e, e->GetMyInRoomInfo(), *user};
}

// Without an authority no right is held, so the actions gated here are refused.
bool AdminActions::HasRight(const Known& k, uint8_t right) const {
  return deps_.authority != nullptr && deps_.authority->CheckOA(k.own, k.user, right);
}

// Shows the refusal tip itself, so a caller only has to stop on false and must not add a tip of
// its own.
bool AdminActions::Manager(engine::IClientEngine& e) const {
  // The level seen when a dialog opened may be gone: a demotion arrives any
  // time, so each request asks again.
  if (MngLevel(e.GetMyInRoomInfo()) >= kRoomManagerLevel) return true;
  e.ShowTips(kNoManageRight);
  return false;
}

// ---------------------------------------------------------------- the menu

void AdminActions::DoSetMenuItem(uint32_t user_id, std::u16string_view nick) {
  const MenuTarget target{user_id, std::u16string(nick)};
  if (target.empty()) return;
  // The target is stored before the member is looked up, so copying his id or nick still works
  // when he has already left.
  target_ = target;
  // Stays empty when the member or the engine cannot be found. VisibleItems can then tell "nothing
  // known of him" from a member whose flags are all false.
  std::optional<TargetState> state;
  Rights rights;
  if (const auto k = Target()) {
    TargetState t;
    t.is_own = k->user.UserID == k->own.UserID;
    t.mic_state = k->user.State.MicState.raw();
    t.recv_chat_msg = k->e->CheckUserState(k->user, TUserStateType::usRecvChatMsg);
    t.can_speak = k->e->CheckUserState(k->user, TUserStateType::usCanSpeak);
    t.can_send_horn = k->e->CheckUserState(k->user, TUserStateType::usCanSendHorn);
    t.mng_level = MngLevel(k->user);
    state = t;
    if (deps_.authority != nullptr) rights = RightsOver(*deps_.authority, k->own, k->user);
  }
  const auto items = VisibleItems(target_, state, rights);
  // The menu receives the target along with the items, so both change together; without a result
  // it is not touched.
  if (items && deps_.menu != nullptr) deps_.menu->SetItems(target_, *items);
}

// For callers that know only the id: the nick is taken from the engine. An id that is not in the
// room leaves the former target and menu as they were.
void AdminActions::DoSetMenuTarget(uint32_t user_id) {
  const auto e = engine();
  if (!e || user_id == 0) return;
  const auto user = e->GetUserRoomInfo(user_id);
  if (!user) return;
  DoSetMenuItem(user_id, user->NickName.str());
}

// Expects DoSetMenuItem to have chosen the target first. The switch has no default, so a new
// MenuAction needs its own case here, else choosing it does nothing.
void AdminActions::Act(MenuAction action) {
  using A = MenuAction;
  switch (action) {
    case A::ViewUserInfo: return ViewUserInfo();
    case A::SendToMicOne: return SendToMicOne();
    case A::PrepareMic: return PrepareMic();
    case A::InsertMic: return InsertMic();
    case A::RecvPrivateMic: return RecvPrivateMic();
    case A::RecvAcceptMic: return RecvAcceptMic();
    case A::AcceptMsg: return AcceptMsg();
    case A::RefuseMsg: return RefuseMsg();
    case A::NoSpeak: return NoSpeak();
    case A::UnSetNoSpeak: return UnSetNoSpeak();
    case A::SetUserHorn: return SetUserHorn();
    case A::UnSetUserHorn: return UnSetUserHorn();
    case A::KickOnly: return KickOnly();
    case A::KickTime: return KickTime();
    case A::ViewUserMoney: return ViewUserMoney();
    case A::ViewIP: return ViewIP();
    case A::KickIPTime: return KickIPTime();
    case A::KickMac: return KickMac();
    case A::SetMng: return SetMng();
    case A::UnSetMng: return UnSetMng();
    case A::SetTempMng: return SetTempMng();
    case A::UnSetTempMng: return UnSetTempMng();
    case A::SetSeal: return SetSeal();
    case A::UnSetSeal: return UnSetSeal();
    case A::CopyUserID: return CopyUserID();
    case A::CopyUserNick: return CopyUserNick();
  }
}

void AdminActions::SendToMicOne() {
  const auto k = Target();
  if (!k) return;
  // 0 means nobody holds mic 1. No right over a holder is looked up then, and MayHandMicOne
  // decides from the 0.
  const uint32_t holder = k->e->GetMicInfo(kMicOne).UserID;
  bool right_over_holder = false;
  if (holder != 0 && deps_.authority != nullptr) {
    // A holder who left meanwhile is judged as a plain member.
    const auto held_by = k->e->GetUserRoomInfo(holder);
    right_over_holder = deps_.authority->CheckOA(k->own, held_by ? *held_by : Absent(holder), kRightMic);
  }
  // Handing a mic needs the mic right over the target as well as over the
  // holder of mic 1.
  if (!HasRight(*k, kRightMic) || !MayHandMicOne(holder, right_over_holder)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  k->e->SetUserMic(target_.id, TSetMicType::smtSetTo, kMicOne);
}

// The common path of preparing, inserting and moving. The target is a parameter because the insert
// dialog answers for insert_target_, which may no longer be the menu's target. The mic right is
// checked here at sending time, even if it was checked when the dialog opened.
void AdminActions::SetMic(const MenuTarget& target, TSetMicType type, int32_t index) {
  const auto k = KnownOf(target);
  if (!k) return;
  if (!HasRight(*k, kRightMic)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  k->e->SetUserMic(target.id, type, index);
}

void AdminActions::PrepareMic() {
  SetMic(target_, TSetMicType::smtPrepare, 0);
}

// Only opens the dialog. The request itself goes out later, through DoInsertUserMic or
// DoMoveUserMic.
void AdminActions::InsertMic() {
  const auto k = Target();
  if (!k || deps_.dialogs == nullptr) return;
  if (!HasRight(*k, kRightMic)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  // Kept apart from target_: the menu may be opened on another member before the dialog answers,
  // and the position chosen must still go to this one.
  insert_target_ = target_;
  // A member already queued is moved, anybody else inserted.
  insert_list_.Clear(k->user.State.MicState.raw() == 0 ? InsertMode::Insert : InsertMode::Move);
  if (deps_.members != nullptr) {
    for (int row = 0; row < deps_.members->member_count(); ++row) {
      const MemberRecord& m = deps_.members->member_at(row);
      // Only members with a mic state belong in the queue shown; those the member list would not
      // show are left out as well.
      if (m.mic_state == 0 || !m.listable()) continue;
      insert_list_.AddUser(m.nick_name, m.user_id, m.mic_order);
    }
  }
  deps_.dialogs->ShowInsertMic(insert_list_);
}

void AdminActions::DoInsertUserMic(int32_t index) {
  SetMic(insert_target_, TSetMicType::smtInsert, index);
}

void AdminActions::DoMoveUserMic(int32_t index) {
  SetMic(insert_target_, TSetMicType::smtMove, index);
}

// The shared end of both private-mic choices. Nothing is requested for oneself, nor for a member
// whose private view already exists. That check is optional: without the callback the request is
// sent.
void AdminActions::RecvPrivate() {
  const auto k = Target();
  if (!k || k->user.UserID == k->own.UserID) return;
  if (deps_.private_view_exists && deps_.private_view_exists(target_.id)) return;
  k->e->RecvPrivateMicReq(target_.id);
}

void AdminActions::RecvPrivateMic() {
  const auto k = Target();
  if (!k) return;
  // The right is asked only over somebody else. Choosing oneself passes this test and then ends
  // quietly in RecvPrivate, so no refusal tip appears.
  if (k->user.UserID != k->own.UserID && !HasRight(*k, kRightVipPrivateMic)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  RecvPrivate();
}

void AdminActions::RecvAcceptMic() {
  RecvPrivate();
}

// Accepting and refusing write the same flag, true here and false in RefuseMsg. DoSetMenuItem
// reads that flag back as recv_chat_msg.
void AdminActions::AcceptMsg() {
  if (const auto k = Target()) k->e->SetUserStateData(target_.id, TUserStateType::usRecvChatMsg, true);
}

void AdminActions::RefuseMsg() {
  if (const auto k = Target()) k->e->SetUserStateData(target_.id, TUserStateType::usRecvChatMsg, false);
}

// Finds the right that belongs to the request, then checks it over the target. For example,
// mtSetMng asks for kRightSetMng, while mtSetTempMng asks for kRightTempMng. A new manage type
// needs a case here so that it is judged by its own right.
void AdminActions::Manage(TManageType type) {
  const auto k = Target();
  if (!k) return;
  uint8_t right = kRightNoSpeak;
  switch (type) {
    case TManageType::mtSetTempMng:
    case TManageType::mtUnSetTempMng:
    case TManageType::mtUnSetMng:
      right = kRightTempMng;
      break;
    case TManageType::mtSetMng:
      right = kRightSetMng;
      break;
    case TManageType::mtSetNoSpeak:
    case TManageType::mtUnSetNoSpeak:
      right = kRightNoSpeak;
      break;
    case TManageType::mtSetSendHorn:
    case TManageType::mtUnSetSendHorn:
      right = kRightHorn;
      break;
  }
  // Nobody manages himself, whatever a rights file says of his own level.
  if (k->user.UserID == k->own.UserID || !HasRight(*k, right)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  k->e->SendManageUser(target_.id, type);
}

void AdminActions::NoSpeak() { Manage(TManageType::mtSetNoSpeak); }
void AdminActions::UnSetNoSpeak() { Manage(TManageType::mtUnSetNoSpeak); }
void AdminActions::SetUserHorn() { Manage(TManageType::mtSetSendHorn); }
void AdminActions::UnSetUserHorn() { Manage(TManageType::mtUnSetSendHorn); }
void AdminActions::SetMng() { Manage(TManageType::mtSetMng); }
void AdminActions::UnSetMng() { Manage(TManageType::mtUnSetMng); }
void AdminActions::SetTempMng() { Manage(TManageType::mtSetTempMng); }
void AdminActions::UnSetTempMng() { Manage(TManageType::mtUnSetTempMng); }

// Asks for reason and hours first and leaves the right to DoKickUser, which checks it after the
// dialog has closed. A cancelled dialog sends nothing.
void AdminActions::Kick(MenuKick item) {
  if (deps_.dialogs == nullptr || !Target()) return;
  // Copied before the modal dialog runs, since target_ may be changed while it is open.
  const uint32_t receiver = target_.id;
  const KickKind kind = MenuKickKind(item);
  const auto answer = deps_.dialogs->AskKick(kind.timed);
  if (!answer) return;
  // The hours answered count only for a timed kind; any other kick sends 0 whatever the dialog
  // returned.
  const int32_t hours = kind.timed ? KickHours(answer->hours) : 0;
  // The dialog was modal: the member may have left and the rights changed.
  DoKickUser(receiver, kind.type, hours, answer->reason);
}

void AdminActions::KickOnly() { Kick(MenuKick::KickOnly); }
void AdminActions::KickTime() { Kick(MenuKick::KickTime); }
void AdminActions::KickIPTime() { Kick(MenuKick::KickIPTime); }
void AdminActions::KickMac() { Kick(MenuKick::KickMac); }

void AdminActions::ViewUserMoney() {
  const auto k = Target();
  if (!k) return;
  if (!HasRight(*k, kRightMoney)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  k->e->GetUserMoney(target_.id);
}

void AdminActions::ViewIP() {
  const auto k = Target();
  if (!k || deps_.lookups == nullptr) return;
  if (!HasRight(*k, kRightAddress)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  // Id and address are copied into the callback because the answer comes later, when the menu may
  // already stand on another member.
  const uint32_t user_id = target_.id;
  std::u16string ip = engine::CardinalToIP(k->user.UserIP);
  // The callback holds the slot and not the engine: it loads the engine when the answer arrives
  // and drops the answer if there is none. The slot itself must outlive the lookup.
  auto slot = deps_.engine;
  deps_.lookups->Address(AdminLookupPort::Kind::Address, ip, [slot, user_id, ip](std::u16string location) {
    if (const auto e = slot != nullptr ? slot->load() : nullptr) e->ShowUserIPToAddress(user_id, ip, location);
  });
}

void AdminActions::ViewUserInfo() {
  const auto k = Target();
  if (!k || deps_.dialogs == nullptr) return;
  if (!HasRight(*k, kRightProfile)) {
    k->e->ShowTips(kNoMenuRight);
    return;
  }
  // The card is opened before the address and the profile are requested, so that both answers find
  // it there.
  deps_.dialogs->OpenProfileCard();
  // The address needs a right of its own. With the profile right alone the card still opens, but
  // no address is looked up for it.
  if (HasRight(*k, kRightAddress) && deps_.lookups != nullptr) {
    std::u16string ip = engine::CardinalToIP(k->user.UserIP);
    AdminDialogs* dialogs = deps_.dialogs;
    deps_.lookups->Address(AdminLookupPort::Kind::ProfileAddress, ip, [dialogs, ip](std::u16string location) {
      dialogs->SetProfileAddress(AddressLine(ip, location));
    });
  } else if (deps_.lookups != nullptr) {
    // An address asked for an earlier member must not land on this card.
    deps_.lookups->Cancel(AdminLookupPort::Kind::ProfileAddress);
  }
  k->e->SendGetUserPerfile(target_.id);
}

void AdminActions::SetSeal() {
  if (Target() && deps_.dialogs != nullptr) deps_.dialogs->ShowSeal(target_);
}

void AdminActions::UnSetSeal() {
  const auto k = Target();
  // Only one's own seal is cleared from the menu.
  if (k && k->user.UserID == k->own.UserID) k->e->CancelSeal(target_.id);
}

// Works from the stored target alone, so neither the engine nor the member's presence in the room
// is needed.
void AdminActions::CopyUserID() {
  if (!target_.empty() && deps_.clipboard != nullptr) deps_.clipboard->SetText(Decimal(target_.id));
}

void AdminActions::CopyUserNick() {
  if (!target_.empty() && deps_.clipboard != nullptr) deps_.clipboard->SetText(target_.nick);
}

// The mic comes from the caller, not from the menu's target. Nothing is sent when the dialog is
// cancelled or AddMinutes gets no number of minutes from the text.
void AdminActions::DoAddMicTime(uint8_t mic_id) {
  auto e = engine();
  if (!e || deps_.dialogs == nullptr) return;
  const auto text = deps_.dialogs->AskMicMinutes(mic_id);
  if (!text) return;
  const auto minutes = AddMinutes(*text);
  if (!minutes) return;
  e->SetUserPublicMic(mic_id, common::TSetPubMicType::spmtAddTime, *minutes, false, true);
}

// ---------------------------------------------------------------- the dialogs' requests

void AdminActions::DoKickUser(uint32_t receiver, TKickType type, int32_t hours, std::u16string_view reason) {
  // The last step of the menu's kicks and of kicks requested by id. The receiver may therefore be
  // somebody who is not in the room, and is then judged through Absent.
  auto e = engine();
  if (!e) return;
  if (receiver == 0) {
    e->ShowTips(u"输入账号错误！");
    return;
  }
  // 0 stands for "no right fits this kind". The test below refuses it outright, so kinds left to
  // the default branch are never sent.
  uint8_t right = 0;
  switch (type) {
    case TKickType::ktDropOnly:
    case TKickType::ktDropTime:
    case TKickType::ktDropDisable:
      right = kRightKick;
      break;
    case TKickType::ktDropDisableIPTime:
    case TKickType::ktDropDisableIP:
      right = kRightBanAddress;
      break;
    case TKickType::ktDropDisableMac:
      right = kRightKickMac;
      break;
    default:
      break;  // the service's own kinds are never the user's to send
  }
  const TUserInRoomInfo own = e->GetMyInRoomInfo();
  const auto user = e->GetUserRoomInfo(receiver);
  // All of these must hold: a kind with a right, a receiver other than oneself, an authority, and
  // the right over the receiver. The order matters, as the authority is tested before it is used.
  const bool allowed = right != 0 && receiver != static_cast<uint32_t>(own.UserID) && deps_.authority != nullptr &&
                       deps_.authority->CheckOA(own, user ? *user : Absent(receiver), right);
  if (!allowed) {
    e->ShowTips(kKickRefused);
    return;
  }
  e->SendKickUser(receiver, type, hours, reason);
}

// Silences by id. Unlike the menu's NoSpeak, which stops when the member is not in the room, this
// judges an absent user as a plain member and can still send the request.
void AdminActions::DoSetUserNoSpeak(uint32_t user_id) {
  auto e = engine();
  if (!e) return;
  if (user_id == 0) {
    e->ShowTips(u"输入账号错误！");
    return;
  }
  const TUserInRoomInfo own = e->GetMyInRoomInfo();
  const auto user = e->GetUserRoomInfo(user_id);
  if (user_id == static_cast<uint32_t>(own.UserID) || deps_.authority == nullptr ||
      !deps_.authority->CheckOA(own, user ? *user : Absent(user_id), kRightNoSpeak)) {
    e->ShowTips(kKickRefused);
    return;
  }
  e->SendManageUser(user_id, TManageType::mtSetNoSpeak);
}

void AdminActions::DoChangeRoomState(uint32_t room_state, int32_t gift_count) {
  auto e = engine();
  // The engine is tested first because Manager takes it by reference; the same order holds in the
  // other manager-only requests.
  if (e && Manager(*e)) e->SendChangeRoomState(room_state, gift_count);
}

void AdminActions::DoSetTransRoom(uint32_t room_id, uint8_t operate) {
  auto e = engine();
  if (e && Manager(*e)) e->SetTransState(room_id, operate);
}

void AdminActions::DoBatchSetTransState(std::span<const engine::TTransStateItem> list) {
  auto e = engine();
  if (e && Manager(*e)) e->BatchSetTransRoomState(list);
}

void AdminActions::DoGetTransStateList() {
  auto e = engine();
  if (e && Manager(*e)) e->SendGetTransState();
}

void AdminActions::DoBatchDeleteMng(uint8_t mng_level, std::span<const uint32_t> users) {
  // No gate of the client's own: the service judges the sender's rights.
  if (auto e = engine()) e->BatchDeleteMng(static_cast<common::TMngLevel>(mng_level), users);
}

// As with BatchDeleteMng, no right is checked on this side before sending.
void AdminActions::DoBatchSetFRoomOwner(std::span<const uint32_t> del, std::span<const uint32_t> add) {
  if (auto e = engine()) e->BatchSetFRoomOwner(del, add);
}

void AdminActions::DoSendLockRoom(bool lock, std::u16string_view password) {
  auto e = engine();
  if (e && Manager(*e)) e->SetRoomLockState(lock, password);
}

// ---------------------------------------------------------------- opening the dialogs

void AdminActions::ShowRoomMng() {
  auto e = engine();
  if (!e || !Manager(*e) || deps_.dialogs == nullptr) return;
  const common::TRoomInfo room = e->GetBaseRoomInfo();
  RoomMngShow show;
  show.room_id = room.RoomID;
  show.room_state = room.RoomState;
  // With kLiveRoomType being 1, a room of type 1 shows the relay tab and any other type hides it.
  show.relay_tab = room.ExtInfo.RoomType == kLiveRoomType;
  // Both texts come from optional callbacks; where one is not set, the field keeps its default.
  if (deps_.room_notice) show.notice = deps_.room_notice();
  if (deps_.room_advert) show.advert = deps_.room_advert();
  deps_.dialogs->ShowRoomMng(show);
}

void AdminActions::ShowRoomOwner() {
  auto e = engine();
  if (!e || deps_.dialogs == nullptr) return;
  // The dialog gets the users as they are at this moment; nothing here updates it when members
  // come or go later.
  deps_.dialogs->ShowRoomOwner(e->GetBaseRoomInfo().RoomID, e->SnapshotUsers());
}

void AdminActions::ShowRoomSet() {
  auto e = engine();
  if (!e || deps_.dialogs == nullptr) return;
  // Returns without a tip, unlike ShowRoomMng, which goes through Manager: level 1 sees nothing
  // happen, level 2 gets the dialog.
  if (MngLevel(e->GetMyInRoomInfo()) < kRoomManagerLevel) return;
  const common::TRoomInfo room = e->GetBaseRoomInfo();
  deps_.dialogs->ShowRoomSet(e->CheckRoomState(common::TRoomStateType::rsLocked),
                             ShownRoomPassword(room.RoomPassword.str()));
}

void AdminActions::ShowDelDisableForm() {
  auto e = engine();
  if (!e || deps_.dialogs == nullptr) return;
  // Made afresh at every show: the window serves every room.
  const common::TUserInHallInfo me = e->GetMyInHallInfo();
  deps_.dialogs->ShowUnban(
      UnbanPageUrl(deps_.unban_endpoint, e->GetBaseRoomInfo().RoomID, me.UserID, me.szPassword.str()));
}

}  // namespace client::room::admin
