/*
 * Gives the client one reference-counted interface for set-up, login, requests and state queries.
 * The client hands in its slots, list paths and server addresses, logs in to the IM server and to
 * a room, and then sends its requests. Many requests return void, so their return says nothing
 * about the outcome: what the service answers reaches the client through the hall and room sinks.
 * Queries answer at once and by value. Texts and id lists go in as views, so the caller keeps the
 * underlying storage alive and unchanged until the call returns.
 */
#pragma once

// The engine library's one object as the client program sees it, and the
// library's export. The slot order is the contract between the two
// deliverables.
//
// Records the engine owns come out as copies: the dispatch thread may change
// the engine's own records at any time, so no caller keeps a pointer into
// them. The client's sinks, IM socket, configuration store and level list are
// handed in as slots (platform::Slot) that the engine reads at every call;
// the client may store a new value in them at any time and must keep the
// slot itself alive until SetSinkNil.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/Enums.h"
#include "common/LevelList.h"
#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "common/UserConfigStore.h"
#include "engine/include/ClientHallViewSinkInf.h"
#include "engine/include/ClientRoomViewSinkInf.h"
#include "engine/include/ClientSocketInf.h"
#include "platform/Interface.h"
#include "platform/Slot.h"

namespace engine {

using platform::literals::operator""_guid;

// IUnknown's three methods take slots 0 to 2, which is why the numbering starts at 3. A caller
// built against this header reaches a method by its slot, not by its name. Insert one method
// before SendChatMessage, and a client built earlier that calls slot 48 for SendWelcomeMessage
// lands in SendChatMessage with the wrong arguments. A changed parameter or return type breaks
// such a client in the same way, even with the order kept.
class IClientEngine : public platform::IUnknown {
 public:
  // Identifies this exact method layout to QueryInterface. An incompatible layout needs a
  // different id, or an older client would be handed an interface whose slots it misreads.
  static constexpr platform::Guid kIID = "{E7F5EB1E-716C-4691-B6B7-0FBD47F34786}"_guid;

  using Text = std::u16string_view;

