/*
 * Turns room events into calls on the room window: users coming and going, microphone changes,
 * chat and gift texts, money and relay states. Calls can arrive on the dispatch thread or on the
 * thread that is itself inside an engine call, so a handler may run re-entrantly and should not
 * wait for a lock its own caller holds. All callbacks return void except CheckUserOA, whose result
 * the engine receives directly. Anything handed to another thread must be copied first.
 */
#pragma once

// The room window's callbacks. The engine calls them on its dispatch thread
// (received packets, the gift timer), inside some IClientEngine calls on the
// caller's thread, or inside a room Connect; texts and records are valid only
// during the call.

#include <cstdint>
#include <span>
#include <vector>

#include "common/Enums.h"
#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "platform/Interface.h"

namespace engine {

using platform::literals::operator""_guid;

// One relay room and its state, as the relay-state answer lists it.
struct TTransStateItem {
  // The record holds five bytes of data, but the usual alignment of uint32_t pads it to eight.
  // Fill and read it field by field; it is not the image of a packed five-byte entry. Both fields
  // start at zero, so a fresh item never holds indeterminate values.
  uint32_t RoomID = 0;
  uint8_t State = 0;
};

// The client implements this interface and the engine calls it by slot, so a method added in the
// middle makes an engine built earlier call the wrong handler.
class IClientRoomViewSink : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{02C9DAFA-CC43-422D-A089-E947BDF31D8B}"_guid;

