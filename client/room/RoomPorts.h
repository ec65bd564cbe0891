#pragma once

// The room window's ports: what it asks of the pieces it is wired to (the
// chat centre, the member list, the mic views, the sub-windows ...). Each
// port is a small interface, so the room's handlers run and are tested
// without those pieces. Unless said otherwise a port is called on the
// user-interface thread only; an operation a piece does not take does
// nothing by default.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/room/RoomMessages.h"

namespace client::room {

// One HTML chat view: the horn view, and the public, private and to-me views
// of the chat centre.
class IChatViewPort {
 public:
  virtual void AppendHtml(std::u16string_view html) = 0;
  virtual void ClearView() = 0;

 protected:
  ~IChatViewPort() = default;
};

// A member row, fields in the order the member list takes them.
struct MemberRow {
  uint32_t user_id = 0;
  std::u16string nick_name;
  int32_t face_id = 0;
  uint8_t user_level = 0;
  uint8_t mng_level = 0;
  uint8_t special_level = 0;
  uint8_t consume_level = 0;
  uint8_t online_state = 0;
  bool has_dev = false;
  uint8_t mic_state = 0;
  uint32_t seal_id = 0;
  uint8_t week_star = 0;
  bool can_say = false;
  bool can_see_dev = false;
  bool can_see_hide = false;
  bool is_show_in_room = false;
};

// A member's changed state, in the order the member list takes it. The
// levels, week star and device flags are optional: callers that read a whole
// user record pass them too, so that a level or star gained in the room
// shows (the ten values alone never carry them).
struct MemberUpdate {
  uint32_t user_id = 0;
  std::u16string nick_name;
  int32_t face_index = 0;
  bool can_say = false;
  uint8_t mic_state = 0;
  int32_t mic_order_index = 0;
  uint8_t mng_level = 0;
  uint8_t online_state = 0;
  uint32_t seal_id = 0;
  bool can_see_hide = false;

  bool has_levels = false;
  uint8_t user_level = 0;
  uint8_t special_level = 0;
  uint8_t consume_level = 0;
  uint8_t week_star = 0;
  bool has_dev = false;
  bool can_see_dev = false;
};

class MemberList {
 public:
  virtual void AddUser(const MemberRow& row) = 0;
  virtual void UpdateUserInfo(const MemberUpdate& update) = 0;
  virtual void DeleteUser(uint32_t user_id) = 0;
  virtual void DeleteAllUser() = 0;
  // Shows the members of the initial list.
  virtual void ShowUsers() = 0;
  virtual void LocationUser(uint32_t user_id) = 0;
  virtual void ResetMicOrder(std::span<const uint32_t> mic_users) = 0;
  // The own user (its row is bold and selects nobody).
  virtual void SetUserID(uint32_t /*user_id*/) {}

 protected:
  ~MemberList() = default;
};

// Screen coordinates, in pixels.
struct ScreenPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
struct ScreenSize {
  int32_t width = 0;
  int32_t height = 0;
};
// Where a picker window is anchored: the anchor control's width and the centre
// of its client area, in screen coordinates.
struct PickerAnchor {
  int32_t width = 0;
  ScreenPoint centre;
};

// The chat input's target: id 0 is everybody; `stealthily` is the "悄悄话" box.
struct ChatTarget {
  uint32_t id = 0;
  std::u16string nick = u"大家";
  bool stealthily = false;
};

class ChatCentre {
 public:
  virtual IChatViewPort& PublicView() = 0;
  virtual IChatViewPort& PrivateView() = 0;
  virtual IChatViewPort& ToMeView() = 0;
  // Clears the centre's views (and whatever else it shows of the room).
  virtual void ClearView() = 0;
  virtual void ClearGiftPanel() {}
  virtual void ShowMoney(int64_t /*money*/) {}
  // The chat and gift target lists.
  virtual void SetChatGiftTarget(uint32_t /*user_id*/, std::u16string_view /*nick*/, bool /*select*/) {}
  virtual void RemoveTarget(uint32_t /*user_id*/) {}
  virtual void SetOwnNick(std::u16string_view /*nick*/) {}
  // The gift panel's user list: `select` lists and selects the user.
  virtual void AppendGiftUser(uint32_t /*user_id*/, std::u16string_view /*nick*/, bool /*select*/) {}
  virtual void RemoveGiftUser(uint32_t /*user_id*/) {}
  // The input's side: the chosen target and the "悄悄话" box, a picture file
  // put into the input (false: nothing inserted), and where the emoticon
  // picker is anchored (the tool bar).
  virtual ChatTarget CurrentTarget() const { return {}; }
  virtual bool InsertEmotion(std::u16string_view /*file*/) { return false; }
  virtual std::optional<PickerAnchor> EmotionAnchor() const { return std::nullopt; }

