/*
 * Builds the main hall window and wires the client together around it: the engine helper, the
 * login logic, the rooms logic and the sink through which the engine calls back. The constructor
 * lays out the widgets, then registers a message target; closures arrive on that target through
 * post, numbered messages through handle_message. Buttons and browser rules call the rooms logic,
 * which answers through the view and dialog methods implemented here, while the login logic uses
 * the resource methods. ShowHall starts a short timer whose message runs the hall's
 * initialisation. A close request becomes a request to the rooms logic until closing_ is set, and
 * the destructor undoes the wiring in a fixed order.
 */
#include "client/widgets/OwnWindow.h"
#include "client/shell/CameraDevices.h"
#include "client/shell/HallWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "client/av/core/AudioPlayback.h"
#include "client/av/core/MixerRules.h"
#include "client/base/DailyLog.h"
#include "client/base/AVSetHelper.h"
#include "client/shell/AvatarPicker.h"
#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallBrowser.h"
#include "client/shell/InstallerDialog.h"
#include "client/shell/InstanceRegistry.h"
#include "client/shell/LoginWindow.h"
#include "client/shell/OptionsDialog.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/WebPageWindows.h"
#include "client/widgets/MsgDlg.h"
#include "engine/include/DownloadInf.h"
#include "engine/transport/TcpClient.h"
#include "engine/udp/Addresses.h"
#include "platform/Folders.h"
#include "platform/Machine.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"

namespace client {

namespace {

// The view is copied into a std::u16string first because fromStdU16String takes one, and a view
// need not end in a zero.
QString q(std::u16string_view t) { return QString::fromStdU16String(std::u16string(t)); }

// Posted by tmr1_ after ShowHall, with both parameters zero; handle_message gathers what it needs
// from the login window instead.
constexpr uint32_t WM_InitHallCtrl = 2025;
// Posted by the room's chat links: wParam the room id, lParam non-zero hidden.
constexpr uint32_t WM_EnterRoom = 2027;

// Adapts the TAppCtrl registry for the login logic. The registry is not owned and may be null:
// then SetMaxCount does nothing and Open answers false.
class RegistryPort final : public IInstanceRegistryPort {
 public:
  explicit RegistryPort(TAppCtrl* registry) : registry_(registry) {}
  void SetMaxCount(int32_t value) override {
    if (registry_) registry_->SetMaxCount(value);
  }
  bool Open() override { return registry_ && registry_->Open(); }

 private:
  TAppCtrl* registry_;
};

// The setting names count from 1 and the array from 0, so out[0] comes from BalancerHost1 and
// BalancerPort1. A port setting has to lie between 0 and 65535 to survive the cast to 16 bits
// unchanged.
std::array<BalancerHost, 3> balancers_from_settings() {
  const auto s = platform::settings();
  std::array<BalancerHost, 3> out;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    out[i].host = s->string("Login", "BalancerHost" + n);
    out[i].port = static_cast<uint16_t>(s->integer("Login", "BalancerPort" + n));
  }
  return out;
}

// Resolves in two steps, name to address text and text to number. Empty text is the sign of
// failure and becomes nullopt, so a caller can tell a failed lookup from any numeric address.
std::optional<uint32_t> resolve_host(const std::string& host) {
  const std::u16string ip = engine::GetHostIP(host);
  if (ip.empty()) return std::nullopt;
  return engine::IPToCardinal(ip);
}

// The login window is made after the hall: the port follows the pointer.
class LoginForward final : public ILoginWindowPort {
 public:
  explicit LoginForward(LoginWindow*& window) : w_(window) {}
  bool Canceled() const override { return w_ && w_->Canceled(); }
  void SetCanceled() override {
    if (w_) w_->SetCanceled();
  }
  void SetState(std::u16string_view t) override {
    if (w_) w_->SetState(t);
  }
  void StartCheckTimer() override {
    if (w_) w_->StartCheckTimer();
  }
  void StopCheckTimer() override {
    if (w_) w_->StopCheckTimer();
  }
  void StartQQSlide() override {
    if (w_) w_->StartQQSlide();
  }
  void CloseOk() override {
    if (w_) w_->CloseOk();
  }

 private:
  // A reference to the hall's own pointer, not a copy of it, so a later SetLoginWindow takes
  // effect here without rebuilding the port. The hall's member must outlive this object. While it
  // is null the actions do nothing and Canceled answers false.
  LoginWindow*& w_;
};

// The sound library's capture devices (type 1), by name.
std::vector<std::u16string> AudioInputNames() {
  ::av::TAVDevice devices;
  // Starts at zero so that a call which leaves it alone gives an empty list.
  int32_t count = 0;
  devices.GetCapDevCount(1, count);
  std::vector<std::u16string> names;
  // The limit of 64 bounds the loop whatever count comes back: a count of 3 gives three names, a
  // count of 70 gives 64.
  for (int32_t i = 0; i < count && i < 64; ++i) {
    std::u16string name;
    devices.GetCapDevName(1, i, name);
    // An empty name is added too, so a position in the list stays equal to the device index.
    names.push_back(std::move(name));
  }
  return names;
}

// The system's volume program of the setting Mixer/VolumeControl, as the
// mixer window finds it.
void StartVolumeControl() {
  const std::string name = platform::settings()->string("Mixer", "VolumeControl");
  const char* path = std::getenv("PATH");
  // getenv returns null when PATH is not set, and that must not reach a string parameter; an empty
  // search path is passed instead.
  const auto program = av::FindOnPath(name, path ? path : "");
  if (!program) {
    WriteDailyLog("the volume control \"" + name + "\" was not found on PATH");
    return;
  }
  // The program is started and not waited for. A pid of zero or below counts as a failed start,
  // which goes to the log without a message to the user.
  if (platform::start_process({program->string()}).pid <= 0) WriteDailyLog("the volume control program did not start");
}

}  // namespace