  virtual void SetSinkNil() = 0;                                                                   // 3
  // What is passed is the address of the slot, not of the sink. A slot that is a local variable of
  // the set-up function would dangle once that function returned, however long the sink itself
  // lived. The same holds for the other four slot setters: room sink, socket, configuration store
  // and level list.
  virtual void SetClientHallViewSink(platform::Slot<IClientHallViewSink>* sink) = 0;               // 4
  virtual void SetClientRoomViewSink(platform::Slot<IClientRoomViewSink>* sink) = 0;               // 5
  virtual void SetClientSocketInf(platform::Slot<IClientSocket>* socket) = 0;                      // 6
  virtual void InitGiftManager(Text gift_path) = 0;                                                // 7
  virtual void SetGiftShowCount(int32_t count) = 0;                                                // 8
  virtual void SetIMServer(uint32_t ip, uint16_t port) = 0;                                        // 9
  virtual void SetRoomServer(uint32_t ip, uint16_t port) = 0;                                      // 10
  virtual void SetUserConfigManager(platform::Slot<common::TUserConfigManager>* store) = 0;        // 11
  // A void pointer carries neither a type nor ownership: the compiler accepts any object pointer
  // here, and passing one does not by itself extend the object's life, unlike a shared_ptr.
  virtual void SetGiftManager(void* gift_manager) = 0;                                             // 12
  virtual common::TUserInHallInfo GetMyInHallInfo() = 0;                                           // 13
  virtual common::TUserInRoomInfo GetMyInRoomInfo() = 0;                                           // 14
  virtual common::TRoomInfo GetBaseRoomInfo() = 0;                                                 // 15
  virtual common::TRoomRtmpInfo GetRoomRtmpUrl() = 0;                                              // 16
  virtual void SetMyNetType(common::TNetType value) = 0;                                           // 17
  virtual common::TNetType GetMyNetType() = 0;                                                     // 18
  // The result is optional because an id need not have a record. Test it before use, even for an
  // id just taken from SnapshotUsers: the dispatch thread may have changed the user list in
  // between.
  virtual std::optional<common::TUserInRoomInfo> GetUserRoomInfo(uint32_t user_id) = 0;            // 19
  // All five paths have the same type, so two swapped arguments still compile. Keep the order
  // level, tip, gift, seal, emotion.
  virtual void SetImgPath(Text level_img_path, Text tip_img_path, Text gift_img_path, Text seal_img_path,
                          Text emotion_img_path) = 0;                                              // 20
  virtual void SetUserLevelManager(platform::Slot<common::TUserLevelManager>* levels) = 0;         // 21
  virtual void SetCarManager(Text path) = 0;                                                       // 22
  virtual void ReleaseObjectAndData() = 0;                                                         // 23
  virtual void SetAccalimManager(Text path) = 0;                                                   // 24
  // 25: a copy of the room's users (the list itself never leaves the engine).
  virtual std::vector<common::TUserInRoomInfo> SnapshotUsers() = 0;
  // Takes the id, so the caller needs no record. The overload below takes a record the caller
  // already holds; if that is a copy from SnapshotUsers or GetUserRoomInfo, it does not follow
  // later changes in the engine. Use the id when the present state matters.
  virtual bool CheckUserState(uint32_t user_id, common::TUserStateType state) = 0;                 // 26
  virtual bool CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) = 0;  // 27
  virtual void SetMyStateData(common::TUserStateType state, bool value) = 0;                       // 28
  virtual void SetUserStateData(uint32_t user_id, common::TUserStateType state, bool value) = 0;   // 29
  virtual bool CheckRoomState(common::TRoomStateType state) = 0;                                   // 30
  virtual void SetRoomState(common::TRoomStateType state, bool is_true) = 0;                       // 31
  virtual void GetHornMoney(int32_t& s_horn_money, int32_t& l_horn_money) = 0;                     // 32
  // The 16-bit size limits one message to 65535 bytes. A larger length converts silently: 65540
  // arrives as 4, so check the length before it is narrowed.
  virtual void AddMessageToList(const void* buffer, uint16_t data_size) = 0;                       // 33
  // The outcome comes later through IMLoginSuccess or IMLoginFailed of the hall sink. The user id
  // is signed here but unsigned in LoginRoom, so convert it deliberately when one value serves
  // both.
  virtual void LoginIM(int32_t user_id, Text user_pass, Text mac, Text sn) = 0;                    // 34
  virtual void QQLoginIM(int32_t qq_id, Text qq_name, Text mac, Text sn) = 0;                      // 35
  virtual void ExchageProxyIM() = 0;                                                               // 36
  virtual void LogOutIM() = 0;                                                                     // 37
  virtual void ChangeUserPass(Text old_pass, Text new_pass) = 0;                                   // 38
  virtual void GetIMUserCount() = 0;                                                               // 39
  virtual void BindQQ(Text open_id, Text nick_name) = 0;                                           // 40
  virtual void GetIMProxy() = 0;                                                                   // 41
  virtual void GetRoomInfo(uint32_t room_id) = 0;                                                  // 42
  // RoomLoginSuccess and RoomLoginFailed carry the outcome. The hall sink can be called inside a
  // room Connect on the connecting thread, so hold no lock across this call that a sink method
  // also takes.
  virtual void LoginRoom(uint32_t user_id, Text user_pass, Text mac, Text room_pass, uint8_t is_youke,
                         bool is_hide_gift, common::TOnlineState online_state, bool has_vedio_dev,
                         bool can_see_vedio_dev) = 0;                                              // 43
  virtual void DisconectTCP() = 0;                                                                 // 44
  virtual void LogoutRoom() = 0;                                                                   // 45
  virtual void SendCollectRoom() = 0;                                                              // 46
  // 47, 48: true when the body went on the room connection.
  virtual bool SendChatMessage(uint32_t receiver_id, uint8_t chat_type, Text text) = 0;            // 47
  virtual bool SendWelcomeMessage(uint32_t receiver_id, uint8_t chat_type, Text text,
                                  bool no_welcome_name) = 0;                                       // 48
  virtual void SendNotice(uint8_t info_type, Text html, bool is_default_font, bool test) = 0;      // 49
  virtual void SendHorn(uint8_t info_type, bool b_room_id, Text html) = 0;                         // 50
  virtual void ShowUserIPToAddress(uint32_t user_id, Text ip, Text address) = 0;                   // 51
  virtual bool ShowMySendChat(uint8_t chat_type, uint32_t receiver_id, Text info) = 0;             // 52
  virtual bool SendGift(uint32_t receiver_id, int32_t gift_id, int32_t send_count, Text send_word,
                        bool is_hide) = 0;                                                         // 53
  // The span only views the caller's ids. Another thread must not resize or refill the vector
  // behind it during the call, since a reallocation would leave the span pointing at freed memory.
  virtual void BatchSendGift(int32_t gift_id, int32_t gift_count, std::span<const uint32_t> user_ids) = 0;  // 54
  virtual void BatchDeleteMng(common::TMngLevel mng_level, std::span<const uint32_t> user_ids) = 0;        // 55
  // Removals come first, additions second, and both have the same type, so a swap compiles
  // unnoticed. To replace owner 7 by owner 9, pass {7} and then {9}.
  virtual void BatchSetFRoomOwner(std::span<const uint32_t> del_ids, std::span<const uint32_t> add_ids) = 0;  // 56
  virtual void SendFire(uint8_t type, bool is_hide, Text reword, int32_t count, int32_t index) = 0;  // 57
  virtual void SendAccalim(uint32_t receiver_id) = 0;                                              // 58
  virtual void SendTickToMoney(int64_t tick) = 0;                                                  // 59
  virtual void SendSetRoomMsg(Text msg, uint8_t type) = 0;                                         // 60
  virtual void SendManageUser(uint32_t receiver, common::TManageType manage_type) = 0;             // 61
  virtual void SendKickUser(uint32_t receiver, common::TKickType kick_type, int32_t kick_time, Text reason) = 0;  // 62
  // Takes the state as a plain 32-bit number, whereas SetRoomState takes one enum value and a
  // flag. The two are not interchangeable, although an unscoped enum would convert here without a
  // cast.
  virtual void SendChangeRoomState(uint32_t room_state, int32_t gift_count) = 0;                   // 63
  virtual void SetRoomLockState(bool is_lock, Text password) = 0;                                  // 64
  virtual bool ChangeOnlineState(common::TOnlineState online_state) = 0;                           // 65
  virtual void SendSeal(uint32_t receiver_id, uint8_t seal_type, int32_t seal_id) = 0;             // 66
  virtual void CancelSeal(uint32_t receiver_id) = 0;                                               // 67
  virtual void RefreshUserMoney() = 0;                                                             // 68
  virtual void GetVoiceCount() = 0;                                                                // 69
  virtual void SendVoice(uint32_t receiver_id, int32_t gift_count) = 0;                            // 70
  virtual void SendCashWawa(uint32_t receiver_id, int32_t gift_count) = 0;                         // 71
  virtual void SendGetUserIP(uint32_t receiver_id) = 0;                                            // 72
  virtual void SendChangeMyState() = 0;                                                            // 73
  virtual void GetUserMoney(uint32_t receiver_id) = 0;                                             // 74
  virtual void BroadMicOrder() = 0;                                                                // 75
  // The states come back as one list through SetTransSateList of the room sink, in the same
  // TTransStateItem records that BatchSetTransRoomState takes. That list is valid only during the
  // callback, so copy the items before editing them and sending them back.
  virtual void SendGetTransState() = 0;                                                            // 76
  virtual void SetTransState(uint32_t room_id, uint8_t state) = 0;                                 // 77
  virtual void BatchSetTransRoomState(std::span<const TTransStateItem> items) = 0;                 // 78
  virtual void UpMicRequest(common::TMicState mic_state, uint32_t receiver_id, uint8_t mic_index) = 0;  // 79
  virtual void DownMicRequest() = 0;                                                               // 80
  // The index is a signed 32-bit value here but 8 bits wide in UpMicRequest. A negative or large
  // index does not survive the narrowing: -1 becomes 255 and 256 becomes 0.
  virtual void SetUserMic(uint32_t receiver_id, common::TSetMicType set_type, int32_t mic_index) = 0;  // 81
  virtual void SetUserPublicMic(uint8_t mic_id, common::TSetPubMicType set_type, uint32_t mic_time, bool is_open,
                                bool is_manage) = 0;                                               // 82
  // Returns a plain record rather than an optional, so the return type has no separate answer for
  // a microphone without a user; the caller has to tell that from the record's contents.
  virtual common::TUserMicInfo GetMicInfo(uint8_t mic_id) = 0;                                     // 83
  virtual common::TUserMicInfo GetP2PMicInfo(bool is_me) = 0;                                      // 84
  virtual void ReSetP2PMic() = 0;                                                                  // 85
  virtual void ClearMicInfo(uint8_t mic_id) = 0;                                                   // 86
  virtual common::TUserMicInfo GetPrivateMicInfo() = 0;                                            // 87
  virtual void RecvPrivateMicReq(uint32_t user_id) = 0;                                            // 88
  virtual void AnsAskAcceptMic(uint32_t sender_id, bool is_accept) = 0;                            // 89
  virtual void AnsAskP2PMic(uint32_t sender_id, bool is_accept) = 0;                               // 90
  virtual void SendP2PMicReq(uint32_t receiver_id) = 0;                                            // 91
  virtual void SendAVState(uint8_t mic_id, bool is_send_audio, bool is_send_video) = 0;            // 92
  virtual common::TLineRec GetLineDelay() = 0;                                                     // 93
  // 94: the own profile; the id is not used.
  virtual common::TUserPerfile GetMyUserPerfile(uint32_t user_id) = 0;
  virtual void SetUserPerfie(const common::TUserPerfile& user_perfile) = 0;                        // 95
  virtual void SendGetUserPerfile(uint32_t user_id) = 0;                                           // 96
  virtual void ShowTips(Text tip) = 0;                                                             // 97
  // Both flags are passed together. To change one, pass the present value of the other as well, or
  // the call also changes that setting.
  virtual void DisableRecvChat(bool disable_pub_chat, bool disable_pri_chat) = 0;                  // 98
  virtual void SendHongBao(uint8_t hong_bao_type, uint32_t user_id, int64_t total_money, int32_t count,
                           Text content, bool is_hide) = 0;                                        // 99
  virtual void SendReciveHongBao(int32_t hong_bao_id) = 0;                                         // 100

 protected:
  // Protected and not virtual: client code cannot delete the engine through this pointer and has
  // to give up its reference with Release. Being non-virtual, the destructor also takes no slot,
  // so the numbering above stays intact.
  ~IClientEngine() = default;
};

// The library's export: stores a new engine into *engine with one reference
// for the caller, releasing what the variable held before. Every call makes a
// separate engine.
using CreateClientEngineFn = void(IClientEngine** engine);

}  // namespace engine
