// The chat view in a real page: the document, early appends, the automatic
// clear, and hostile fragments that must stay inert lines of text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "client/room/chat/ChatPageSetup.h"
#include "client/room/chat/ChatView.h"
#include "client/widgets/CoveredWindow.h"
#include "platform/Settings.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/peer/HttpFixture.h"

namespace client::room {
namespace {

using testing::Html;
using testing::Lines;
using testing::Loaded;
using testing::Pictures;
using testing::WaitFor;

// A 1x1 PNG.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(ChatView, WithoutTheArtLibraryThePageIsBlankButWorks) {
  const auto before = platform::settings();
  QTemporaryDir empty;
  platform::replace_settings(before->with("Paths", "ProgramFolder", empty.path().toStdString()));
  EXPECT_TRUE(ChatViewDocument().contains("<head><meta http-equiv=\"Content-Security-Policy\""));
  EXPECT_TRUE(ChatViewDocument().contains("<body></body>"));
  ChatView view;
  ASSERT_TRUE(Loaded(view));
  view.AppendHtml(u"<b>一行</b>");
  EXPECT_EQ(Lines(view), QStringList{QStringLiteral("一行")});
  platform::replace_settings(*before);
  // With the library the template's style is there.
  EXPECT_TRUE(ChatViewDocument().contains("Noto Sans CJK"));
}

TEST(ChatView, AppendsBeforeTheDocumentLoadedAreShownInOrder) {
  ChatView view;
  ASSERT_FALSE(view.document_loaded());
  for (int i = 0; i < 5; ++i) view.AppendHtml(u"<span>" + std::u16string(1, u'a' + i) + u"</span>");
  EXPECT_EQ(Lines(view), (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(ChatView, The151stLineLeavesSixLines) {
  ChatView view;
  ASSERT_TRUE(Loaded(view));
  for (int i = 1; i <= 151; ++i) view.AppendHtml(u"<i>" + QString::number(i).toStdU16String() + u"</i>");
  EXPECT_LE(view.longest_queue(), 156u);
  EXPECT_EQ(Lines(view), (QStringList{"146", "147", "148", "149", "150", "151"}));
  view.ClearView();
  EXPECT_TRUE(Lines(view).isEmpty());
}

struct Row {
  const char* name;
  std::u16string fragment;
  QString text;  // the line's text as shown
};

TEST(ChatView, HostileFragmentsStayInertLinesOfText) {
  fakepeer::HttpFixture http;
  http.put_file("p.png", std::string_view(kPng.constData(), kPng.size()));
  QTemporaryDir root;
  const QString pics = root.path() + "/pics";
  WriteFile(pics + "/ok.png", kPng);
  WriteFile(root.path() + "/secret.png", kPng);
  SetChatPicturePolicy({{std::filesystem::path(pics.toStdString())}, {"sites.example"}});
  const std::u16string base = QString::fromStdString(http.base_url()).toStdU16String();
  const std::u16string pics16 = pics.toStdU16String();

  const std::vector<Row> rows = {
      {"script", u"[R01]<script>document.title='pwn'</script>", "[R01]"},
      {"onerror", u"[R02]<img src=x onerror=\"document.title='pwn'\">", "[R02]"},
      {"unclosed div", u"[R03]<div>open", "[R03]open"},
      {"unclosed comment", u"[R04]<!-- never closed", "[R04]"},
      {"closing the body", u"[R05]</div></body></html>after", "[R05]after"},
      {"meta refresh", u"[R06]<meta http-equiv=\"refresh\" content=\"0;url=" + base + u"/ok\">", "[R06]"},
      {"base", u"[R07]<base href=\"" + base + u"/\"><a href=\"ok\">x</a>", "[R07]x"},
      {"iframe", u"[R08]<iframe src=\"" + base + u"/ok\"></iframe>", "[R08]"},
      {"form", u"[R09]<form action=\"" + base + u"/ok\"><input value=v>in form</form>", "[R09]"},
      {"style", u"[R10]<style>body{display:none}</style>", "[R10]"},
      {"javascript link", u"[R11]<a id=jslink href=\"javascript:document.title='pwn'\">js</a>", "[R11]js"},
      {"new window link", u"[R12]<a id=blanklink href=\"" + base + u"/ok\" target=_blank>blank</a>",
       "[R12]blank"},
      {"system file", u"[R13]<img src=\"file:///etc/hostname\">", "[R13]"},
      {"leaving the folder", u"[R14]<img src=\"file://" + pics16 + u"/Res/../../secret.png\">", "[R14]"},
      {"foreign host", u"[R15]<img src=\"" + base + u"/files/p.png\">", "[R15]"},
      {"policy folder", u"[R16]<img id=okpic src=\"file://" + pics16 + u"/ok.png\">", "[R16]"},
      {"quote", u"[R17]a\"b'c", "[R17]a\"b'c"},
      {"backslash", u"[R18]a\\b\\\\c", "[R18]a\\b\\\\c"},
      {"backtick", u"[R19]a`b${x}`", "[R19]a`b${x}`"},
      {"script end tag", u"[R20]x</script>y", "[R20]xy"},
      {"placeholders", u"[R21]%1 %2 %%1", "[R21]%1 %2 %%1"},
      {"line separator", u"[R22]a\u2028b\u2029c", QString::fromUtf16(u"[R22]a\u2028b\u2029c")},
      {"lone surrogate", std::u16string(u"[R23]a") + char16_t(0xD800) + u"b",
       QString::fromUtf16(u"[R23]a\uFFFDb")},
      {"nul", std::u16string(u"[R24]a") + char16_t(0) + u"b", "[R24]ab"},
  };

  ChatView view;
  view.resize(800, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(Loaded(view));
  const QString title = view.page()->title();
  const QUrl url = view.page()->url();
  int load_starts = 0;
  QObject::connect(view.page(), &QWebEnginePage::loadStarted, [&] { ++load_starts; });
  const int windows = QApplication::topLevelWidgets().size();

  for (const Row& row : rows) view.AppendHtml(row.fragment);
  // Click the two links that would run a script or open a window.
  for (const QString id : {"jslink", "blanklink"}) {
    const auto at = testing::Middle(view, id);
    ASSERT_TRUE(at) << id.toStdString();
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, *at);
  }
  // Let the pictures settle: the policy folder's loads.
  ASSERT_TRUE(WaitFor([&] {
    for (const QVariant& p : Pictures(view)) {
      const QVariantList pair = p.toList();
      if (pair.value(0).toString().endsWith("ok.png") && pair.value(1).toInt() == 1) return true;
    }
    return false;
  }));

  const QStringList lines = Lines(view);
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(lines[static_cast<qsizetype>(i)].toStdString(), rows[i].text.toStdString());
    const QString marker = rows[i].text.left(5);
    for (qsizetype k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].contains(marker), k == static_cast<qsizetype>(i)) << "line " << k;
    }
  }
  // Nothing else than the policy folder's picture showed.
  for (const QVariant& p : Pictures(view)) {
    const QVariantList pair = p.toList();
    SCOPED_TRACE(pair.value(0).toString().toStdString());
    EXPECT_EQ(pair.value(1).toInt(), pair.value(0).toString().endsWith("/ok.png") ? 1 : 0);
  }
  const QString html = Html(view);
  // A picture that does not load takes no room (no broken sign).
  EXPECT_EQ(html.count("<img"), html.count("alt=\"\""));
  for (const char* gone : {"<script", "<style", "<meta", "<base", "<iframe", "<form", "<input"}) {
    EXPECT_FALSE(html.contains(gone)) << gone;
  }
  EXPECT_EQ(view.page()->title(), title);
  EXPECT_EQ(view.page()->url(), url);
  EXPECT_EQ(load_starts, 0);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  EXPECT_EQ(http.count("/ok"), 0u);
  EXPECT_EQ(http.count("/files/p.png"), 0u);
  EXPECT_GT(ChatRequestCountsNow().blocked, 0);
}

// Pictures on a host of the policy that answer with a redirect to another
// host: the viewer never asks that other host.
TEST(ChatView, ARedirectedPictureNeverReachesAForeignHost) {
  fakepeer::HttpFixture allowed;  // 127.0.0.1, a host of the policy
  fakepeer::HttpFixture foreign;  // reached as "localhost", not a host of the policy
  allowed.put_file("p.png", std::string_view(kPng.constData(), kPng.size()));
  foreign.put_file("f.png", std::string_view(kPng.constData(), kPng.size()));
  SetChatPicturePolicy({{}, {"127.0.0.1"}});
  const std::string foreign_base = "http://localhost:" + foreign.base_url().substr(foreign.base_url().rfind(':') + 1);
  const auto u16 = [](const std::string& s) { return QString::fromStdString(s).toStdU16String(); };
  // The page's own rule names the policy's hosts only; it holds for
  // redirects too.
  const QByteArray document = ChatViewDocument();
  EXPECT_TRUE(document.contains("img-src file: http://127.0.0.1:* https://127.0.0.1:*;")) << document.left(400).toStdString();
  EXPECT_FALSE(document.contains(" http: ")) << document.left(400).toStdString();
  // A policy host that could end the rule's list is left out of it.
  SetChatPicturePolicy({{}, {"127.0.0.1", "evil.example; script-src *", "x y"}});
  EXPECT_TRUE(ChatViewDocument().contains("img-src file: http://127.0.0.1:* https://127.0.0.1:*;"));
  SetChatPicturePolicy({{}, {"127.0.0.1"}});

  ChatView view;
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(Loaded(view));
  view.AppendHtml(u"<img src=\"" + u16(allowed.base_url()) + u"/redirect-to?url=" +
                  u16(QUrl::toPercentEncoding(QString::fromStdString(foreign_base + "/files/f.png")).toStdString()) +
                  u"\">");
  view.AppendHtml(u"<img src=\"" + u16(foreign_base) + u"/files/f.png?direct\">");
  view.AppendHtml(u"<img src=\"" + u16(allowed.base_url()) + u"/files/p.png\">");
  // Every picture has ended (loaded or failed), read in our own world.
  bool complete = false;
  ASSERT_TRUE(WaitFor([&] {
    bool answered = false;
    view.page()->runJavaScript(
        QStringLiteral("document.images.length === 3 && Array.prototype.every.call(document.images, function (i) { "
                       "return i.complete; })"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
          complete = v.toBool();
          answered = true;
        });
    testsupport::WaitServingEvents([&] { return answered; }, testing::kDeadlineMs);
    return complete;
  }));
  EXPECT_EQ(allowed.count("/redirect-to"), 1u);
  EXPECT_EQ(allowed.count("/files/p.png"), 1u);
  EXPECT_EQ(foreign.count("/files/f.png"), 0u);
  // The policy's own picture shows.
  bool shown = false;
  for (const QVariant& p : Pictures(view)) {
    const QVariantList pair = p.toList();
    if (pair.value(0).toString().endsWith("/files/p.png")) shown = pair.value(1).toInt() == 1;
  }
  EXPECT_TRUE(shown);
}

// The page's renderer process ends (killed here by its pid, a child of this
// test): the view loads its page again and shows the lines it keeps, then
// the lines that come after.
TEST(ChatView, AfterItsRendererEndsTheViewShowsItsLinesAgain) {
  ChatView view;
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(Loaded(view));
  view.AppendHtml(u"<b>甲</b>");
  view.AppendHtml(u"<b>乙</b>");
  ASSERT_EQ(Lines(view), (QStringList{"甲", "乙"}));
  const qint64 renderer = view.page()->renderProcessPid();
  ASSERT_GT(renderer, 0);
  QSignalSpy ended(view.page(), &QWebEnginePage::renderProcessTerminated);
  ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return ended.count() > 0; }));
  view.AppendHtml(u"<b>丙</b>");
  QStringList lines;
  EXPECT_TRUE(WaitFor([&] {
    if (!view.document_loaded()) return false;
    lines = Lines(view);
    return lines == QStringList{"甲", "乙", "丙"};
  })) << lines.join('|').toStdString();
}

