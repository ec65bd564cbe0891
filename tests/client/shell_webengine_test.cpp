// The shell's browsers on pages of a local HTTP server: the QQ sign-in
// dialog, the registration dialog and a room link in a hall page.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/HallBrowser.h"
#include "client/shell/HallRooms.h"
#include "client/shell/QQBindDialog.h"
#include "client/shell/RegistrationDialog.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ServerThread.h"

namespace {

using engine::testing::FakeEngine;

// Built on the first call and never deleted. The folder is declared before the application because
// the environment set up below points into it.
QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_webengine_tests";
  static char* argv[] = {name, nullptr};
  // The shell profile keeps its files under the data and cache folders: the
  // test's own, never the user's.
  static testing_support::TempDir home;
  static QApplication* a = [] {
    // The variables have to be in place before the application and its web profile look up their
    // folders.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / "data").string()));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / "cache").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
    // Qt WebEngine needs this, and it takes effect only when set before the application is
    // constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return new QApplication(argc, argv);
  }();
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// An upper bound for one wait; a wait ends as soon as its condition holds, so a high limit costs
// time only when something fails.
constexpr int kLoadLimitMs = 30000;

// A few HTML pages on 127.0.0.1.
class PageServer {
 public:
  PageServer() {
    // The page clicks its own link, so the dialog reaches the result page without help from the
    // test. The openId and the JSON in info travel in the query of that address.
    server_.Get("/qq/authorize", [](const httplib::Request&, httplib::Response& res) {
      // The sign-in page sends the browser to the result page, as QQ does.
      res.set_content(
          "<html><body><a id=go href='/qq/success.aspx?openId=OPEN77&accessToken=SECRET&info="
          "{\"nickname\":\"张三\",\"gender\":1}'>go</a>"
          "<script>document.getElementById('go').click();</script></body></html>",
          "text/html; charset=utf-8");
    });
    server_.Get("/Registration.aspx", [](const httplib::Request&, httplib::Response& res) {
      // This page has the same ids as the result page but other values, 9 and p, so a dialog that
      // read the wrong page would be noticed.
      res.set_content("<html><body><span id=UserID>9</span><span id=pwd>p</span>"
                      "<a id=done href='/done.aspx'>done</a></body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/done.aspx", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>ok <b id=UserID>1005</b> <b id=pwd>abc123</b></body></html>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/hall.aspx", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><a id=room href='http://123&1'>room</a></body></html>", "text/html");
    });
    // A hostile hall page: its own script and a frame of another origin
    // write console lines that look like caught links.
    server_.Get("/forge.aspx", [](const httplib::Request& req, httplib::Response& res) {
      // Each source has its own number: 123 is the real link, 4242 comes from the page's script
      // and 4343 from the frame, so a wrong address tells where it came from. The frame's address
      // comes in the query because the other server's port is known only at run time.
      res.set_content("<html><body><a id=room href='http://123&1'>room</a>"
                      "<script>console.info('\\u0001chamberly-link http://4242&0');"
                      "console.log('\\u0001chamberly-link http://4242&0')</script>"
                      "<iframe src='" + req.get_param_value("frame") + "'></iframe></body></html>",
                      "text/html");
    });
    server_.Get("/frame.aspx", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><script>console.info('\\u0001chamberly-link http://4343&0')</script>"
                      "</body></html>",
                      "text/html");
    });
    // A QQ page that forges the result page's address instead of going there.
    server_.Get("/qq/forge", [this](const httplib::Request&, httplib::Response& res) {
      // port_ is read when the request comes, through this; at the time the handler is registered
      // it is still 0.
      res.set_content("<html><body><script>console.info('\\u0001chamberly-link http://127.0.0.1:" +
                          std::to_string(port_) +
                          "/qq/success.aspx?openId=EVIL&accessToken=T&info={\"nickname\":\"x\",\"gender\":1}')"
                          "</script></body></html>",
                      "text/html");
    });
    // The system picks a free port, so two servers can run side by side as two origins. The port
    // is stored before serving starts, since a handler reads it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_.emplace(server_);
  }
  // The serving thread uses server_, so it goes first.
  ~PageServer() { serving_.reset(); }
  // The path brings its own leading slash.
  QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::optional<testsupport::ServerThread> serving_;
};

// Sees only a load that ends after this call, so call it before events are served again once a
// load has been started. True means that a load ended, not that it succeeded.
bool wait_loaded(QWebEngineView* view) {
  QSignalSpy spy(view, &QWebEngineView::loadFinished);
  return spy.wait(kLoadLimitMs);
}

TEST(ShellBrowsers, QQDialogTakesNicknameAndOpenIdFromTheResultPage) {
  app();
  PageServer pages;
  client::QQBindDialog dialog(pages.url("/qq/authorize"), pages.url("/qq/success.aspx"));
  // The spy is set up before the dialog is shown, so the signal cannot be missed.
  QSignalSpy accepted(&dialog, &QDialog::accepted);
  dialog.show();
  ASSERT_TRUE(accepted.wait(kLoadLimitMs));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.UserInfo().UserNick, u"张三");
  EXPECT_EQ(dialog.UserInfo().OpenID, u"OPEN77");
}

