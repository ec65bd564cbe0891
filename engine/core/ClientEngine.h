#pragma once

// The engine library's one object: it owns the message handler and its
// dispatch thread, the chat formatter, the room connection, the engine's own
// gift, car and acclaim lists and the UDP message socket; it keeps the
// client's slots and builds every packet the client asks for.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "engine/core/EngineContext.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/TickThrottle.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Clock.h"
#include "platform/Interface.h"

namespace common {
class TAccalimManager;
class TCarManager;
class TGiftManager;
}  // namespace common

namespace html {
class THtmlFormat;
}  // namespace html

namespace engine {

class RoomChatState;
class RoomSocketLink;
class TPublicMicManager;
class UdpSocketHelper;
struct EconomyState;

struct EngineOptions {
  HandlerOptions handler = HandlerOptions::from_settings();
  // The clock of ticks, throttles and log dates; null: the system clock.
  const platform::Clock* clock = nullptr;
  // Makes the room connection (tests hand in a fake); null: the TCP client
  // with the engine profile and the settings' periods.
  std::function<platform::RefPtr<IClientSocket>()> make_room_socket;
  // Loads the UDP message library.
  bool load_udp = true;
};

class ClientEngine final : public platform::RefCounted<IClientEngine> {
 public:
  static platform::RefPtr<ClientEngine> create(EngineOptions options = {});

