#pragma once

// The hall after login, without widgets: the addresses of its pages, what
// its browsers may open, the room search, entering and leaving rooms, the
// room login, kicks, finished downloads and the exit. The window
// (HallWindow) implements IHallView and calls in from its buttons,
// browsers and posted messages; everything here runs on the user-interface
// thread except SetIsInRoom.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/base/AuthorityManager.h"
#include "client/shell/DownloadMissions.h"
#include "common/Enums.h"
#include "common/Records.h"
#include "common/UserConfigStore.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace client {

// ---- addresses

// The hall page of an area: area 0 is the service's own hall page with the
// account; other areas list their rooms.
std::u16string HallPageAddress(int32_t area, uint32_t user_id, std::u16string_view password_hash,
                               bool may_see_all_rooms);
// The search page for a search text; empty when the trimmed text is empty
// or is the box's hint. The text is form-encoded into the address.
std::u16string SearchAddress(std::u16string_view text, std::u16string_view hint, bool may_see_all_rooms);
inline constexpr std::u16string_view kSearchHint = u"请输入房间ID或名称";

// Whether an address lies on one of the service's configured site hosts
// (Sites/... settings): only such pages are given the account.
bool IsServiceAddress(std::u16string_view address);

// ---- navigation rules

// What the room list browser does with an address it is about to open.
struct RoomListDecision {
  enum class Kind {
    Load,          // the browser opens it
    Cancel,        // nothing happens
    ShowArea,      // the hall page of `area`
    ShowPage,      // the page browser opens `address`
    ShowGame,      // the game browser opens `address` (the account added)
    GuestRefused,  // a guest's message instead of the game page
  };
  Kind kind = Kind::Load;
  int32_t area = 0;
  std::u16string address;
  bool operator==(const RoomListDecision&) const = default;
};
RoomListDecision RoomListNavigation(std::u16string_view address, bool is_guest, uint32_t user_id,
                                    std::u16string_view password_hash);

// What a page browser (hall page, favourites) does with an address: a room
// link ("http://" + room id + "&" + "1" for hidden) enters the room instead.
struct PageDecision {
  bool load = true;
  uint32_t room_id = 0;
  bool hidden = false;
  bool operator==(const PageDecision&) const = default;
};
PageDecision PageNavigation(std::u16string_view address);

// The box text of a kick; empty for the kinds that leave silently.
std::u16string KickText(common::TKickType type);

inline constexpr std::u16string_view kInfoCaption = u"信息提示";
inline constexpr std::u16string_view kGuestNoGame = u"只对VIP及以上用户开放，请提升您的用户级别";

// ---- ports

// The hall window as the logic drives it.
class IHallView {
 public:
  virtual ~IHallView() = default;
  virtual void ShowMessage(std::u16string_view text) = 0;  // caption "信息提示"
  // Page browser: opens `address` unless it shows it already; shown, in
  // front, a visible game browser blanked and hidden.
  virtual void ShowHallAddress(std::u16string_view address) = 0;
  virtual void ShowGameAddress(std::u16string_view address) = 0;
  virtual void ShowRoomListAddress(std::u16string_view address) = 0;
  virtual void ShowMyRoomsAddress(std::u16string_view address) = 0;
  virtual void ActivateHallPage() = 0;
  virtual void ActivateRoomPage() = 0;
  // The room button ("" hides it and the close button; else shown, pressed).
  virtual void SetRoomButton(std::u16string_view room_name) = 0;
  virtual void SetCaption(std::u16string_view caption) = 0;  // and the tray hint
  virtual void ShowEnteringTip(bool shown) = 0;
  // Closes the hall (the program ends); deferred to after the running handler.
  virtual void CloseHall() = 0;
};

// The room window (none yet: every call on a missing one is skipped).
class IRoomWindowPort {
 public:
  virtual ~IRoomWindowPort() = default;
  virtual void EnsureCreated() = 0;
  virtual void InitAVForm() = 0;
  virtual void RoomShown(std::u16string_view title) = 0;
  virtual void BeforeLeave() = 0;   // own and private mics closed
  virtual void AfterLogout() = 0;   // slide, timers, views cleared
  virtual void LoadLectureImg() = 0;
  // A gift list that passed its check now lies in the gift folder.
  virtual void GiftListArrived() {}
  // The hall page (true) or the room page (false) is shown.
  virtual void SetInHall(bool /*in_hall*/) {}
  // The room's microphone options.
  virtual void SetMicOption() {}
};

