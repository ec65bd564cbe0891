#pragma once

// The room's IClientRoomViewSink. The engine calls it on its dispatch thread
// (and on other threads: see the engine interface); the adapter brings each
// call to the room window's thread as one closure on the window's queue, in
// the order of the calls:
//   - sent (the caller waits until the handler ran, so the record and its
//     texts may live on the caller's stack): every call with a message number
//     of 40xx;
//   - posted, values only: DisplaySendGift's drain (after the line is queued
//     here), ClearView and ClearGiftViewMessage;
//   - answered here, on the caller's thread: SetRoomText, CheckAutoReply,
//     CheckUserOA, the copy of ResetNewMicOrder's ids and SetTransView's room
//     check;
//   - ignored: ShowRunway, SetMoneyWawaCount, ShowRewordEffict.
// A call from the window's own thread runs its handler at once. Once the
// target is unregistered, calls do nothing and senders get "not run".

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "client/room/GiftLineQueue.h"
#include "client/room/RoomMessages.h"
#include "client/room/RoomPorts.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Interface.h"
#include "platform/Messages.h"
#include "platform/Slot.h"

namespace client::room {

class RoomSinkAdapter final : public platform::NotCounted<engine::IClientRoomViewSink> {
 public:
  static constexpr size_t kMaxMicUsers = 100;

  struct Deps {
    IRoomHandlers* handlers = nullptr;                        // user-interface thread
    GiftLineQueue* queue = nullptr;                           // shared with the handlers
    platform::Slot<engine::IClientEngine>* engine = nullptr;  // the hall's engine variable
    ChatSender* chat_sender = nullptr;                        // CheckAutoReply, engine thread
    Authority* authority = nullptr;                           // CheckUserOA, engine thread
  };

  explicit RoomSinkAdapter(Deps deps) : deps_(deps) {}

  // The window owns the adapter, but an engine thread may be inside a call
  // (holding a reference it took from the sink slot) when the window goes:
  // references are counted so that the teardown can wait for the last one.
  uint32_t AddRef() override {
    std::lock_guard lock(refs_mx_);
    return ++refs_;
  }
  uint32_t Release() override {
    // Notified under the lock: the waiter may free the adapter as soon as it
    // can take the lock again.
    std::lock_guard lock(refs_mx_);
    const uint32_t left = --refs_;
    if (left == 0) refs_cv_.notify_all();
    return left;
  }
  // Waits until no reference is held: call after the sink slot was emptied
  // and the window unregistered (so that no call in flight waits on it).
  void WaitForCallsInFlight() {
    std::unique_lock lock(refs_mx_);
    refs_cv_.wait(lock, [this] { return refs_ == 0; });
  }

  // The window's handle; set once it is registered.
  void set_target(platform::WindowHandle target) { target_.store(target, std::memory_order_release); }
  platform::WindowHandle target() const { return target_.load(std::memory_order_acquire); }

  void UserEnterRoom(int32_t user_id, bool is_show_in_room) override;
  void InitPublicMicInfo(uint8_t mic_id) override;
  void UserUpMic(uint32_t user_id, common::TMicState mic_state, int32_t mic_order) override;
  void UserDownMic(uint32_t user_id, common::TMicState mic_state) override;
  void SetMyWawaCount(int32_t count, common::TMicState mic_state) override;
  void DisplaySendGift(const char16_t* info) override;
  void ClearGiftViewMessage() override;
  void SetTransSateList(std::span<const engine::TTransStateItem> trans_state_list) override;
  void SetTransView(uint8_t state, uint32_t room_id) override;
  void UpdateUserMicOrder(uint32_t user_id, int32_t mic_order) override;
  void UserSwitchMic(uint8_t mic_id, bool is_open) override;
  void UserManageMic(uint8_t mic_id, bool is_manage, bool is_me) override;
  void UserAddMicTime(uint8_t mic_id, int32_t mic_time, bool is_me) override;
  void StarRecvPrivateMic(const common::TUserMicInfo& mic_info) override;
  void UserExitRoom(uint32_t user_id, uint8_t logout_type) override;
  void UpdateNickAndHead(int32_t face_index, const char16_t* nick) override;
  void ShowSelfInfo(int32_t user_id, int32_t face_index, const char16_t* nick_name, uint8_t user_level,
                    uint8_t mng_level, uint8_t special_level, int64_t user_money, int64_t user_tick) override;
  void UpdateUserMoney(int64_t user_money, int64_t user_tick) override;
  void AddInfoToView(const char16_t* info, uint8_t info_type) override;
  void ShowUserIPInfo(const char16_t* info) override;
  void SetRoomText(const char16_t* text, uint8_t type) override;
  void ShowRunway(const char16_t* info) override;
  void ClearView(common::TMicState mic_state) override;
  void ClearViewBySelf(common::TMicState mic_state) override;
  void ClearGiftView() override;
  void ShowRoomTitle(const char16_t* room_title) override;
  void AddBounInfo(uint32_t user_id, const char16_t* user_name, int32_t gift_id, int32_t a10, int32_t a50,
                   int32_t a500, bool is_hide, const char16_t* gift_name, int32_t price) override;
  void ShowCollectRoomTip(bool ok) override;
  void UpdateUserState(uint32_t user_id) override;
  void ShowFireWorks(const char16_t* sender, uint8_t fire_type, int32_t count) override;
  void CheckAutoReply(uint32_t receiver_id) override;
  void CloseAllAV(common::TMicState mic_state) override;
  void SetVoiceCount(int32_t voice_count) override;
  void SetMoneyWawaCount(int32_t wawa_count) override;
  void FlashMyWindow() override;
  void ShowRewordEffict(int32_t bouns_count, const char16_t* nick, int32_t gift_id) override;
  void ShowUserInfo(const common::TUserPerfile& user_profile, common::TUserLevel user_level,
                    common::TConsumeStar consume_star) override;
  void UserListFinished() override;
  bool CheckUserOA(uint32_t user_id, uint8_t operate) override;
  void SetMicManage(bool is_mng) override;
  void ChangeUserAVSendState(uint32_t user_id, common::TMicState mic_state, uint8_t mic_id,
                             bool is_send_audio, bool is_send_vedio) override;
  void RefreshRoomMng(common::TMngLevel mng_level) override;
  void ResetNewMicOrder(std::span<const uint32_t> mic_order) override;
  void ReSendAV(const common::TUserMicInfo& mic_info, common::TMicState mic_state) override;
  void ReReceiveAV(const common::TUserMicInfo& mic_info, common::TMicState mic_state,
                   uint32_t sender_id) override;

 private:
  std::mutex refs_mx_;
  std::condition_variable refs_cv_;
  uint32_t refs_ = 0;

  // Runs the handler of `m` on the window's thread and waits for it.
  template <class M>
  void deliver(const M& m) {
    IRoomHandlers* handlers = deps_.handlers;
    platform::send(target(), [handlers, &m] { handlers->On(m); });
  }
  // Queues the handler of `m` (a value) on the window's thread.
  template <class M>
  void post(M m) {
    IRoomHandlers* handlers = deps_.handlers;
    platform::post(target(), [handlers, m] { handlers->On(m); });
  }

  Deps deps_;
  std::atomic<platform::WindowHandle> target_{0};
  // Written on the engine thread before the send of ResetNewMicOrder and read
  // only inside its handler, while the sender waits.
  std::array<uint32_t, kMaxMicUsers> mic_users_{};
};

}  // namespace client::room
