// The web page windows on pages of a local HTTP server: caption from the
// title, the list and the page's close request, growing to fit, the account
// page, the clock and the level icons; what a page may hand the desktop, and
// Esc while the page has the keyboard.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <thread>

#include "client/shell/HallBrowser.h"
#include "client/shell/OptionsDialog.h"
#include "client/shell/WebPageWindows.h"
#include "platform/Settings.h"
#include "tests/support/SchemeCatcher.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ServerThread.h"

namespace {

using client::HallBrowser;
using client::WebViewWindow;

constexpr int kLimitMs = 30000;

QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_web_windows_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return new QApplication(argc, argv);
  }();
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

class PageServer {
 public:
  PageServer() {
    auto page = [](const char* html) {
      return [html](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html; charset=utf-8");
      };
    };
    server_.Get("/titled.html", [this](const httplib::Request&, httplib::Response& res) {
      ++titled_hits_;
      res.set_header("Cache-Control", "no-store");
      res.set_content("<html><head><title>页面标题</title></head><body>x</body></html>", "text/html; charset=utf-8");
    });
    server_.Get("/closing.html", page("<html><head><title>closing</title></head><body>"
                                      "<script>setTimeout(function(){window.close();},50);</script></body></html>"));
    server_.Get("/wide.html", page("<html><head><title>wide</title></head><body style='margin:0'>"
                                   "<div style='width:740px;height:100px;background:#abc'></div></body></html>"));
    server_.Get("/Clock/MyClock.aspx", page("<html><head><title>clock</title></head><body>12:00"
                                            "<script>setTimeout(function(){window.close();},300);</script>"
                                            "</body></html>"));
    server_.Get("/ImgExplain.htm", page("<html><head><title>icons</title></head><body>icons</body></html>"));
    server_.Get("/Acc_ZhongHe.aspx", [this](const httplib::Request& req, httplib::Response& res) {
      ++account_hits_;
      last_query_ = req.get_param_value("userid") + "/" + req.get_param_value("userpass") + "/" +
                    req.get_param_value("roomid");
      res.set_content("<html><head><title>account</title></head><body>ok</body></html>", "text/html");
    });
    server_.Get("/acc_GetPay.aspx", [this](const httplib::Request& req, httplib::Response& res) {
      ++salary_hits_;
      if (req.get_param_value("userid") != "1003" || req.get_param_value("roomid") != "7001" ||
          req.get_param_value("userpass") != "e10adc3949ba59abbe56e057f20f883e") {
        ++salary_wrong_;
      }
      res.set_header("Cache-Control", "no-store");
      res.set_content("<html><head><title>salary</title></head><body>ok</body></html>", "text/html");
    });
    server_.Get("/links.html", page(links_page_.c_str()));
    server_.Get("/huge.html", page("<html><head><title>huge</title></head><body style='margin:0'>"
                                   "<div style='width:20000px;height:15000px;background:#abc'></div></body></html>"));
    server_.Get("/game.html", page("<html><head><title>game</title></head><body>game</body></html>"));
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_.emplace(server_);
  }
  ~PageServer() { serving_.reset(); }
  QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::atomic<int> account_hits_{0};
  std::atomic<int> titled_hits_{0};
  std::atomic<int> salary_hits_{0};
  std::atomic<int> salary_wrong_{0};
  std::string last_query_;

 private:
  // Outlives the handler that serves it.
  const std::string links_page_ = testsupport::SchemeLinksPage("/titled.html");
  httplib::Server server_;
  int port_ = 0;
  std::optional<testsupport::ServerThread> serving_;
};

class WebWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    platform::replace_settings(platform::Settings()
                                   .with("Sites", "RoomSiteHost", pages_.host())
                                   .with("Sites", "WorkSiteHost", pages_.host()));
  }
  void TearDown() override {
    WebViewWindow::ClearWebList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::replace_settings(platform::Settings());
  }
  PageServer pages_;
};

// Deferred deletions run here as the program's own event loop would run them.
bool Freed(const QPointer<WebViewWindow>& w) {
  return testsupport::WaitServingEvents(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
      },
      kLimitMs);
}

