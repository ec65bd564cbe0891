// The login window's widgets over the hall's login sequence, a recording
// engine and scripted sockets (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "client/base/PasswordHash.h"
#include "client/shell/LoginUserList.h"
#include "client/shell/LoginWindow.h"
#include "engine/transport/TcpClient.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/client/HallFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"
#include "tests/peer/FakeService.h"
#include "tests/support/EventLoopWait.h"

namespace {

using engine::testing::FakeEngine;
using engine::testing::FakeSocket;

// The function-local static makes the QApplication on the first call and keeps it until the
// process ends. argc and argv are static too, because QApplication refers to them for as long as
// it lives. Both fixtures call this in their constructors, before a test makes a window.
QApplication& app() {
  static int argc = 1;
  static char name[] = "login_window_tests";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The login window is made after the hall logic: the port follows it.
struct Forward final : client::ILoginWindowPort {
  // Null until make() has built the window and stored its address here. The calls below
  // dereference it unchecked, so the hall logic must not call its port before then.
  client::LoginWindow* w = nullptr;
  bool Canceled() const override { return w->Canceled(); }
  void SetCanceled() override { w->SetCanceled(); }
  void SetState(std::u16string_view t) override { w->SetState(t); }
  void StartCheckTimer() override { w->StartCheckTimer(); }
  void StopCheckTimer() override { w->StopCheckTimer(); }
  void StartQQSlide() override { w->StartQQSlide(); }
  void CloseOk() override { w->CloseOk(); }
};

class LoginWindowTest : public ::testing::Test {
 protected:
  // The engine and the user store are put in their slots here, so a test can remember accounts
  // before make() builds the window that reads them.
  LoginWindowTest() {
    app();
    engine_slot.store(engine);
    config.store(std::make_shared<common::TUserConfigManager>(dir.path() / "users"));
  }

  // Accounts the store remembers before the window is made.
  // The last one remembered is the last login.
  void remember(uint32_t id, bool rem, std::u16string_view typed, bool auto_login) {
    // Without rem an empty password is stored, whatever was typed. With it the store holds "md5:"
    // followed by the hash, while the window's PasswordHash() gives the hash without that prefix.
    config.call([&](common::TUserConfigManager& s) {
      s.SetUserLoginConfig(id, rem, rem ? u"md5:" + client::PasswordMD5Hex(typed) : u"", auto_login);
      s.SetLastLoginUser(id, 0);
    });
  }

  // Builds the hall logic first, since the window takes a reference to it, and then points the
  // port at the window. A second call replaces the hall, so a test that loops must reset the
  // window before calling again.
  client::LoginWindow& make() {
    client::HallLoginPorts p;
    p.engine = &engine_slot;
    // The test keeps a reference to the socket it hands over, so connects and disconnects can be
    // counted later. balancer_up is read when the socket is made, so a test sets it before make().
    p.make_socket = [this] {
      auto s = FakeSocket::create();
      s->set_report_connect(true);
      s->set_default_connect(balancer_up);
      sockets.push_back(s);
      return platform::RefPtr<engine::IClientSocket>(s);
    };
    p.resolve = [](const std::string& h) -> std::optional<uint32_t> {
      return h.empty() ? std::nullopt : std::optional<uint32_t>(0x0100007F);
    };
    p.post = [this](std::function<void()> fn) { return ui.post(std::move(fn)); };
    p.registry = &registry;
    p.login_window = &forward;
    p.resources = &resources;
    p.balancers = {{{"b1", 1}, {"b2", 2}, {"b3", 3}}};
    hall = std::make_unique<client::HallLogin>(std::move(p));
    hall->Bind();
    client::LoginWindowOptions o;
    o.config = &config;
    // Collects the text instead of opening a modal box, which would block the test, and checks the
    // caption of each message on the way.
    o.message = [this](const QString& text, const QString& caption) {
      messages.push_back(text);
      EXPECT_EQ(caption, q("信息提示"));
    };
    // A one-millisecond slide step and no delay before the connect keep the waits in the tests
    // short.
    o.slide_interval_ms = 1;
    o.connect_delay_ms = 0;
    window = std::make_unique<client::LoginWindow>(*hall, std::move(o));
    forward.w = window.get();
    return *window;
  }

  // Keyboard focus needs an active window, so tests that check hasFocus() go through here. A
  // failed ASSERT leaves this helper but does not end the calling test.
  void show_active(client::LoginWindow& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }

  // Sums over the sockets made since the list was last cleared, so the count holds whether the
  // logic reuses one socket or makes several.
  int balancer_connects() {
    int n = 0;
    for (auto& s : sockets) n += static_cast<int>(s->connects().size());
    return n;
  }

  testing_support::TempDir dir;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot;
  platform::Slot<common::TUserConfigManager> config;
  std::vector<platform::RefPtr<FakeSocket>> sockets;
  bool balancer_up = true;
  shell_testing::PostQueue ui;
  shell_testing::RegistryFake registry;
  shell_testing::ResourcesRecorder resources;
  Forward forward;
  // Declared before the window: members are destroyed in reverse order, so the window goes while
  // the hall it refers to still exists.
  std::unique_ptr<client::HallLogin> hall;
  std::unique_ptr<client::LoginWindow> window;
  std::vector<QString> messages;
};

TEST_F(LoginWindowTest, LoginButtonChecksThenStarts) {
  struct Case {
    const char* account;
    const char* password;
    const char* message;
    bool account_focus;
  };
  // The rows fix the order of the checks: empty account, empty password, then the account's form.
  // "0" with no password asks for the password, and only "0" with "x" is called a wrong account.
  // "-5" with "x" passes and starts the login.
  const Case cases[] = {
      {"", "", "请输入账号！", true},       {"", "x", "请输入账号！", true},
      {"0", "", "请输入密码！", false},      {"0", "x", "账号有误，请重新输入！", true},
      {"abc", "", "请输入密码！", false},    {"abc", "x", "账号有误，请重新输入！", true},
      {"-5", "", "请输入密码！", false},     {"-5", "x", nullptr, false},
      {"123", "", "请输入密码！", false},    {"123", "x", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " / " + c.password);
    auto& w = make();
    show_active(w);
    // The account is set before the password is typed, because a change of account clears a
    // password that is not remembered.
    w.edtUserID()->setText(q(c.account));
    w.edtPassword()->setFocus();
    QTest::keyClicks(w.edtPassword(), q(c.password));
    // Setting the account to "abc" already raises a message as the text changes. Emptying the list
    // here leaves just what the click on the button produces.
    messages.clear();
    QTest::mouseClick(w.btnLogin(), Qt::LeftButton);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], q(c.message));
      EXPECT_FALSE(w.Logining());
      // The focus must land on the field the message is about, so the user can correct it at once.
      EXPECT_EQ(c.account_focus ? w.edtUserID()->hasFocus() : w.edtPassword()->hasFocus(), true);
    } else {
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(w.Logining());
      EXPECT_EQ(w.lblState()->text(), q("正在验证用户信息..."));
      EXPECT_TRUE(w.tmr1()->isActive());
    }
    // The window must be gone before the next make() replaces the hall it refers to.
    window.reset();
  }
}

