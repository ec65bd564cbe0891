// The item page browser on local pages: picks, its own navigation, appended
// HTML and its keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <fstream>
#include <memory>
#include <vector>

#include "client/widgets/HtmlItemView.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace {

using client::HtmlItemView;

constexpr int kLimitMs = 30000;

// The application of this process's main (widget_app_main.cpp).
QApplication& app() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// Runs `script` in the page's own world and waits for its answer.
QVariant Eval(HtmlItemView& view, const QString& script) {
  QVariant out;
  bool done = false;
  view.page()->runJavaScript(script, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  testsupport::WaitServingEvents([&] { return done; }, kLimitMs);
  return out;
}

class ItemView : public ::testing::Test {
 protected:
  ItemView() : app_(app()), holder_(std::make_unique<HtmlItemView>()), view_(*holder_) {}
  void SetUp() override {
    std::ofstream(dir_ / "items.html")
        << "<html><body style='margin:0'>"
           "<a id=emo href='vxp://Emotion=12|smile'>e</a>"
           "<a id=face href='vxp://Face/x=7'>f</a>"
           "<a id=gift href='vxp://Gift=4'>g</a>"
           "<a id=bad href='vxp://Seal=abc'>s</a>"
           "<p id=text>Some words to select</p>"
           "</body></html>";
    view_.resize(300, 200);
    view_.OnSelect = [this](int32_t id) { picks_.push_back(id); };
    view_.show();
  }

  bool Load(const QString& address) {
    QSignalSpy finished(&view_, &QWebEngineView::loadFinished);
    view_.Init(address);
    return finished.wait(kLimitMs);
  }
  QString Page() const { return QUrl::fromLocalFile(QString::fromStdString((dir_ / "items.html").string())).toString(); }
  void Click(const char* id) {
    const size_t before = picks_.size();
    Eval(view_, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    testsupport::WaitServingEvents([&] { return picks_.size() > before; }, kLimitMs);
  }

  QApplication& app_;
  testing_support::TempDir dir_;
  std::unique_ptr<HtmlItemView> holder_;
  HtmlItemView& view_;
  std::vector<int32_t> picks_;
};

TEST_F(ItemView, AClickOnAnItemLinkReportsItsNumberAndDoesNotNavigate) {
  ASSERT_TRUE(Load(Page()));
  struct Case {
    const char* id;
    int32_t reported;
    const char16_t* type;
  };
  const Case cases[] = {{"emo", 12, u"Emotion"}, {"face", 7, u"Face"}, {"gift", 0, u""}, {"bad", 0, u"Seal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const size_t before = picks_.size();
    Click(c.id);
    ASSERT_EQ(picks_.size(), before + 1);
    EXPECT_EQ(picks_.back(), c.reported);
    EXPECT_EQ(view_.TargetId(), c.reported);
    EXPECT_EQ(view_.TargetType(), c.type);
    EXPECT_EQ(view_.url().toString(), Page());
  }
  // A script that sends the page to an item link goes nowhere either.
  Eval(view_, QStringLiteral("location.href = 'vxp://Face=5'"));
  // The page is still there: nothing was navigated.
  EXPECT_EQ(Eval(view_, QStringLiteral("document.getElementById('emo') !== null")).toBool(), true);
}

TEST_F(ItemView, APageScriptCannotForgeAPickWithAConsoleLine) {
  ASSERT_TRUE(Load(Page()));
  // Console lines as the catcher's, without the word only its source holds.
  for (const char* forged : {"\\u0001chamberly-item vxp://Emotion=5", "\\u0001chamberly-link vxp://Emotion=5",
                             "\\u0001chamberly-link 00000000 vxp://Emotion=5"}) {
    Eval(view_, QStringLiteral("console.info('%1')").arg(QLatin1String(forged)));
  }
  // A real click after them is the first pick.
  Click("emo");
  ASSERT_FALSE(picks_.empty());
  EXPECT_EQ(picks_, std::vector<int32_t>{12});
}

TEST_F(ItemView, InitShowsABlankPageForNoAddressAndNeverReportsItself) {
  ASSERT_TRUE(Load(Page()));
  ASSERT_TRUE(Load(QString()));
  EXPECT_EQ(view_.url().toString(), QStringLiteral("about:blank"));
  // An item link given to Init is not a pick (and is not navigated).
  view_.Init(QStringLiteral("vxp://Face=3"));
  ASSERT_TRUE(Load(Page()));
  EXPECT_TRUE(picks_.empty());
  // And text appended after it still goes into the page shown.
  view_.AppendHtml(QStringLiteral("<i id=late>late</i>"));
  EXPECT_TRUE(testsupport::WaitServingEvents(
      [&] { return Eval(view_, QStringLiteral("!!document.getElementById('late')")).toBool(); }, kLimitMs));
}

TEST_F(ItemView, AppendedHtmlGoesAtTheEndInOrderAndScrollsWhenAsked) {
  for (bool scroll : {true, false}) {
    SCOPED_TRACE(scroll ? "scrolling" : "not scrolling");
    // A view of its own for each case: loading the address a view shows
    // again counts as a reload, and a reload may bring back the scroll
    // position of the case before.
    HtmlItemView view;
    view.resize(300, 200);
    view.show();
    view.SetEnableScroll(scroll);
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.Init(Page());
    // Written before the page has loaded: kept and added once it has.
    view.AppendHtml(QStringLiteral("<div class=n style='height:400px'>one</div>"));
    ASSERT_TRUE(finished.wait(kLimitMs));
    view.AppendHtml(QStringLiteral("<div class=n style='height:400px'>two 'quoted' \"text\" 中文</div>"));
    ASSERT_TRUE(testsupport::WaitServingEvents(
        [&] { return Eval(view, QStringLiteral("document.querySelectorAll('.n').length")).toInt() == 2; },
        kLimitMs));
    EXPECT_EQ(Eval(view, QStringLiteral("Array.from(document.querySelectorAll('.n')).map(e=>e.textContent).join('/')"))
                  .toString(),
              QString::fromUtf8("one/two 'quoted' \"text\" 中文"));
    EXPECT_EQ(Eval(view, QStringLiteral("document.body.lastElementChild.textContent")).toString().left(3),
              QStringLiteral("two"));
    const int y = Eval(view, QStringLiteral("window.scrollY")).toInt();
    if (scroll) {
      EXPECT_GT(y, 500);
    } else {
      EXPECT_EQ(y, 0);
    }
  }
}

TEST_F(ItemView, KeysForReloadAndFindAreSwallowedSelectAllAndCopyAct) {
  struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    bool handled;
  };
  const KeyCase keys[] = {{Qt::Key_F5, Qt::NoModifier, true},     {Qt::Key_F, Qt::ControlModifier, true},
                          {Qt::Key_A, Qt::ControlModifier, true}, {Qt::Key_C, Qt::ControlModifier, true},
                          {Qt::Key_A, Qt::NoModifier, false},     {Qt::Key_F, Qt::NoModifier, false},
                          {Qt::Key_F4, Qt::NoModifier, false}};
  for (const auto& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
    EXPECT_EQ(view_.HandleKey(press), k.handled) << k.key;
  }
  ASSERT_TRUE(Load(Page()));
  ASSERT_NE(view_.focusProxy(), nullptr);
  view_.setFocus();
  // Ctrl+A typed into the browser selects the page.
  QTest::keyClick(view_.focusProxy(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(testsupport::WaitServingEvents(
      [&] { return Eval(view_, QStringLiteral("window.getSelection().toString()")).toString().contains(
                QStringLiteral("Some words")); },
      kLimitMs));
  // F5 does not load the page again.
  QSignalSpy started(&view_, &QWebEngineView::loadStarted);
  QTest::keyClick(view_.focusProxy(), Qt::Key_F5);
  Eval(view_, QStringLiteral("1"));
  EXPECT_EQ(started.count(), 0);
  EXPECT_TRUE(picks_.empty());
}

TEST_F(ItemView, SizesAndBackColourAreKept) {
  EXPECT_EQ(view_.ItemWidth, 48);
  EXPECT_EQ(view_.ItemHeight, 24);
  EXPECT_EQ(view_.MarginLeft + view_.MarginTop + view_.MarginRight + view_.MarginBottom, 0);
  EXPECT_TRUE(view_.EnableScroll());
  EXPECT_EQ(view_.TargetId(), 0);
  view_.SetBackColor(QColor(10, 20, 30));
  EXPECT_EQ(view_.BackColor(), QColor(10, 20, 30));
}

}  // namespace