// The small dialogs of the shell.
class IHallDialogs {
 public:
  virtual ~IHallDialogs() = default;
  // The room password dialog: the trimmed password on OK.
  virtual std::optional<std::u16string> AskRoomPassword() = 0;
  // The exit dialog's state (1 exit, 2 restart, else stay).
  virtual int AskExit(uint32_t user_id) = 0;
  virtual void ShowSystemMessage(std::u16string_view text) = 0;
};

struct HallRoomsPorts {
  platform::Slot<engine::IClientEngine>* engine = nullptr;
  platform::Slot<common::TUserConfigManager>* config = nullptr;
  IHallView* view = nullptr;
  IHallDialogs* dialogs = nullptr;
  IRoomWindowPort* room_window = nullptr;  // null until the room window exists
  // Hall right 6 (all rooms of an area) of the own account: the rights
  // (HallRightsOf below).
  std::function<bool(const common::TUserInHallInfo& me, int right)> has_hall_right;
  // The kind of a download mission.
  std::function<TResType(int32_t mission_id)> mission_kind;
  // Opens an address in the system's browser (http and https only).
  std::function<void(std::u16string_view address)> open_external;
  // Starts the program again (its own absolute path).
  std::function<bool()> restart;
  // Per-user folders for the gift list copy.
  std::filesystem::path user_data_folder;
  std::filesystem::path gift_folder;
  std::u16string mac;
};

// The hall's rights port over the rights of the global settings: no rights
// loaded, no right.
std::function<bool(const common::TUserInHallInfo& me, int right)> HallRightsOf(
    const platform::Slot<TAuthorityManager>& rights);

class HallRooms {
 public:
  explicit HallRooms(HallRoomsPorts ports);

  // The own account as the engine holds it.
  common::TUserInHallInfo Me() const;
  bool IsGuest() const;

  // The first tick after the hall is shown: room list, hall page of area 0,
  // and for an account login the store's settings of the own id.
  struct LoginSettings {
    bool remember = false;
    std::u16string password_hash;
    bool auto_login = false;
  };
  void InitHallCtrl(bool account_login, const LoginSettings& login);

  void ShowHallPage(int32_t area);
  // The room list browser's rule; answers whether the browser may go on.
  bool RoomListNavigate(std::u16string_view address);
  // The page browsers' rule; answers whether the browser may go on.
  bool PageNavigate(std::u16string_view address);
  void Search(std::u16string_view text);

  void EnterRoom(uint32_t room_id, bool hidden);
  void LeaveRoom();
  void OnRoomPassForm(bool need_pass);           // 3033
  void OnRoomLoginSuccess();                     // 3027
  void OnRoomLoginFailed(std::u16string error);  // 3028
  void OnKick(common::TKickType type);           // 3032
  void OnSystemMessage(std::u16string text);     // 3037
  // 6580: a download mission finished.
  void OnDownloadFinished(int32_t mission_id);

  // The close button and the tray's "退出".
  void Exit();
  void TrayExit();
  void OpenHomePage();
  void OpenRecharge();
  void OpenLianghao();
  void OpenMyRooms();

  // Written by the engine on its dispatch thread.
  void SetIsInRoom(bool in_room) { FIsInRoom.store(in_room); }
  bool IsInRoom() const { return FIsInRoom.load(); }
  int32_t DistrictID() const { return FDistrictID; }
  void SetRoomWindow(IRoomWindowPort* room) { ports_.room_window = room; }
  // " 上麦设置": the room window's microphone options; false (nothing
  // shown) while there is no room window yet.
  bool ShowMicOption() {
    if (ports_.room_window == nullptr || !room_window_made_) return false;
    ports_.room_window->SetMicOption();
    return true;
  }
  // The hall's page buttons: the room knows whether it is seen.
  void ShowingHall(bool in_hall) {
    if (ports_.room_window != nullptr) ports_.room_window->SetInHall(in_hall);
  }

 private:
  bool may_see_all_rooms(const common::TUserInHallInfo& me) const;
  void logout_and_close();
  template <class Fn>
  void with_engine(Fn&& fn) const {
    if (ports_.engine) ports_.engine->call(std::forward<Fn>(fn));
  }

  HallRoomsPorts ports_;
  std::atomic<bool> FIsInRoom{false};
  bool FIsHide = false;
  bool room_window_made_ = false;
  uint32_t room_id_ = 0;
  int32_t FDistrictID = 0;
  bool exiting_ = false;  // the close button's tag
};

}  // namespace client
