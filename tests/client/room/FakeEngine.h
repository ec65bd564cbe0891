#pragma once

// An engine for the room's tests: the users, the own record and the room
// record are set by the test; the calls the room makes are recorded; every
// other operation does nothing and answers the empty value.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/include/ClientEngineInf.h"
#include "platform/Interface.h"

namespace client::room::testing {

class FakeEngine final : public platform::RefCounted<engine::IClientEngine> {
 public:
  static platform::RefPtr<FakeEngine> make() { return platform::RefPtr<FakeEngine>::adopt(new FakeEngine); }

  // Set-up (any thread, under the fake's lock).
  void AddUser(const common::TUserInRoomInfo& user) {
    std::lock_guard lock(m_);
    users_[user.UserID] = user;
  }
  void RemoveUser(uint32_t id) {
    std::lock_guard lock(m_);
    users_.erase(id);
  }
  void SetOwn(const common::TUserInRoomInfo& own) {
    std::lock_guard lock(m_);
    own_ = own;
    users_[own.UserID] = own;
  }
  void SetRoomID(uint32_t room_id) {
    std::lock_guard lock(m_);
    room_.RoomID = room_id;
  }
  // Users whose state flag `usCanSpeak` etc. is set: (id, type) pairs.
  void SetState(uint32_t id, common::TUserStateType type) {
    std::lock_guard lock(m_);
    states_.push_back({id, type});
  }

  // What the room called.
  std::vector<std::string> calls() const {
    std::lock_guard lock(m_);
    return calls_;
  }
  std::vector<std::u16string> tips() const {
    std::lock_guard lock(m_);
    return tips_;
  }
  platform::Slot<engine::IClientRoomViewSink>* room_sink() const {
    std::lock_guard lock(m_);
    return room_sink_;
  }

  std::optional<common::TUserInRoomInfo> GetUserRoomInfo(uint32_t user_id) override {
    std::lock_guard lock(m_);
    const auto it = users_.find(user_id);
    if (it == users_.end()) return std::nullopt;
    return it->second;
  }
  common::TUserInRoomInfo GetMyInRoomInfo() override {
    std::lock_guard lock(m_);
    return own_;
  }
  common::TRoomInfo GetBaseRoomInfo() override {
    std::lock_guard lock(m_);
    return room_;
  }
  bool CheckUserState(uint32_t user_id, common::TUserStateType state) override {
    std::lock_guard lock(m_);
    for (const auto& [id, type] : states_) {
      if (id == user_id && type == state) return true;
    }
    return false;
  }
  bool CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) override {
    return CheckUserState(static_cast<uint32_t>(user.UserID), state);
  }
  void DownMicRequest() override { record("DownMicRequest"); }
  void ShowTips(Text tip) override {
    std::lock_guard lock(m_);
    tips_.emplace_back(tip);
  }
  void SetClientRoomViewSink(platform::Slot<engine::IClientRoomViewSink>* sink) override {
    std::lock_guard lock(m_);
    room_sink_ = sink;
  }
  common::TUserMicInfo GetMicInfo(uint8_t mic_id) override {
    common::TUserMicInfo mic;
    mic.MicID = mic_id;
    return mic;
  }
  std::vector<common::TUserInRoomInfo> SnapshotUsers() override {
    std::lock_guard lock(m_);
    std::vector<common::TUserInRoomInfo> out;
    for (const auto& [id, user] : users_) out.push_back(user);
    return out;
  }

