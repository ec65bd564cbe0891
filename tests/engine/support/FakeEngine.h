#pragma once

// An engine that records every call (name, arguments, thread) and answers the
// records a test scripts: for the client's windows and their logic, which
// talk to the engine only through IClientEngine. Texts that may be secrets
// (passwords, hashes) are recorded as they came, for the tests to check.
// Queries (Get..., Check..., SnapshotUsers) are answered, not recorded.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/BitSet.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Text.h"
#include "tests/engine/support/EngineFakes.h"

namespace engine::testing {

class FakeEngine final : public platform::RefCounted<IClientEngine> {
 public:
  static platform::RefPtr<FakeEngine> create() { return platform::make_ref<FakeEngine>(); }

  CallRecord record;

  // ---- scripted answers
  void set_me(const common::TUserInHallInfo& me) {
    std::lock_guard lock(m_);
    me_ = me;
  }
  void set_room(const common::TRoomInfo& room) {
    std::lock_guard lock(m_);
    room_ = room;
  }
  // The user on public mic 1, the room's addresses, the horn prices.
  void set_mic_one(uint32_t user_id) {
    std::lock_guard lock(m_);
    mic_one_ = user_id;
  }
  void set_rtmp(const common::TRoomRtmpInfo& rtmp) {
    std::lock_guard lock(m_);
    rtmp_ = rtmp;
  }
  void set_horn_money(int32_t small, int32_t large) {
    std::lock_guard lock(m_);
    horn_money_ = {small, large};
  }
  // The users in the room; the own record is one of them.
  void add_user(const common::TUserInRoomInfo& user) {
    std::lock_guard lock(m_);
    users_[user.UserID] = user;
  }
  void remove_user(uint32_t id) {
    std::lock_guard lock(m_);
    users_.erase(id);
  }
  void set_own(const common::TUserInRoomInfo& own) {
    std::lock_guard lock(m_);
    own_ = own;
    users_[own.UserID] = own;
  }
  // Raises one state flag (`usCanSpeak`, `usHaveDev`...) of one user.
  void set_user_state(uint32_t id, common::TUserStateType type) {
    std::lock_guard lock(m_);
    states_.emplace_back(id, type);
  }
  // Who holds a public mic (GetMicInfo).
  void set_mic_user(uint8_t mic_id, uint32_t user_id) {
    std::lock_guard lock(m_);
    mic_users_[mic_id] = user_id;
  }
  // The own VIP or private mic's record, and the own one-to-one record.
  void set_private_mic(const common::TUserMicInfo& mic) {
    std::lock_guard lock(m_);
    private_mic_ = mic;
  }
  void set_own_p2p_mic(const common::TUserMicInfo& mic) {
    std::lock_guard lock(m_);
    own_p2p_mic_ = mic;
  }
  // What the local echo (ShowMySendChat) and the chat senders answer; both
  // true unless set.
  void set_send_results(bool echo, bool send) {
    std::lock_guard lock(m_);
    echo_result_ = echo;
    send_result_ = send;
  }
  // Runs inside every recorded call (on the caller's thread).
  void set_hook(std::function<void(const SinkCall&)> hook) { record.set_hook(std::move(hook)); }

  // The slots the client handed in.
  platform::Slot<IClientHallViewSink>* hall_sink() const {
    std::lock_guard lock(m_);
    return hall_;
  }
  platform::Slot<IClientSocket>* socket_slot() const {
    std::lock_guard lock(m_);
    return socket_;
  }
  platform::Slot<IClientRoomViewSink>* room_sink() const {
    std::lock_guard lock(m_);
    return room_sink_;
  }

