// What the room's browsers hand the desktop for a link of a scheme that none
// of them knows: nothing. The browsers the room opens on pages (the web-app
// window, the unban page, both car tabs) on a page of a local server, and the
// chat views on a line as the engine delivers it (another member's text may
// carry any link), each clicked as a user would.

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>

#include "client/room/RoomWindow.h"
#include "client/room/admin/RoomUserMenu.h"
#include "client/room/admin/UnbanDialog.h"
#include "client/room/chat/ChatView.h"
#include "client/room/gifts/CarAndExchangeWindows.h"
#include "client/room/gifts/WebAppWindow.h"
#include "platform/Settings.h"
#include "tests/client/room/RoomOnFakeEngine.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/engine/support/FakeEngine.h"
#include "tests/peer/HttpFixture.h"
#include "tests/support/SchemeCatcher.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;
using testing::kDeadlineMs;
using testing::Loaded;
using testing::Middle;
using testing::WaitFor;

QString DesktopScheme() { return QString::fromLatin1(testsupport::kProbeScheme); }

TEST(RoomBrowsers, NoneHandsALinkOfAnUnknownSchemeToTheDesktop) {
  fakepeer::HttpFixture http;
  const std::string links = testsupport::SchemeLinksPage("/next.html");
  // The web app's page, the unban page and both car pages are the links page.
  for (const char* path : {"/app/links", "/DeblockInfo.aspx", "/UserCar.aspx", "/CarList.aspx"})
    http.put_page(path, links, "text/html; charset=utf-8");
  http.put_page("/next.html", "<html><head><title>next</title></head><body>next</body></html>",
                "text/html; charset=utf-8");
  platform::replace_settings(
      platform::Settings().with("Sites", "RoomSiteHost", "127.0.0.1:" + std::to_string(http.port())));
  testsupport::SchemeCatcher desktop(DesktopScheme());

  WebAppWindow web_app(nullptr);
  admin::UnbanDialog unban(nullptr);
  MyCarWindow cars(nullptr);
  cars.SetUser(1001, u"e10adc3949ba59abbe56e057f20f883e");
  const std::pair<const char*, std::function<QWebEngineView*()>> browsers[] = {
      {"web-app window",
       [&] {
         WebAppRequest app;
         app.caption = u"行情";
         app.width = 400;
         app.height = 300;
         app.url = QString::fromStdString(http.base_url() + "/app/links").toStdU16String();
         web_app.ShowWebApp(app, nullptr);
         return web_app.view();
       }},
      {"unban page",
       [&] {
         unban.Navigate(QString::fromStdString(http.base_url() + "/DeblockInfo.aspx?RoomID=7001"));
         unban.show();
         return unban.wb();
       }},
      {"my car tab",
       [&] {
         cars.ShowCars();
         return qobject_cast<QWebEngineView*>(cars.tabs()->widget(0));
       }},
      {"car shop tab",
       [&] {
         cars.tabs()->setCurrentIndex(1);
         return qobject_cast<QWebEngineView*>(cars.tabs()->widget(1));
       }},
  };
  for (const auto& [name, open] : browsers) {
    SCOPED_TRACE(name);
    QWebEngineView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(testsupport::ClickSchemeLinkThenNext(view, QStringLiteral("next"), kDeadlineMs));
    EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front();
    desktop.opened.clear();
  }
  platform::replace_settings(platform::Settings());
}

// The line as the engine hands it to the room: a link of the made-up scheme
// beside a member's link. The member's menu is asked for first, until it
// shows (a browser drops input until its first frame is up); then the left
// click on the scheme's link, whose address the page starts and ends
// loading once the browser has decided on it (a hand-off to the desktop
// happens at that decision).
TEST(RoomBrowsers, NoChatViewHandsALinkOfAnUnknownSchemeToTheDesktop) {
  QWidget hall;
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  testing::ShowOn(room, engine_slot);
  if (HasFatalFailure()) return;
  testing::EnterMembers(*engine, room.sink(), {{1001, u"我"}, {2003, u"乙"}});
  auto& sink = room.sink();
  testsupport::SchemeCatcher desktop(DesktopScheme());

  const std::u16string line = u"<a id=run href=\"" + DesktopScheme().toStdU16String() +
                              u"://run/x\">run</a> <a id=who href=\"http://paramuser/2003\">乙</a> 说：你好";
  // The views a line reaches by its kind: public chat, private chat, horns.
  const std::tuple<const char*, uint8_t, ChatView*> views[] = {
      {"public view", 2, room.public_view()}, {"private view", 1, room.private_view()}, {"horn view", 7, room.horn_view()}};
  QMenu* menu = room.user_menu_widget();
  for (const auto& [name, kind, view] : views) {
    SCOPED_TRACE(name);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Loaded(*view));
    ASSERT_TRUE(WaitFor([&] { return view->focusProxy() != nullptr; }));
    sink.AddInfoToView(line.c_str(), kind);
    const auto run = Middle(*view, QStringLiteral("run"));
    const auto who = Middle(*view, QStringLiteral("who"));
    ASSERT_TRUE(run && who) << "the line did not show";
    ASSERT_TRUE(testsupport::WaitServingEvents(
        [&] {
          QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, *who);
          return testsupport::WaitServingEvents([&] { return menu->isVisible(); }, 500);
        },
        kDeadlineMs))
        << "no menu for the member's link";
    EXPECT_EQ(room.user_menu()->action(admin::MenuAction::ViewUserInfo)->text(), QStringLiteral("乙(2003)"));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }));
    QSignalSpy decided(view->page(), &QWebEnginePage::loadFinished);
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, *run);
    ASSERT_TRUE(WaitFor([&] { return decided.count() > 0 || !desktop.opened.empty(); }))
        << "the scheme's link took no click";
    EXPECT_TRUE(desktop.opened.empty()) << desktop.opened.front();
    desktop.opened.clear();
  }
}

}  // namespace
}  // namespace client::room
