#pragma once

// The room window's messages: what each engine callback carries to the
// user-interface thread. A record lives on the calling thread's stack for the
// duration of the send; texts are views valid for exactly that time, so a
// handler copies what it keeps before it returns. The posted messages
// (DisplayGift, ClearAllView, ClearGiftViewMessage) carry values only.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/Enums.h"
#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "engine/include/ClientRoomViewSinkInf.h"

namespace client::room {

// The numbers keep those the window messages had, for logs and tests.
enum class RoomMsg : uint32_t {
  AddInfoToView = 4024,
  UserEnterRoom = 4025,
  InitPublicMicInfo = 4026,
  SetMyWawaCount = 4027,
  UserUpMic = 4030,
  UpdateUserMicOrder = 4031,
  UserDownMic = 4032,
  StarRecvPrivateMic = 4033,
  UserExitRoom = 4034,
  UpdateNickAndHead = 4035,
  ShowSelfInfo = 4036,
  UpdateUserMoney = 4037,
  ClearViewBySelf = 4040,
  ClearGiftView = 4041,
  ShowRoomTitle = 4042,
  AddBounInfo = 4043,
  ShowCollectRoomTip = 4044,
  UpdateUserState = 4045,
  ShowFireWorks = 4046,
  CloseAllAV = 4049,
  SetVoiceCount = 4050,
  FlashMyWindow = 4052,
  ShowUserInfo = 4054,
  ShowUserIPInfo = 4055,
  UserListFinished = 4056,
  ChangeUserAVSendState = 4058,
  SetMicManage = 4059,
  RefreshRoomMng = 4060,
  ResetNewMicOrder = 4061,
  UserSwitchMic = 4062,
  UserManageMic = 4063,
  UserAddMicTime = 4064,
  ReSendAV = 4065,
  ReReceiveAV = 4066,
  SetTransView = 4067,
  SetTransSateList = 4068,
  // The window's own messages.
  LocateUser = 2024,
  DisplayGift = 2028,
  ClearAllView = 2029,
  ClearGiftViewMessage = 2030,
  LoadLectureImg = 2032,
};

// "AddInfoToView(4024)" for logs; the number alone for an unknown value.
std::string RoomMsgName(RoomMsg msg);

// The records, one per message, fields in the order the callback has them.
struct AddInfoToViewMsg {
  static constexpr RoomMsg kMsg = RoomMsg::AddInfoToView;
  std::u16string_view info;
  uint8_t info_type = 0;
};
struct UserEnterRoomMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserEnterRoom;
  int32_t user_id = 0;
  bool is_show_in_room = false;
};
struct InitPublicMicInfoMsg {
  static constexpr RoomMsg kMsg = RoomMsg::InitPublicMicInfo;
  uint8_t mic_id = 0;
};
struct SetMyWawaCountMsg {
  static constexpr RoomMsg kMsg = RoomMsg::SetMyWawaCount;
  int32_t count = 0;
  common::TMicState mic_state{};
};
struct UserUpMicMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserUpMic;
  uint32_t user_id = 0;
  common::TMicState mic_state{};
  int32_t mic_order = 0;
};
struct UpdateUserMicOrderMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UpdateUserMicOrder;
  uint32_t user_id = 0;
  int32_t mic_order = 0;
};
struct UserDownMicMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserDownMic;
  uint32_t user_id = 0;
  common::TMicState mic_state{};
};
struct StarRecvPrivateMicMsg {
  static constexpr RoomMsg kMsg = RoomMsg::StarRecvPrivateMic;
  const common::TUserMicInfo* mic_info = nullptr;
};
struct UserExitRoomMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserExitRoom;
  uint32_t user_id = 0;
  uint8_t logout_type = 0;
};
struct UpdateNickAndHeadMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UpdateNickAndHead;
  std::u16string_view nick;
  int32_t face_index = 0;
};
struct ShowSelfInfoMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ShowSelfInfo;
  int32_t user_id = 0;
  int32_t face_index = 0;
  std::u16string_view nick_name;
  uint8_t user_level = 0;
  uint8_t mng_level = 0;
  uint8_t special_level = 0;
  int64_t user_money = 0;
  int64_t user_tick = 0;
};
struct UpdateUserMoneyMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UpdateUserMoney;
  int64_t user_money = 0;
  int64_t user_tick = 0;
};
struct ClearViewBySelfMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ClearViewBySelf;
  common::TMicState mic_state{};
};
struct ClearGiftViewMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ClearGiftView;
};
struct ShowRoomTitleMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ShowRoomTitle;
  std::u16string_view room_title;
};
struct AddBounInfoMsg {
  static constexpr RoomMsg kMsg = RoomMsg::AddBounInfo;
  uint32_t user_id = 0;
  std::u16string_view user_name;
  int32_t gift_id = 0;
  int32_t a10 = 0;
  int32_t a50 = 0;
  int32_t a500 = 0;
  bool is_hide = false;
  std::u16string_view gift_name;
  int32_t price = 0;
};
struct ShowCollectRoomTipMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ShowCollectRoomTip;
  bool ok = false;
};
struct UpdateUserStateMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UpdateUserState;
  uint32_t user_id = 0;
};
struct ShowFireWorksMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ShowFireWorks;
  std::u16string_view sender;
  uint8_t fire_type = 0;
  int32_t count = 0;
};
struct CloseAllAVMsg {
  static constexpr RoomMsg kMsg = RoomMsg::CloseAllAV;
  common::TMicState mic_state{};
};
struct SetVoiceCountMsg {
  static constexpr RoomMsg kMsg = RoomMsg::SetVoiceCount;
  int32_t voice_count = 0;
};
struct FlashMyWindowMsg {
  static constexpr RoomMsg kMsg = RoomMsg::FlashMyWindow;
};
struct ShowUserInfoMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ShowUserInfo;
  const common::TUserPerfile* profile = nullptr;
  common::TUserLevel user_level{};
  common::TConsumeStar consume_star{};
};
struct ShowUserIPInfoMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ShowUserIPInfo;
  std::u16string_view info;
};
struct UserListFinishedMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserListFinished;
};
struct ChangeUserAVSendStateMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ChangeUserAVSendState;
  uint32_t user_id = 0;
  common::TMicState mic_state{};
  uint8_t mic_id = 0;
  bool is_send_audio = false;
  bool is_send_vedio = false;
};
struct SetMicManageMsg {
  static constexpr RoomMsg kMsg = RoomMsg::SetMicManage;
  bool is_mng = false;
};
struct RefreshRoomMngMsg {
  static constexpr RoomMsg kMsg = RoomMsg::RefreshRoomMng;
  common::TMngLevel mng_level{};
};
struct ResetNewMicOrderMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ResetNewMicOrder;
  // The ids copied on the engine thread (at most 100).
  std::span<const uint32_t> mic_users;
};
struct UserSwitchMicMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserSwitchMic;
  uint8_t mic_id = 0;
  bool is_open = false;
};
struct UserManageMicMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserManageMic;
  uint8_t mic_id = 0;
  bool is_manage = false;
  bool is_me = false;
};
struct UserAddMicTimeMsg {
  static constexpr RoomMsg kMsg = RoomMsg::UserAddMicTime;
  uint8_t mic_id = 0;
  int32_t mic_time = 0;
  bool is_me = false;
};
struct ReSendAVMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ReSendAV;
  const common::TUserMicInfo* mic_info = nullptr;
  common::TMicState mic_state{};
};
struct ReReceiveAVMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ReReceiveAV;
  const common::TUserMicInfo* mic_info = nullptr;
  common::TMicState mic_state{};
  uint32_t sender_id = 0;
};
struct SetTransViewMsg {
  static constexpr RoomMsg kMsg = RoomMsg::SetTransView;
  uint32_t room_id = 0;
  uint8_t state = 0;
};
struct SetTransSateListMsg {
  static constexpr RoomMsg kMsg = RoomMsg::SetTransSateList;
  std::span<const engine::TTransStateItem> list;  // valid for the send
};
// Posted: values only.
struct ClearAllViewMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ClearAllView;
  common::TMicState mic_state{};
};
struct ClearGiftViewMessageMsg {
  static constexpr RoomMsg kMsg = RoomMsg::ClearGiftViewMessage;
};
struct DisplayGiftMsg {
  static constexpr RoomMsg kMsg = RoomMsg::DisplayGift;
};

