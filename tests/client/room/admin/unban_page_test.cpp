// The unban page over the fake HTTP server: opened afresh for the room of
// each show, its values percent-encoded, and the password hash it carries
// never written to the daily log.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/room/admin/AdminWindows.h"
#include "client/room/admin/DialogRules.h"
#include "client/room/admin/UnbanDialog.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/peer/HttpFixture.h"

namespace client::room::admin {
namespace {

using client::room::testing::WaitFor;

// Runs the unban dialog against a local fake HTTP server and looks at the requests that arrive.
// AdminWindows receives an exec callback in its setup, which takes the place of the blocking modal
// run and lets the test wait, press keys and hide the dialog. LogHolds searches the files of the
// log folder beside the executable for a text and answers false when that folder does not exist.
bool LogHolds(const std::string& text) {
  const auto folder = platform::executable_folder() / "log";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(UnbanPage, EachShowOpensTheShownRoomsPageEncoded) {
  fakepeer::HttpFixture http;
  http.put_page("/DeblockInfo.aspx", "<html><body>解封</body></html>", "text/html; charset=utf-8");
  const std::u16string endpoint = platform::from_utf8(http.base_url() + "/DeblockInfo.aspx?");
  // Holds &, =, / and a blank, which have to arrive as %26, %3D, %2F and %20.
  const std::u16string hash = u"unban&hash=7e/ 9";
  QWidget main;
  AdminWindows::Setup setup;
  setup.main = &main;
  // Lives outside the callback, which captures it by reference, so the count goes on from the
  // first show to the second.
  size_t shows = 0;
  setup.exec = [&](QDialog& d) {
    d.show();
    ++shows;
    // Waits for one request per show so far; hiding the dialog earlier could end the show before
    // its page was asked for.
    EXPECT_TRUE(WaitFor([&] { return http.requests("/DeblockInfo.aspx").size() >= shows; }));
    d.hide();
    return 0;
  };
  AdminWindows windows(std::move(setup));
  windows.ShowUnban(UnbanPageUrl(endpoint, 7001, 1001, hash));
  // Goes through the same windows object with another room, so a page kept from the first show
  // would appear as a missing or wrong request.
  windows.ShowUnban(UnbanPageUrl(endpoint, 7002, 1001, hash));
  const auto requests = http.requests("/DeblockInfo.aspx");
  // Exactly two requests, one per show; the ASSERT also guards the indexing below.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/DeblockInfo.aspx?RoomID=7001&userId=1001&userpass=unban%26hash%3D7e%2F%209");
  EXPECT_EQ(requests[1].target, "/DeblockInfo.aspx?RoomID=7002&userId=1001&userpass=unban%26hash%3D7e%2F%209");
  ASSERT_NE(windows.unban_dialog(), nullptr);
  EXPECT_EQ(windows.unban_dialog()->windowTitle(), QStringLiteral("解封"));
  // Looks for the hash both as given and as encoded in the address, since a logged address would
  // hold the second form.
  EXPECT_FALSE(LogHolds("unban&hash"));
  EXPECT_FALSE(LogHolds("unban%26hash"));
}

// The page keeps the keys once it has the focus: Esc pressed in it (through
// its focus proxy) still closes the modal dialog, so the room is not left
// blocked behind it.
TEST(UnbanPage, EscInThePageClosesTheDialog) {
  fakepeer::HttpFixture http;
  http.put_page("/DeblockInfo.aspx", "<html><body><input id=q autofocus>解封</body></html>",
                "text/html; charset=utf-8");
  const std::u16string endpoint = platform::from_utf8(http.base_url() + "/DeblockInfo.aspx?");
  QWidget main;
  AdminWindows::Setup setup;
  setup.main = &main;
  bool closed = false;
  setup.exec = [&](QDialog& d) {
    auto* unban = dynamic_cast<UnbanDialog*>(&d);
    // EXPECT with an explicit return, because ASSERT macros return without a value and do not
    // compile in a callback that returns int.
    EXPECT_NE(unban, nullptr);
    if (unban == nullptr) return 0;
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(WaitFor([&] { return http.requests("/DeblockInfo.aspx").size() == 1; }));
    // The web view has no focus proxy until its page widget exists, so the test waits for it
    // before reading the pointer.
    EXPECT_TRUE(WaitFor([&] { return unban->wb()->focusProxy() != nullptr; }));
    QWidget* proxy = unban->wb()->focusProxy();
    if (proxy == nullptr) return 0;
    // A widget receives the keyboard focus only in the active window, so this comes before
    // setFocus.
    d.activateWindow();
    proxy->setFocus();
    EXPECT_TRUE(WaitFor([&] { return proxy->hasFocus(); }));
    // Sent to the page's proxy; a key sent to the dialog itself would exercise just the ordinary
    // Esc handling of QDialog.
    QTest::keyClick(proxy, Qt::Key_Escape);
    // Recorded before the hide below, which would otherwise make the dialog invisible whether or
    // not Esc had worked.
    closed = WaitFor([&] { return !d.isVisible(); });
    d.hide();
    return d.result();
  };
  AdminWindows windows(std::move(setup));
  windows.ShowUnban(UnbanPageUrl(endpoint, 7001, 1001, u"hash"));
  // The flag starts out false, so leaving the callback early also fails here.
  EXPECT_TRUE(closed) << "Esc in the page left the dialog open";
}

}  // namespace
}  // namespace client::room::admin
