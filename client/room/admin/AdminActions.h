#pragma once

// What the room does when a manager acts on a member: the user menu's
// target and items, each of its actions with the engine codes it sends, and
// the requests of the management, owner, settings and unban dialogs. No Qt.
//
// Rights are checked here, at each call, against the engine's current
// records: a request the own user's rights or manager level do not allow is
// never sent, whatever a dialog opened earlier still shows. Every refusal is
// a tip line in the chat views (IClientEngine::ShowTips).
//
// User-interface thread only. Lookups (addresses, relay rooms, managers)
// go through the AdminLookupPort; their answers come back on this thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/room/RoomPorts.h"
#include "client/room/admin/InsertMicList.h"
#include "client/room/admin/KickChoice.h"
#include "client/room/admin/RelayList.h"
#include "client/room/admin/RoomOwnerModel.h"
#include "client/room/admin/UserMenuRules.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace client::room {
class MemberStore;
}

namespace client::room::admin {

inline constexpr const char16_t* kNoMenuRight = u"您没有权限执行此操作！";
inline constexpr const char16_t* kNoManageRight = u"您没有操作权限！";
inline constexpr const char16_t* kKickRefused = u"操作失败：权限不足！";

// The menu widget: shows the items for the target.
class UserMenuView {
 public:
  virtual void SetItems(const MenuTarget& target, const Visible& items) = 0;

 protected:
  ~UserMenuView() = default;
};

// The system clipboard.
class Clipboard {
 public:
  virtual void SetText(std::u16string_view text) = 0;

 protected:
  ~Clipboard() = default;
};

// What the management dialog gets before each show.
struct RoomMngShow {
  uint32_t room_id = 0;
  uint32_t room_state = 0;
  std::u16string notice;
  std::u16string advert;
  bool relay_tab = false;  // a live room (room type 1)
};

// The administration dialogs. Modal ones answer; a test answers with a
// recorder.
class AdminDialogs {
 public:
  // The kick dialog, with or without its hour list. Nothing: not OK.
  struct KickAnswer {
    std::u16string hours;
    std::u16string reason;
  };
  virtual std::optional<KickAnswer> AskKick(bool with_hours) = 0;
  // The insert-mic dialog with its entries (left 240, top 235).
  virtual void ShowInsertMic(const InsertMicList& list) = 0;
  // The mic-time dialog for `mic_id`: the minutes field's text on OK.
  virtual std::optional<std::u16string> AskMicMinutes(uint8_t mic_id) = 0;
  // The profile card, made when needed, its address line emptied.
  virtual void OpenProfileCard() = 0;
  virtual void SetProfileAddress(std::u16string_view line) = 0;
  virtual void ShowRoomMng(const RoomMngShow& show) = 0;
  // The owner dialog: managers of the room from the lookup, temporary
  // managers from the room's users.
  virtual void ShowRoomOwner(uint32_t room_id, const std::vector<common::TUserInRoomInfo>& users) = 0;
  virtual void ShowRoomSet(bool locked, std::u16string_view password) = 0;
  // The unban page at `url` (it carries the password hash: never log it).
  virtual void ShowUnban(const std::u16string& url) = 0;
  virtual void ShowSeal(const MenuTarget& target) = 0;

 protected:
  ~AdminDialogs() = default;
};

// The lookups over HTTP, answered later on the user-interface thread. Each
// kind keeps only its newest request: an answer to an older one, or one that
// arrives after Cancel, is dropped.
class AdminLookupPort {
 public:
  enum class Kind : uint8_t { Address, ProfileAddress, RelayRooms, RelayRoom, Managers };
  // Endpoint 32: the location of a dotted address (the chat line's or the
  // profile card's, each its own kind).
  virtual void Address(Kind kind, std::u16string ip, std::function<void(std::u16string location)> done) = 0;
  virtual void RelayRooms(uint32_t room_id, std::function<void(std::vector<common::TLiveTransRoomInfo>)> done) = 0;
  virtual void RelayRoom(uint32_t room_id, std::function<void(std::optional<common::TGetTransRoomInfo>)> done) = 0;
  virtual void Managers(uint32_t room_id, std::function<void(std::vector<OwnerEntry>)> done) = 0;
  virtual void Cancel(Kind kind) = 0;