// Every message the sink adapter delivers, sent ones first.
#define CHAMBERLY_ROOM_MESSAGES(X)                                                                          \
  X(AddInfoToView)                                                                                          \
  X(UserEnterRoom) X(InitPublicMicInfo) X(SetMyWawaCount) X(UserUpMic) X(UpdateUserMicOrder) X(UserDownMic) \
      X(StarRecvPrivateMic) X(UserExitRoom) X(UpdateNickAndHead) X(ShowSelfInfo) X(UpdateUserMoney)         \
          X(ClearViewBySelf) X(ClearGiftView) X(ShowRoomTitle) X(AddBounInfo) X(ShowCollectRoomTip)         \
              X(UpdateUserState) X(ShowFireWorks) X(CloseAllAV) X(SetVoiceCount) X(FlashMyWindow)           \
                  X(ShowUserInfo) X(ShowUserIPInfo) X(UserListFinished) X(ChangeUserAVSendState)            \
                      X(SetMicManage) X(RefreshRoomMng) X(ResetNewMicOrder) X(UserSwitchMic)                \
                          X(UserManageMic) X(UserAddMicTime) X(ReSendAV) X(ReReceiveAV) X(SetTransView)     \
                              X(SetTransSateList) X(ClearAllView) X(ClearGiftViewMessage) X(DisplayGift)

// What runs on the user-interface thread, one handler per message.
class IRoomHandlers {
 public:
#define CHAMBERLY_ROOM_HANDLER(Name) virtual void On(const Name##Msg& m) = 0;
  CHAMBERLY_ROOM_MESSAGES(CHAMBERLY_ROOM_HANDLER)
#undef CHAMBERLY_ROOM_HANDLER

 protected:
  ~IRoomHandlers() = default;
};

}  // namespace client::room