TEST_F(LoginWindowTest, PasswordBoxTakesFifteenCharactersAndEnterLogsIn) {
  auto& w = make();
  show_active(w);
  w.edtPassword()->setFocus();
  // Seventeen characters are typed and the box keeps the first fifteen, so "f" and "g" are
  // dropped.
  QTest::keyClicks(w.edtPassword(), q("0123456789abcdefg"));
  EXPECT_EQ(w.edtPassword()->text(), q("0123456789abcde"));
  QTest::keyClick(w.edtPassword(), Qt::Key_Return);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], q("请输入账号！"));
  // A new account clears the unremembered password: typed again after it.
  w.edtUserID()->setText(q("1001"));
  EXPECT_EQ(w.edtPassword()->text(), QString());
  QTest::keyClicks(w.edtPassword(), q("123456"));
  // Key_Enter is the keypad key and Key_Return the main one. Between them the two boxes show that
  // either key starts a login.
  QTest::keyClick(w.edtUserID(), Qt::Key_Enter);
  EXPECT_TRUE(w.Logining());
  // While a login runs Enter does nothing.
  messages.clear();
  QTest::keyClick(w.edtUserID(), Qt::Key_Enter);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LoginWindowTest, SlideEndConnectsTheBalancerOnceOrShowsTheFailure) {
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "balancer up" : "every balancer down");
    balancer_up = up;
    // Dropping the sockets of the first pass makes balancer_connects() start from zero for the
    // second.
    sockets.clear();
    auto& w = make();
    w.edtUserID()->setText(q("1001"));
    QTest::keyClicks(w.edtPassword(), q("123456"));
    w.Login();
    // Both conditions are needed: the slide's timer has stopped and the connect that follows the
    // slide has been made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.tmr1()->isActive() && balancer_connects() > 0; }, 10000));
    EXPECT_LT(w.pnlLogining()->x(), 2);
    QCoreApplication::processEvents();
    // When the first balancer answers, the other two are left alone, so there is one connect. When
    // none answers, each of the three is tried once, which makes three.
    EXPECT_EQ(balancer_connects(), up ? 1 : 3);
    if (up) {
      EXPECT_EQ(w.lblState()->text(), q("正在验证用户信息..."));
      EXPECT_EQ(engine->record.named("GetIMProxy").size(), 1u);
    } else {
      EXPECT_EQ(w.lblState()->text(), q("登录失败:连接服务器失败！"));
      EXPECT_FALSE(w.tmrCheckLogin()->isActive());
    }
    window.reset();
    // The engine belongs to the fixture and outlives the window, so its record is emptied to let
    // the next pass start with no calls.
    engine->record.clear();
  }
}