  // ---- IClientEngine
  void SetSinkNil() override;
  void SetClientHallViewSink(platform::Slot<IClientHallViewSink>* sink) override;
  void SetClientRoomViewSink(platform::Slot<IClientRoomViewSink>* sink) override;
  void SetClientSocketInf(platform::Slot<IClientSocket>* socket) override;
  void InitGiftManager(Text gift_path) override;
  void SetGiftShowCount(int32_t count) override;
  void SetIMServer(uint32_t ip, uint16_t port) override;
  void SetRoomServer(uint32_t ip, uint16_t port) override;
  void SetUserConfigManager(platform::Slot<common::TUserConfigManager>* store) override;
  void SetGiftManager(void* gift_manager) override;
  common::TUserInHallInfo GetMyInHallInfo() override;
  common::TUserInRoomInfo GetMyInRoomInfo() override;
  common::TRoomInfo GetBaseRoomInfo() override;
  common::TRoomRtmpInfo GetRoomRtmpUrl() override;
  void SetMyNetType(common::TNetType value) override;
  common::TNetType GetMyNetType() override;
  std::optional<common::TUserInRoomInfo> GetUserRoomInfo(uint32_t user_id) override;
  void SetImgPath(Text level_img_path, Text tip_img_path, Text gift_img_path, Text seal_img_path,
                  Text emotion_img_path) override;
  void SetUserLevelManager(platform::Slot<common::TUserLevelManager>* levels) override;
  void SetCarManager(Text path) override;
  void ReleaseObjectAndData() override;
  void SetAccalimManager(Text path) override;
  std::vector<common::TUserInRoomInfo> SnapshotUsers() override;
  bool CheckUserState(uint32_t user_id, common::TUserStateType state) override;
  bool CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) override;
  void SetMyStateData(common::TUserStateType state, bool value) override;
  void SetUserStateData(uint32_t user_id, common::TUserStateType state, bool value) override;
  bool CheckRoomState(common::TRoomStateType state) override;
  void SetRoomState(common::TRoomStateType state, bool is_true) override;
  void GetHornMoney(int32_t& s_horn_money, int32_t& l_horn_money) override;
  void AddMessageToList(const void* buffer, uint16_t data_size) override;
  void LoginIM(int32_t user_id, Text user_pass, Text mac, Text sn) override;
  void QQLoginIM(int32_t qq_id, Text qq_name, Text mac, Text sn) override;
  void ExchageProxyIM() override;
  void LogOutIM() override;
  void ChangeUserPass(Text old_pass, Text new_pass) override;
  void GetIMUserCount() override;
  void BindQQ(Text open_id, Text nick_name) override;
  void GetIMProxy() override;
  void GetRoomInfo(uint32_t room_id) override;
  void LoginRoom(uint32_t user_id, Text user_pass, Text mac, Text room_pass, uint8_t is_youke, bool is_hide_gift,
                 common::TOnlineState online_state, bool has_vedio_dev, bool can_see_vedio_dev) override;
  void DisconectTCP() override;
  void LogoutRoom() override;
  void SendCollectRoom() override;
  bool SendChatMessage(uint32_t receiver_id, uint8_t chat_type, Text text) override;
  bool SendWelcomeMessage(uint32_t receiver_id, uint8_t chat_type, Text text, bool no_welcome_name) override;
  void SendNotice(uint8_t info_type, Text html, bool is_default_font, bool test) override;
  void SendHorn(uint8_t info_type, bool b_room_id, Text html) override;
  void ShowUserIPToAddress(uint32_t user_id, Text ip, Text address) override;
  bool ShowMySendChat(uint8_t chat_type, uint32_t receiver_id, Text info) override;
  bool SendGift(uint32_t receiver_id, int32_t gift_id, int32_t send_count, Text send_word, bool is_hide) override;
  void BatchSendGift(int32_t gift_id, int32_t gift_count, std::span<const uint32_t> user_ids) override;
  void BatchDeleteMng(common::TMngLevel mng_level, std::span<const uint32_t> user_ids) override;
  void BatchSetFRoomOwner(std::span<const uint32_t> del_ids, std::span<const uint32_t> add_ids) override;
  void SendFire(uint8_t type, bool is_hide, Text reword, int32_t count, int32_t index) override;
  void SendAccalim(uint32_t receiver_id) override;
  void SendTickToMoney(int64_t tick) override;
  void SendSetRoomMsg(Text msg, uint8_t type) override;
  void SendManageUser(uint32_t receiver, common::TManageType manage_type) override;
  void SendKickUser(uint32_t receiver, common::TKickType kick_type, int32_t kick_time, Text reason) override;
  void SendChangeRoomState(uint32_t room_state, int32_t gift_count) override;
  void SetRoomLockState(bool is_lock, Text password) override;
  bool ChangeOnlineState(common::TOnlineState online_state) override;
  void SendSeal(uint32_t receiver_id, uint8_t seal_type, int32_t seal_id) override;
  void CancelSeal(uint32_t receiver_id) override;
  void RefreshUserMoney() override;
  void GetVoiceCount() override;
  void SendVoice(uint32_t receiver_id, int32_t gift_count) override;
  void SendCashWawa(uint32_t receiver_id, int32_t gift_count) override;
  void SendGetUserIP(uint32_t receiver_id) override;
  void SendChangeMyState() override;
  void GetUserMoney(uint32_t receiver_id) override;
  void BroadMicOrder() override;
  void SendGetTransState() override;
  void SetTransState(uint32_t room_id, uint8_t state) override;
  void BatchSetTransRoomState(std::span<const TTransStateItem> items) override;
  void UpMicRequest(common::TMicState mic_state, uint32_t receiver_id, uint8_t mic_index) override;
  void DownMicRequest() override;
  void SetUserMic(uint32_t receiver_id, common::TSetMicType set_type, int32_t mic_index) override;
  void SetUserPublicMic(uint8_t mic_id, common::TSetPubMicType set_type, uint32_t mic_time, bool is_open,
                        bool is_manage) override;
  common::TUserMicInfo GetMicInfo(uint8_t mic_id) override;
  common::TUserMicInfo GetP2PMicInfo(bool is_me) override;
  void ReSetP2PMic() override;
  void ClearMicInfo(uint8_t mic_id) override;
  common::TUserMicInfo GetPrivateMicInfo() override;
  void RecvPrivateMicReq(uint32_t user_id) override;
  void AnsAskAcceptMic(uint32_t sender_id, bool is_accept) override;
  void AnsAskP2PMic(uint32_t sender_id, bool is_accept) override;
  void SendP2PMicReq(uint32_t receiver_id) override;
  void SendAVState(uint8_t mic_id, bool is_send_audio, bool is_send_video) override;
  common::TLineRec GetLineDelay() override;
  common::TUserPerfile GetMyUserPerfile(uint32_t user_id) override;
  void SetUserPerfie(const common::TUserPerfile& user_perfile) override;
  void SendGetUserPerfile(uint32_t user_id) override;
  void ShowTips(Text tip) override;
  void DisableRecvChat(bool disable_pub_chat, bool disable_pri_chat) override;
  void SendHongBao(uint8_t hong_bao_type, uint32_t user_id, int64_t total_money, int32_t count, Text content,
                   bool is_hide) override;
  void SendReciveHongBao(int32_t hong_bao_id) override;

  // ---- the room connection's callbacks, through its RoomSocketSink; each
  // carries the generation of the connection it came from (RoomConnection.cpp)
  bool OnRoomSocketConnect(uint64_t generation, int32_t err_code, const char16_t* err_desc,
                           IClientSocket* socket);
  bool OnRoomSocketRead(uint64_t generation, const void* buffer, uint16_t data_size, IClientSocket* socket);
  bool OnRoomSocketClose(uint64_t generation, IClientSocket* socket, bool is_close_by_server);
  void OnReConnectRoom(uint64_t generation, uint8_t type);

  // The engine's send paths: the headers on both connections carry the
  // current room's id. False when nothing was sent.
  bool SendRoomPack(std::span<const uint8_t> body);
  bool SendIMPack(std::span<const uint8_t> body);

