/*
 * Builds the room window on first need and passes the hall's calls on to it. The setters only
 * store rights, pictures, folders and setups; EnsureCreated hands them over, so a value set after
 * that reaches the window only if it is made anew. While there is no window, the forwarding calls
 * do nothing.
 */
#include "client/room/HallRoomWindowPort.h"

#include <QVBoxLayout>

#include "client/room/admin/AdminWindows.h"
#include "client/shell/GlobalSetting.h"
#include "common/Endpoints.h"

namespace client::room {

// Endpoints and folders are copied once, here, while the lookups and the template manager are read
// through the captured pointer at each call and so follow later changes in the settings.
RoomWindow::AdminSetup AdminSetupFrom(TGlobalSetting& global) {
  RoomWindow::AdminSetup setup;
  TGlobalSetting* g = &global;
  setup.ip_to_address = [g](std::u16string_view ip) { return g->GetIPToAddress(ip); };
  setup.relay_rooms = [g](uint32_t room_id) {
    std::vector<TLiveTransRoomInfo> found;
    g->GetLiveTransRoomInfo(room_id, found);
    std::vector<common::TLiveTransRoomInfo> rooms;
    for (auto& r : found) rooms.push_back({r.TransRoomID, std::move(r.RoomName), r.State});
    return rooms;
  };
  setup.relay_room = [g](uint32_t room_id) -> std::optional<common::TGetTransRoomInfo> {
    const TGetTransRoomInfo r = g->GetTransRoomInfo(room_id);
    return common::TGetTransRoomInfo{r.Cmd, r.UserID, r.RoomID, r.RoomName, r.IsExist, r.IsTransRoom, r.IsBind};
  };
  setup.managers_endpoint = common::GetWebURL(25);
  setup.unban_endpoint = common::GetWebURL(22);
  setup.face_dir = global.FFacePath;
  setup.level_dir = global.FLevelPath;
  setup.templates = [g](common::TMsgEditType kind) { return admin::TemplatesOf(g->gMsgEditManager.get(), kind); };
  return setup;
}

HallRoomWindowPort::HallRoomWindowPort(QWidget* room_page, QWidget* hall,
                                       platform::Slot<engine::IClientEngine>* engine,
                                       std::function<void(platform::WindowHandle)> made)
    : room_page_(room_page), hall_(hall), engine_(engine), made_(std::move(made)) {}

void HallRoomWindowPort::EnsureCreated() {
  // room_ is a QPointer: if the window is destroyed it reads null, and the next call builds a new
  // one from the stored setups.
  if (room_ || !room_page_) return;
  room_ = new RoomWindow(hall_, room_page_);
  room_->SetRights(rights_);
  room_->SetPictures(pictures_);
  room_->SetMemberPictureLists(member_lists_);
  room_->SetChatSetup(chat_setup_);
  // Passed without a move: AfterLogout still calls send_slide_msg from the stored setup.
  room_->SetGiftSetup(gift_setup_);
  room_->SetAdminSetup(admin_setup_);
  room_->SetOptionSetup(option_setup_);
  room_->SetInterface(engine_);
  room_->SetUserLevelManager(levels_);
  room_->SetGiftFolder(gift_folder_);
  room_->SetLevelFolder(level_folder_);
  // A page that already has a layout keeps it, since Qt does not replace a widget's existing
  // layout with a second one.
  auto* layout = room_page_->layout();
  if (layout == nullptr) {
    layout = new QVBoxLayout(room_page_);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(room_);
  room_->SetViewStyle(0);
  room_->show();
  // Told last, when the setups are in place and the window has been shown.
  if (made_) made_(room_->handle());
}

void HallRoomWindowPort::InitAVForm() {
  if (room_) room_->InitAVForm();
}

void HallRoomWindowPort::RoomShown(std::u16string_view title) {
  if (!room_) return;
  room_->SetRoomName(QString::fromStdU16String(std::u16string(title)));
  room_->set_in_hall(false);
}

void HallRoomWindowPort::BeforeLeave() {
  if (room_) room_->CloseAVFirst();
}

void HallRoomWindowPort::AfterLogout() {
  if (!room_) return;
  room_->StopSlide();
  room_->ClearRoomView();
  // A firework still running re-centres once the room is gone.
  if (gift_setup_.send_slide_msg) gift_setup_.send_slide_msg(2);
}

void HallRoomWindowPort::SetInHall(bool in_hall) {
  if (!room_) return;
  room_->set_in_hall(in_hall);
  // The hall page hides what the room opened; the room page shows the
  // firework again.
  if (in_hall) {
    room_->HideDynamicForm();
    room_->HideSlide();
    room_->HideGifCartoon();
  } else {
    room_->ShowSlide();
  }
}

void HallRoomWindowPort::SetMicOption() {
  if (room_) room_->SetMicOption();
}

void HallRoomWindowPort::GiftListArrived() {
  if (room_) room_->GiftListArrived();
}

void HallRoomWindowPort::LoadLectureImg() {
  // Posted to the window's queue, so the caller does not wait for the loading.
  if (room_) platform::PostMessage(room_->handle(), static_cast<uint32_t>(RoomMsg::LoadLectureImg), 0, 0);
}

}  // namespace client::room