bool WaitTitle(QWidget* w, const QString& title) {
  return testsupport::WaitServingEvents([&] { return w->windowTitle() == title; }, kLimitMs);
}

TEST_F(WebWindows, TheCaptionStartsAsTheAddressAndBecomesThePageTitle) {
  WebViewWindow* w = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), pages_.url("/titled.html"));
  EXPECT_TRUE(WaitTitle(w, q("页面标题")));
  EXPECT_TRUE(w->isVisible());
}

TEST_F(WebWindows, ClosingTheSecondOfThreeLeavesTheFirstAndThird) {
  QPointer<WebViewWindow> a = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  QPointer<WebViewWindow> b = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  QPointer<WebViewWindow> c = WebViewWindow::ShowWeb(pages_.url("/titled.html"), false);
  ASSERT_EQ(WebViewWindow::List().size(), 3u);
  b->close();
  EXPECT_EQ(WebViewWindow::List(), (std::vector<WebViewWindow*>{a.data(), c.data()}));
  EXPECT_TRUE(Freed(b));
  WebViewWindow::ClearWebList();
  EXPECT_TRUE(WebViewWindow::List().empty());
  EXPECT_TRUE(Freed(a));
  EXPECT_TRUE(Freed(c));
}

TEST_F(WebWindows, ThePageCloseRequestClosesTheWindowAndTakesItOutOfTheList) {
  QPointer<WebViewWindow> keep = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  QPointer<WebViewWindow> w = WebViewWindow::ShowWeb(pages_.url("/closing.html"), true);
  ASSERT_TRUE(Freed(w));
  EXPECT_EQ(WebViewWindow::List(), (std::vector<WebViewWindow*>{keep.data()}));
}

TEST_F(WebWindows, APageWiderThanTheWindowWidensItAroundItsCentre) {
  // Placed first on a small page, so that where the window system put it
  // has settled before the wide page loads.
  WebViewWindow* w = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  ASSERT_TRUE(WaitTitle(w, q("页面标题")));
  w->move(80, 150);
  testsupport::WaitServingEvents([&] { return w->pos() == QPoint(80, 150); }, kLimitMs);
  const QRect before = w->geometry();
  w->SetWebUrl(pages_.url("/wide.html"));
  ASSERT_EQ(before.width(), 640);
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return w->width() == 740; }, kLimitMs)) << w->width();
  // Grown by 50 on each side: the centre stays.
  EXPECT_NEAR(w->geometry().center().x(), before.center().x(), 1);
  EXPECT_EQ(w->height(), before.height());
}

// A page far larger than the screen widens the window only as far as the
// screen's available area, and the whole window stays on it.
TEST_F(WebWindows, AHugePageGrowsTheWindowOnlyToTheScreen) {
  WebViewWindow* w = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  ASSERT_TRUE(WaitTitle(w, q("页面标题")));
  const QRect area = w->screen()->availableGeometry();
  w->move(area.topLeft() + QPoint(40, 30));
  testsupport::WaitServingEvents([&] { return w->pos() == area.topLeft() + QPoint(40, 30); }, kLimitMs);
  w->SetWebUrl(pages_.url("/huge.html"));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return w->width() != 640; }, kLimitMs)) << w->width();
  EXPECT_LE(w->frameGeometry().width(), area.width());
  EXPECT_LE(w->frameGeometry().height(), area.height());
  EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                                                 << w->frameGeometry().width() << "x" << w->frameGeometry().height();
}

TEST_F(WebWindows, TheSameAddressReloadsTheWebView) {
  WebViewWindow* w = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true);
  ASSERT_TRUE(WaitTitle(w, q("页面标题")));
  const int hits = pages_.titled_hits_.load();
  w->SetWebUrl(pages_.url("/titled.html"));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return pages_.titled_hits_.load() == hits + 1; }, kLimitMs));
  EXPECT_EQ(w->windowTitle(), q("页面标题"));  // a reload keeps the caption
}