  // ---- for tests and later parts of the engine
  std::shared_ptr<EngineContext> context() const { return context_; }
  // Null after SetSinkNil.
  std::shared_ptr<MessageHandler> handler() const;
  std::shared_ptr<html::THtmlFormat> format() const;
  // The engine's gift list; null after SetSinkNil.
  std::shared_ptr<common::TGiftManager> gift_list() const;
  uint32_t room_server_ip() const { return room_server_ip_.load(); }
  uint16_t room_server_port() const { return room_server_port_.load(); }
  bool torn_down() const { return torn_down_.load(); }
  // The identifier of this machine for login bodies ("" when unavailable).
  static std::u16string GetMachineGUID();
  // A new room connection with a sink of a new generation, in the room
  // socket slot; the old one is disconnected and its callbacks ignored.
  void ReplaceRoomSocket();

  // ---- gifts and money, mics, administration, red envelopes
  // The relay room id the service named for the own user (0: none).
  uint32_t trans_room_id() const;
  // Ticks of the last gift or fireworks send, acclaim and money refresh.
  const TickThrottle& gift_throttle() const { return gift_throttle_; }
  const TickThrottle& acclaim_throttle() const { return acclaim_throttle_; }
  const TickThrottle& money_throttle() const { return money_throttle_; }

  // ---- room entry, room login and reconnection (RoomConnection.cpp)
  // The generation of the current room connection.
  uint64_t room_generation() const { return room_generation_.load(); }
  // Tries the kept server table again after a loss (heartbeat thread).
  void ReLoginRoom();
  // The session taken as lost (a stalled heartbeat, a flooding connection):
  // the queue emptied, the gift roll and the users cleared, and a login
  // with the stored body on the first reachable server.
  void RestartRoomSession();
  // ---- end of room entry

 private:
  explicit ClientEngine(EngineOptions options);
  ~ClientEngine() override;

  void tear_down();
  // A reference for one call on the dispatch thread (null once the engine is
  // being destroyed): a sink inside the call may drop the client's last one.
  platform::RefPtr<ClientEngine> hold();
  void DoSetRoomInfo(uint32_t ip, uint16_t port);

  // ---- room entry, room login and reconnection (RoomConnection.cpp)
  void InstallRoomHandlers();
  void OnGetRoomInfoAns(std::span<const uint8_t> body);
  void OnLoginRoomAns(std::span<const uint8_t> body);
  void OnLogoutRoomAns(std::span<const uint8_t> body);
  void OnNetDelay(std::span<const uint8_t> body);
  void OnRoomUrl(std::span<const uint8_t> body, bool web);
  // A connection sent more than its share of the queue (dispatch thread):
  // one line in the engine log; the room connection is renewed, the IM
  // connection dropped as lost for the hall to reconnect; datagrams are only
  // dropped.
  void OnQueueFlood(BodySource source, uint64_t refused);
  // The three header-only packets that open a room connection.
  static void SendShakes(IClientSocket& socket);
  void SendExchangeProxy();
  // Connects `socket` to the first reachable entry of `proxies`; answers
  // the entry, or -1 (also once the connection of `generation` is replaced).
  int ConnectFirstEntry(const std::array<RoomProxyEntry, MessageHandler::kProxyEntries>& proxies,
                        IClientSocket& socket, uint64_t generation);
  // ---- end of room entry
  // The UDP library's receiver, on its own thread: queues the datagram.
  static void OnUdpRecv(void* engine, int32_t length, const void* bytes);

  EngineOptions options_;
  std::shared_ptr<EngineContext> context_;

  mutable std::mutex members_mutex_;  // the pointers below, not what they point to
  std::shared_ptr<MessageHandler> handler_;
  std::shared_ptr<html::THtmlFormat> format_;
  std::shared_ptr<common::TGiftManager> gift_list_;
  std::shared_ptr<common::TCarManager> car_list_;
  std::shared_ptr<common::TAccalimManager> acclaim_list_;
  std::shared_ptr<RoomSocketLink> room_link_;
  std::unique_ptr<UdpSocketHelper> udp_;

  // ---- room users and chat: the chat side's prices, throttle and emoticon
  // folder (set once at construction).
  std::shared_ptr<RoomChatState> chat_;

  // ---- gifts and money, mics, administration, red envelopes
  // A refusal of these slots as a tip line (kind 19).
  void economy_tip(std::u16string_view text);
  // Created with the engine and kept until it goes, so the mic getters work
  // after tear-down too.
  const std::shared_ptr<TPublicMicManager> mics_;
  const std::shared_ptr<EconomyState> economy_;
  TickThrottle gift_throttle_;
  TickThrottle acclaim_throttle_;
  TickThrottle money_throttle_;

  std::atomic<uint32_t> room_server_ip_{0};
  std::atomic<uint16_t> room_server_port_{0};
  std::atomic<bool> torn_down_{false};

  // ---- room entry: the current connection's generation; a read is queued
  // under the shared gate, a replacement takes it exclusively, so no read of
  // a replaced connection is queued after ReplaceRoomSocket returns.
  std::atomic<uint64_t> room_generation_{0};
  std::shared_mutex room_read_gate_;
  // ---- end of room entry
};

}  // namespace engine