TEST_F(LoginWindowTest, CancelStopsTheCheckAndDisconnects) {
  auto& w = make();
  w.edtUserID()->setText(q("1001"));
  QTest::keyClicks(w.edtPassword(), q("123456"));
  w.Login();
  ASSERT_TRUE(QTest::qWaitFor([&] { return balancer_connects() == 1; }, 10000));
  // Started by hand, so that the later check for an inactive timer shows what the cancel did,
  // however far the login had come.
  w.StartCheckTimer();
  // Taken before the click, since earlier steps may have disconnected too; the cancel must add
  // exactly one.
  const int disconnects = sockets.back()->disconnects();
  QTest::mouseClick(w.btnCancel(), Qt::LeftButton);
  EXPECT_TRUE(w.Canceled());
  EXPECT_FALSE(w.Logining());
  EXPECT_FALSE(w.tmrCheckLogin()->isActive());
  EXPECT_FALSE(hall->ConnectIMStage());
  EXPECT_EQ(sockets.back()->disconnects(), disconnects + 1);
  // Cancelling slides the panels back, so the login panel's position is checked once the slide's
  // timer has stopped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.tmr1()->isActive(); }, 10000));
  EXPECT_EQ(w.pnlLogin()->x(), 0);
}

TEST_F(LoginWindowTest, RememberedAccountsAndAutoLogin) {
  // 1002 is remembered first and 1001 last, so 1001 is the last login and the account the window
  // opens with. Both appear in the list.
  remember(1002, false, u"", false);
  remember(1001, true, u"123456", true);
  auto& w = make();
  EXPECT_EQ(w.edtUserID()->text(), q("1001"));
  EXPECT_EQ(w.userList()->list()->count(), 2);
  EXPECT_TRUE(w.cbSignPwd()->isChecked());
  // Auto-login needs a stored password, so while it is on, the remember box is ticked and cannot
  // be unticked.
  EXPECT_FALSE(w.cbSignPwd()->isEnabled());
  // The box shows a fixed mask in place of the remembered password, and PasswordHash() answers
  // with the stored hash, not with a hash of the mask.
  EXPECT_EQ(w.edtPassword()->text(), QString::fromStdU16String(std::u16string(client::PasswordEntry::kMask)));
  EXPECT_EQ(w.PasswordHash(), client::PasswordMD5Hex(u"123456"));

  // Auto-login on show starts once.
  show_active(w);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Logining(); }, 5000));
  // Cancelling, hiding and showing again must not start a second login. Events are processed twice
  // so that a queued start would have run before the check.
  w.Cancel();
  w.hide();
  show_active(w);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.Logining());

  // Another account: its settings, and its unremembered password is cleared.
  w.edtUserID()->setText(q("1002"));
  EXPECT_EQ(w.edtPassword()->text(), QString());
  EXPECT_FALSE(w.cbSignPwd()->isChecked());
  EXPECT_TRUE(w.cbSignPwd()->isEnabled());
  // Ticking auto-login ticks and locks remember.
  QTest::mouseClick(w.cmbAutoLogin(), Qt::LeftButton, {}, QPoint(5, w.cmbAutoLogin()->height() / 2));
  EXPECT_TRUE(w.cmbAutoLogin()->isChecked());
  EXPECT_TRUE(w.cbSignPwd()->isChecked());
  EXPECT_FALSE(w.cbSignPwd()->isEnabled());

  // Editing a remembered password replaces the mask.
  w.edtUserID()->setText(q("1001"));
  w.edtPassword()->setFocus();
  // With the cursor at the end, a plain edit would append "9" to the mask. The text must become
  // "9" alone, and the hash must then come from it.
  w.edtPassword()->end(false);
  QTest::keyClicks(w.edtPassword(), q("9"));
  EXPECT_EQ(w.edtPassword()->text(), q("9"));
  EXPECT_EQ(w.PasswordHash(), client::PasswordMD5Hex(u"9"));

  // A wrong account text is refused as it is typed.
  messages.clear();
  w.edtUserID()->setText(q("abc"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], q("账号有误，请重新输入！"));
}

