// The web-app window over the fake HTTP server: the page gets the query, the
// address shown is not loaded again, closing loads "about:blank", only http
// and https open, Esc closes.

#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include "client/room/gifts/BagWindow.h"
#include "client/room/gifts/BatchSendWindow.h"
#include "client/room/gifts/CarAndExchangeWindows.h"
#include "client/room/gifts/GiftWindows.h"
#include "client/room/gifts/SubWindows.h"
#include "client/room/gifts/WebAppWindow.h"
#include "client/shell/WebPageWindows.h"
#include "platform/Settings.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/peer/HttpFixture.h"

namespace client::room {
namespace {

using testing::WaitFor;

WebAppRequest Request(const std::string& url, bool scroll = true) {
  WebAppRequest r;
  r.caption = u"行情";
  r.width = 400;
  r.height = 300;
  r.scroll_bars = scroll;
  r.url = QString::fromStdString(url).toStdU16String();
  return r;
}

TEST(WebAppWindow, OpensReusesAndCloses) {
  fakepeer::HttpFixture http;
  http.put_page("/app/quotes", "<html><body><p id='x'>行情</p></body></html>", "text/html; charset=utf-8");
  QWidget main;
  main.setGeometry(100, 100, 1000, 700);
  WebAppWindow window(nullptr);
  const std::string url = http.base_url() + "/app/quotes?RoomId=7001&UserID=1001&UserPass=abc&ItemId=5";
  window.ShowWebApp(Request(url, false), &main);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("行情"));
  EXPECT_EQ(window.size(), QSize(400, 300));
  EXPECT_FALSE(window.view()->page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
  EXPECT_TRUE(window.view()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
  ASSERT_TRUE(WaitFor([&] { return http.count("/app/quotes") >= 1; }));
  EXPECT_EQ(http.requests("/app/quotes").at(0).target, "/app/quotes?RoomId=7001&UserID=1001&UserPass=abc&ItemId=5");
  EXPECT_EQ(window.loads(), 1);

  // The same address again: shown, not loaded again.
  window.ShowWebApp(Request(url), &main);
  EXPECT_EQ(window.loads(), 1);
  EXPECT_TRUE(window.view()->page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));

  // Closing stops the page.
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.address(), QUrl(QStringLiteral("about:blank")));
  EXPECT_TRUE(WaitFor([&] { return window.view()->url() == QUrl(QStringLiteral("about:blank")); }));
  // ... and the next open loads the address again.
  window.ShowWebApp(Request(url), &main);
  EXPECT_EQ(window.loads(), 3);
  ASSERT_TRUE(WaitFor([&] { return http.count("/app/quotes") >= 2; }));

  // Esc closes.
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

TEST(WebAppWindow, OnlyWebAddresses) {
  WebAppWindow window(nullptr);
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "about:blank", "ftp://h/x"}) {
    SCOPED_TRACE(url);
    window.ShowWebApp(Request(url), nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.loads(), 0);
  }
}

TEST(MyCarWindow, BothTabsLoadTheirPagesWithTheIdAndTheEncodedPassword) {
  fakepeer::HttpFixture http;
  http.put_page("/UserCar.aspx", "<html><body>座驾</body></html>", "text/html; charset=utf-8");
  http.put_page("/CarList.aspx", "<html><body>车行</body></html>", "text/html; charset=utf-8");
  platform::replace_settings(
      platform::Settings().with("Sites", "RoomSiteHost", "127.0.0.1:" + std::to_string(http.port())));
  // The hash as the hall record holds it, with characters an address must encode.
  EXPECT_EQ(MyCarUrl(1001, u"a b&c").toString(QUrl::FullyEncoded).toStdString(),
            "http://127.0.0.1:" + std::to_string(http.port()) + "/UserCar.aspx?userId=1001&UserPass=a%20b%26c");
  EXPECT_EQ(CarShopUrl(1001).path(), QStringLiteral("/CarList.aspx"));
  EXPECT_EQ(CarShopUrl(1001).query(), QStringLiteral("userid=1001"));
  MyCarWindow window(nullptr);
  window.SetUser(1001, u"e10adc3949ba59abbe56e057f20f883e");
  window.ShowCars();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("我的座驾"));
  EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("名车行"));
  ASSERT_TRUE(WaitFor([&] { return http.count("/UserCar.aspx") >= 1; }));
  EXPECT_EQ(http.requests("/UserCar.aspx").at(0).target,
            "/UserCar.aspx?userId=1001&UserPass=e10adc3949ba59abbe56e057f20f883e");
  window.tabs()->setCurrentIndex(1);
  ASSERT_TRUE(WaitFor([&] { return http.count("/CarList.aspx") >= 1; }));
  EXPECT_EQ(http.requests("/CarList.aspx").at(0).target, "/CarList.aspx?userid=1001");
  platform::replace_settings(platform::Settings());
}

