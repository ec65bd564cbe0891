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

TEST(GameWindow, ALinkOfAnUnknownSchemeIsNotHandedToTheDesktop) {
  // The profile keeps its cookies under the data folder: this test's own.
  testing_support::TempDir data;
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((data / "data").string()));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((data / "cache").string()));
  httplib::Server server;
  const std::string links = testsupport::SchemeLinksPage("/next.html");
  server.Get("/links.html", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(links, "text/html; charset=utf-8");
  });
  server.Get("/next.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>next</title></head><body>next</body></html>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  testsupport::ServerThread serving(server);
  testsupport::SchemeCatcher desktop(QString::fromLatin1(testsupport::kProbeScheme));

  game::GameWindow window(q("游戏"), 400, 300, QStringLiteral("game-window-test"));
  QObject::connect(window.view(), &QWebEngineView::titleChanged, &window, &QWidget::setWindowTitle);
  window.show();
  window.Open(QStringLiteral("http://127.0.0.1:%1/links.html").arg(port));
  // The scheme's link, then the next page's: the first click's navigation
  // was decided before the second's page shows.
  ASSERT_TRUE(testsupport::ClickSchemeLinkThenNext(window.view(), q("next"), kLimitMs));
  EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front();
}

}  // namespace
