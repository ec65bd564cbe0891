#pragma once

// The hall window: the client's main window. It binds the engine library,
// owns the IM connection and the login sequence (HallLogin), and after login
// shows the service's room lists and pages in its browsers and enters rooms
// (HallRooms). Message boxes, pages and captions are the widget side here;
// the decisions are in the logic classes.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "client/shell/EngineLoader.h"
#include "client/shell/HallLogin.h"
#include "client/shell/HallRooms.h"
#include "client/shell/HallSink.h"
#include "client/shell/LevelPicture.h"
#include "client/shell/VersionManager.h"
#include "platform/Messages.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace client {

class DeclareDialog;
class HallBrowser;
class LoginRoomTip;
class LoginWindow;
class MyAccountWindow;
class NetSetDialog;
class OptionsDialog;
class RoomPassDialog;
class SysMessageWindow;
class TAVSetHelper;
class TAppCtrl;
class TGlobalSetting;
class TgDataModule;

struct HallWindowOptions {
  TGlobalSetting* settings = nullptr;
  TgDataModule* data_module = nullptr;
  TAppCtrl* registry = nullptr;
  // The engine loader's options (tests bind another library or none).
  std::optional<TClientEngineHelper::Options> engine;
  // The IM socket factory; empty: the transport's client from the settings.
  std::function<platform::RefPtr<engine::IClientSocket>()> make_socket;
  // The template editor for a kind (the settings dialog's "编辑"); empty:
  // not offered.
  std::function<void(common::TMsgEditType kind)> edit_templates;
};

// A name written top to bottom, one character a line; one that needs more
// than `max_lines` lines ends with "…" on the last.
QString VerticalCaption(const QString& name, int max_lines);

class HallWindow final : public QWidget, private IHallView, private IHallResourcePort, private IHallDialogs {
 public:
  explicit HallWindow(HallWindowOptions options, QWidget* parent = nullptr);
  ~HallWindow() override;

  // The login window the sequence reports to (set before it is shown).
  void SetLoginWindow(LoginWindow* login);
  // Shown after a successful login: maximised, then the first tick fills
  // the pages.
  void ShowHall();
  // SIGTERM, SIGINT and the tray's "退出": out of the room, logged out, closed.
  void Quit();

  HallLogin& login() { return *login_; }
  HallRooms& rooms() { return *rooms_; }
  platform::WindowHandle handle() const { return handle_; }
  platform::Slot<engine::IClientEngine>& engine() { return engine_helper_->GetInterface(); }

  HallBrowser* wbRoomList() const { return wbRoomList_; }
  HallBrowser* wbHall() const { return wbHall_; }
  HallBrowser* wbGame() const { return wbGame_; }
  HallBrowser* wbMyRooms() const { return wbMyRooms_; }
  QLabel* lblMyName() const { return lblMyName_; }
  // The room page the room window lives in.
  QWidget* room_page() const { return tsRoom_; }

  // The settings dialog ("选项设置" and the own picture), the account page
  // (the special-level picture), the disclaimer and the line dialog.
  void DoShowUserOption();
  void ShowMyAccount();
  void ShowDeclare();
  void ShowNetSet();
  // The dialogs, once made (null before).
  OptionsDialog* frmOption() const { return frmOption_; }
  NetSetDialog* frmNetSet() const { return frmNetSet_; }
  RoomPassDialog* frmRoomPass() const { return frmRoomPass_; }
  DeclareDialog* frmDeclare() const { return frmDeclare_; }
  LoginRoomTip* frmLoginRoomTip() const { return frmLoginRoomTip_; }
  SysMessageWindow* frmSysMessage() const { return frmSysMessage_; }
  MyAccountWindow* frmMyAccount() const { return frmMyAccount_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  bool post(std::function<void()> fn);
  intptr_t handle_message(uint32_t msg, uintptr_t w, intptr_t l);

  // IHallView
  void ShowMessage(std::u16string_view text) override;
  void ShowHallAddress(std::u16string_view address) override;
  void ShowGameAddress(std::u16string_view address) override;
  void ShowRoomListAddress(std::u16string_view address) override;
  void ShowMyRoomsAddress(std::u16string_view address) override;
  void ActivateHallPage() override;
  void ActivateRoomPage() override;
  void SetRoomButton(std::u16string_view room_name) override;
  void SetCaption(std::u16string_view caption) override;
  void ShowEnteringTip(bool shown) override;
  void CloseHall() override;
  // IHallResourcePort
  void InitRes(uint32_t user_id) override;
  void LoadRoomRes() override;
  void SelectHallPage() override;
  void DownLoadGiftList() override;
  void GetGiftListInfo() override;
  void ShowOwnInfo(const common::TUserInHallInfo& me) override;
  // IHallDialogs
  std::optional<std::u16string> AskRoomPassword() override;
  int AskExit(uint32_t user_id) override;
  void ShowSystemMessage(std::u16string_view text) override;
  // The settings dialog's answers from the engine.
  void ShowMyProfileInOptions();
  void ProfileChanged(bool ok);
  void PasswordChanged(bool ok);
  common::TUserInHallInfo OwnHallInfo();

  HallWindowOptions options_;
  std::unique_ptr<TClientEngineHelper> engine_helper_;
  std::unique_ptr<IInstanceRegistryPort> registry_port_;
  std::unique_ptr<ILoginWindowPort> login_port_;
  std::unique_ptr<HallLogin> login_;
  std::unique_ptr<HallRooms> rooms_;
  std::unique_ptr<HallSink> sink_;
  // The download bookkeeping the global settings hand their downloads to.
  std::shared_ptr<VersionManager> missions_;
  platform::Slot<engine::IClientHallViewSink> sink_slot_;
  LoginWindow* login_window_ = nullptr;
  bool closing_ = false;

  QLabel* imgHead_ = nullptr;
  QLabel* lblMyName_ = nullptr;
  QLabel* imgUserLevel_ = nullptr;
  QLabel* imgSpecialLevel_ = nullptr;
  OptionsDialog* frmOption_ = nullptr;
  NetSetDialog* frmNetSet_ = nullptr;
  RoomPassDialog* frmRoomPass_ = nullptr;
  DeclareDialog* frmDeclare_ = nullptr;
  LoginRoomTip* frmLoginRoomTip_ = nullptr;
  SysMessageWindow* frmSysMessage_ = nullptr;
  MyAccountWindow* frmMyAccount_ = nullptr;
  std::unique_ptr<TAVSetHelper> avset_;
  QPushButton* btnHall_ = nullptr;
  QPushButton* btnRoom_ = nullptr;
  // The room's whole name; the button shows what fits of it.
  QString room_button_name_;
  void FitRoomButton();
  QPushButton* btnCloseRoom_ = nullptr;
  QPushButton* btnMyRooms_ = nullptr;
  QPushButton* btnSysClose_ = nullptr;
  QLineEdit* edtRoomID_ = nullptr;
  QStackedWidget* pgcHall_ = nullptr;
  QWidget* tsHall_ = nullptr;
  QWidget* tsRoom_ = nullptr;
  QWidget* tsMyRooms_ = nullptr;
  HallBrowser* wbRoomList_ = nullptr;
  HallBrowser* wbHall_ = nullptr;
  HallBrowser* wbGame_ = nullptr;
  HallBrowser* wbMyRooms_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer* tmr1_ = nullptr;
  // Last: unregistered first, so no posted work or sent message runs once
  // the members above start to go.
  platform::WindowHandle handle_ = 0;
};

}  // namespace client