// Runs a script in the page's own world and waits for its answer: what the
// page did before is then handled on our side too.
bool round_trip(QWebEngineView* view) {
  // Set by the callback, which runs while events are served below.
  bool answered = false;
  view->page()->runJavaScript(QStringLiteral("1"), [&](const QVariant&) { answered = true; });
  return testsupport::WaitServingEvents([&] { return answered; }, kLoadLimitMs);
}

TEST(ShellBrowsers, AQQPageCannotForgeTheResultPageWithAConsoleLine) {
  app();
  PageServer pages;
  // The forged line carries the exact result address and a complete query; what is wrong with it
  // is just the way it arrives.
  client::QQBindDialog dialog(pages.url("/qq/forge"), pages.url("/qq/success.aspx"));
  QSignalSpy accepted(&dialog, &QDialog::accepted);
  dialog.show();
  ASSERT_TRUE(wait_loaded(dialog.browser()));
  // Something that must not happen cannot be waited for. The finished load and this round trip
  // mark the point by which a forged line would have been handled.
  ASSERT_TRUE(round_trip(dialog.browser()));
  EXPECT_EQ(accepted.count(), 0);
  EXPECT_TRUE(dialog.UserInfo().OpenID.empty());
}

TEST(ShellBrowsers, HallPageScriptsAndForeignFramesCannotForgeARoomLinkButAClickEnters) {
  app();
  PageServer pages;
  PageServer other;  // another origin (another port)
  std::vector<std::u16string> seen;
  client::HallBrowser browser;
  // Records the addresses that the browser hands to the rule. It is set before the load, so
  // nothing from the page comes too early for it.
  browser.SetRule([&](const std::u16string& address) {
    seen.push_back(address);
    return true;
  });
  browser.resize(400, 300);
  browser.show();
  const QString frame = other.url("/frame.aspx");
  browser.load(QUrl(pages.url("/forge.aspx") + QStringLiteral("?frame=") + QString::fromLatin1(QUrl::toPercentEncoding(frame))));
  ASSERT_TRUE(wait_loaded(&browser));
  ASSERT_TRUE(round_trip(&browser));
  // The real click comes after the forged lines have had their chance, so the list checked at the
  // end covers both.
  browser.page()->runJavaScript(QStringLiteral("document.getElementById('room').click()"));
  const auto clicked = [&] {
    // A search limited to position 0 is a test for the beginning, so anything following the link's
    // text is accepted.
    return std::any_of(seen.begin(), seen.end(),
                       [](const std::u16string& a) { return a.rfind(u"http://123&1", 0) == 0; });
  };
  ASSERT_TRUE(testsupport::WaitServingEvents(clicked, kLoadLimitMs));
  // The wait above makes sure the list is not empty, so these checks do run.
  for (const auto& address : seen) {
    EXPECT_EQ(address.find(u"4242"), std::u16string::npos) << QString::fromStdU16String(address).toStdString();
    EXPECT_EQ(address.find(u"4343"), std::u16string::npos) << QString::fromStdU16String(address).toStdString();
  }
}

