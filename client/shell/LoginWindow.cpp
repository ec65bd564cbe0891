#include "client/shell/LoginWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWindow>

#include "client/base/DailyLog.h"
#include "client/shell/HallBrowser.h"
#include "client/shell/LoginUserList.h"
#include "client/widgets/MsgDlg.h"
#include "platform/Text.h"

namespace client {

namespace {

// A multiple of the slide step, so that both slides end flush with the window.
constexpr int kWidth = 360;
constexpr int kHeight = 300;
constexpr int kTitle = 40;
static_assert(kWidth % kSlideStep == 0);

QString q(std::u16string_view t) { return QString::fromStdU16String(std::u16string(t)); }

}  // namespace

LoginWindow::LoginWindow(HallLogin& hall, LoginWindowOptions options, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), hall_(hall), options_(std::move(options)) {
  if (!options_.message) options_.message = [](const QString& t, const QString& c) { ShowMsgDlg(t, c); };
  build();
  load_accounts();
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::build() {
  setWindowTitle(QStringLiteral("Ovra直播-登录"));
  setFixedSize(kWidth, kHeight);
  setObjectName(QStringLiteral("frmLogin"));
  setStyleSheet(QStringLiteral(
      "#frmLogin{background:#2b6cb0;} QLabel#btnApp{color:white;font-weight:bold;}"
      "QWidget#pnlLogin,QWidget#pnlLogining{background:#f4f8fc;}"
      "QPushButton#btnLogin{background:#2b6cb0;color:white;border-radius:3px;}"
      "QPushButton#btnLogin:disabled{background:#8aa;}"
      "QLabel#lblReg,QLabel#lblForgetPwd{color:#2b6cb0;}"
      "QPushButton#btnSysClose,QPushButton#btnMin,QPushButton#btnReset{color:white;border:none;background:transparent;}"));

  auto* title = new QLabel(QStringLiteral("Ovra直播-登录"), this);
  title->setObjectName(QStringLiteral("btnApp"));
  title->setGeometry(12, 8, 220, 24);
  title->installEventFilter(this);
  btnReset_ = new QPushButton(QStringLiteral("⟲"), this);
  btnReset_->setObjectName(QStringLiteral("btnReset"));
  btnReset_->setToolTip(QStringLiteral("清理系统缓存"));
  btnReset_->setGeometry(kWidth - 84, 6, 26, 26);
  auto* btnMin = new QPushButton(QStringLiteral("—"), this);
  btnMin->setObjectName(QStringLiteral("btnMin"));
  btnMin->setGeometry(kWidth - 58, 6, 26, 26);
  auto* btnSysClose = new QPushButton(QStringLiteral("✕"), this);
  btnSysClose->setObjectName(QStringLiteral("btnSysClose"));
  btnSysClose->setGeometry(kWidth - 32, 6, 26, 26);

  // The input panel.
  pnlLogin_ = new QWidget(this);
  pnlLogin_->setObjectName(QStringLiteral("pnlLogin"));
  pnlLogin_->setAttribute(Qt::WA_StyledBackground);
  pnlLogin_->setGeometry(0, kTitle, kWidth, kHeight - kTitle);
  pnlLogin_->installEventFilter(this);
  auto* lblUser = new QLabel(QStringLiteral("账号"), pnlLogin_);
  lblUser->setGeometry(36, 28, 50, 28);
  edtUserID_ = new QLineEdit(pnlLogin_);
  edtUserID_->setGeometry(90, 28, 196, 28);
  edtUserID_->setAttribute(Qt::WA_InputMethodEnabled, false);
  edtUserID_->installEventFilter(this);
  btnShowList_ = new QPushButton(QStringLiteral("▼"), pnlLogin_);
  btnShowList_->setGeometry(286, 28, 28, 28);
  auto* lblPwd = new QLabel(QStringLiteral("密码"), pnlLogin_);
  lblPwd->setGeometry(36, 66, 50, 28);
  edtPassword_ = new QLineEdit(pnlLogin_);
  edtPassword_->setGeometry(90, 66, 224, 28);
  edtPassword_->setEchoMode(QLineEdit::Password);
  edtPassword_->setMaxLength(kPasswordMaxLength);
  edtPassword_->setContextMenuPolicy(Qt::CustomContextMenu);
  edtPassword_->installEventFilter(this);
  cbSignPwd_ = new QCheckBox(QStringLiteral("记住密码"), pnlLogin_);
  cbSignPwd_->setGeometry(90, 104, 100, 24);
  cmbAutoLogin_ = new QCheckBox(QStringLiteral("自动登录"), pnlLogin_);
  cmbAutoLogin_->setGeometry(200, 104, 100, 24);
  btnLogin_ = new QPushButton(QStringLiteral("登录"), pnlLogin_);
  btnLogin_->setObjectName(QStringLiteral("btnLogin"));
  btnLogin_->setGeometry(90, 140, 224, 34);
  btnLogin_->setDefault(false);
  btnLogin_->setAutoDefault(false);
  btn1_ = new QPushButton(QStringLiteral("QQ登录"), pnlLogin_);
  btn1_->setGeometry(90, 184, 108, 28);
  btn1_->setAutoDefault(false);
  btn1_->setEnabled(!options_.qq_authorize.isEmpty() && options_.qq_dialog != nullptr);
  btnYouke_ = new QPushButton(QStringLiteral("游客登录"), pnlLogin_);
  btnYouke_->setGeometry(206, 184, 108, 28);
  btnYouke_->setAutoDefault(false);
  btnYouke_->hide();
  auto* lblReg = new QLabel(QStringLiteral("免费注册"), pnlLogin_);
  lblReg->setObjectName(QStringLiteral("lblReg"));
  lblReg->setGeometry(90, 222, 70, 22);
  lblReg->setCursor(Qt::PointingHandCursor);
  lblReg->installEventFilter(this);
  auto* lblForgetPwd = new QLabel(QStringLiteral("忘记密码"), pnlLogin_);
  lblForgetPwd->setObjectName(QStringLiteral("lblForgetPwd"));
  lblForgetPwd->setGeometry(250, 222, 70, 22);
  lblForgetPwd->setCursor(Qt::PointingHandCursor);
  lblForgetPwd->installEventFilter(this);

  LoginUserList_ = new LoginUserList(pnlLogin_);
  LoginUserList_->hide();
  LoginUserList_->SetClosePic(options_.close_picture);

  // The progress panel starts just right of the window.
  pnlLogining_ = new QWidget(this);
  pnlLogining_->setObjectName(QStringLiteral("pnlLogining"));
  pnlLogining_->setAttribute(Qt::WA_StyledBackground);
  pnlLogining_->setGeometry(kWidth, kTitle, kWidth, kHeight - kTitle);
  lblState_ = new QLabel(QStringLiteral("正在登录，请稍后。。。"), pnlLogining_);
  lblState_->setGeometry(20, 60, kWidth - 40, 60);
  lblState_->setAlignment(Qt::AlignCenter);
  lblState_->setWordWrap(true);
  lblState_->setTextFormat(Qt::PlainText);
  btnCancel_ = new QPushButton(QStringLiteral("取消"), pnlLogining_);
  btnCancel_->setGeometry(kWidth / 2 - 50, 150, 100, 32);
  btnCancel_->setAutoDefault(false);
  slide_ = {0, kWidth};

  tmr1_ = new QTimer(this);
  tmr1_->setInterval(options_.slide_interval_ms);
  tmr2_ = new QTimer(this);
  tmr2_->setInterval(options_.slide_interval_ms);
  tmrCheckLogin_ = new QTimer(this);
  tmrCheckLogin_->setInterval(options_.check_interval_ms);
  connect_delay_ = new QTimer(this);
  connect_delay_->setSingleShot(true);
  connect_delay_->setInterval(options_.connect_delay_ms);

  connect(tmr1_, &QTimer::timeout, this, [this] { slide_tick(); });
  connect(tmr2_, &QTimer::timeout, this, [this] { qq_slide_tick(); });
  connect(tmrCheckLogin_, &QTimer::timeout, this, [this] {
    if (FLogining) hall_.CheckLoginTick();
  });
  connect(connect_delay_, &QTimer::timeout, this, [this] {
    // A cancel during the pause leaves the login alone.
    if (!FLogining || FCanceled.load()) return;
    ConnectBalancer(false);
  });
  connect(btnLogin_, &QPushButton::clicked, this, [this] { Login(); });
  connect(btnYouke_, &QPushButton::clicked, this, [this] { Guest(); });
  connect(btn1_, &QPushButton::clicked, this, [this] { QQ(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(btnSysClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnMin, &QPushButton::clicked, this, [this] {
    toggle_list(false);
    showMinimized();
  });
  connect(btnReset_, &QPushButton::clicked, this, [] { ShellProfile()->clearHttpCache(); });
  connect(btnShowList_, &QPushButton::clicked, this, [this] { toggle_list(LoginUserList_->isHidden()); });
  connect(edtUserID_, &QLineEdit::textChanged, this, [this](const QString& t) { account_changed(t); });
  connect(edtPassword_, &QLineEdit::textEdited, this, [this](const QString& t) { password_edited(t); });
  connect(edtPassword_, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("粘贴"), this, [this] {
      password_.SetTyped(QApplication::clipboard()->text().toStdU16String());
      show_password();
    });
    menu.exec(edtPassword_->mapToGlobal(at));
  });
  connect(cmbAutoLogin_, &QCheckBox::clicked, this, [this](bool on) {
    boxes_.remember = cbSignPwd_->isChecked();
    boxes_.SetAutoLogin(on);
    cbSignPwd_->setChecked(boxes_.remember);
    cbSignPwd_->setEnabled(boxes_.remember_enabled());
  });
  LoginUserList_->OnSelectUser = [this](const QString& id) {
    edtUserID_->setText(id);
    toggle_list(false);
    edtUserID_->setFocus();
  };
  LoginUserList_->OnDeleteUser = [this](const QString& id) {
    const auto n = ParseAccount(id.toStdU16String());
    if (n && options_.config)
      options_.config->call([&](common::TUserConfigManager& s) { s.DeleteUserConfig(static_cast<uint32_t>(*n)); });
  };
  LoginUserList_->OnLeave = [this](QWidget* to) {
    if (to != btnShowList_) toggle_list(false);
  };
}

void LoginWindow::load_accounts() {
  if (!options_.config) return;
  std::vector<std::u16string> ids;
  int net = 0;
  int last = -1;
  options_.config->call([&](common::TUserConfigManager& s) { last = s.GetUserList(ids, net); });
  for (const auto& id : ids) LoginUserList_->AddUser(q(id));
  if (last >= 0 && last < static_cast<int>(ids.size())) edtUserID_->setText(q(ids[last]));
}

void LoginWindow::load_account_settings(uint32_t id, bool clear_unremembered) {
  bool remember = false;
  bool auto_login = false;
  std::u16string stored;
  if (options_.config) {
    options_.config->call([&](common::TUserConfigManager& s) {
      try {
        s.GetUserLoginConfig(id, remember, stored, auto_login);
      } catch (const std::exception& e) {
        WriteDailyLog(std::string("login settings unread: ") + e.what());
      }
    });
  }
  boxes_.remember = remember;
  boxes_.auto_login = auto_login;
  cbSignPwd_->setChecked(remember);
  cmbAutoLogin_->setChecked(auto_login);
  cbSignPwd_->setEnabled(boxes_.remember_enabled());
  const std::u16string hash = HashFromStore(stored);
  if (remember && !hash.empty()) {
    password_.SetRemembered(hash);
    show_password();
  } else if (clear_unremembered) {
    password_.Clear();
    show_password();
  }
}

void LoginWindow::account_changed(const QString& text) {
  const auto check = CheckAccount(text.toStdU16String());
  if (check == AccountCheck::Invalid) {
    message(q(kAccountWrong));
    edtUserID_->setFocus();
    return;
  }
  if (check == AccountCheck::Valid)
    load_account_settings(static_cast<uint32_t>(*ParseAccount(text.toStdU16String())), true);
}

void LoginWindow::password_edited(const QString& text) {
  std::u16string typed = text.toStdU16String();
  if (password_.remembered()) {
    // Any edit replaces the mask: only what was typed into it stays.
    std::erase(typed, PasswordEntry::kMask[0]);
  }
  password_.SetTyped(std::move(typed));
  show_password();
}

void LoginWindow::show_password() {
  const QString shown = q(password_.Shown());
  if (edtPassword_->text() != shown) edtPassword_->setText(shown);
}

void LoginWindow::message(const QString& text) { options_.message(text, QStringLiteral("信息提示")); }

void LoginWindow::SetDialogs(std::function<std::optional<TUserInfo>()> qq,
                             std::function<std::optional<std::pair<QString, QString>>()> registration) {
  options_.qq_dialog = std::move(qq);
  options_.registration_dialog = std::move(registration);
  btn1_->setEnabled(!options_.qq_authorize.isEmpty() && options_.qq_dialog != nullptr);
}

bool LoginWindow::RememberPassword() const { return cbSignPwd_->isChecked(); }
bool LoginWindow::AutoLogin() const { return cmbAutoLogin_->isChecked(); }

void LoginWindow::Login() {
  const std::u16string account = edtUserID_->text().toStdU16String();
  const LoginCheck check = CheckLogin(account, password_.empty());
  if (!check.starts()) {
    if (check.focus == LoginFocus::Password) {
      edtPassword_->setFocus();
    } else {
      edtUserID_->setFocus();
    }
    message(q(check.message));
    return;
  }
  LoginCredentials who;
  who.kind = LoginCredentials::Kind::Account;
  who.user_id = *ParseAccount(account);
  who.password_hash = password_.Hash();
  FYoukeLogin = false;
  start(std::move(who), QStringLiteral("正在验证用户信息..."));
}

void LoginWindow::Guest() {
  LoginCredentials who;
  who.kind = LoginCredentials::Kind::Guest;
  FYoukeLogin = true;
  start(std::move(who), QStringLiteral("正在登录，请稍候..."));
}

void LoginWindow::start(LoginCredentials who, const QString& state) {
  toggle_list(false);
  FCanceled.store(false);
  FLogining = true;
  hall_.StartLogin(std::move(who));
  lblState_->setText(state);
  tmr1_->start();
}

void LoginWindow::QQ() {
  if (!options_.qq_dialog) return;
  FYoukeLogin = false;
  FCanceled.store(false);
  FLogining = true;
  const auto info = options_.qq_dialog();
  if (!info) {
    FLogining = false;
    return;
  }
  LoginCredentials who;
  who.kind = LoginCredentials::Kind::QQ;
  who.qq = *info;
  hall_.StartLogin(std::move(who));
  // Straight to the balancer, without the slide; the failure must be seen,
  // so it slides to the progress panel.
  ConnectBalancer(true);
}

void LoginWindow::ConnectBalancer(bool slide_on_failure) {
  // The connects run on the hall logic's thread: this window goes on
  // painting, and its Cancel ends them. A cancelled walk reports nothing.
  hall_.StartConnectBanlancer([self = QPointer<LoginWindow>(this), slide_on_failure](bool connected) {
    if (!self || connected) return;
    self->SetState(u"登录失败:连接服务器失败！");
    self->StopCheckTimer();
    if (slide_on_failure) self->tmr1_->start();
  });
}

void LoginWindow::Cancel() {
  StopCheckTimer();
  connect_delay_->stop();
  tmr2_->stop();
  FCanceled.store(true);
  FLogining = false;
  tmr1_->start();
  hall_.CancelLogin();
}

void LoginWindow::Register() {
  toggle_list(false);
  if (!options_.registration_dialog) return;
  const auto made = options_.registration_dialog();
  if (!made) return;
  edtUserID_->setText(made->first);
  password_.SetTyped(made->second.toStdU16String());
  show_password();
  cbSignPwd_->setChecked(true);
}

void LoginWindow::place_panels() {
  pnlLogin_->move(slide_.input_left, kTitle);
  pnlLogining_->move(slide_.progress_left, kTitle);
}

void LoginWindow::slide_tick() {
  if (FLogining) {
    if (!slide_.Forward()) {
      place_panels();
      return;
    }
    tmr1_->stop();
    connect_delay_->start();
    return;
  }
  if (!slide_.Back()) {
    place_panels();
    return;
  }
  tmr1_->stop();
}

void LoginWindow::qq_slide_tick() {
  if (!slide_.Forward()) {
    place_panels();
    return;
  }
  tmr2_->stop();
  hall_.QQLogin();
}

void LoginWindow::SetState(std::u16string_view text) {
  lblState_->setText(q(text));
  // Painted now, without running other events in between.
  lblState_->repaint();
}

void LoginWindow::StartCheckTimer() { tmrCheckLogin_->start(); }
void LoginWindow::StopCheckTimer() { tmrCheckLogin_->stop(); }
void LoginWindow::StartQQSlide() { tmr2_->start(); }
void LoginWindow::CloseOk() {
  FLogining = false;
  StopCheckTimer();
  accept();
}

void LoginWindow::toggle_list(bool show) {
  if (!show) {
    LoginUserList_->hide();
    return;
  }
  const QRect box = edtUserID_->geometry();
  LoginUserList_->setGeometry(box.left(), box.bottom() + 2, box.width() + btnShowList_->width(), 120);
  LoginUserList_->show();
  LoginUserList_->raise();
  LoginUserList_->SetFocus();
}

void LoginWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (auto_login_done_) return;
  auto_login_done_ = true;
  if (cmbAutoLogin_->isChecked()) QTimer::singleShot(0, this, [this] { Login(); });
}

void LoginWindow::keyPressEvent(QKeyEvent* event) {
  // Escape does not close the window: only its close button does.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::KeyPress && (watched == edtUserID_ || watched == edtPassword_)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!FLogining) Login();
      return true;
    }
  }
  if (type == QEvent::MouseButtonDblClick && watched == edtUserID_) {
    toggle_list(true);
    return true;
  }
  if (type == QEvent::MouseButtonPress) {
    const QString name = watched->objectName();
    if (name == QLatin1String("lblReg")) {
      Register();
      return true;
    }
    if (name == QLatin1String("lblForgetPwd")) {
      toggle_list(false);
      OpenExternal(options_.forgot_page);
      return true;
    }
    if (name == QLatin1String("btnApp")) {
      if (windowHandle()) windowHandle()->startSystemMove();
      return true;
    }
    if (watched == pnlLogin_) toggle_list(false);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace client