 protected:
  ~AdminLookupPort() = default;
};

// The operation right of a right number (UserMenuRules' Right) through the
// room's Authority over copies of the records.
Rights RightsOver(const Authority& authority, const common::TUserInRoomInfo& own,
                  const common::TUserInRoomInfo& target);

class AdminActions {
 public:
  struct Deps {
    platform::Slot<engine::IClientEngine>* engine = nullptr;
    Authority* authority = nullptr;
    const MemberStore* members = nullptr;  // the member list's rows (insert-mic list)
    UserMenuView* menu = nullptr;
    Clipboard* clipboard = nullptr;
    AdminDialogs* dialogs = nullptr;
    AdminLookupPort* lookups = nullptr;
    // A private mic view for the user is open (none: never).
    std::function<bool(uint32_t)> private_view_exists;
    // The room's notice and advert texts as last received.
    std::function<std::u16string()> room_notice;
    std::function<std::u16string()> room_advert;
    // The service's unban page (its address up to the query).
    std::u16string unban_endpoint;
  };

  explicit AdminActions(Deps deps);

  // ---- the menu
  // The member list's choice (and a located user): the target and its items.
  void DoSetMenuItem(uint32_t user_id, std::u16string_view nick);
  // A user named by id alone (a chat view's user link): the target with the
  // nickname of the room's record, whether or not the member list shows a
  // row for him. Nothing for a user the room does not know.
  void DoSetMenuTarget(uint32_t user_id);
  const MenuTarget& target() const { return target_; }
  // A menu item chosen.
  void Act(MenuAction action);

  void SendToMicOne();
  void PrepareMic();
  void InsertMic();
  void RecvPrivateMic();
  void RecvAcceptMic();
  void AcceptMsg();
  void RefuseMsg();
  void NoSpeak();
  void UnSetNoSpeak();
  void SetUserHorn();
  void UnSetUserHorn();
  void KickOnly();
  void KickTime();
  void KickIPTime();
  void KickMac();
  void ViewUserMoney();
  void ViewIP();
  void SetMng();
  void UnSetMng();
  void SetTempMng();
  void UnSetTempMng();
  void SetSeal();
  void UnSetSeal();
  void CopyUserID();
  void CopyUserNick();
  void ViewUserInfo();

  // ---- the insert-mic dialog's picks, for the menu target
  void DoInsertUserMic(int32_t index);
  void DoMoveUserMic(int32_t index);
  // The mic menu's "设置麦时" for `mic_id`.
  void DoAddMicTime(uint8_t mic_id);

  // ---- the dialogs' requests (rights checked again at each call)
  void DoKickUser(uint32_t receiver, common::TKickType type, int32_t hours, std::u16string_view reason);
  void DoSetUserNoSpeak(uint32_t user_id);
  void DoChangeRoomState(uint32_t room_state, int32_t gift_count);
  void DoSetTransRoom(uint32_t room_id, uint8_t operate);
  void DoBatchSetTransState(std::span<const engine::TTransStateItem> list);
  void DoGetTransStateList();
  void DoBatchDeleteMng(uint8_t mng_level, std::span<const uint32_t> users);
  void DoBatchSetFRoomOwner(std::span<const uint32_t> del, std::span<const uint32_t> add);
  void DoSendLockRoom(bool lock, std::u16string_view password);

  // ---- opening the dialogs
  void ShowRoomMng();
  void ShowRoomOwner();
  void ShowRoomSet();
  void ShowDelDisableForm();

 private:
  platform::RefPtr<engine::IClientEngine> engine() const;
  // The target while the engine knows it, with the own record.
  struct Known {
    platform::RefPtr<engine::IClientEngine> e;
    common::TUserInRoomInfo own;
    common::TUserInRoomInfo user;
  };
  std::optional<Known> Target() const;
  bool HasRight(const Known& k, uint8_t right) const;
  // The own manager level is at least room manager; else the tip.
  bool Manager(engine::IClientEngine& e) const;
  void Manage(common::TManageType type);
  void Kick(MenuKick item);
  std::optional<Known> KnownOf(const MenuTarget& target) const;
  void SetMic(const MenuTarget& target, common::TSetMicType type, int32_t index);
  void RecvPrivate();

  Deps deps_;
  MenuTarget target_;
  InsertMicList insert_list_;
  // The member the insert-mic list was opened for: it stays open while the
  // menu moves on to others, and its picks are for him.
  MenuTarget insert_target_;
};

}  // namespace client::room::admin