// The order of the steps matters. build() makes the widgets that the view methods write to,
// handle_ must exist before anything can be posted, and login_ and rooms_ must exist before the
// sink, which takes references to both. The engine gets the sink last, when everything a callback
// can reach is in place.
HallWindow::HallWindow(HallWindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setWindowTitle(QStringLiteral("Ovra直播"));
  setMinimumSize(1024, 704);
  build();

  handle_ = platform::qt::attach_target(
      this, [this](uint32_t msg, uintptr_t w, intptr_t l) { return handle_message(msg, w, l); });
  if (options_.settings) options_.settings->SetHallWindow(handle_);
  SetMsgDlgMainWindow(this);

  // Downloads: queued here, started from posts to this window, which gets
  // their end messages.
  if (options_.settings && options_.settings->gPIDownLoadService != nullptr) {
    // The handle is captured by value and not through this, because missions_ is shared with the
    // settings object and its closure must not depend on the hall still existing.
    const platform::WindowHandle hall = handle_;
    missions_ = std::make_shared<VersionManager>(VersionManager::Options{
        options_.settings->gPIDownLoadService,
        [hall](std::function<void()> fn) { return platform::post(hall, std::move(fn)); }, 0, 0,
        DailyResourceLog()});
    missions_->SetMsgHandle(handle_);
    options_.settings->SetDownloadMissions(missions_);
  }

  // The engine and its bindings.
  engine_helper_ = std::make_unique<TClientEngineHelper>(options_.engine ? *options_.engine
                                                                         : TClientEngineHelper::DefaultOptions());
  engine_helper_->CreateInstance();
  registry_port_ = std::make_unique<RegistryPort>(options_.registry);

  HallLoginPorts lp;
  lp.engine = &engine_helper_->GetInterface();
  lp.make_socket = options_.make_socket ? options_.make_socket : [] {
    return platform::RefPtr<engine::IClientSocket>(
        transport::TcpClient::create(transport::TcpClientOptions::from_settings(transport::kClientProfile)));
  };
  lp.resolve = &resolve_host;
  lp.post = [this](std::function<void()> fn) { return post(std::move(fn)); };
  // The login logic gets bare pointers to this port, to the login port and to the hall itself, so
  // all three must outlive login_. That is why the two ports are members and not locals.
  lp.registry = registry_port_.get();
  login_port_ = std::make_unique<LoginForward>(login_window_);
  lp.login_window = login_port_.get();
  lp.resources = this;
  lp.run_installer = [this](std::u16string_view address) {
    InstallerPorts ports;
    ports.open_external = [](const QString& a) { OpenExternal(a); };
    RunFullInstaller(q(address), ports, this);
  };
  lp.quit = [this] {
    // Ends the login dialog if there is one. CloseHall then only schedules the close, so the login
    // code that called quit returns before the hall closes.
    if (login_window_) login_window_->reject();
    CloseHall();
  };
  // rooms_ is made after login_ and is used here without a check, so this must not run before the
  // constructor has set it. The room is left at once; only the box and the close wait for the
  // post.
  lp.relogin_elsewhere = [this] {
    if (rooms_->IsInRoom()) rooms_->LeaveRoom();
    // The box, then the close, each after the handler that asked for it.
    post([this] {
      ShowMsgDlg(QStringLiteral("您的账号在其他电脑登录！"), QStringLiteral("信息提示"));
      CloseHall();
    });
  };
  lp.own_version = OwnVersion();
  lp.connect_thread = true;
  lp.balancers = balancers_from_settings();
  lp.mac = platform::from_utf8(platform::adapter_address());
  lp.disk_serial = platform::from_utf8(platform::disk_serial());
  login_ = std::make_unique<HallLogin>(std::move(lp));

  HallRoomsPorts rp;
  rp.engine = &engine_helper_->GetInterface();
  rp.config = options_.settings ? &options_.settings->gUserConfigManager : nullptr;
  rp.view = this;
  rp.dialogs = this;
  if (options_.settings) rp.has_hall_right = HallRightsOf(options_.settings->gAuthorityManager);
  // The closure holds its own share of the missions, so they stay alive as long as the rooms logic
  // can ask. Without a download service there are none, and every id is answered with rtNone.
  rp.mission_kind = [missions = missions_](int32_t id) {
    return missions ? missions->GetResTypeByID(static_cast<uint32_t>(id)) : TResType::rtNone;
  };
  rp.open_external = [](std::u16string_view a) { OpenExternal(q(a)); };
  // Starts another process from the running executable and reports whether that worked: the path
  // must be known and the pid above zero. It does not end the present process.
  rp.restart = [] {
    const auto self = platform::process_executable(::getpid());
    return !self.empty() && platform::start_process({self}).pid > 0;
  };
  if (options_.settings) {
    rp.user_data_folder = options_.settings->FUserDataPath;
    rp.gift_folder = options_.settings->FGiftPath;
  }
  rp.mac = platform::from_utf8(platform::adapter_address());
  rooms_ = std::make_unique<HallRooms>(std::move(rp));

  HallSinkExtras extras;
  extras.show_my_profile = [this] { ShowMyProfileInOptions(); };
  extras.profile_changed = [this](bool ok) { ProfileChanged(ok); };
  extras.password_changed = [this](bool ok) { PasswordChanged(ok); };
  sink_ = std::make_unique<HallSink>(*login_, *rooms_, [this](std::function<void()> fn) { return post(std::move(fn)); },
                                     std::move(extras));
  // sink_ owns the object and the pointer in the slot does not, so the slot has to be emptied
  // before sink_ is destroyed; the destructor does that.
  sink_slot_.store(platform::RefPtr<engine::IClientHallViewSink>(sink_.get()));

  // Creation steps: IM socket, hall sink, picture folders, managers.
  login_->Bind();
  engine_helper_->GetInterface().call([this](engine::IClientEngine& e) {
    // The engine is given the address of the slot and not the sink itself, so sink_slot_ must stay
    // where it is until CloseInstance.
    e.SetClientHallViewSink(&sink_slot_);
    if (TGlobalSetting* s = options_.settings) {
      e.SetImgPath(s->FLevelPath.u16string(), s->FTipImgPath.u16string(), s->FGiftPath.u16string(),
                   s->FSealPath.u16string(), s->FEmotionPath.u16string());
      e.SetUserConfigManager(&s->gUserConfigManager);
      e.SetUserLevelManager(&s->gUserLevelManager);
      e.SetCarManager(s->FResPath.u16string());
    }
  });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    // The 40 lifts the window 20 pixels above the middle. With 1920 by 1040 available and a window
    // of 1024 by 704, x is (1920 - 1024) / 2 = 448 and y is (1040 - 704 - 40) / 2 = 148. ShowHall
    // maximises the window, so this place counts once it is restored.
    move((r.width() - width()) / 2, (r.height() - height() - 40) / 2);
  }
}