// The page of a view whose window is wholly covered draws nothing (its
// pictures stop moving); its lines go on arriving and show once it is seen.
// A view hidden, or shown while its window is covered, stays undrawn.
TEST(ChatView, AViewDrawsOnlyWhileItsWindowIsNotCovered) {
  QWidget window;
  window.resize(400, 300);
  auto* view = new ChatView(&window);
  view->resize(400, 300);
  window.show();
  ASSERT_TRUE(Loaded(*view));
  ASSERT_TRUE(view->page()->isVisible());
  CoveredWindow* cover = CoveredWindow::Of(view);

  cover->SetCovered(true);
  EXPECT_FALSE(view->page()->isVisible());
  view->AppendHtml(u"<b>甲</b>");
  EXPECT_EQ(Lines(*view), QStringList{"甲"});
  cover->SetCovered(false);
  EXPECT_TRUE(view->page()->isVisible());

  view->hide();
  cover->SetCovered(true);
  cover->SetCovered(false);
  EXPECT_FALSE(view->page()->isVisible()) << "a hidden view drew once its window was seen";
  cover->SetCovered(true);
  view->show();
  EXPECT_FALSE(view->page()->isVisible()) << "a view shown in a covered window drew";
  cover->SetCovered(false);
  EXPECT_TRUE(view->page()->isVisible());
  EXPECT_EQ(Lines(*view), QStringList{"甲"});
}