 protected:
  ~ChatCentre() = default;
};

// The chat and gift targets as the room keeps them (the chat target list, the
// gift panel and the dialogs that select users); `is_add` false only renames.
class ChatTargets {
 public:
  virtual void SetChatGiftTarget(uint32_t user_id, std::u16string_view nick, bool is_add) = 0;

 protected:
  ~ChatTargets() = default;
};

// Sending chat for the room.
class ChatSender {
 public:
  // The automatic welcome: a private, stealthy line to the user.
  virtual void SendAutoWelcome(uint32_t /*receiver_id*/, std::u16string_view /*text*/) {}
  // Engine thread: the automatic reply to a private line.
  virtual void CheckAutoReply(uint32_t /*receiver_id*/) {}

 protected:
  ~ChatSender() = default;
};

// What a link in a chat view asked for.
struct LinkEvent {
  enum class Kind : uint8_t {
    Select,
    TransLogin,
    TransBouns,
    TransGift,
    AskAcceptMic,
    AskP2PMic,
    ReqPrivateMic,
    OpenFile,
    EnterRoom,
    GoHongBao,
    OpenApp,
    PopupUserMenu,
  };
  Kind kind = Kind::Select;
  std::u16string action;             // the action word; empty for other addresses
  std::u16string link_id;            // as written in the address
  std::vector<std::u16string> args;  // decoded, after the link id
  std::u16string address;            // the address without the link id
  int32_t number = 0;                // red envelope id, app id or user id
  int32_t item_id = 0;               // the app's item id
  ScreenPoint at;                    // where the user menu opens (PopupUserMenu)
};
const char* LinkKindName(LinkEvent::Kind kind);
// The bit of a kind in a set of the kinds a view fires.
constexpr uint32_t LinkKindBit(LinkEvent::Kind kind) {
  return 1u << static_cast<uint8_t>(kind);
}

class LinkActions {
 public:
  virtual void OnLink(const LinkEvent& event) = 0;

 protected:
  ~LinkActions() = default;
};

class MicViews {
 public:
  virtual void InitAVForm(bool /*own_is_manager*/) {}
  virtual void InitPublicMic(const common::TUserMicInfo& /*mic*/, bool /*is_mng*/) {}
  virtual void UserUpMic(const UserUpMicMsg& /*m*/) {}
  virtual void UserDownMic(uint32_t /*user_id*/, common::TMicState /*mic_state*/) {}
  virtual void SetMyWawaCount(int32_t /*count*/, common::TMicState /*state*/) {}
  virtual void UserSwitchMic(uint8_t /*mic_id*/, bool /*is_open*/) {}
  virtual void UserManageMic(const UserManageMicMsg& /*m*/) {}
  virtual void UserAddMicTime(const UserAddMicTimeMsg& /*m*/) {}
  virtual void StartPrivateReceive(const common::TUserMicInfo& /*mic*/) {}
  virtual void SetOwnNick(std::u16string_view /*nick*/) {}
  virtual void SetMicManage(bool /*is_mng*/) {}
  virtual void ChangeUserAVSendState(const ChangeUserAVSendStateMsg& /*m*/) {}
  virtual void ReSendAV(const common::TUserMicInfo& /*mic*/, common::TMicState /*state*/) {}
  virtual void ReReceiveAV(const common::TUserMicInfo& /*mic*/, common::TMicState /*state*/,
                           uint32_t /*sender*/) {}
  virtual void UpdateUser(uint32_t /*user_id*/, std::u16string_view /*nick*/, uint8_t /*level*/) {}
  // Stops and frees every private mic view (may join threads).
  virtual void ClearPrivateMic() {}
  virtual void ReleaseMuteButtons() {}
  virtual void ReleaseQueueButton() {}
  virtual void EnableMic1AV() {}