TEST_F(WebWindows, TheAccountPageCarriesIdHashAndRoomAndReloadsWhenShownAgain) {
  client::MyAccountWindow w;
  EXPECT_EQ(w.windowTitle(), q("我的帐户"));
  w.SetParam(1001, u"e10adc3949ba59abbe56e057f20f883e", 7003);
  QSignalSpy finished(w.browser(), &QWebEngineView::loadFinished);
  w.ShowAccount();
  ASSERT_TRUE(finished.wait(kLimitMs));
  EXPECT_EQ(pages_.last_query_, "1001/e10adc3949ba59abbe56e057f20f883e/7003");
  EXPECT_TRUE(WaitTitle(&w, q("account")));
  w.ShowAccount();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return pages_.account_hits_.load() == 2; }, kLimitMs));
  w.SetParam(1001, u"e10adc3949ba59abbe56e057f20f883e", 0);
  w.ShowAccount();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return pages_.account_hits_.load() == 3; }, kLimitMs));
  EXPECT_EQ(pages_.last_query_, "1001/e10adc3949ba59abbe56e057f20f883e/0");
}

TEST_F(WebWindows, TheClockIsBorderlessAndClosesOnThePageCloseRequest) {
  client::ClockWindow clock;
  EXPECT_TRUE(clock.windowFlags() & Qt::FramelessWindowHint);
  QSignalSpy finished(clock.browser(), &QWebEngineView::loadFinished);
  clock.show();
  ASSERT_TRUE(finished.wait(kLimitMs));
  EXPECT_EQ(clock.browser()->url().path(), QStringLiteral("/Clock/MyClock.aspx"));
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !clock.isVisible(); }, kLimitMs));
  // The close button blanks the page and closes.
  clock.show();
  ASSERT_TRUE(clock.isVisible());
  clock.CloseClock();
  EXPECT_FALSE(clock.isVisible());
  EXPECT_TRUE(testsupport::WaitServingEvents(
      [&] { return clock.browser()->url() == QUrl(QStringLiteral("about:blank")); }, kLimitMs));
}

TEST_F(WebWindows, TheLevelIconsWindowShowsItsPage) {
  client::LevelIntroWindow w;
  EXPECT_EQ(w.windowTitle(), q("图标说明"));
  w.show();
  EXPECT_TRUE(WaitTitle(&w, q("icons")));
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

// The first page that finishes loading is loaded once more when asked;
// shown again later, the page is loaded once.
TEST_F(WebWindows, TheSalaryPageRefreshesOnceWhenAskedAndClosesOnEscape) {
  client::SalaryWindow w;
  EXPECT_EQ(w.windowTitle(), q("领工资"));
  w.SetParam(1003, u"e10adc3949ba59abbe56e057f20f883e", 7001, true);
  QSignalSpy finished(w.browser(), &QWebEngineView::loadFinished);
  w.show();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return finished.count() >= 2; }, kLimitMs));
  EXPECT_EQ(pages_.salary_hits_.load(), 2);
  EXPECT_EQ(pages_.salary_wrong_.load(), 0);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  w.show();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return finished.count() >= 3; }, kLimitMs));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return pages_.salary_hits_.load() >= 3; }, kLimitMs));
  EXPECT_EQ(pages_.salary_hits_.load(), 3);  // the one refresh was spent
}

TEST_F(WebWindows, TheGameWindowBlanksItsPageWhenClosed) {
  client::GameWindow w;
  EXPECT_EQ(w.windowTitle(), q("游戏"));
  EXPECT_TRUE(w.windowFlags() & Qt::Window);
  QSignalSpy finished(w.browser(), &QWebEngineView::loadFinished);
  w.browser()->load(QUrl(pages_.url("/game.html")));
  w.show();
  ASSERT_TRUE(finished.wait(kLimitMs));
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(testsupport::WaitServingEvents(
      [&] { return w.browser()->url() == QUrl(QStringLiteral("about:blank")); }, kLimitMs));
}