TEST(ChatView, AWebPageViewGoesOnlyToHttpAddresses) {
  fakepeer::HttpFixture http;
  const QUrl ok(QString::fromStdString(http.base_url() + "/ok"));
  // "file:///http" holds the word but is no web address.
  ChatView view;
  view.InitEx("file:///http");
  int finished = 0;
  QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool) { ++finished; });
  ASSERT_TRUE(WaitFor([&] { return finished == 1; }));
  EXPECT_NE(view.page()->url(), QUrl("file:///http"));
  view.page()->load(ok);
  ASSERT_TRUE(WaitFor([&] { return finished == 2; }));
  EXPECT_EQ(view.page()->url(), ok);
  EXPECT_EQ(http.count("/ok"), 1u);
  view.page()->load(QUrl("file:///etc/hostname"));
  ASSERT_TRUE(WaitFor([&] { return finished == 3; }));
  EXPECT_EQ(view.page()->url(), ok);
}

TEST(ChatView, ChromiumFlagsKeepWhatTheyHeld) {
  EXPECT_EQ(WithChromiumFlag("", "--process-per-site"), "--process-per-site");
  EXPECT_EQ(WithChromiumFlag("--disable-gpu", "--process-per-site"), "--disable-gpu --process-per-site");
  EXPECT_EQ(WithChromiumFlag("--process-per-site --disable-gpu", "--process-per-site"),
            "--process-per-site --disable-gpu");
}

}  // namespace
}  // namespace client::room