  // The id is signed here and unsigned in UserExitRoom and the microphone callbacks. Convert it to
  // uint32_t before using it as a key, so that both forms find the same entry.
  virtual void UserEnterRoom(int32_t user_id, bool is_show_in_room) = 0;                              // 3
  virtual void InitPublicMicInfo(uint8_t mic_id) = 0;                                                 // 4
  virtual void UserUpMic(uint32_t user_id, common::TMicState mic_state, int32_t mic_order) = 0;       // 5
  virtual void UserDownMic(uint32_t user_id, common::TMicState mic_state) = 0;                        // 6
  virtual void SetMyWawaCount(int32_t count, common::TMicState mic_state) = 0;                        // 7
  virtual void DisplaySendGift(const char16_t* info) = 0;                                             // 8
  virtual void ClearGiftViewMessage() = 0;                                                            // 9
  // The relay states of every page of one answer; valid during the call.
  virtual void SetTransSateList(std::span<const TTransStateItem> trans_state_list) = 0;                 // 10
  // The state comes first here, but IClientEngine::SetTransState takes the room first. Both are
  // integers, so swapped arguments compile: room 5001 passed as the state is cut to 137, and the
  // state ends up as the room id.
  virtual void SetTransView(uint8_t state, uint32_t room_id) = 0;                                     // 11
  virtual void UpdateUserMicOrder(uint32_t user_id, int32_t mic_order) = 0;                           // 12
  virtual void UserSwitchMic(uint8_t mic_id, bool is_open) = 0;                                       // 13
  virtual void UserManageMic(uint8_t mic_id, bool is_manage, bool is_me) = 0;                         // 14
  virtual void UserAddMicTime(uint8_t mic_id, int32_t mic_time, bool is_me) = 0;                      // 15
  virtual void StarRecvPrivateMic(const common::TUserMicInfo& mic_info) = 0;                          // 16
  virtual void UserExitRoom(uint32_t user_id, uint8_t logout_type) = 0;                               // 17
  virtual void UpdateNickAndHead(int32_t face_index, const char16_t* nick) = 0;                       // 18
  // The levels arrive as raw bytes, while ShowUserInfo passes enum types for its levels. Code
  // shared by both handlers needs an explicit conversion, and a byte may hold a value that no
  // enumerator names.
  virtual void ShowSelfInfo(int32_t user_id, int32_t face_index, const char16_t* nick_name, uint8_t user_level,
                            uint8_t mng_level, uint8_t special_level, int64_t user_money,
                            int64_t user_tick) = 0;                                                   // 19
  // Both amounts are 64 bits wide. Storing them in an int32_t loses anything above 2147483647.
  virtual void UpdateUserMoney(int64_t user_money, int64_t user_tick) = 0;                            // 20
  virtual void AddInfoToView(const char16_t* info, uint8_t info_type) = 0;                            // 21
  virtual void ShowUserIPInfo(const char16_t* info) = 0;                                              // 22
  virtual void SetRoomText(const char16_t* text, uint8_t type) = 0;                                   // 23
  virtual void ShowRunway(const char16_t* info) = 0;                                                  // 24
  virtual void ClearView(common::TMicState mic_state) = 0;                                            // 25
  virtual void ClearViewBySelf(common::TMicState mic_state) = 0;                                      // 26
  virtual void ClearGiftView() = 0;                                                                   // 27
  virtual void ShowRoomTitle(const char16_t* room_title) = 0;                                         // 28
  virtual void AddBounInfo(uint32_t user_id, const char16_t* user_name, int32_t gift_id, int32_t a10, int32_t a50,
                           int32_t a500, bool is_hide, const char16_t* gift_name, int32_t price) = 0;  // 29
  virtual void ShowCollectRoomTip(bool ok) = 0;                                                       // 30
  // Only the id is passed, not the new state. The handler has to fetch it, for example with
  // GetUserRoomInfo, and must accept an empty result in case the user has gone by then.
  virtual void UpdateUserState(uint32_t user_id) = 0;                                                 // 31
  virtual void ShowFireWorks(const char16_t* sender, uint8_t fire_type, int32_t count) = 0;           // 32
  virtual void CheckAutoReply(uint32_t receiver_id) = 0;                                              // 33
  virtual void CloseAllAV(common::TMicState mic_state) = 0;                                           // 34
  virtual void SetVoiceCount(int32_t voice_count) = 0;                                                // 35
  virtual void SetMoneyWawaCount(int32_t wawa_count) = 0;                                             // 36
  virtual void FlashMyWindow() = 0;                                                                   // 37
  virtual void ShowRewordEffict(int32_t bouns_count, const char16_t* nick, int32_t gift_id) = 0;      // 38
  virtual void ShowUserInfo(const common::TUserPerfile& user_profile, common::TUserLevel user_level,
                            common::TConsumeStar consume_star) = 0;                                   // 39
  virtual void UserListFinished() = 0;                                                                // 40
  // The return value is the answer, so it has to be decided before returning; posting the question
  // to the window thread and returning at once would give the engine a result not yet known.
  virtual bool CheckUserOA(uint32_t user_id, uint8_t operate) = 0;                                    // 41
  virtual void SetMicManage(bool is_mng) = 0;                                                         // 42
  // Each call carries both the audio and the video state, so a handler can set both from the
  // arguments without knowing which one changed.
  virtual void ChangeUserAVSendState(uint32_t user_id, common::TMicState mic_state, uint8_t mic_id,
                                     bool is_send_audio, bool is_send_vedio) = 0;                     // 43
  virtual void RefreshRoomMng(common::TMngLevel mng_level) = 0;                                       // 44
  // Hands over a whole sequence of ids, whereas UpdateUserMicOrder concerns one user. The span may
  // be empty, so do not read its first element unchecked.
  virtual void ResetNewMicOrder(std::span<const uint32_t> mic_order) = 0;                             // 45
  virtual void ReSendAV(const common::TUserMicInfo& mic_info, common::TMicState mic_state) = 0;       // 46
  virtual void ReReceiveAV(const common::TUserMicInfo& mic_info, common::TMicState mic_state,
                           uint32_t sender_id) = 0;                                                   // 47

 protected:
  // As in the other interfaces, the engine can only Release the window object, not delete it; the
  // implementing class decides what its last Release does.
  ~IClientRoomViewSink() = default;
};

}  // namespace engine