// Every window the room opens: the bag and the clock (applications 1 and 2),
// a web application, the goods windows, the exchange dialog and the cars.
struct OpenRoomWindows {
  explicit OpenRoomWindows(QWidget& room) : windows(&room, nullptr) {
    windows.ShowBag();
    windows.ShowClock();
    windows.ShowWebApp(Request(http.base_url() + "/app/quotes"));
    windows.ShowGift();
    windows.ShowBatchSend();
    windows.ShowRunwayGift(2001);
    windows.ShowExchangeTick();
    windows.ShowMyCar();
  }
  std::vector<std::pair<const char*, QWidget*>> All() const {
    return {{"bag", windows.bag()},           {"clock", windows.clock()},
            {"web app", windows.web_app()},   {"gift", windows.gift_window()},
            {"batch", windows.batch_send()},  {"runway", windows.runway()},
            {"exchange", windows.exchange()}, {"cars", windows.my_car()}};
  }
  fakepeer::HttpFixture http;
  SubWindows windows;
};

// Leaving the room and going to the hall page hide whatever it opened.
TEST(SubWindows, HidingTheRoomsWindowsHidesEveryOneItOpened) {
  QWidget room;
  room.setGeometry(100, 100, 1000, 700);
  room.show();
  OpenRoomWindows open(room);
  for (const auto& [name, w] : open.All()) {
    ASSERT_NE(w, nullptr) << name;
    EXPECT_TRUE(w->isVisible()) << name;
  }
  open.windows.HideDynamicForm();
  for (const auto& [name, w] : open.All()) EXPECT_FALSE(w->isVisible()) << name;
}

// The clock belongs to the room and opens at its place: 293 down, its right
// edge where the chat frame ends.
TEST(SubWindows, TheClockOpensAtItsPlaceOverTheRoom) {
  QWidget hall;
  hall.setGeometry(100, 80, 1200, 800);
  QWidget room(&hall);
  room.setGeometry(40, 30, 1100, 700);
  hall.show();
  SubWindows windows(&room, nullptr);
  windows.SetClockRight([] { return 1050; });
  windows.ShowClock();
  ClockWindow* clock = windows.clock();
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->isVisible());
  EXPECT_EQ(clock->parentWidget(), &room);
  EXPECT_EQ(clock->pos(), room.mapToGlobal(QPoint(1050 - clock->width(), 293)));
  clock->close();
}

// The program's end (SIGTERM, the tray's "退出") closes the hall: whatever
// the room left open, the event loop ends with it. Kept last: it ends the
// test program's event loop.
TEST(SubWindows, NoWindowOfTheRoomKeepsTheProgramRunningOnceTheHallCloses) {
  QWidget hall;
  hall.setGeometry(100, 100, 1000, 700);
  hall.show();
  OpenRoomWindows open(hall);
  for (const auto& [name, w] : open.All()) ASSERT_TRUE(w != nullptr && w->isVisible()) << name;
  QTimer::singleShot(0, &hall, [&hall] { hall.close(); });
  // Only should the loop never end: a failure, not a hang.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(testing::kDeadlineMs);
  EXPECT_EQ(QApplication::exec(), 0) << "a window of the room kept the program running";
}

}  // namespace
}  // namespace client::room