 protected:
  ~MicViews() = default;
};

// The room's sub-windows (profile card, dialogs, effects, web windows).
class RoomWindows {
 public:
  virtual void SetTransStateList(std::span<const engine::TTransStateItem> /*list*/) {}
  virtual void SetTransView(uint8_t /*state*/, uint32_t /*room_id*/) {}
  virtual void RemoveUser(uint32_t /*user_id*/) {}
  virtual void ShowUserIPInfo(std::u16string_view /*info*/) {}
  virtual void ShowUserInfo(const ShowUserInfoMsg& /*m*/) {}
  virtual void ShowFireWorks(const ShowFireWorksMsg& /*m*/) {}
  virtual void SetVoiceCount(int32_t /*count*/) {}
  virtual void RefreshRoomMng(common::TMngLevel /*level*/) {}
  virtual void UserGone(uint32_t /*user_id*/) {}
  virtual void HideGiftAnimation() {}
  virtual void ClearWebWindows() {}
  virtual void HideRelayTab() {}
  virtual void ClearBag() {}
  virtual void ClearBatchSend() {}
  virtual void HideDynamicForm() {}
  // The bag and room-management dialogs, each when it exists, add or rename
  // the user (the counterpart of UserGone).
  virtual void SetDialogUser(uint32_t /*user_id*/, std::u16string_view /*nick*/, bool /*is_add*/) {}

 protected:
  ~RoomWindows() = default;
};

class Announcement {
 public:
  virtual void ShowTitle(std::u16string_view title) = 0;

 protected:
  ~Announcement() = default;
};

struct AutoWelcome {
  bool enabled = false;
  std::u16string text;
};

class RoomOptions {
 public:
  virtual bool EnableScroll() const = 0;
  virtual bool EnableClear() const = 0;
  virtual AutoWelcome AutoWelcomeSetting() const = 0;
  virtual void ClearLecturer() {}
  // Saves the own user's font and room configurations.
  virtual void SaveConfigs() {}
  virtual void LoadLectureImg() {}

 protected:
  ~RoomOptions() = default;
};

// Operation rights of the own user. Engine thread and user-interface thread.
class Authority {
 public:
  virtual bool CheckOA(const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& target,
                       uint8_t operate) const = 0;

 protected:
  ~Authority() = default;
};

// Drawing the user's attention to the program (the task bar entry flashes).
class Attention {
 public:
  virtual void Alert() = 0;

 protected:
  ~Attention() = default;
};

struct RoomPorts {
  ChatCentre* chat_centre = nullptr;
  IChatViewPort* horn_view = nullptr;
  MemberList* member_list = nullptr;
  ChatSender* chat_sender = nullptr;
  LinkActions* link_actions = nullptr;
  MicViews* mic_views = nullptr;
  RoomWindows* room_windows = nullptr;
  Announcement* announcement = nullptr;
  RoomOptions* room_options = nullptr;
  Authority* authority = nullptr;
  Attention* attention = nullptr;
  ChatTargets* chat_targets = nullptr;
};

}  // namespace client::room