TEST_F(WebWindows, NoBrowserHandsALinkOfAnUnknownSchemeToTheDesktop) {
  testsupport::SchemeCatcher desktop(QString::fromLatin1(testsupport::kProbeScheme));
  // The web view window; a hall page browser (whose rule lets any other
  // address load); a browser without a rule, as the account, clock,
  // level-icon, salary and game windows and the car tab have.
  WebViewWindow* view = WebViewWindow::ShowWeb(pages_.url("/links.html"), true);
  ASSERT_NE(view, nullptr);
  HallBrowser hall;
  hall.SetRule([](const std::u16string&) { return true; });
  HallBrowser plain;
  for (HallBrowser* b : {&hall, &plain}) {
    b->resize(640, 480);
    b->show();
    b->load(QUrl(pages_.url("/links.html")));
  }
  const std::pair<const char*, HallBrowser*> browsers[] = {
      {"web view window", view->browser()}, {"hall page", &hall}, {"plain", &plain}};
  for (const auto& [name, browser] : browsers) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(testsupport::ClickSchemeLinkThenNext(browser, q("页面标题"), kLimitMs));
    EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front();
    desktop.opened.clear();
  }
}

TEST_F(WebWindows, AWebViewWindowShowsNoLocalFile) {
  testing_support::TempDir dir;
  std::ofstream(dir / "local.html") << "<html><head><title>local</title></head><body>x</body></html>";
  const QString local = QUrl::fromLocalFile(QString::fromStdString((dir / "local.html").string())).toString();
  WebViewWindow* w = WebViewWindow::ShowWeb(local, true);
  ASSERT_NE(w, nullptr);
  QStringList titles;
  QObject::connect(w->browser(), &QWebEngineView::titleChanged, [&](const QString& t) { titles << t; });
  QSignalSpy finished(w->browser(), &QWebEngineView::loadFinished);
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return finished.count() > 0; }, kLimitMs));
  // The next address loads; the file never did.
  w->SetWebUrl(pages_.url("/titled.html"));
  ASSERT_TRUE(WaitTitle(w, q("页面标题")));
  EXPECT_FALSE(titles.contains(q("local"))) << titles.join(' ').toStdString();
  EXPECT_FALSE(finished.first().first().toBool());
}

// Esc closes each page window while its page has the keyboard: the window
// active, a click into the page, then Esc through the browser's focus proxy.
TEST_F(WebWindows, EscInsideThePageClosesEachPageWindow) {
  WebViewWindow* view = nullptr;
  client::MyAccountWindow account;
  client::LevelIntroWindow icons;
  client::SalaryWindow salary;
  client::GameWindow game;
  client::OptionsDialog options{client::OptionsPorts{}};
  const std::tuple<const char*, std::function<QWidget*()>, std::function<HallBrowser*()>> windows[] = {
      {"web view", [&]() -> QWidget* { return view = WebViewWindow::ShowWeb(pages_.url("/titled.html"), true); },
       [&] { return view->browser(); }},
      {"account", [&]() -> QWidget* {
         account.SetParam(1001, u"e10adc3949ba59abbe56e057f20f883e", 0);
         account.ShowAccount();
         return &account;
       }, [&] { return account.browser(); }},
      {"level icons", [&]() -> QWidget* { icons.show(); return &icons; }, [&] { return icons.browser(); }},
      {"salary", [&]() -> QWidget* {
         salary.SetParam(1003, u"e10adc3949ba59abbe56e057f20f883e", 7001, false);
         salary.show();
         return &salary;
       }, [&] { return salary.browser(); }},
      {"game", [&]() -> QWidget* {
         game.browser()->load(QUrl(pages_.url("/game.html")));
         game.show();
         return &game;
       }, [&] { return game.browser(); }},
      {"settings' car tab", [&]() -> QWidget* {
         options.show();
         options.tabs()->setCurrentIndex(3);  // 个人座驾
         return &options;
       }, [&] { return options.wbCar(); }},
  };
  for (const auto& [name, open, browser] : windows) {
    SCOPED_TRACE(name);
    QWidget* window = open();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_NE(browser(), nullptr);
    ASSERT_TRUE(testsupport::WaitServingEvents([&] { return browser()->focusProxy() != nullptr; }, kLimitMs));
    QWidget* page = browser()->focusProxy();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !window->isVisible(); }, kLimitMs));
  }
}

}  // namespace
