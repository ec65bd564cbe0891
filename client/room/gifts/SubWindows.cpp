#include "client/room/gifts/SubWindows.h"

#include "client/room/admin/AdminWindows.h"
#include "client/room/gifts/HongBaoDialog.h"
#include "client/room/gifts/RoomGiftActions.h"
#include "client/room/gifts/WebAppWindow.h"
#include "client/shell/WebPageWindows.h"

namespace client::room {

SubWindows::SubWindows(QWidget* main, QWebEngineProfile* profile) : main_(main), profile_(profile) {}

SubWindows::~SubWindows() {
  delete web_app_;
  delete clock_;
  if (hong_bao_) delete hong_bao_.data();
}

void SubWindows::ShowFireWorks(const ShowFireWorksMsg& m) {
  if (actions_ != nullptr) actions_->DoShowFireWorks(m);
}

void SubWindows::HideDynamicForm() {
  // The web app is closed, not hidden: its page stops.
  if (web_app_ != nullptr && web_app_->isVisible()) web_app_->close();
  if (admin_ != nullptr) admin_->HideAll();
}

void SubWindows::ClearWebWindows() { WebViewWindow::ClearWebList(); }

void SubWindows::ShowClock() {
  if (clock_ == nullptr) clock_ = new ClockWindow();
  clock_->show();
  clock_->raise();
}

void SubWindows::ShowHongBao(int64_t own_money) {
  if (hong_bao_) return;  // one at a time: it is modal
  auto* dialog = new HongBaoDialog(main_);
  dialog->SetUserMoney(own_money);
  RoomGiftActions* actions = actions_;
  dialog->OnSendHongBaoEvent = [actions](const HongBaoRequest& r) {
    if (actions != nullptr) actions->DoSendHongBao(r.kind, r.total, r.count, r.content);
  };
  hong_bao_ = dialog;
  if (main_ != nullptr) {
    const QRect frame = main_->frameGeometry();
    dialog->move(frame.x() + (frame.width() - dialog->width()) / 2,
                 frame.y() + (frame.height() - dialog->height()) / 2);
  }
  dialog->Open();
}

void SubWindows::ShowWebApp(const WebAppRequest& request) {
  if (web_app_ == nullptr) web_app_ = new WebAppWindow(profile_);
  web_app_->ShowWebApp(request, main_ != nullptr ? main_->window() : nullptr);
}

void SubWindows::ShowUserInfo(const ShowUserInfoMsg& m) {
  if (admin_ != nullptr) admin_->ShowUserInfo(m);
}

void SubWindows::ShowUserIPInfo(std::u16string_view info) {
  if (admin_ != nullptr) admin_->ShowUserIPInfo(info);
}

void SubWindows::SetTransStateList(std::span<const engine::TTransStateItem> list) {
  if (admin_ != nullptr) admin_->SetTransStateList(list);
}

void SubWindows::SetTransView(uint8_t state, uint32_t room_id) {
  if (admin_ != nullptr) admin_->SetTransView(state, room_id);
}

void SubWindows::HideRelayTab() {
  if (admin_ != nullptr) admin_->HideRelayTab();
}

void SubWindows::SetDialogUser(uint32_t user_id, std::u16string_view nick, bool is_add) {
  if (admin_ != nullptr) admin_->SetDialogUser(user_id, nick, is_add);
}

void SubWindows::UserGone(uint32_t user_id) {
  if (admin_ != nullptr) admin_->UserGone(user_id);
}

void SubWindows::RefreshRoomMng(common::TMngLevel level) {
  if (admin_ != nullptr) admin_->RefreshRoomMng(level);
}

}  // namespace client::room
