#pragma once

// The hall's room-window port: the room window is made at the first room
// entry, inside the hall's room page, and reused for every later room.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "client/room/RoomWindow.h"
#include "client/shell/HallRooms.h"

namespace client {
class TGlobalSetting;
}

namespace client::room {

// The administration windows' needs from the global settings: their HTTP
// lookups, the manager and unban endpoints, the picture folders and the
// user's message templates (the settings outlive the room window).
RoomWindow::AdminSetup AdminSetupFrom(TGlobalSetting& global);

class HallRoomWindowPort final : public client::IRoomWindowPort {
 public:
  // `made` is told the window's handle once it exists (the global settings
  // keep it for the lecturer photo's message).
  HallRoomWindowPort(QWidget* room_page, QWidget* hall, platform::Slot<engine::IClientEngine>* engine,
                     std::function<void(platform::WindowHandle)> made);

  void EnsureCreated() override;
  void InitAVForm() override;
  void RoomShown(std::u16string_view title) override;
  void BeforeLeave() override;
  void AfterLogout() override;
  void LoadLectureImg() override;
  void GiftListArrived() override;
  void SetInHall(bool in_hall) override;
  void SetMicOption() override;

  RoomWindow* window() const { return room_; }
  // The level list the room's member list reads; before the first room.
  void set_levels(const platform::Slot<common::TUserLevelManager>* levels) { levels_ = levels; }
  // The rights the room window is made with.
  void SetRights(const platform::Slot<TAuthorityManager>* rights) { rights_ = rights; }
  // The per-user picture caches the room window is made with.
  void SetPictures(ResourcePictures* pictures) { pictures_ = pictures; }
  // The data module's lists the member rows show.
  void SetMemberPictureLists(const MemberPictureLists& lists) { member_lists_ = lists; }
  // What the window's chat input is given when it is made.
  void SetChatSetup(RoomWindow::ChatSetup setup) { chat_setup_ = std::move(setup); }
  // Handed to the room window when it is made.
  void set_gift_folder(std::filesystem::path folder) { gift_folder_ = std::move(folder); }
  void set_level_folder(std::filesystem::path folder) { level_folder_ = std::move(folder); }
  void SetGiftSetup(RoomWindow::GiftSetup setup) { gift_setup_ = std::move(setup); }
  void SetAdminSetup(RoomWindow::AdminSetup setup) { admin_setup_ = std::move(setup); }
  void SetOptionSetup(OptionSetup setup) { option_setup_ = std::move(setup); }

 private:
  QPointer<QWidget> room_page_;
  QPointer<QWidget> hall_;
  platform::Slot<engine::IClientEngine>* engine_;
  std::function<void(platform::WindowHandle)> made_;
  QPointer<RoomWindow> room_;
  const platform::Slot<common::TUserLevelManager>* levels_ = nullptr;
  const platform::Slot<TAuthorityManager>* rights_ = nullptr;
  ResourcePictures* pictures_ = nullptr;
  MemberPictureLists member_lists_;
  RoomWindow::ChatSetup chat_setup_;
  std::filesystem::path gift_folder_;
  std::filesystem::path level_folder_;
  RoomWindow::GiftSetup gift_setup_;
  RoomWindow::AdminSetup admin_setup_;
  OptionSetup option_setup_;
};

}  // namespace client::room
