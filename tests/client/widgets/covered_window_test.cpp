// Whether a window is wholly covered, as the X server reports it, on a
// virtual screen of the test's own (the offscreen platform has no windows
// that cover one another). No window manager: each window stands where it
// asks, the one shown last on top.
#include "client/widgets/CoveredWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

#include "tests/support/EventLoopWait.h"
#include "tests/support/VirtualScreen.h"

namespace {

class CoveredWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::ApplicationOnVirtualScreen("covered_window_tests")); }

  // Shown at `place` and mapped (a window covers only once the server shows it).
  static void ShowAt(QWidget& window, const QRect& place) {
    window.setGeometry(place);
    window.show();
    ASSERT_TRUE(testsupport::WaitServingEvents([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
  }

  static bool Covered(client::CoveredWindow* cover, bool expected) {
    return testsupport::WaitServingEvents([&] { return cover->covered() == expected; }, 5000);
  }
};

TEST_F(CoveredWindowTest, AWindowIsCoveredOnlyWhileAnotherCoversAllOfIt) {
  QWidget room;
  QWidget inside(&room);  // asked through any widget, the answer is the window's
  ShowAt(room, {100, 100, 300, 200});
  client::CoveredWindow* cover = client::CoveredWindow::Of(&inside);
  EXPECT_EQ(client::CoveredWindow::Of(&room), cover) << "one tracker a window";
  QSignalSpy changes(cover, &client::CoveredWindow::CoveredChanged);
  EXPECT_FALSE(cover->covered());

  QWidget whole;
  ShowAt(whole, {50, 50, 500, 400});
  EXPECT_TRUE(Covered(cover, true)) << "under a window over all of it";
  // Each step below is a change the server reports, so waiting for the
  // answer is never waiting for a report that would not come.
  QWidget part;
  ShowAt(part, {150, 150, 100, 100});
  whole.hide();
  EXPECT_TRUE(Covered(cover, false)) << "under a window over a part of it only";
  ShowAt(whole, {50, 50, 500, 400});
  EXPECT_TRUE(Covered(cover, true));
  whole.hide();
  part.hide();
  EXPECT_TRUE(Covered(cover, false)) << "seen again once the other windows go";
  ASSERT_EQ(changes.size(), 4);
  for (int i = 0; i < changes.size(); ++i) EXPECT_EQ(changes.at(i).first().toBool(), i % 2 == 0) << i;
}

TEST_F(CoveredWindowTest, AskingKeepsTheReportsTheToolkitAskedFor) {
  QWidget room;
  ShowAt(room, {0, 0, 200, 200});
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(room.winId());
  auto mask = [&] {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    const uint32_t m = reply != nullptr ? reply->your_event_mask : 0;
    free(reply);
    return m;
  };
  const uint32_t before = mask();
  ASSERT_NE(before & XCB_EVENT_MASK_KEY_PRESS, 0u);
  client::CoveredWindow::Of(&room);
  const uint32_t after = mask();
  EXPECT_EQ(after & before, before) << "a report the toolkit asked for was dropped";
  EXPECT_NE(after & XCB_EVENT_MASK_VISIBILITY_CHANGE, 0u);
}

TEST_F(CoveredWindowTest, AHiddenWindowKeepsItsStateAndIsFollowedWhenShownAgain) {
  QWidget room;
  ShowAt(room, {100, 100, 300, 200});
  client::CoveredWindow* cover = client::CoveredWindow::Of(&room);
  QWidget other;
  ShowAt(other, {0, 0, 800, 600});
  ASSERT_TRUE(Covered(cover, true));
  // Hidden (or minimised) it is not told as seen: the views of a window not
  // shown are the browser's to stop.
  room.hide();
  EXPECT_TRUE(cover->covered());
  // Mapped again it keeps its place in the stack, under the other window.
  ShowAt(room, {100, 100, 300, 200});
  room.raise();
  EXPECT_TRUE(Covered(cover, false));
  other.raise();
  EXPECT_TRUE(Covered(cover, true));
}

}  // namespace