TEST_F(LoginWindowTest, ListRowsDeleteInTheirZoneAndSelectElsewhere) {
  remember(1001, false, u"", false);
  auto& w = make();
  auto* list = w.userList();
  // The fixed width gives the zone exact bounds: at 200 pixels, distances 29 to 15 from the right
  // are x 171 to 185.
  list->resize(200, 120);
  list->show();
  struct Case {
    int from_right;
    bool deletes;
  };
  // Both edges of the zone are tested from either side: 29 and 15 delete, while 30 and 14, one
  // pixel outside, select.
  for (const Case c : {Case{30, false}, Case{29, true}, Case{15, true}, Case{14, false}}) {
    SCOPED_TRACE(c.from_right);
    QString deleted, selected;
    list->OnDeleteUser = [&](const QString& id) { deleted = id; };
    list->OnSelectUser = [&](const QString& id) { selected = id; };
    // The row is put back after a pass that deleted it, so the cases at 15 and 14 have something
    // to click.
    if (list->list()->count() == 0) list->AddUser(q("1001"));
    const QRect row = list->list()->visualItemRect(list->list()->item(0));
    // The distance is measured from the right edge of the outer widget and then mapped, since the
    // viewport that takes the click may start elsewhere. The height comes from the row itself.
    const QPoint at = list->list()->viewport()->mapFrom(list, QPoint(list->width() - c.from_right, 0));
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, QPoint(at.x(), row.center().y()));
    EXPECT_EQ(deleted, c.deletes ? q("1001") : QString());
    EXPECT_EQ(selected, c.deletes ? QString() : q("1001"));
    EXPECT_EQ(list->list()->count(), c.deletes ? 0 : 1);
  }
}