TEST(ShellBrowsers, RegistrationHandsBackTheNewAccountFromTheResultPageOnly) {
  app();
  PageServer pages;
  for (bool to_result : {false, true}) {
    SCOPED_TRACE(to_result ? "closed on the result page" : "closed on the registration page");
    client::RegistrationDialog dialog(pages.url("/Registration.aspx"));
    QString id, pwd;
    int calls = 0;
    // Set before the dialog is shown; the counter tells a single call from none or a repeated one.
    dialog.SetUserInfo = [&](const QString& i, const QString& p) {
      id = i;
      pwd = p;
      ++calls;
    };
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    ASSERT_TRUE(wait_loaded(dialog.browser()));
    if (to_result) {
      dialog.browser()->page()->runJavaScript(QStringLiteral("document.getElementById('done').click()"));
      // The script runs only once events are served, so the spy made inside this call is in place
      // before the next page can finish.
      ASSERT_TRUE(wait_loaded(dialog.browser()));
    }
    // The same key ends both rounds, and the page shown at that moment decides between Accepted
    // with an account and Rejected without one.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // The dialog may finish at once or after events have been served. The count is asked first
    // because wait looks only for a new signal and would time out on one already received.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(kLoadLimitMs));
    EXPECT_EQ(calls, to_result ? 1 : 0);
    if (to_result) {
      EXPECT_EQ(id, q("1005"));
      EXPECT_EQ(pwd, q("abc123"));
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
  }
}

TEST(ShellBrowsers, RoomLinkInAHallPageEntersTheRoomHidden) {
  app();
  PageServer pages;
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> slot(engine);
  // HallRooms is given a view through its ports; this one ignores what it is told, as the test
  // looks at the engine's record instead.
  struct NoView final : client::IHallView {
    void ShowMessage(std::u16string_view) override {}
    void ShowHallAddress(std::u16string_view) override {}
    void ShowGameAddress(std::u16string_view) override {}
    void ShowRoomListAddress(std::u16string_view) override {}
    void ShowMyRoomsAddress(std::u16string_view) override {}
    void ActivateHallPage() override {}
    void ActivateRoomPage() override {}
    void SetRoomButton(std::u16string_view) override {}
    void SetCaption(std::u16string_view) override {}
    void ShowEnteringTip(bool) override {}
    void CloseHall() override {}
  } view;
  // The ports hold plain pointers, so the slot and the view are declared first and outlive the
  // rooms object.
  client::HallRoomsPorts p;
  p.engine = &slot;
  p.view = &view;
  client::HallRooms rooms(p);
  client::HallBrowser browser;
  // The rule refers to rooms, which is declared before the browser and so is destroyed after it.
  browser.SetRule([&](const std::u16string& address) { return rooms.PageNavigate(address); });
  browser.resize(400, 300);
  browser.show();
  browser.load(QUrl(pages.url("/hall.aspx")));
  ASSERT_TRUE(wait_loaded(&browser));
  browser.page()->runJavaScript(QStringLiteral("document.getElementById('room').click()"));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return !engine->record.named("GetRoomInfo").empty(); }, kLoadLimitMs));
  EXPECT_EQ(engine->record.named("GetRoomInfo")[0].args, "123");
  EXPECT_EQ(browser.url(), QUrl(pages.url("/hall.aspx"))) << "the link itself does not load";
  // The test makes this call itself; exactly one LoginRoom must be on record after it.
  rooms.OnRoomPassForm(false);
  // Hidden: the room login asks for the hidden online state (3).
  const auto login = engine->record.named("LoginRoom");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_NE(login[0].args.find(",3,1,1"), std::string::npos) << login[0].args;
}

// A hall page hidden behind the room gives its renderer back: first frozen,
// then discarded; shown again it is active at once and loads its address
// anew. Shown again before the first step, it is left as it was.
TEST(ShellBrowsers, AHiddenHallPageIsFrozenThenDiscardedAndLoadsAgainWhenShown) {
  using State = QWebEnginePage::LifecycleState;
  app();
  PageServer pages;
  // The two delays are cut to 300 ms each, so a hidden page is discarded after roughly 600 ms.
  client::HallBrowser browser(nullptr, false, {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  browser.SetRule([](const std::u16string&) { return true; });
  browser.resize(400, 300);
  browser.show();
  browser.load(QUrl(pages.url("/hall.aspx")));
  ASSERT_TRUE(wait_loaded(&browser));

  // Hidden for less than the first step, then shown: nothing happened.
  browser.hide();
  browser.show();
  std::vector<State> states;
  // No events are served between the hide and show above and this connection, so a step caused by
  // them would still be recorded.
  QObject::connect(browser.page(), &QWebEnginePage::lifecycleStateChanged, [&](State s) { states.push_back(s); });
  // Running into the limit is the good outcome here. 900 ms is longer than both steps together,
  // 300 + 300, so a timer left running after the show would be seen.
  EXPECT_FALSE(testsupport::WaitServingEvents([&] { return !states.empty(); }, 900));
  EXPECT_EQ(browser.page()->lifecycleState(), State::Active);

  browser.hide();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return browser.page()->lifecycleState() == State::Discarded; },
                                             kLoadLimitMs));
  // The exact list shows that the page was frozen before it was discarded and that no other state
  // came in between.
  EXPECT_EQ(states, (std::vector<State>{State::Frozen, State::Discarded}));

  // Made before the show, because showing the page is what starts the new load.
  QSignalSpy loaded(&browser, &QWebEngineView::loadFinished);
  browser.show();
  // Checked before any events are served: the page is active by the time show returns.
  EXPECT_EQ(browser.page()->lifecycleState(), State::Active);
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return !loaded.isEmpty(); }, kLoadLimitMs));
  EXPECT_TRUE(loaded.first().at(0).toBool());
  EXPECT_EQ(browser.url(), QUrl(pages.url("/hall.aspx")));
  QVariant link;
  // getAttribute gives the link as written in the page, not a resolved address. An answer also
  // shows that the page's content was built again after the discard.
  browser.page()->runJavaScript(QStringLiteral("document.getElementById('room').getAttribute('href')"),
                                [&](const QVariant& v) { link = v; });
  // The variant is invalid until the callback fills it, so it serves as the sign that the answer
  // has come.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return link.isValid(); }, kLoadLimitMs));
  EXPECT_EQ(link.toString(), QStringLiteral("http://123&1")) << "the page is there again";
}

}  // namespace