HallWindow::~HallWindow() {
  // The target goes first: posted work is dropped and a sender blocked on
  // the hall (a finished download) returns before anything below goes.
  platform::unregister_target(handle_);
  // The settings object is not owned here and can live on, so it must forget the handle just
  // unregistered and give up its share of the missions.
  if (options_.settings) {
    options_.settings->SetHallWindow(0);
    options_.settings->SetDownloadMissions(nullptr);
  }
  SetMsgDlgMainWindow(nullptr);
  // An exception that left a destructor would end the program, so it is logged here. The room is
  // left while login and engine still work, then login stops, and the engine closes last because
  // the two steps before it may still use it.
  try {
    if (rooms_->IsInRoom()) rooms_->LeaveRoom();
    login_->Shutdown();
    engine_helper_->CloseInstance();  // the engine lets go of our slots here
  } catch (const std::exception& e) {
    WriteDailyLog(std::string("hall shutdown: ") + e.what());
  }
  // Emptied after CloseInstance, so the engine never finds an empty slot while it runs, and while
  // sink_ still exists.
  sink_slot_.reset();
}

// The window is not owned. The login port and handle_message follow this pointer, so the caller
// must set it back to null before the login window is destroyed.
void HallWindow::SetLoginWindow(LoginWindow* login) { login_window_ = login; }

bool HallWindow::post(std::function<void()> fn) { return platform::post(handle_, std::move(fn)); }

intptr_t HallWindow::handle_message(uint32_t msg, uintptr_t w, intptr_t l) {
  switch (msg) {
    case WM_InitHallCtrl: {
      HallRooms::LoginSettings s;
      // True for a login by account: there is a login window, it reports no YoukeLogin, and no QQ
      // login is running. Without a login window this is false and the settings in s keep their
      // defaults.
      const bool account_login = login_window_ && !login_window_->YoukeLogin() && !login_->QQLoginRunning();
      if (login_window_) {
        s.remember = login_window_->RememberPassword();
        s.password_hash = login_window_->PasswordHash();
        s.auto_login = login_window_->AutoLogin();
      }
      rooms_->InitHallCtrl(account_login, s);
      return 0;
    }
    case WM_EnterRoom:
      rooms_->EnterRoom(static_cast<uint32_t>(w), l != 0);
      return 0;
    case engine::WM_DownLoadFinish:
      // The rooms logic can look the id up in missions_ through its mission_kind port, so it is
      // told before missions_ hears that the mission has ended.
      rooms_->OnDownloadFinished(static_cast<int32_t>(w));
      if (missions_) missions_->OnMissionEnded(static_cast<uint32_t>(w));
      return 0;
    case engine::WM_DownLoadFail:
      // A failed download is reported to the missions alone; the rooms logic hears of finished
      // ones only.
      if (missions_) missions_->OnMissionEnded(static_cast<uint32_t>(w));
      return 0;
    default:
      return 0;
  }
}