// With CHAMBERLY_SCREENSHOTS naming a folder, the screen as it is now (run
// on a real display, e.g. QT_QPA_PLATFORM=xcb under Xvfb, to see what the
// window shows while its connects run).
void screenshot(const char* name) {
  const char* folder = std::getenv("CHAMBERLY_SCREENSHOTS");
  // Does nothing without the variable or a screen, so the tests can call it unconditionally.
  if (!folder || !QGuiApplication::primaryScreen()) return;
  // Window id 0 grabs the whole screen, and the extension in the name chooses the image format.
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name);
}

// Whether a connect of this machine to 127.0.0.1:port waits for its answer
// (SYN_SENT): the transport has it in hand, so a disconnect ends it.
bool connect_in_flight(uint16_t port) {
  // This table exists on Linux. Where it cannot be opened the loop reads nothing and the answer is
  // false.
  std::ifstream tcp("/proc/net/tcp");
  char remote[32];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", unsigned(port));
  for (std::string line; std::getline(tcp, line);) {
    std::istringstream fields(line);
    std::string slot, local, rem, state;
    fields >> slot >> local >> rem >> state;
    if (rem == remote && state == "02") return true;
  }
  return false;
}

// The login window over the hall logic as the hall wires it (its own
// connect thread, the real transport, posts through the Qt event loop) with
// every balancer host a port that never answers.
class SilentBalancers : public ::testing::Test {
 protected:
  SilentBalancers() {
    app();
    engine_slot.store(engine);
    config.store(std::make_shared<common::TUserConfigManager>(dir.path() / "users"));
  }
  ~SilentBalancers() override {
    // The window refers to the hall, so it goes first. The hall's connect thread calls back into
    // the mutex and the host list, so the hall must go while those members still exist.
    window.reset();
    hall.reset();
  }

  client::LoginWindow& make(std::chrono::milliseconds connect_timeout) {
    window.reset();
    hall.reset();
    {
      std::lock_guard lock(mutex);
      resolved.clear();
    }
    client::HallLoginPorts p;
    p.engine = &engine_slot;
    // The timeout is captured by value because the hall keeps this function after make() has
    // returned.
    p.make_socket = [connect_timeout] {
      auto o = transport::TcpClientOptions::from_settings(transport::kClientProfile);
      o.connect_timeout = connect_timeout;
      return platform::RefPtr<engine::IClientSocket>(transport::TcpClient::create(o));
    };
    // Runs on the connect thread, hence the lock. The recorded names are the order in which the
    // hosts were tried.
    p.resolve = [this](const std::string& host) -> std::optional<uint32_t> {
      std::lock_guard lock(mutex);
      resolved.push_back(host);
      // Just before host 1's connect: an event for the window's thread,
      // served only by its event loop.
      if (resolved.size() == 1) {
        // The queued call returns at once, so holding the mutex here cannot deadlock with the
        // lambda, which takes it later on the window's thread.
        QMetaObject::invokeMethod(
            &owner,
            [this] {
              // What the connects had come to when the window got to it.
              const bool running = hall->ConnectsRunning();
              // An attempt that has ended leaves one GetIMProxy call in the record, so this counts
              // finished attempts. It is read before the lock, which keeps the mutex free of calls
              // into the engine.
              const size_t ended = engine->record.named("GetIMProxy").size();
              std::lock_guard lock(mutex);
              served = true;
              tried_when_served = resolved.size();
              running_when_served = running;
              ended_when_served = ended;
            },
            Qt::QueuedConnection);
      }
      return 0x0100007F;
    };
    p.post = [this](std::function<void()> fn) { return platform::post(target, std::move(fn)); };
    p.registry = &registry;
    p.login_window = &forward;
    p.resources = &resources;
    p.connect_thread = true;
    // The three hosts share one port and one address, so just the names passed to resolve tell the
    // attempts apart.
    const uint16_t port = service.silent_port();
    p.balancers = {{{"h1", port}, {"h2", port}, {"h3", port}}};
    hall = std::make_unique<client::HallLogin>(std::move(p));
    hall->Bind();
    client::LoginWindowOptions o;
    o.config = &config;
    o.message = [](const QString&, const QString&) {};
    o.slide_interval_ms = 1;
    o.connect_delay_ms = 0;
    window = std::make_unique<client::LoginWindow>(*hall, std::move(o));
    forward.w = window.get();
    window->edtUserID()->setText(q("1001"));
    QTest::keyClicks(window->edtPassword(), q("123456"));
    return *window;
  }
  std::vector<std::string> hosts_tried() {
    // Returns a copy made under the lock, as the connect thread may still be adding names.
    std::lock_guard lock(mutex);
    return resolved;
  }

