// Clicks and keys on a real chat view: link events and marks, the context
// menu (shown through a seam, never run), and the keys that must do nothing.

#include <gtest/gtest.h>

#include <QMenu>
#include <QWebEnginePage>
#include <vector>

#include "client/room/chat/ChatView.h"
#include "client/room/RoomController.h"
#include "tests/client/room/WebEngineSupport.h"

namespace client::room {
namespace {

using testing::Html;
using testing::Loaded;
using testing::Middle;
using testing::WaitFor;

// Real mouse and key events are sent to a shown web view, and the tests check what comes back:
// link events through the handler given to Init, menus through popup_menu, and the page's own
// html. The fixture appends events and menus to vectors, with Shown as the copy of one menu. The
// page answers asynchronously, so a test waits until the expected entry has arrived before it
// reads it.
struct Shown {
  QStringList items;
  std::vector<bool> enabled;
};

class ClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.Init(BoundLinkKinds(ViewRole::Private), [this](const LinkEvent& e) { events.push_back(e); });
    // Running the menu would block until someone closed it. Its texts and enabled states are
    // copied here because the tests read them after this call has returned.
    view.popup_menu = [this](QMenu& menu, const QPoint&) {
      Shown s;
      for (QAction* a : menu.actions()) {
        s.items.push_back(a->text());
        s.enabled.push_back(a->isEnabled());
      }
      menus.push_back(s);
    };
    view.resize(700, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(Loaded(view));
    // Mouse and key events go to the focus proxy, the web engine's own input widget, which may not
    // exist yet when the view is first shown.
    ASSERT_TRUE(WaitFor([&] { return view.focusProxy() != nullptr; }));
  }

  // ASSERT_TRUE leaves only this helper: after a missing id the test goes on and stops at its own
  // wait for an event.
  void Click(const QString& id, Qt::MouseButton button = Qt::LeftButton) {
    const auto at = Middle(view, id);
    ASSERT_TRUE(at) << id.toStdString();
    QTest::mouseClick(view.focusProxy(), button, {}, *at);
  }

  ChatView view;
  std::vector<LinkEvent> events;
  std::vector<Shown> menus;
};

TEST_F(ClickTest, AWelcomeLinkFiresAndIsMarkedDone) {
  view.AppendHtml(u"<a id=49welcome href=\"http://param/Welcome/49/%E6%AC%A2%E8%BF%8E%20a\">欢迎!</a>");
  Click("49welcome");
  ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].kind, LinkEvent::Kind::TransLogin);
  EXPECT_EQ(events[0].args, std::vector<std::u16string>{u"欢迎 a"});
  // The link number 49 is left out of the address, and the greeting stays percent-encoded here
  // while args holds it decoded.
  EXPECT_EQ(events[0].address, u"http://param/Welcome/%E6%AC%A2%E8%BF%8E%20a");
  const QString html = Html(view);
  EXPECT_TRUE(html.contains("已欢迎")) << html.toStdString();
  // Without its href the link cannot fire a second time.
  EXPECT_FALSE(html.contains("href")) << html.toStdString();
  EXPECT_TRUE(html.contains("id=\"49\"")) << html.toStdString();
  EXPECT_EQ(view.page()->url(), QUrl(QStringLiteral("chamberly-chat://view/")));
}

TEST_F(ClickTest, AnAskMicAnswerGreysThePair) {
  view.AppendHtml(
      u"<div>请求：<a id=6AskMic href=\"http://param/AskMic/6/1/12345\">允许</a> "
      u"<a id=7AskMic href=\"http://param/AskMic/7/0/12345\">拒绝</a></div>");
  Click("6AskMic");
  ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].kind, LinkEvent::Kind::AskAcceptMic);
  EXPECT_EQ(events[0].args, (std::vector<std::u16string>{u"1", u"12345"}));
  // This is #C6CACA as the page reports it. For this kind the event goes out before the marks are
  // made, so the page is polled until both links are grey.
  ASSERT_TRUE(WaitFor([&] { return Html(view).count("rgb(198, 202, 202)") == 2; }))
      << Html(view).toStdString();
  EXPECT_FALSE(Html(view).contains("href"));
}

TEST_F(ClickTest, UserLinksSelectOnALeftClickAndOpenTheUserMenuOnARightClick) {
  view.AppendHtml(
      u"<a id=u href=\"http://paramuser/2002\">客</a> <a id=z href=\"http://paramuser/0\">零</a> text");
  Click("u");
  ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].kind, LinkEvent::Kind::Select);
  EXPECT_EQ(events[0].address, u"http://paramuser/2002");
  Click("u", Qt::RightButton);
  ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1].kind, LinkEvent::Kind::PopupUserMenu);
  EXPECT_EQ(events[1].number, 2002);
  EXPECT_TRUE(menus.empty());
  // User 0 is nobody: the view's own menu, lines shown, nothing selected.
  Click("z", Qt::RightButton);
  ASSERT_TRUE(WaitFor([&] { return !menus.empty(); }));
  EXPECT_EQ(menus[0].items, (QStringList{"全选", "复制", "清除"}));
  EXPECT_EQ(menus[0].enabled, (std::vector<bool>{true, false, true}));
  // Ctrl+A selects everything: now "复制" is enabled too.
  QTest::keyClick(view.focusProxy(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return view.page()->hasSelection(); }));
  Click("z", Qt::RightButton);
  ASSERT_TRUE(WaitFor([&] { return menus.size() == 2; }));
  EXPECT_EQ(menus[1].enabled, (std::vector<bool>{true, true, true}));
  // Neither right click on user 0 sent an event.
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ClickTest, ReloadAndFindKeysDoNothing) {
  view.AppendHtml(u"<span id=s>line</span>");
  ASSERT_TRUE(Middle(view, "s"));
  int starts = 0;
  // Connected after the load in SetUp has finished, so a start counted here can only come from a
  // new load.
  QObject::connect(view.page(), &QWebEnginePage::loadStarted, [&] { ++starts; });
  QTest::keyClick(view.focusProxy(), Qt::Key_F5);
  QTest::keyClick(view.focusProxy(), Qt::Key_F, Qt::ControlModifier);
  // A round trip through the page: keys sent before it were handled.
  EXPECT_EQ(testing::Lines(view), QStringList{"line"});
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(view.document_loaded());
}

}  // namespace
}  // namespace client::room
