#pragma once

// The room's sub-windows as the room's ports see them: the firework effect
// (4046), the web-app window (made on first use, closed when the room hides
// its windows) and the red-envelope dialog (made for each use). Freed with
// the room window. Windows of later work register here as they come.
// User-interface thread only.

#include <QPointer>
#include <functional>

#include "client/room/RoomPorts.h"
#include "client/room/gifts/GiftPorts.h"
#include "client/room/gifts/HongBaoDialog.h"

class QWebEngineProfile;
class QWidget;

namespace client {
class ClockWindow;
}

namespace client::room {
namespace admin {
class AdminWindows;
}

class RoomGiftActions;
class WebAppWindow;

class SubWindows final : public RoomWindows, public GiftWindows, public TipDialog {
 public:
  // `main`: the window dialogs centre on and belong to; `profile`: the
  // program's browser profile (null: a private one).
  SubWindows(QWidget* main, QWebEngineProfile* profile);
  ~SubWindows();

  // The actions the windows report to (set once they exist).
  void SetActions(RoomGiftActions* actions) { actions_ = actions; }
  // The administration windows (profile card, management and owner dialogs).
  void SetAdmin(admin::AdminWindows* admin) { admin_ = admin; }

  // RoomWindows
  void ShowFireWorks(const ShowFireWorksMsg& m) override;
  void HideDynamicForm() override;
  // The web view windows (the share pages) close with the room's views.
  void ClearWebWindows() override;
  // RoomWindows: the administration windows' share.
  void ShowUserInfo(const ShowUserInfoMsg& m) override;
  void ShowUserIPInfo(std::u16string_view info) override;
  void SetTransStateList(std::span<const engine::TTransStateItem> list) override;
  void SetTransView(uint8_t state, uint32_t room_id) override;
  void HideRelayTab() override;
  void SetDialogUser(uint32_t user_id, std::u16string_view nick, bool is_add) override;
  void UserGone(uint32_t user_id) override;
  void RefreshRoomMng(common::TMngLevel level) override;
  // GiftWindows
  void ShowHongBao(int64_t own_money) override;
  void ShowWebApp(const WebAppRequest& request) override;
  // The clock (application 2): made on first use, shown over the room.
  void ShowClock() override;

  WebAppWindow* web_app() const { return web_app_; }
  HongBaoDialog* hong_bao() const { return hong_bao_; }

 private:
  QWidget* main_;
  QWebEngineProfile* profile_;
  RoomGiftActions* actions_ = nullptr;
  admin::AdminWindows* admin_ = nullptr;
  WebAppWindow* web_app_ = nullptr;  // owned (top-level, no parent)
  ClockWindow* clock_ = nullptr;      // owned (top-level, no parent)
  QPointer<HongBaoDialog> hong_bao_;  // deletes itself on close
};

}  // namespace client::room
