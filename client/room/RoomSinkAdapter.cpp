#include "client/room/RoomSinkAdapter.h"

#include <algorithm>
#include <string_view>

namespace client::room {

namespace {

std::u16string_view view(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

void RoomSinkAdapter::UserEnterRoom(int32_t user_id, bool is_show_in_room) {
  deliver(UserEnterRoomMsg{user_id, is_show_in_room});
}

void RoomSinkAdapter::InitPublicMicInfo(uint8_t mic_id) {
  deliver(InitPublicMicInfoMsg{mic_id});
}

void RoomSinkAdapter::UserUpMic(uint32_t user_id, common::TMicState mic_state, int32_t mic_order) {
  deliver(UserUpMicMsg{user_id, mic_state, mic_order});
}

void RoomSinkAdapter::UserDownMic(uint32_t user_id, common::TMicState mic_state) {
  deliver(UserDownMicMsg{user_id, mic_state});
}

void RoomSinkAdapter::SetMyWawaCount(int32_t count, common::TMicState mic_state) {
  deliver(SetMyWawaCountMsg{count, mic_state});
}

void RoomSinkAdapter::DisplaySendGift(const char16_t* info) {
  if (deps_.queue == nullptr) return;
  if (deps_.queue->Enqueue(view(info))) post(DisplayGiftMsg{});
}

void RoomSinkAdapter::ClearGiftViewMessage() {
  post(ClearGiftViewMessageMsg{});
}

void RoomSinkAdapter::SetTransSateList(std::span<const engine::TTransStateItem> trans_state_list) {
  deliver(SetTransSateListMsg{trans_state_list});
}

void RoomSinkAdapter::SetTransView(uint8_t state, uint32_t room_id) {
  if (deps_.engine == nullptr) return;
  auto engine = deps_.engine->load();
  if (!engine || static_cast<uint32_t>(engine->GetBaseRoomInfo().RoomID) != room_id) return;
  engine = nullptr;  // no engine reference is held across the send
  deliver(SetTransViewMsg{room_id, state});
}

void RoomSinkAdapter::UpdateUserMicOrder(uint32_t user_id, int32_t mic_order) {
  deliver(UpdateUserMicOrderMsg{user_id, mic_order});
}

void RoomSinkAdapter::UserSwitchMic(uint8_t mic_id, bool is_open) {
  deliver(UserSwitchMicMsg{mic_id, is_open});
}

void RoomSinkAdapter::UserManageMic(uint8_t mic_id, bool is_manage, bool is_me) {
  deliver(UserManageMicMsg{mic_id, is_manage, is_me});
}

void RoomSinkAdapter::UserAddMicTime(uint8_t mic_id, int32_t mic_time, bool is_me) {
  deliver(UserAddMicTimeMsg{mic_id, mic_time, is_me});
}

void RoomSinkAdapter::StarRecvPrivateMic(const common::TUserMicInfo& mic_info) {
  deliver(StarRecvPrivateMicMsg{&mic_info});
}

void RoomSinkAdapter::UserExitRoom(uint32_t user_id, uint8_t logout_type) {
  deliver(UserExitRoomMsg{user_id, logout_type});
}

void RoomSinkAdapter::UpdateNickAndHead(int32_t face_index, const char16_t* nick) {
  deliver(UpdateNickAndHeadMsg{view(nick), face_index});
}

void RoomSinkAdapter::ShowSelfInfo(int32_t user_id, int32_t face_index, const char16_t* nick_name,
                                   uint8_t user_level, uint8_t mng_level, uint8_t special_level,
                                   int64_t user_money, int64_t user_tick) {
  deliver(ShowSelfInfoMsg{user_id, face_index, view(nick_name), user_level, mng_level, special_level,
                          user_money, user_tick});
}

void RoomSinkAdapter::UpdateUserMoney(int64_t user_money, int64_t user_tick) {
  deliver(UpdateUserMoneyMsg{user_money, user_tick});
}

void RoomSinkAdapter::AddInfoToView(const char16_t* info, uint8_t info_type) {
  deliver(AddInfoToViewMsg{view(info), info_type});
}

void RoomSinkAdapter::ShowUserIPInfo(const char16_t* info) {
  deliver(ShowUserIPInfoMsg{view(info)});
}

void RoomSinkAdapter::SetRoomText(const char16_t* text, uint8_t type) {
  if (deps_.queue == nullptr) return;
  if (type == 4) {
    deps_.queue->SetRoomNotice(view(text));
  } else if (type == 23) {
    deps_.queue->SetRoomAdvert(view(text));
  }
}

void RoomSinkAdapter::ShowRunway(const char16_t* /*info*/) {}

void RoomSinkAdapter::ClearView(common::TMicState mic_state) {
  post(ClearAllViewMsg{mic_state});
}

void RoomSinkAdapter::ClearViewBySelf(common::TMicState mic_state) {
  deliver(ClearViewBySelfMsg{mic_state});
}

void RoomSinkAdapter::ClearGiftView() {
  deliver(ClearGiftViewMsg{});
}

void RoomSinkAdapter::ShowRoomTitle(const char16_t* room_title) {
  deliver(ShowRoomTitleMsg{view(room_title)});
}

void RoomSinkAdapter::AddBounInfo(uint32_t user_id, const char16_t* user_name, int32_t gift_id, int32_t a10,
                                  int32_t a50, int32_t a500, bool is_hide, const char16_t* gift_name,
                                  int32_t price) {
  deliver(AddBounInfoMsg{user_id, view(user_name), gift_id, a10, a50, a500, is_hide, view(gift_name), price});
}

void RoomSinkAdapter::ShowCollectRoomTip(bool ok) {
  deliver(ShowCollectRoomTipMsg{ok});
}

void RoomSinkAdapter::UpdateUserState(uint32_t user_id) {
  deliver(UpdateUserStateMsg{user_id});
}

void RoomSinkAdapter::ShowFireWorks(const char16_t* sender, uint8_t fire_type, int32_t count) {
  deliver(ShowFireWorksMsg{view(sender), fire_type, count});
}

void RoomSinkAdapter::CheckAutoReply(uint32_t receiver_id) {
  if (deps_.chat_sender != nullptr) deps_.chat_sender->CheckAutoReply(receiver_id);
}

void RoomSinkAdapter::CloseAllAV(common::TMicState mic_state) {
  deliver(CloseAllAVMsg{mic_state});
}

void RoomSinkAdapter::SetVoiceCount(int32_t voice_count) {
  deliver(SetVoiceCountMsg{voice_count});
}

void RoomSinkAdapter::SetMoneyWawaCount(int32_t /*wawa_count*/) {}

void RoomSinkAdapter::FlashMyWindow() {
  deliver(FlashMyWindowMsg{});
}

void RoomSinkAdapter::ShowRewordEffict(int32_t /*bouns_count*/, const char16_t* /*nick*/,
                                       int32_t /*gift_id*/) {}

void RoomSinkAdapter::ShowUserInfo(const common::TUserPerfile& user_profile, common::TUserLevel user_level,
                                   common::TConsumeStar consume_star) {
  deliver(ShowUserInfoMsg{&user_profile, user_level, consume_star});
}

void RoomSinkAdapter::UserListFinished() {
  deliver(UserListFinishedMsg{});
}

bool RoomSinkAdapter::CheckUserOA(uint32_t user_id, uint8_t operate) {
  if (deps_.engine == nullptr || deps_.authority == nullptr) return false;
  auto engine = deps_.engine->load();
  if (!engine) return false;
  const auto target = engine->GetUserRoomInfo(user_id);
  if (!target) return false;
  const common::TUserInRoomInfo own = engine->GetMyInRoomInfo();
  return deps_.authority->CheckOA(own, *target, operate);
}

void RoomSinkAdapter::SetMicManage(bool is_mng) {
  deliver(SetMicManageMsg{is_mng});
}

void RoomSinkAdapter::ChangeUserAVSendState(uint32_t user_id, common::TMicState mic_state, uint8_t mic_id,
                                            bool is_send_audio, bool is_send_vedio) {
  deliver(ChangeUserAVSendStateMsg{user_id, mic_state, mic_id, is_send_audio, is_send_vedio});
}

void RoomSinkAdapter::RefreshRoomMng(common::TMngLevel mng_level) {
  deliver(RefreshRoomMngMsg{mng_level});
}

void RoomSinkAdapter::ResetNewMicOrder(std::span<const uint32_t> mic_order) {
  const size_t n = std::min(mic_order.size(), kMaxMicUsers);
  std::copy_n(mic_order.begin(), n, mic_users_.begin());
  deliver(ResetNewMicOrderMsg{std::span<const uint32_t>(mic_users_.data(), n)});
}

void RoomSinkAdapter::ReSendAV(const common::TUserMicInfo& mic_info, common::TMicState mic_state) {
  deliver(ReSendAVMsg{&mic_info, mic_state});
}

void RoomSinkAdapter::ReReceiveAV(const common::TUserMicInfo& mic_info, common::TMicState mic_state,
                                  uint32_t sender_id) {
  deliver(ReReceiveAVMsg{&mic_info, mic_state, sender_id});
}

}  // namespace client::room