// Runs before rooms_ exists, so nothing here may call the rooms logic directly; the lambdas read
// rooms_ when their event fires. pgcHall_ holds three pages, the hall, the room and the own rooms,
// and the buttons on the left must be kept in step with the page shown.
void HallWindow::build() {
  setObjectName(QStringLiteral("frmHall"));
  setStyleSheet(QStringLiteral(
      "QWidget#pnlTop{background:#2b6cb0;} QWidget#pnlTop QLabel{color:white;}"
      "QWidget#pnlTop QPushButton{color:white;background:transparent;border:none;padding:4px 10px;font-size:14px;}"
      "QWidget#pnlLeft{background:#e8eef6;} QWidget#pnlLeft QPushButton{border:none;padding:10px 4px;}"
      "QWidget#pnlLeft QPushButton:checked{background:#f6d38a;}"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setAttribute(Qt::WA_StyledBackground);
  pnlTop->setFixedHeight(56);
  auto* top = new QHBoxLayout(pnlTop);
  top->setContentsMargins(8, 4, 8, 4);
  imgHead_ = new QLabel(pnlTop);
  imgHead_->setFixedSize(44, 44);
  imgHead_->setScaledContents(true);
  lblMyName_ = new QLabel(pnlTop);
  // The nickname is text chosen by the user. With the label's default format a name such as
  // <b>x</b> would be drawn as markup instead of as typed.
  lblMyName_->setTextFormat(Qt::PlainText);
  imgUserLevel_ = new QLabel(pnlTop);
  imgUserLevel_->setFixedSize(16, 16);
  imgSpecialLevel_ = new QLabel(pnlTop);
  imgSpecialLevel_->setFixedSize(16, 16);
  imgSpecialLevel_->setText(QStringLiteral("★"));
  imgSpecialLevel_->setAlignment(Qt::AlignCenter);
  imgSpecialLevel_->setStyleSheet(QStringLiteral("color:#ffd34d;"));
  imgSpecialLevel_->setCursor(Qt::PointingHandCursor);
  imgHead_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so clicks on the two pictures are picked up in eventFilter.
  imgHead_->installEventFilter(this);
  imgSpecialLevel_->installEventFilter(this);
  top->addWidget(imgHead_);
  top->addWidget(lblMyName_);
  top->addWidget(imgUserLevel_);
  top->addWidget(imgSpecialLevel_);
  top->addSpacing(24);
  auto add_top = [&](const QString& text) {
    auto* b = new QPushButton(text, pnlTop);
    top->addWidget(b);
    return b;
  };
  auto* btnHome = add_top(QStringLiteral("大厅"));
  auto* btnHomePage = add_top(QStringLiteral("官网"));
  auto* btnLianghao = add_top(QStringLiteral("靓号"));
  auto* btnKeFu = add_top(QStringLiteral("客服"));
  auto* btnChognZhi = add_top(QStringLiteral("充值"));
  top->addStretch(1);
  auto* btnOptions = add_top(QStringLiteral("选项"));
  auto* btnMinsize = add_top(QStringLiteral("—"));
  auto* btnMax = add_top(QStringLiteral("□"));
  btnSysClose_ = add_top(QStringLiteral("✕"));
  root->addWidget(pnlTop);

  auto* body = new QHBoxLayout();
  body->setSpacing(0);
  auto* pnlLeft = new QWidget(this);
  pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
  pnlLeft->setAttribute(Qt::WA_StyledBackground);
  pnlLeft->setFixedWidth(44);
  auto* left = new QVBoxLayout(pnlLeft);
  left->setContentsMargins(2, 8, 2, 8);
  btnHall_ = new QPushButton(QStringLiteral("大\n厅"), pnlLeft);
  btnRoom_ = new QPushButton(QStringLiteral("房\n间\n名\n称"), pnlLeft);
  btnCloseRoom_ = new QPushButton(QStringLiteral("✕"), pnlLeft);
  btnMyRooms_ = new QPushButton(QStringLiteral("我\n的\n房\n间"), pnlLeft);
  // The buttons form no exclusive group, and a click on a checked one switches it off by itself.
  // The click handlers therefore set all three states, which leaves the button of the shown page
  // checked.
  for (auto* b : {btnHall_, btnRoom_, btnMyRooms_}) b->setCheckable(true);
  btnHall_->setChecked(true);
  // Hidden until SetRoomButton gets a room name.
  btnRoom_->hide();
  btnCloseRoom_->hide();
  left->addWidget(btnHall_);
  left->addWidget(btnRoom_);
  left->addWidget(btnCloseRoom_);
  left->addWidget(btnMyRooms_);
  left->addStretch(1);
  pnlLeft->installEventFilter(this);
  body->addWidget(pnlLeft);

  pgcHall_ = new QStackedWidget(this);
  tsHall_ = new QWidget(pgcHall_);
  auto* hall = new QHBoxLayout(tsHall_);
  hall->setContentsMargins(0, 0, 0, 0);
  hall->setSpacing(0);
  auto* pnlSearch = new QWidget(tsHall_);
  pnlSearch->setFixedWidth(240);
  auto* search = new QVBoxLayout(pnlSearch);
  search->setContentsMargins(4, 4, 4, 0);
  auto* find_row = new QHBoxLayout();
  edtRoomID_ = new QLineEdit(pnlSearch);
  edtRoomID_->setPlaceholderText(q(kSearchHint));
  auto* btnFind = new QPushButton(QStringLiteral("搜索"), pnlSearch);
  find_row->addWidget(edtRoomID_);
  find_row->addWidget(btnFind);
  search->addLayout(find_row);
  // Each browser in a window of its own (OwnWindow.h): the hall window,
  // which also holds the room, stays a raster window.
  wbRoomList_ = new HallBrowser(nullptr);
  search->addWidget(HostInOwnWindow(wbRoomList_, pnlSearch), 1);
  hall->addWidget(pnlSearch);
  auto* pages = new QStackedWidget(tsHall_);
  wbHall_ = new HallBrowser(nullptr);
  wbGame_ = new HallBrowser(nullptr, /*context_menu=*/true);
  // The stack holds the hosts, not the browsers, so showing, hiding and switching pages has to go
  // through HostOf.
  pages->addWidget(HostInOwnWindow(wbHall_, pages));
  pages->addWidget(HostInOwnWindow(wbGame_, pages));
  // Whether this host is visible serves later as the sign that a game page is open, so it must
  // start hidden.
  HostOf(wbGame_)->hide();
  hall->addWidget(pages, 1);
  tsRoom_ = new QWidget(pgcHall_);
  tsMyRooms_ = new QWidget(pgcHall_);
  auto* my = new QVBoxLayout(tsMyRooms_);
  my->setContentsMargins(0, 0, 0, 0);
  wbMyRooms_ = new HallBrowser(nullptr);
  my->addWidget(HostInOwnWindow(wbMyRooms_, tsMyRooms_));
  pgcHall_->addWidget(tsHall_);
  pgcHall_->addWidget(tsRoom_);
  pgcHall_->addWidget(tsMyRooms_);
  body->addWidget(pgcHall_, 1);
  root->addLayout(body, 1);

  // The browsers' rules.
  wbRoomList_->SetRule([this](const std::u16string& a) { return rooms_->RoomListNavigate(a); });
  // The hall and own-rooms browsers share one navigation rule and the room list has its own;
  // wbGame_ gets none.
  wbHall_->SetRule([this](const std::u16string& a) { return rooms_->PageNavigate(a); });
  wbMyRooms_->SetRule([this](const std::u16string& a) { return rooms_->PageNavigate(a); });

  // Buttons.
  connect(btnHome, &QPushButton::clicked, this, [this] {
    rooms_->ShowHallPage(0);
    ActivateHallPage();
  });
  // Only brings the hall page forward, while btnHome above also asks the rooms logic for page 0.
  connect(btnHall_, &QPushButton::clicked, this, [this] { ActivateHallPage(); });
  connect(btnRoom_, &QPushButton::clicked, this, [this] { ActivateRoomPage(); });
  connect(btnCloseRoom_, &QPushButton::clicked, this, [this] { rooms_->LeaveRoom(); });
  connect(btnMyRooms_, &QPushButton::clicked, this, [this] {
    // The address is asked for only when coming from another page, so a second click does not load
    // the list again. setChecked below is still needed then, because that click has just switched
    // the button off.
    if (pgcHall_->currentWidget() != tsMyRooms_) rooms_->OpenMyRooms();
    pgcHall_->setCurrentWidget(tsMyRooms_);
    btnMyRooms_->setChecked(true);
    btnHall_->setChecked(false);
    btnRoom_->setChecked(false);
  });
  connect(btnHomePage, &QPushButton::clicked, this, [this] { rooms_->OpenHomePage(); });
  connect(btnLianghao, &QPushButton::clicked, this, [this] { rooms_->OpenLianghao(); });
  // Enters the fixed room number 10000, with false for hidden.
  connect(btnKeFu, &QPushButton::clicked, this, [this] { rooms_->EnterRoom(10000, false); });
  connect(btnChognZhi, &QPushButton::clicked, this, [this] { rooms_->OpenRecharge(); });
  connect(btnFind, &QPushButton::clicked, this, [this] { rooms_->Search(edtRoomID_->text().toStdU16String()); });
  connect(edtRoomID_, &QLineEdit::returnPressed, this, [this] { rooms_->Search(edtRoomID_->text().toStdU16String()); });
  connect(btnMinsize, &QPushButton::clicked, this, [this] { showMinimized(); });
  connect(btnMax, &QPushButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
  connect(btnSysClose_, &QPushButton::clicked, this, [this] { rooms_->Exit(); });
  auto* pmHall = new QMenu(this);
  pmHall->addAction(QStringLiteral("  选项设置"), this, [this] { DoShowUserOption(); });
  pmHall->addAction(QStringLiteral("  官方首页"), this, [this] { rooms_->OpenHomePage(); });
  pmHall->addAction(QStringLiteral("  免责声明"), this, [this] { ShowDeclare(); });
  pmHall->addAction(QStringLiteral("  线路选择"), this, [this] { ShowNetSet(); });
  pmHall->addAction(QStringLiteral(" 上麦设置"), this, [] {
    ShowMsgDlg(QStringLiteral("此功能请在房间中进行设置"), QStringLiteral("提示"));
  });
  // popup returns at once, so the click handler is not held up while the menu is open.
  connect(btnOptions, &QPushButton::clicked, this, [pmHall] { pmHall->popup(QCursor::pos()); });
  pnlTop->installEventFilter(this);

  // tray_ is set only where the desktop has a tray, so code that uses it must check for null as
  // SetCaption does.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
    auto* pmApp = new QMenu(this);
    pmApp->addAction(QStringLiteral("显示主界面"), this, [this] { showNormal(); raise(); });
    pmApp->addAction(QStringLiteral("关于"));
    pmApp->addAction(QStringLiteral("退出"), this, [this] { rooms_->TrayExit(); });
    tray_->setContextMenu(pmApp);
    tray_->setToolTip(windowTitle());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r != QSystemTrayIcon::DoubleClick) return;
      isMinimized() ? showNormal() : showMinimized();
    });
    tray_->show();
  }

  tmr1_ = new QTimer(this);
  tmr1_->setSingleShot(true);
  tmr1_->setInterval(100);
  // handle_ is not set yet while build() runs; the lambda reads it when the timer fires. Posting
  // brings the initialisation in through handle_message like the other numbered messages.
  connect(tmr1_, &QTimer::timeout, this, [this] { platform::PostMessage(handle_, WM_InitHallCtrl, 0, 0); });
}