  void SetSinkNil() override {}
  void SetClientHallViewSink(platform::Slot<engine::IClientHallViewSink>* /*sink*/) override {}
  void SetClientSocketInf(platform::Slot<engine::IClientSocket>* /*socket*/) override {}
  void InitGiftManager(Text /*gift_path*/) override {}
  void SetGiftShowCount(int32_t /*count*/) override {}
  void SetIMServer(uint32_t /*ip*/, uint16_t /*port*/) override {}
  void SetRoomServer(uint32_t /*ip*/, uint16_t /*port*/) override {}
  void SetUserConfigManager(platform::Slot<common::TUserConfigManager>* /*store*/) override {}
  void SetGiftManager(void* /*gift_manager*/) override {}
  common::TUserInHallInfo GetMyInHallInfo() override { return {}; }
  common::TRoomRtmpInfo GetRoomRtmpUrl() override { return {}; }
  void SetMyNetType(common::TNetType /*value*/) override {}
  common::TNetType GetMyNetType() override { return {}; }
  void SetImgPath(Text /*level_img_path*/, Text /*tip_img_path*/, Text /*gift_img_path*/,
                  Text /*seal_img_path*/, Text /*emotion_img_path*/) override {}
  void SetUserLevelManager(platform::Slot<common::TUserLevelManager>* /*levels*/) override {}
  void SetCarManager(Text /*path*/) override {}
  void ReleaseObjectAndData() override {}
  void SetAccalimManager(Text /*path*/) override {}
  void SetMyStateData(common::TUserStateType /*state*/, bool /*value*/) override {}
  void SetUserStateData(uint32_t /*user_id*/, common::TUserStateType /*state*/, bool /*value*/) override {}
  bool CheckRoomState(common::TRoomStateType /*state*/) override { return false; }
  void SetRoomState(common::TRoomStateType /*state*/, bool /*is_true*/) override {}
  void GetHornMoney(int32_t& /*s_horn_money*/, int32_t& /*l_horn_money*/) override {}
  void AddMessageToList(const void* /*buffer*/, uint16_t /*data_size*/) override {}
  void LoginIM(int32_t /*user_id*/, Text /*user_pass*/, Text /*mac*/, Text /*sn*/) override {}
  void QQLoginIM(int32_t /*qq_id*/, Text /*qq_name*/, Text /*mac*/, Text /*sn*/) override {}
  void ExchageProxyIM() override {}
  void LogOutIM() override {}
  void ChangeUserPass(Text /*old_pass*/, Text /*new_pass*/) override {}
  void GetIMUserCount() override {}
  void BindQQ(Text /*open_id*/, Text /*nick_name*/) override {}
  void GetIMProxy() override {}
  void GetRoomInfo(uint32_t /*room_id*/) override {}
  void LoginRoom(uint32_t /*user_id*/, Text /*user_pass*/, Text /*mac*/, Text /*room_pass*/,
                 uint8_t /*is_youke*/, bool /*is_hide_gift*/, common::TOnlineState /*online_state*/,
                 bool /*has_vedio_dev*/, bool /*can_see_vedio_dev*/) override {}
  void DisconectTCP() override {}
  void LogoutRoom() override {}
  void SendCollectRoom() override {}
  void SendChatMessage(uint32_t /*receiver_id*/, uint8_t /*chat_type*/, Text /*text*/) override {}
  void SendWelcomeMessage(uint32_t /*receiver_id*/, uint8_t /*chat_type*/, Text /*text*/,
                          bool /*no_welcome_name*/) override {}
  void SendNotice(uint8_t /*info_type*/, Text /*html*/, bool /*is_default_font*/, bool /*test*/) override {}
  void SendHorn(uint8_t /*info_type*/, bool /*b_room_id*/, Text /*html*/) override {}
  void ShowUserIPToAddress(uint32_t /*user_id*/, Text /*ip*/, Text /*address*/) override {}
  bool ShowMySendChat(uint8_t /*chat_type*/, uint32_t /*receiver_id*/, Text /*info*/) override {
    return false;
  }
  bool SendGift(uint32_t /*receiver_id*/, int32_t /*gift_id*/, int32_t /*send_count*/, Text /*send_word*/,
                bool /*is_hide*/) override {
    return false;
  }
  void BatchSendGift(int32_t /*gift_id*/, int32_t /*gift_count*/,
                     std::span<const uint32_t> /*user_ids*/) override {}
  void BatchDeleteMng(common::TMngLevel /*mng_level*/, std::span<const uint32_t> /*user_ids*/) override {}
  void BatchSetFRoomOwner(std::span<const uint32_t> /*del_ids*/,
                          std::span<const uint32_t> /*add_ids*/) override {}
  void SendFire(uint8_t /*type*/, bool /*is_hide*/, Text /*reword*/, int32_t /*count*/,
                int32_t /*index*/) override {}
  void SendAccalim(uint32_t /*receiver_id*/) override {}
  void SendTickToMoney(int64_t /*tick*/) override {}
  void SendSetRoomMsg(Text /*msg*/, uint8_t /*type*/) override {}
  void SendManageUser(uint32_t /*receiver*/, common::TManageType /*manage_type*/) override {}
  void SendKickUser(uint32_t /*receiver*/, common::TKickType /*kick_type*/, int32_t /*kick_time*/,
                    Text /*reason*/) override {}
  void SendChangeRoomState(uint32_t /*room_state*/, int32_t /*gift_count*/) override {}
  void SetRoomLockState(bool /*is_lock*/, Text /*password*/) override {}
  bool ChangeOnlineState(common::TOnlineState /*online_state*/) override { return false; }
  void SendSeal(uint32_t /*receiver_id*/, uint8_t /*seal_type*/, int32_t /*seal_id*/) override {}
  void CancelSeal(uint32_t /*receiver_id*/) override {}
  void RefreshUserMoney() override {}
  void GetVoiceCount() override {}
  void SendVoice(uint32_t /*receiver_id*/, int32_t /*gift_count*/) override {}
  void SendCashWawa(uint32_t /*receiver_id*/, int32_t /*gift_count*/) override {}
  void SendGetUserIP(uint32_t /*receiver_id*/) override {}
  void SendChangeMyState() override {}
  void GetUserMoney(uint32_t /*receiver_id*/) override {}
  void BroadMicOrder() override {}
  void SendGetTransState() override {}
  void SetTransState(uint32_t /*room_id*/, uint8_t /*state*/) override {}
  void BatchSetTransRoomState(std::span<const engine::TTransStateItem> /*items*/) override {}
  void UpMicRequest(common::TMicState /*mic_state*/, uint32_t /*receiver_id*/,
                    uint8_t /*mic_index*/) override {}
  void SetUserMic(uint32_t /*receiver_id*/, common::TSetMicType /*set_type*/,
                  int32_t /*mic_index*/) override {}
  void SetUserPublicMic(uint8_t /*mic_id*/, common::TSetPubMicType /*set_type*/, uint32_t /*mic_time*/,
                        bool /*is_open*/, bool /*is_manage*/) override {}
  common::TUserMicInfo GetP2PMicInfo(bool /*is_me*/) override { return {}; }
  void ReSetP2PMic() override {}
  void ClearMicInfo(uint8_t /*mic_id*/) override {}
  common::TUserMicInfo GetPrivateMicInfo() override { return {}; }
  void RecvPrivateMicReq(uint32_t /*user_id*/) override {}
  void AnsAskAcceptMic(uint32_t /*sender_id*/, bool /*is_accept*/) override {}
  void AnsAskP2PMic(uint32_t /*sender_id*/, bool /*is_accept*/) override {}
  void SendP2PMicReq(uint32_t /*receiver_id*/) override {}
  void SendAVState(uint8_t /*mic_id*/, bool /*is_send_audio*/, bool /*is_send_video*/) override {}
  common::TLineRec GetLineDelay() override { return {}; }
  common::TUserPerfile GetMyUserPerfile(uint32_t /*user_id*/) override { return {}; }
  void SetUserPerfie(const common::TUserPerfile& /*user_perfile*/) override {}
  void SendGetUserPerfile(uint32_t /*user_id*/) override {}
  void DisableRecvChat(bool /*disable_pub_chat*/, bool /*disable_pri_chat*/) override {}
  void SendHongBao(uint8_t /*hong_bao_type*/, uint32_t /*user_id*/, int64_t /*total_money*/,
                   int32_t /*count*/, Text /*content*/, bool /*is_hide*/) override {}
  void SendReciveHongBao(int32_t /*hong_bao_id*/) override {}

 private:
  FakeEngine() = default;
  void record(std::string call) {
    std::lock_guard lock(m_);
    calls_.push_back(std::move(call));
  }

  mutable std::mutex m_;
  std::map<uint32_t, common::TUserInRoomInfo> users_;
  std::vector<std::pair<uint32_t, common::TUserStateType>> states_;
  common::TUserInRoomInfo own_{};
  common::TRoomInfo room_{};
  std::vector<std::string> calls_;
  std::vector<std::u16string> tips_;
  platform::Slot<engine::IClientRoomViewSink>* room_sink_ = nullptr;
};

}  // namespace client::room::testing
