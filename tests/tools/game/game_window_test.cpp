// The game window on a page of a local HTTP server, with a profile folder of
// the test's own.
#include "tools/game/GameWindow.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTest>
#include <QWebEngineView>
#include <optional>

#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SchemeCatcher.h"
#include "tests/support/ServerThread.h"

namespace {

constexpr int kLimitMs = 30000;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

bool WaitTitle(QWidget* w, const QString& title) {
  return testsupport::WaitServingEvents([&] { return w->windowTitle() == title; }, kLimitMs);
}

TEST(GameWindow, ALinkOfAnUnknownSchemeIsNotHandedToTheDesktop) {
  // The profile keeps its cookies under the data folder: this test's own.
  testing_support::TempDir data;
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((data / "data").string()));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((data / "cache").string()));
  httplib::Server server;
  server.Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>links</title></head><body style='margin:0'>"
                    "<a href='chamberlyprobe://run/x' onclick=\"document.title='clicked'\""
                    " style='display:block;width:300px;height:100px'>run</a>"
                    "<a href='/next.html' style='display:block;width:300px;height:100px'>next</a>"
                    "</body></html>",
                    "text/html; charset=utf-8");
  });
  server.Get("/next.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>next</title></head><body>next</body></html>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  testsupport::ServerThread serving(server);
  testsupport::SchemeCatcher desktop(QStringLiteral("chamberlyprobe"));

  game::GameWindow window(q("游戏"), 400, 300, QStringLiteral("game-window-test"));
  QObject::connect(window.view(), &QWebEngineView::titleChanged, &window, &QWidget::setWindowTitle);
  window.show();
  window.Open(QStringLiteral("http://127.0.0.1:%1/links.html").arg(port));
  ASSERT_TRUE(WaitTitle(&window, q("links")));
  // The made-up scheme's link (its click shows in the title), then the next
  // page's: the first click's navigation was decided before the second's
  // page shows.
  const auto proxy = [&] { return window.view()->focusProxy(); };
  ASSERT_TRUE(testsupport::ClickUntil(proxy, QPoint(150, 50), [&] { return window.windowTitle() == q("clicked"); },
                                      kLimitMs));
  ASSERT_TRUE(testsupport::ClickUntil(proxy, QPoint(150, 150), [&] { return window.windowTitle() == q("next"); },
                                      kLimitMs));
  EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front();
}

}  // namespace
