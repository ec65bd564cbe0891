#pragma once

// The login window: account and password (or QQ), remembered accounts, a
// slide from the input panel to the progress panel, and the hand-over to the
// hall's login sequence, which writes progress and errors into the state
// label and closes the window with OK on success.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "client/shell/HallLogin.h"
#include "client/shell/LoginForm.h"
#include "common/UserConfigStore.h"
#include "platform/Slot.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace client {

class LoginUserList;

struct LoginWindowOptions {
  platform::Slot<common::TUserConfigManager>* config = nullptr;
  QString close_picture;      // the list's close picture
  QString qq_authorize;       // the full QQ address; empty disables "QQ登录"
  QString registration_page;  // endpoint 8
  QString forgot_page;        // endpoint 9
  // The skinned box (text, caption); tests put their own here.
  std::function<void(const QString& text, const QString& caption)> message;
  // The QQ dialog, modal: the user's QQ data on OK.
  std::function<std::optional<TUserInfo>()> qq_dialog;
  // The registration dialog, modal: account and password when it made one.
  std::function<std::optional<std::pair<QString, QString>>()> registration_dialog;
  int slide_interval_ms = 10;
  int check_interval_ms = 5000;
  int connect_delay_ms = 300;
};

class LoginWindow final : public QDialog, public ILoginWindowPort {
 public:
  LoginWindow(HallLogin& hall, LoginWindowOptions options, QWidget* parent = nullptr);
  ~LoginWindow() override;

  // ILoginWindowPort (user-interface thread)
  bool Canceled() const override { return FCanceled.load(); }
  void SetCanceled() override { FCanceled.store(true); }
  void SetState(std::u16string_view text) override;
  void StartCheckTimer() override;
  void StopCheckTimer() override;
  void StartQQSlide() override;
  void CloseOk() override;

  // The QQ and registration dialogs (made by the caller, who knows their
  // addresses); without a QQ dialog or address "QQ登录" stays disabled.
  void SetDialogs(std::function<std::optional<TUserInfo>()> qq,
                  std::function<std::optional<std::pair<QString, QString>>()> registration);

  // What the hall saves after login.
  bool RememberPassword() const;
  bool AutoLogin() const;
  std::u16string PasswordHash() const { return password_.Hash(); }
  bool Logining() const { return FLogining; }
  bool YoukeLogin() const { return FYoukeLogin; }

  // Controls, for tests and the hall.
  QLineEdit* edtUserID() const { return edtUserID_; }
  QLineEdit* edtPassword() const { return edtPassword_; }
  QCheckBox* cbSignPwd() const { return cbSignPwd_; }
  QCheckBox* cmbAutoLogin() const { return cmbAutoLogin_; }
  QPushButton* btnLogin() const { return btnLogin_; }
  QPushButton* btnQQ() const { return btn1_; }
  QPushButton* btnCancel() const { return btnCancel_; }
  QLabel* lblState() const { return lblState_; }
  QWidget* pnlLogin() const { return pnlLogin_; }
  QWidget* pnlLogining() const { return pnlLogining_; }
  LoginUserList* userList() const { return LoginUserList_; }
  QTimer* tmrCheckLogin() const { return tmrCheckLogin_; }
  QTimer* tmr1() const { return tmr1_; }

  void Login();     // the login button
  void Guest();     // the guest button (hidden)
  void QQ();        // "QQ登录"
  void Cancel();    // "取消"
  void Register();  // "免费注册"

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void load_accounts();
  void load_account_settings(uint32_t id, bool clear_unremembered);
  void account_changed(const QString& text);
  void password_edited(const QString& text);
  void show_password();
  void start(LoginCredentials who, const QString& state);
  // The balancer stage; its failure text when no host connects.
  void ConnectBalancer(bool slide_on_failure);
  void slide_tick();
  void qq_slide_tick();
  void place_panels();
  void toggle_list(bool show);
  void message(const QString& text);

  HallLogin& hall_;
  LoginWindowOptions options_;
  std::atomic<bool> FCanceled{false};
  bool FLogining = false;
  bool FYoukeLogin = false;
  bool auto_login_done_ = false;
  PasswordEntry password_;
  RememberBoxes boxes_;
  SlidePanels slide_;

  QWidget* pnlLogin_ = nullptr;
  QWidget* pnlLogining_ = nullptr;
  QLineEdit* edtUserID_ = nullptr;
  QLineEdit* edtPassword_ = nullptr;
  QCheckBox* cbSignPwd_ = nullptr;
  QCheckBox* cmbAutoLogin_ = nullptr;
  QPushButton* btnLogin_ = nullptr;
  QPushButton* btn1_ = nullptr;
  QPushButton* btnYouke_ = nullptr;
  QPushButton* btnShowList_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QPushButton* btnReset_ = nullptr;
  QLabel* lblState_ = nullptr;
  LoginUserList* LoginUserList_ = nullptr;
  QTimer* tmr1_ = nullptr;
  QTimer* tmr2_ = nullptr;
  QTimer* tmrCheckLogin_ = nullptr;
  QTimer* connect_delay_ = nullptr;
  QPoint drag_from_;
};

}  // namespace client