  testing_support::TempDir dir;
  fakepeer::FakeService service;
  platform::qt::QtDispatcher dispatcher;
  QObject owner;
  // The handler answers 0 to whatever it is sent; the target is there as the address that
  // platform::post delivers to.
  platform::WindowHandle target =
      platform::qt::attach_target(&owner, [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot;
  platform::Slot<common::TUserConfigManager> config;
  shell_testing::RegistryFake registry;
  shell_testing::ResourcesRecorder resources;
  Forward forward;
  std::mutex mutex;  // guards the five below
  std::vector<std::string> resolved;
  bool served = false;
  size_t tried_when_served = 0;
  bool running_when_served = false;
  size_t ended_when_served = 0;
  std::unique_ptr<client::HallLogin> hall;
  std::unique_ptr<client::LoginWindow> window;
};

TEST_F(SilentBalancers, TheWindowStaysLiveAndCancelEndsTheConnects) {
  // A connect that only Cancel can end before the end of the test.
  auto& w = make(std::chrono::seconds(60));
  w.show();
  w.Login();
  // The event posted as host 1's connect began is served while that connect
  // is still pending: no attempt has ended and no second host was tried. A
  // window held by the connects would get to it only after all three failed.
  const auto was_served = [&] {
    std::lock_guard lock(mutex);
    return served;
  };
  ASSERT_TRUE(testsupport::WaitServingEvents(was_served, 60000));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(tried_when_served, 1u);
    EXPECT_TRUE(running_when_served);
    EXPECT_EQ(ended_when_served, 0u);
  }
  EXPECT_EQ(hosts_tried(), std::vector<std::string>{"h1"});
  EXPECT_EQ(hall->ProxyIndex(), 0);
  EXPECT_EQ(w.lblState()->text(), q("正在验证用户信息..."));

  // Waits until the system reports the connect as pending, so the click has a real connect to end
  // and does not merely come before it.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return connect_in_flight(service.silent_port()); }, 5000));
  screenshot("login-connecting.png");
  // The wait after this click is five seconds against a connect timeout of sixty, so an end within
  // it comes from the cancel.
  QTest::mouseClick(w.btnCancel(), Qt::LeftButton);
  EXPECT_TRUE(w.Canceled());
  // The connect in hand ends and no further host is tried: had its time-out
  // ended it instead, host 2 would follow.
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !hall->ConnectsRunning(); }, 5000));
  EXPECT_EQ(hosts_tried(), std::vector<std::string>{"h1"});
  // The failure text would replace this one if the cancelled connect were reported as a failed
  // login.
  EXPECT_EQ(w.lblState()->text(), q("正在验证用户信息..."));
}

TEST_F(SilentBalancers, WithoutCancelTheThreeHostsFailInOrder) {
  // Three timeouts of 200 ms come to about 0.6 seconds, well inside the ten-second wait for the
  // failure text.
  auto& w = make(std::chrono::milliseconds(200));
  w.show();
  w.Login();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return w.lblState()->text() == q("登录失败:连接服务器失败！"); }, 10000))
      << w.lblState()->text().toStdString();
  screenshot("login-failed.png");
  EXPECT_EQ(hosts_tried(), (std::vector<std::string>{"h1", "h2", "h3"}));
  EXPECT_FALSE(w.tmrCheckLogin()->isActive());
  EXPECT_EQ(engine->record.named("GetIMProxy").size(), 3u);  // each attempt ends in OnSocketConnect
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !hall->ConnectsRunning(); }, 5000));
}

}  // namespace