  void SetSinkNil() override {
    {
      std::lock_guard lock(m_);
      hall_ = nullptr;
      room_sink_ = nullptr;
      socket_ = nullptr;
    }
    record.add("SetSinkNil", "");
  }
  void SetClientHallViewSink(platform::Slot<IClientHallViewSink>* sink) override {
    {
      std::lock_guard lock(m_);
      hall_ = sink;
    }
    record.add("SetClientHallViewSink", "");
  }
  void SetClientRoomViewSink(platform::Slot<IClientRoomViewSink>* sink) override {
    {
      std::lock_guard lock(m_);
      room_sink_ = sink;
    }
    record.add("SetClientRoomViewSink", "");
  }
  void SetClientSocketInf(platform::Slot<IClientSocket>* socket) override {
    {
      std::lock_guard lock(m_);
      socket_ = socket;
    }
    record.add("SetClientSocketInf", "");
  }
  void InitGiftManager(Text p) override { record.add("InitGiftManager", u8(p)); }
  void SetGiftShowCount(int32_t c) override { record.add("SetGiftShowCount", join(c)); }
  void SetIMServer(uint32_t ip, uint16_t port) override { record.add("SetIMServer", join(ip, port)); }
  void SetRoomServer(uint32_t ip, uint16_t port) override { record.add("SetRoomServer", join(ip, port)); }
  void SetUserConfigManager(platform::Slot<common::TUserConfigManager>*) override {
    record.add("SetUserConfigManager", "");
  }
  void SetGiftManager(void*) override { record.add("SetGiftManager", ""); }
  common::TUserInHallInfo GetMyInHallInfo() override {
    std::lock_guard lock(m_);
    return me_;
  }
  common::TUserInRoomInfo GetMyInRoomInfo() override {
    std::lock_guard lock(m_);
    return own_;
  }
  common::TRoomInfo GetBaseRoomInfo() override {
    std::lock_guard lock(m_);
    return room_;
  }
  common::TRoomRtmpInfo GetRoomRtmpUrl() override {
    std::lock_guard lock(m_);
    return rtmp_;
  }
  void SetMyNetType(common::TNetType v) override {
    {
      std::lock_guard lock(m_);
      net_ = v;
    }
    record.add("SetMyNetType", join(v));
  }
  common::TNetType GetMyNetType() override {
    std::lock_guard lock(m_);
    return net_;
  }
  std::optional<common::TUserInRoomInfo> GetUserRoomInfo(uint32_t id) override {
    std::lock_guard lock(m_);
    const auto it = users_.find(id);
    if (it == users_.end()) return std::nullopt;
    return it->second;
  }
  void SetImgPath(Text a, Text b, Text c, Text d, Text e) override {
    record.add("SetImgPath", join(u8(a), u8(b), u8(c), u8(d), u8(e)));
  }
  void SetUserLevelManager(platform::Slot<common::TUserLevelManager>*) override {
    record.add("SetUserLevelManager", "");
  }
  void SetCarManager(Text p) override { record.add("SetCarManager", u8(p)); }
  void ReleaseObjectAndData() override { record.add("ReleaseObjectAndData", ""); }
  void SetAccalimManager(Text p) override { record.add("SetAccalimManager", u8(p)); }
  std::vector<common::TUserInRoomInfo> SnapshotUsers() override {
    std::lock_guard lock(m_);
    std::vector<common::TUserInRoomInfo> out;
    for (const auto& [id, user] : users_) out.push_back(user);
    return out;
  }
  bool CheckUserState(uint32_t id, common::TUserStateType type) override {
    std::lock_guard lock(m_);
    for (const auto& [who, raised] : states_) {
      if (who == id && raised == type) return true;
    }
    return false;
  }
  bool CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType type) override {
    return CheckUserState(static_cast<uint32_t>(user.UserID), type);
  }
  void SetMyStateData(common::TUserStateType, bool) override {}
  void SetUserStateData(uint32_t id, common::TUserStateType type, bool value) override {
    record.add("SetUserStateData", join(id, type, value));
  }
  bool CheckRoomState(common::TRoomStateType type) override {
    std::lock_guard lock(m_);
    return common::get_bit(room_.RoomState, type);
  }
  void SetRoomState(common::TRoomStateType, bool) override {}
  void GetHornMoney(int32_t& s, int32_t& l) override {
    std::lock_guard lock(m_);
    s = horn_money_.first;
    l = horn_money_.second;
  }
  void AddMessageToList(const void*, uint16_t size) override { record.add("AddMessageToList", join(size)); }
  void LoginIM(int32_t id, Text pass, Text mac, Text sn) override {
    record.add("LoginIM", join(id, u8(pass), u8(mac), u8(sn)));
  }
  void QQLoginIM(int32_t id, Text name, Text, Text) override { record.add("QQLoginIM", join(id, u8(name))); }
  void ExchageProxyIM() override { record.add("ExchageProxyIM", ""); }
  void LogOutIM() override { record.add("LogOutIM", ""); }
  void ChangeUserPass(Text, Text) override { record.add("ChangeUserPass", ""); }
  void GetIMUserCount() override { record.add("GetIMUserCount", ""); }
  void BindQQ(Text open_id, Text nick) override { record.add("BindQQ", join(u8(open_id), u8(nick))); }
  void GetIMProxy() override { record.add("GetIMProxy", ""); }
  void GetRoomInfo(uint32_t id) override { record.add("GetRoomInfo", join(id)); }
  void LoginRoom(uint32_t id, Text pass, Text mac, Text room_pass, uint8_t youke, bool hide_gift,
                 common::TOnlineState state, bool has_dev, bool see_dev) override {
    record.add("LoginRoom", join(id, u8(pass), u8(mac), u8(room_pass), youke, hide_gift, state, has_dev, see_dev));
  }
  void DisconectTCP() override { record.add("DisconectTCP", ""); }
  void LogoutRoom() override { record.add("LogoutRoom", ""); }
  void SendCollectRoom() override { record.add("SendCollectRoom", ""); }
  bool SendChatMessage(uint32_t to, uint8_t type, Text text) override {
    record.add("SendChatMessage", join(to, type, u8(text)));
    std::lock_guard lock(m_);
    return send_result_;
  }
  bool SendWelcomeMessage(uint32_t to, uint8_t type, Text text, bool no_name) override {
    record.add("SendWelcomeMessage", join(to, type, u8(text), no_name));
    std::lock_guard lock(m_);
    return send_result_;
  }
  void SendNotice(uint8_t type, Text html, bool default_font, bool test) override {
    record.add("SendNotice", join(type, u8(html), default_font, test));
  }
  void SendHorn(uint8_t type, bool room, Text html) override { record.add("SendHorn", join(type, room, u8(html))); }
  void ShowUserIPToAddress(uint32_t id, Text ip, Text address) override {
    record.add("ShowUserIPToAddress", join(id, u8(ip), u8(address)));
  }
  bool ShowMySendChat(uint8_t type, uint32_t to, Text info) override {
    record.add("ShowMySendChat", join(type, to, u8(info)));
    std::lock_guard lock(m_);
    return echo_result_;
  }
  bool SendGift(uint32_t to, int32_t gift, int32_t count, Text word, bool hide) override {
    record.add("SendGift", join(to, gift, count, u8(word), hide));
    return true;
  }
  void BatchDeleteMng(common::TMngLevel level, std::span<const uint32_t> ids) override {
    record.add("BatchDeleteMng", join(level, ids.size(), ids.empty() ? 0u : ids.front(), ids.empty() ? 0u : ids.back()));
  }
  void BatchSetFRoomOwner(std::span<const uint32_t> del, std::span<const uint32_t> add) override {
    std::string text;
    for (auto list : {del, add}) {
      text += text.empty() ? "" : "|";
      for (size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + std::to_string(list[i]);
    }
    record.add("BatchSetFRoomOwner", text);
  }
  void BatchSendGift(int32_t gift, int32_t count, std::span<const uint32_t> ids) override {
    std::string list;
    for (const uint32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    record.add("BatchSendGift", join(gift, count, list));
  }
  void SendFire(uint8_t type, bool hide, Text word, int32_t count, int32_t index) override {
    record.add("SendFire", join(type, hide, u8(word), count, index));
  }
  void SendAccalim(uint32_t to) override { record.add("SendAccalim", join(to)); }
  void SendTickToMoney(int64_t tick) override { record.add("SendTickToMoney", join(tick)); }
  void SendSetRoomMsg(Text msg, uint8_t type) override { record.add("SendSetRoomMsg", join(type, u8(msg))); }
  void SendManageUser(uint32_t to, common::TManageType type) override { record.add("SendManageUser", join(to, type)); }
  void SendKickUser(uint32_t to, common::TKickType type, int32_t time, Text reason) override {
    record.add("SendKickUser", join(to, type, time, u8(reason)));
  }
  void SendChangeRoomState(uint32_t state, int32_t count) override { record.add("SendChangeRoomState", join(state, count)); }
  void SetRoomLockState(bool lock, Text password) override { record.add("SetRoomLockState", join(lock, u8(password))); }
  bool ChangeOnlineState(common::TOnlineState) override { return false; }
  void SendSeal(uint32_t to, uint8_t group, int32_t seal) override { record.add("SendSeal", join(to, group, seal)); }
  void CancelSeal(uint32_t id) override { record.add("CancelSeal", join(id)); }
  void RefreshUserMoney() override {}
  void GetVoiceCount() override { record.add("GetVoiceCount", ""); }
  void SendVoice(uint32_t to, int32_t count) override { record.add("SendVoice", join(to, count)); }
  void SendCashWawa(uint32_t, int32_t) override {}
  void SendGetUserIP(uint32_t) override {}
  void SendChangeMyState() override {}
  void GetUserMoney(uint32_t id) override { record.add("GetUserMoney", join(id)); }
  void BroadMicOrder() override {}
  void SendGetTransState() override { record.add("SendGetTransState", ""); }
  void SetTransState(uint32_t room, uint8_t state) override { record.add("SetTransState", join(room, state)); }
  void BatchSetTransRoomState(std::span<const TTransStateItem> items) override {
    record.add("BatchSetTransRoomState", join(items.size()));
  }
  void UpMicRequest(common::TMicState, uint32_t, uint8_t) override {}
  void DownMicRequest() override { record.add("DownMicRequest", ""); }
  void SetUserMic(uint32_t to, common::TSetMicType type, int32_t index) override {
    record.add("SetUserMic", join(to, type, index));
  }
  void SetUserPublicMic(uint8_t mic, common::TSetPubMicType type, uint32_t time, bool open, bool manage) override {
    record.add("SetUserPublicMic", join(mic, type, time, open, manage));
  }
  common::TUserMicInfo GetMicInfo(uint8_t mic_id) override {
    common::TUserMicInfo mic{};
    mic.MicID = mic_id;
    std::lock_guard lock(m_);
    if (const auto it = mic_users_.find(mic_id); it != mic_users_.end()) mic.UserID = it->second;
    else if (mic_id == 1) mic.UserID = mic_one_;
    return mic;
  }
  common::TUserMicInfo GetP2PMicInfo(bool is_me) override {
    std::lock_guard lock(m_);
    return is_me ? own_p2p_mic_ : common::TUserMicInfo{};
  }
  void ReSetP2PMic() override {}
  void ClearMicInfo(uint8_t) override {}
  common::TUserMicInfo GetPrivateMicInfo() override {
    std::lock_guard lock(m_);
    return private_mic_;
  }
  void RecvPrivateMicReq(uint32_t id) override { record.add("RecvPrivateMicReq", join(id)); }
  void AnsAskAcceptMic(uint32_t id, bool accept) override { record.add("AnsAskAcceptMic", join(id, accept)); }
  void AnsAskP2PMic(uint32_t id, bool accept) override { record.add("AnsAskP2PMic", join(id, accept)); }
  void SendP2PMicReq(uint32_t) override {}
  void SendAVState(uint8_t, bool, bool) override {}
  common::TLineRec GetLineDelay() override { return {}; }
  common::TUserPerfile GetMyUserPerfile(uint32_t) override { return {}; }
  void SetUserPerfie(const common::TUserPerfile&) override { record.add("SetUserPerfie", ""); }
  void SendGetUserPerfile(uint32_t id) override { record.add("SendGetUserPerfile", join(id)); }
  void ShowTips(Text tip) override { record.add("ShowTips", u8(tip)); }
  void DisableRecvChat(bool pub, bool pri) override { record.add("DisableRecvChat", join(pub, pri)); }
  void SendHongBao(uint8_t kind, uint32_t user, int64_t total, int32_t count, Text content, bool hide) override {
    record.add("SendHongBao", join(kind, user, total, count, u8(content), hide));
  }
  void SendReciveHongBao(int32_t id) override { record.add("SendReciveHongBao", join(id)); }

 private:
  static std::string u8(Text t) { return platform::to_utf8(t); }

  mutable std::mutex m_;
  common::TUserInHallInfo me_{};
  common::TRoomInfo room_{};
  uint32_t mic_one_ = 0;
  common::TRoomRtmpInfo rtmp_;
  std::pair<int32_t, int32_t> horn_money_{0, 0};
  common::TNetType net_{};
  common::TUserInRoomInfo own_{};
  std::map<uint32_t, common::TUserInRoomInfo> users_;
  std::vector<std::pair<uint32_t, common::TUserStateType>> states_;
  std::map<uint8_t, uint32_t> mic_users_;
  common::TUserMicInfo private_mic_{};
  common::TUserMicInfo own_p2p_mic_{};
  bool echo_result_ = true;
  bool send_result_ = true;
  platform::Slot<IClientHallViewSink>* hall_ = nullptr;
  platform::Slot<IClientRoomViewSink>* room_sink_ = nullptr;
  platform::Slot<IClientSocket>* socket_ = nullptr;
};

}  // namespace engine::testing