// The timer starts after the window is shown, which gives the event loop about 100 ms to lay out
// and paint before InitHallCtrl runs. The timer fires once per start, so a second ShowHall would
// run the initialisation again.
void HallWindow::ShowHall() {
  showMaximized();
  tmr1_->start();
}

// Takes the same way out as the last entry of the tray menu. Once closing_ is set the close is
// under way and a further request is dropped.
void HallWindow::Quit() {
  if (closing_) return;
  rooms_->TrayExit();
}

void HallWindow::closeEvent(QCloseEvent* event) {
  // closing_ is set in CloseHall immediately before its close(), so this branch is the close
  // already decided on. Any other request, such as one from the window manager, is ignored below
  // and handed to the rooms logic.
  if (closing_) {
    event->accept();
    return;
  }
  // The window's own close is the close button's exit.
  event->ignore();
  rooms_->Exit();
}

// Installed on the top bar, the left panel and the two clickable pictures. Returning true ends an
// event here; returning false or calling the base class lets the widget have it.
bool HallWindow::eventFilter(QObject* watched, QEvent* event) {
  // The room button's parent is the left panel of build(). Returning false lets the panel handle
  // its own resize, which has to happen before the deferred FitRoomButton reads the new heights.
  if (watched == btnRoom_->parentWidget() && event->type() == QEvent::Resize) {
    // Laid out first at the new size, then cut to it.
    QTimer::singleShot(0, this, [this] { FitRoomButton(); });
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease && watched == imgHead_) {
    DoShowUserOption();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && watched == imgSpecialLevel_) {
    ShowMyAccount();
    return true;
  }
  if (watched == imgHead_ || watched == imgSpecialLevel_) return QWidget::eventFilter(watched, event);
  // Only the top bar and the left panel get this far; a double click on either switches between
  // maximised and normal size.
  if (event->type() == QEvent::MouseButtonDblClick) {
    isMaximized() ? showNormal() : showMaximized();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- IHallView

void HallWindow::ShowMessage(std::u16string_view text) { ShowMsgDlg(q(text), QStringLiteral("信息提示")); }

void HallWindow::ShowHallAddress(std::u16string_view address) {
  QWidget* hall = HostOf(wbHall_);
  QWidget* game = HostOf(wbGame_);
  hall->show();
  wbHall_->Open(q(address));
  hall->raise();
  // Hiding alone would leave the page loaded in the browser, so it is blanked first.
  if (game->isVisible()) {
    wbGame_->Blank();
    game->hide();
  }
  // The cast holds because addWidget in build() made the stack the parent of the host.
  static_cast<QStackedWidget*>(hall->parentWidget())->setCurrentWidget(hall);
}

void HallWindow::ShowGameAddress(std::u16string_view address) {
  QWidget* game = HostOf(wbGame_);
  wbGame_->load(QUrl(q(address)));
  game->show();
  static_cast<QStackedWidget*>(game->parentWidget())->setCurrentWidget(game);
  // Hidden after the switch, and not blanked, so the hall browser keeps its page while the game is
  // shown.
  HostOf(wbHall_)->hide();
}

void HallWindow::ShowRoomListAddress(std::u16string_view address) { wbRoomList_->Open(q(address)); }

void HallWindow::ShowMyRoomsAddress(std::u16string_view address) { wbMyRooms_->load(QUrl(q(address))); }

void HallWindow::ActivateHallPage() {
  pgcHall_->setCurrentWidget(tsHall_);
  btnHall_->setChecked(true);
  btnRoom_->setChecked(false);
  btnMyRooms_->setChecked(false);
  HostOf(wbHall_)->show();
  if (HostOf(wbGame_)->isVisible()) {
    wbGame_->Blank();
    HostOf(wbGame_)->hide();
  }
  // The login logic can get here through SelectHallPage and is made before rooms_, hence the
  // check.
  if (rooms_) rooms_->ShowingHall(true);
}

void HallWindow::ActivateRoomPage() {
  pgcHall_->setCurrentWidget(tsRoom_);
  btnRoom_->setChecked(true);
  btnHall_->setChecked(false);
  btnMyRooms_->setChecked(false);
  if (rooms_) rooms_->ShowingHall(false);
}

void HallWindow::SetRoomButton(std::u16string_view room_name) {
  // An empty name means there is no room any more: both room buttons go and the hall button is
  // marked. The page itself is not switched here.
  if (room_name.empty()) {
    btnRoom_->hide();
    btnCloseRoom_->hide();
    btnHall_->setChecked(true);
    return;
  }
  room_button_name_ = q(room_name);
  btnRoom_->setToolTip(room_button_name_);
  // The name's length in UTF-16 units is never below its number of characters, so this first
  // caption is not cut; FitRoomButton shortens it once the real heights are known.
  btnRoom_->setText(VerticalCaption(room_button_name_, int(room_button_name_.size())));
  btnRoom_->show();
  // Once the panel has laid the buttons out, the name is cut to what fits.
  QTimer::singleShot(0, this, [this] { FitRoomButton(); });
  btnCloseRoom_->show();
  btnRoom_->setChecked(true);
}

// Puts one character on each line for the narrow left panel. A name of at most max_lines
// characters is shown whole; a longer one loses its end to an ellipsis, which takes up a line
// itself. An empty name gives an empty caption.
QString VerticalCaption(const QString& name, int max_lines) {
  QStringList characters;
  for (qsizetype i = 0; i < name.size(); ++i) {
    // A character outside the first plane stays whole.
    const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
    characters << name.mid(i, pair ? 2 : 1);
    // Steps over the low half, which mid has already taken together with the high one.
    if (pair) ++i;
  }
  max_lines = std::max(max_lines, 1);
  if (characters.size() > max_lines) {
    // Six characters cut to four lines keep three, and the ellipsis makes the fourth. With
    // max_lines at its lower bound of 1 only the ellipsis is left.
    characters = characters.mid(0, max_lines - 1);
    characters << QStringLiteral("…");
  }
  return characters.join(u'\n');
}

// Works out how many lines the button can hold and sets the caption to match. It reads laid-out
// heights, so callers defer it with a zero timer. The button's present height is left out of the
// sum, so a caption cut earlier can grow again when the panel does.
void HallWindow::FitRoomButton() {
  if (room_button_name_.isEmpty()) return;
  // The height the left panel leaves the button: its own less the margins,
  // the other buttons as they are laid out and the spacing between them.
  const QWidget* panel = btnRoom_->parentWidget();
  const QLayout* layout = panel->layout();
  const QMargins margins = layout->contentsMargins();
  int room = panel->height() - margins.top() - margins.bottom();
  int shown = 0;
  for (const QPushButton* b : {btnHall_, btnRoom_, btnCloseRoom_, btnMyRooms_}) {
    // isHidden reports an explicit hide, so the count is right even while the hall itself is not
    // on screen; isVisible would then be false for each button.
    if (b->isHidden()) continue;
    ++shown;
    if (b != btnRoom_) room -= b->height();
  }
  // Four shown buttons have three gaps between them. QLayout::spacing can return -1, which is
  // taken as zero.
  room -= std::max(layout->spacing(), 0) * std::max(shown - 1, 0);
  const int line = btnRoom_->fontMetrics().lineSpacing();
  // What the button needs beyond its text: its size hint less the lines it shows now, which are
  // the line breaks plus one. It is taken as at least 8 pixels.
  const int frame = std::max(btnRoom_->sizeHint().height() - line * int(btnRoom_->text().count(u'\n') + 1), 8);
  // With a panel of 600 and margins of 8 and 8, 584 remain; other buttons of 60, 40 and 100 leave
  // 384, and three gaps of 6 leave 366. With a frame of 14 and lines of 16 pixels, (366 - 14) / 16
  // gives 22 lines. A negative result is raised to one line by VerticalCaption.
  const QString text = VerticalCaption(room_button_name_, (room - frame) / line);
  if (text != btnRoom_->text()) btnRoom_->setText(text);
}

void HallWindow::SetCaption(std::u16string_view caption) {
  setWindowTitle(q(caption));
  if (tray_) tray_->setToolTip(q(caption));
}

void HallWindow::ShowEnteringTip(bool shown) {
  // Made on first use as a child of the hall and kept for later calls; the other dialogs held in
  // members follow the same pattern.
  if (!frmLoginRoomTip_) frmLoginRoomTip_ = new LoginRoomTip(this);
  frmLoginRoomTip_->setVisible(shown);
}

// The close waits for the event loop, so a handler of the login or rooms logic that asks for it
// can return first. closing_ must be set before close(), or closeEvent would refuse and ask the
// rooms logic again. With the hall as its context the timer does not fire after the hall is gone.
void HallWindow::CloseHall() {
  QTimer::singleShot(0, this, [this] {
    closing_ = true;
    close();
  });
}

// ---- IHallResourcePort

void HallWindow::InitRes(uint32_t user_id) {
  // The hall can run without settings or a data module; the resource calls then do nothing.
  if (options_.settings) options_.settings->InitRes(user_id);
}

void HallWindow::LoadRoomRes() {
  if (options_.data_module) options_.data_module->LoadRoomRes();
}

void HallWindow::SelectHallPage() { ActivateHallPage(); }

void HallWindow::DownLoadGiftList() {
  if (options_.settings) options_.settings->DownLoadGiftList();
}

void HallWindow::GetGiftListInfo() {
  if (options_.settings) options_.settings->GetGiftListInfo();
}

void ShowLevelPicture(QLabel& label, const std::filesystem::path& picture) {
  // One moving picture per label: the one shown stays while the picture is
  // the same, and one replaced is deleted (each decodes on its own timer).
  QMovie* old = label.movie();
  const QString file = QString::fromStdString(picture.string());
  if (!std::filesystem::exists(picture)) {
    // clear makes the label let go of the movie before it is deleted. old may be null, which
    // delete accepts.
    label.clear();
    delete old;
    return;
  }
  // The picture is unchanged, so the running movie goes on instead of starting again from its
  // first frame.
  if (old != nullptr && old->fileName() == file) return;
  auto* movie = new QMovie(file, {}, &label);
  label.setMovie(movie);
  movie->start();
  // Deleted only after setMovie has put the new one in its place, so the label never holds a
  // pointer to a deleted movie.
  delete old;
}

void HallWindow::ShowOwnInfo(const common::TUserInHallInfo& me) {
  const uint32_t id = me.UserID;
  if (options_.settings) {
    const auto face = options_.settings->FFacePath / (std::to_string(int32_t{me.nFaceIndex}) + ".png");
    // Face index 12 gives 12.png. If the file is missing, the head picture shown so far stays.
    if (std::filesystem::exists(face)) imgHead_->setPixmap(QPixmap(QString::fromStdString(face.string())));
    const auto level =
        options_.settings->FLevelPath / ("u_" + std::to_string(static_cast<int>(me.UserLevel.raw())) + ".gif");
    // Level 3 gives u_3.gif. Unlike the head picture, a missing file clears the label.
    ShowLevelPicture(*imgUserLevel_, level);
  }
  // arg applies to the bracketed literal alone and not to the joined text, so a nickname that
  // contains %1 is left as it is.
  lblMyName_->setText(q(me.szNickName.str()) + QStringLiteral("(%1)").arg(id));
  SetCaption(u"Ovra直播-" + platform::from_utf8(std::to_string(id)));
}

// ---- the shell's dialogs

common::TUserInHallInfo HallWindow::OwnHallInfo() {
  common::TUserInHallInfo me{};
  // The closure writes to a local that is returned straight after, so this relies on call having
  // run it before coming back. The other engine reads in this class do the same.
  engine().call([&](engine::IClientEngine& e) { me = e.GetMyInHallInfo(); });
  return me;
}

std::optional<std::u16string> HallWindow::AskRoomPassword() {
  if (!frmRoomPass_) frmRoomPass_ = new RoomPassDialog(this);
  return frmRoomPass_->Ask();
}

int HallWindow::AskExit(uint32_t user_id) {
  // Held for the dialog's life, whatever the slot does meanwhile.
  const auto store = options_.settings ? options_.settings->gUserConfigManager.load() : nullptr;
  ExitDialog dialog(store.get(), user_id, this);
  dialog.exec();
  // The result of exec is not used: the answer is the state the dialog holds after it has closed,
  // whichever way that happened.
  return static_cast<int>(dialog.State());
}

void HallWindow::ShowSystemMessage(std::u16string_view text) {
  if (!frmSysMessage_) frmSysMessage_ = new SysMessageWindow(this);
  frmSysMessage_->ShowMessage(q(text));
}

void HallWindow::ShowDeclare() {
  if (!frmDeclare_) frmDeclare_ = new DeclareDialog(this);
  frmDeclare_->setWindowModality(Qt::ApplicationModal);
  // The dialog blocks input to the application's other windows, but show, unlike exec, returns to
  // the caller at once.
  frmDeclare_->show();
  frmDeclare_->raise();
  frmDeclare_->activateWindow();
}

void HallWindow::ShowNetSet() {
  if (!frmNetSet_) {
    frmNetSet_ = new NetSetDialog(this);
    uint8_t own = 0;
    engine().call([&](engine::IClientEngine& e) { own = static_cast<uint8_t>(e.GetMyNetType()); });
    // Set once, when the dialog is made, so it stays the line in use at that moment; the current
    // line is read afresh below for each opening.
    frmNetSet_->SetOwnLine(own);
  }
  uint8_t current = 0;
  engine().call([&](engine::IClientEngine& e) { current = static_cast<uint8_t>(e.GetMyNetType()); });
  const auto line = frmNetSet_->Ask(current);
  // No value means no choice was made: neither the engine nor the stored settings are touched.
  if (!line) return;
  engine().call([&](engine::IClientEngine& e) {
    e.SetMyNetType(static_cast<common::TNetType>(*line));
    // Read back after setting, so that what is stored for the user below is the line the engine
    // reports and not the one asked for.
    current = static_cast<uint8_t>(e.GetMyNetType());
  });
  const uint32_t id = OwnHallInfo().UserID;
  if (options_.settings) {
    options_.settings->gUserConfigManager.call(
        [&](common::TUserConfigManager& s) { s.SetLastLoginUser(id, current); });
  }
}

void HallWindow::ShowMyAccount() {
  const auto me = OwnHallInfo();
  // A user of level 0 gets no account window; the click on the star then does nothing.
  if (me.UserLevel.raw() == 0) return;
  if (!frmMyAccount_) frmMyAccount_ = new MyAccountWindow(this);
  frmMyAccount_->SetParam(me.UserID, me.szPassword.str(), 0);
  frmMyAccount_->ShowAccount();
}

// The dialog is made on the first call and reused. Its ports and the password are handed over only
// then, while the gift count, the user's data and the profile are filled in again at each opening.
void HallWindow::DoShowUserOption() {
  const auto me = OwnHallInfo();
  if (!frmOption_) {
    // Runs before the settings' paths and slots are copied into the ports below.
    InitRes(me.UserID);
    OptionsPorts p;
    TGlobalSetting* s = options_.settings;
    if (s) {
      p.config = &s->gUserConfigManager;
      p.templates = s->gMsgEditManager;
      p.location_file = s->FLocationfilename;
      p.face_folder = s->FFacePath;
      p.level_folder = s->FLevelPath;
    }
    avset_ = std::make_unique<TAVSetHelper>();
    // If no instance can be made, p.avset keeps its default and the dialog is still built.
    if (avset_->CreateInstance()) p.avset = &avset_->GetInterface();
    p.set_profile = [this](const common::TUserPerfile& profile) {
      engine().call([&](engine::IClientEngine& e) { e.SetUserPerfie(profile); });
    };
    p.change_pass = [this](const std::u16string& old_hash, const std::u16string& new_hash) {
      engine().call([&](engine::IClientEngine& e) { e.ChangeUserPass(old_hash, new_hash); });
    };
    p.set_gift_count = [this](int32_t count) {
      engine().call([&](engine::IClientEngine& e) { e.SetGiftShowCount(count); });
    };
    const auto face_folder = s ? s->FFacePath : std::filesystem::path();
    p.pick_avatar = [this, face_folder](int32_t face, uint8_t level) -> std::optional<uint32_t> {
      // Filled by the callback when a face is picked and otherwise left empty, so the picker must
      // have finished when ShowSelFace returns. frmOption_ is read when the picker opens, by which
      // time the member is set.
      std::optional<uint32_t> chosen;
      AvatarPicker::ShowSelFace(face_folder, face, level, [&](uint32_t f) { chosen = f; }, frmOption_);
      return chosen;
    };
    p.audio_inputs = &AudioInputNames;
    p.video_inputs = &VideoInputNames;
    p.open_preview = &OpenCameraPreview;
    p.open_volume_control = &StartVolumeControl;
    p.open_external = [](const std::u16string& a) { OpenExternal(q(a)); };
    p.edit_templates = options_.edit_templates;
    frmOption_ = new OptionsDialog(std::move(p), this);
    frmOption_->InitData(me.UserID, me.szPassword.str());
  }
  // The value shown when there are no settings to read it from.
  int32_t gift_count = 1;
  if (options_.settings) {
    options_.settings->gUserConfigManager.call(
        [&](common::TUserConfigManager& st) { gift_count = st.RoomConfig().GiftCount; });
  }
  frmOption_->SetGiftCount(gift_count);
  frmOption_->SetHallInfo(me);
  // The nickname is cut to its first 21 UTF-16 units.
  frmOption_->SetUserInfo(me.UserID, q(me.szNickName.str()).left(21), me.UserLevel.raw());
  common::TUserPerfile profile;
  engine().call([&](engine::IClientEngine& e) { profile = e.GetMyUserPerfile(me.UserID); });
  frmOption_->SetUserPerFile(profile);
  // A different id means the engine does not hold the user's own profile yet. It is requested, and
  // the dialog opens meanwhile with what there is; the answer comes back through the sink to
  // ShowMyProfileInOptions.
  if (profile.UserID != me.UserID) {
    engine().call([&](engine::IClientEngine& e) { e.SendGetUserPerfile(me.UserID); });
  }
  frmOption_->show();
  frmOption_->raise();
  frmOption_->activateWindow();
}

void HallWindow::ShowMyProfileInOptions() {
  // The answer can arrive when the dialog was never opened, and then there is nothing to fill in.
  if (!frmOption_) return;
  const uint32_t id = OwnHallInfo().UserID;
  common::TUserPerfile profile;
  engine().call([&](engine::IClientEngine& e) { profile = e.GetMyUserPerfile(id); });
  frmOption_->SetUserPerFile(profile);
}

void HallWindow::ProfileChanged(bool ok) {
  // A failed change is passed over without a message, unlike a failed password change.
  if (!ok) return;
  // The data is read from the engine again, so the top bar and the caption show the changed
  // values.
  ShowOwnInfo(OwnHallInfo());
  ShowMsgDlg(QStringLiteral("修改成功！"), QStringLiteral("信息提示"));
}

void HallWindow::PasswordChanged(bool ok) {
  if (!ok) {
    ShowMsgDlg(QStringLiteral("密码修改失败！"), QStringLiteral("信息提示"));
    return;
  }
  ShowMsgDlg(QStringLiteral("密码修改成功！"), QStringLiteral("信息提示"));
  if (frmOption_) {
    const auto me = OwnHallInfo();
    // The dialog was given the password when it was made, so after a change it has to be given the
    // present one.
    frmOption_->InitData(me.UserID, me.szPassword.str());
  }
}

}  // namespace client
