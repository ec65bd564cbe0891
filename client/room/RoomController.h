#pragma once

// The room window's handlers: what each engine callback does once it is on
// the user-interface thread, over the room's ports. No Qt.
//
// Handlers of sent messages keep the sender waiting, so none of them opens a
// dialog or menu, runs a nested loop, joins a thread or waits on the network:
// while serving a cross-thread send such work is handed to `later` (the room
// window queues it behind the send) with copies of what it needs.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "client/room/GiftLineQueue.h"
#include "client/room/RoomMessages.h"
#include "client/room/RoomPorts.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace client::room {

// The link events a view fires (4.101's wiring); the others neither fire nor
// mark their link.
enum class ViewRole : uint8_t { Public, Private, ToMe, Horn };
uint32_t BoundLinkKinds(ViewRole role);

class RoomController final : public IRoomHandlers {
 public:
  using Later = std::function<void(std::function<void()>)>;

  RoomController(platform::Slot<engine::IClientEngine>* engine, RoomPorts ports, GiftLineQueue& queue,
                 Later later);

#define CHAMBERLY_ROOM_HANDLER(Name) void On(const Name##Msg& m) override;
  CHAMBERLY_ROOM_MESSAGES(CHAMBERLY_ROOM_HANDLER)
#undef CHAMBERLY_ROOM_HANDLER

  // The hall's calls.
  void InitAVForm();
  void CloseAVFirst();
  // Resets the room after leaving (the own mic state).
  void ClearRoomView();
  // The window's own messages.
  void LocateUser(uint32_t user_id);
  void LoadLectureImg();
  // A link event of a chat view.
  void OnLink(const LinkEvent& event);

  // Every reset step runs even when an earlier one throws; the failures are
  // logged through this (the daily log in the program).
  void set_log(std::function<void(const std::string&)> log) {
    log_ = std::move(log);
  }

 private:
  // The reset of ClearRoomView and of ClearViewBySelf.
  void ResetRoom(common::TMicState mic_state);
  void CloseAV(common::TMicState mic_state);
  // Appends to the views the kind routes to.
  void ShowInfo(std::u16string_view info, uint8_t info_type);
  bool MaySeeHidden(const engine::IClientEngine& e, const common::TUserInRoomInfo& own,
                    const common::TUserInRoomInfo& user) const;
  // Runs `work` now, or after the send that is being served.
  void Modal(std::function<void()> work);
  // The steps of the two resets. Each runs even when an earlier one threw
  // (the failure is logged): a failing piece cannot stop a reset.
  enum class ResetPart : uint8_t {
    Lecturer,
    CloseAV,
    GiftQueue,
    ChatCentre,
    HornView,
    MemberList,
    GiftPanel,
    MuteButtons,
    GiftAnimation,
    WebWindows,
    RelayTab,
    Bag,
    Configs,
    BatchSend,
    QueueButton,
    Mic1,
    SubWindows,
  };
  void Reset(std::span<const ResetPart> parts, common::TMicState mic_state);
  void ResetOne(ResetPart part, common::TMicState mic_state);
  static const char* ResetPartName(ResetPart part);

  platform::RefPtr<engine::IClientEngine> engine() const;

  platform::Slot<engine::IClientEngine>* engine_;
  RoomPorts ports_;
  GiftLineQueue& queue_;
  Later later_;
  std::function<void(const std::string&)> log_;
};

}  // namespace client::room
