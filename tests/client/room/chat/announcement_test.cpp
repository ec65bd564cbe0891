// The announcement: the title moves up a pixel a step, only while it has
// text, is shown and is not hovered; the editor opens for those allowed and
// sends its lines, each ended by CRLF.

#include <gtest/gtest.h>

#include <QCursor>
#include <QEnterEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "tests/client/room/QtTestApp.h"
#include "tests/support/EventLoopWait.h"
#include "client/room/chat/AnnouncementFrame.h"

namespace client::room {
namespace {

class AnnouncementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

bool RowHasRed(const QImage& image, int y) {
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, y);
    if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
  }
  return false;
}

// How far apart the first and the last red rows are (device pixels; 0
// without any).
int RedSpan(ScrollingText& text) {
  const QImage grab = text.grab().toImage();
  int first = -1;
  int last = -1;
  for (int y = 0; y < grab.height(); ++y) {
    if (!RowHasRed(grab, y)) continue;
    if (first < 0) first = y;
    last = y;
  }
  return first < 0 ? 0 : last - first;
}

TEST_F(AnnouncementTest, StepsMoveTheTextUpFromTheBottom) {
  ScrollingText text;
  text.resize(200, 40);
  text.SetLines({"公告 title"});
  for (int i = 0; i < 10; ++i) text.step();
  EXPECT_EQ(text.offset(), 10);
  const QImage grab = text.grab().toImage();
  const qreal ratio = grab.devicePixelRatio();
  int first_red = -1;
  for (int y = 0; y < grab.height(); ++y) {
    if (RowHasRed(grab, y)) {
      first_red = y;
      break;
    }
  }
  EXPECT_GE(first_red, static_cast<int>(30 * ratio));
  EXPECT_TRUE(RowHasRed(grab, grab.height() - 1) || RowHasRed(grab, grab.height() - 2));

  // Gone at the top, it comes in again.
  for (int i = 0; i < 200; ++i) text.step();
  EXPECT_LT(text.offset(), 200);
}

TEST_F(AnnouncementTest, ALineWiderThanTheBoxWrapsInsteadOfBeingCut) {
  ScrollingText text;
  text.resize(120, 100);
  text.SetLines({"股市直播间：今天一起看大盘"});  // about 210 pixels of text
  const int spacing = text.fontMetrics().lineSpacing();
  // Up until the whole text is inside the box.
  for (int i = 0; i < 2 * spacing + 10; ++i) text.step();
  // Two rows of text, not one cut off at the right edge.
  EXPECT_GT(RedSpan(text), static_cast<int>(1.5 * spacing * text.devicePixelRatioF()));
}

TEST_F(AnnouncementTest, TheTextIsLaidOutAgainWhenTheBoxWidthTheFontOrTheLinesChange) {
  ScrollingText text;
  text.resize(400, 100);
  text.show();
  text.SetLines({"股市直播间：今天一起看大盘"});
  const int spacing = text.fontMetrics().lineSpacing();
  for (int i = 0; i < 3 * spacing; ++i) text.step();
  const int one_row = RedSpan(text);
  ASSERT_GT(one_row, 0);
  ASSERT_LT(one_row, spacing * text.devicePixelRatioF());

  // Narrower, the same line takes two rows.
  text.resize(120, 100);
  EXPECT_GT(RedSpan(text), static_cast<int>(1.5 * spacing * text.devicePixelRatioF()));

  // A larger font, a taller text.
  text.resize(400, 100);
  const int before = RedSpan(text);
  QFont large = text.font();
  large.setPixelSize(32);
  text.setFont(large);
  EXPECT_GT(RedSpan(text), before);

  // New lines: the old text is gone, the new one comes in from the bottom.
  text.SetLines({"新公告", "第二行"});
  EXPECT_EQ(RedSpan(text), 0);
  for (int i = 0; i < 100; ++i) text.step();
  EXPECT_GT(RedSpan(text), text.fontMetrics().lineSpacing());
}

TEST_F(AnnouncementTest, ATextTooTallForOnePictureStillShows) {
  ScrollingText text;
  text.resize(200, 60);
  QStringList lines;
  for (int i = 0; i < 2000; ++i) lines << QStringLiteral("第%1行").arg(i);
  text.SetLines(lines);
  for (int i = 0; i < 200; ++i) text.step();
  EXPECT_GT(RedSpan(text), 0);
  EXPECT_EQ(text.offset(), 200);
}

TEST_F(AnnouncementTest, MovesOnlyWithTextShownAndNotHovered) {
  ScrollingText text;
  text.resize(200, 40);
  EXPECT_FALSE(text.running());
  text.SetLines({"x"});
  EXPECT_FALSE(text.running());  // not shown
  text.show();
  EXPECT_TRUE(text.running());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&text, &enter);
  EXPECT_FALSE(text.running());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&text, &leave);
  EXPECT_TRUE(text.running());
  text.SetLines({});
  EXPECT_FALSE(text.running());
  text.SetLines({"y"});
  text.hide();
  EXPECT_FALSE(text.running());
}

TEST_F(AnnouncementTest, AFastTimerMovesIt) {
  // Away from the cursor, so that showing it does not hover it.
  QCursor::setPos(0, 0);
  ScrollingText text;
  text.setGeometry(300, 300, 200, 400);
  text.SetInterval(5);
  text.SetLines({"x"});
  text.show();
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return text.offset() >= 3; }, 10000));
  EXPECT_TRUE(text.running());
}

TEST_F(AnnouncementTest, TheEditorOpensOnlyWithTheRightAndSendsCrLfLines) {
  AnnouncementFrame frame;
  frame.resize(240, 80);
  frame.show();
  frame.ShowRoomTitle("欢迎\r\n第二行\r\n");
  EXPECT_EQ(frame.astTitle()->Lines(), (QStringList{"欢迎", "第二行"}));
  EXPECT_TRUE(frame.astTitle()->running());

  QTest::mouseDClick(frame.astTitle(), Qt::LeftButton);
  EXPECT_FALSE(frame.pnlEdit()->isVisible());  // no check: nobody may
  bool allowed = false;
  frame.SetCheckEditRoomMsg([&] { return allowed; });
  frame.OpenEditor();
  EXPECT_FALSE(frame.pnlEdit()->isVisible());

  std::vector<std::pair<QString, int>> sent;
  frame.SetOnSendSetRoomMsg([&](const QString& text, int kind) { sent.emplace_back(text, kind); });
  allowed = true;
  QTest::mouseDClick(frame.astTitle(), Qt::LeftButton);
  ASSERT_TRUE(frame.pnlEdit()->isVisible());
  EXPECT_EQ(frame.pnlEdit()->width(), frame.width());
  EXPECT_EQ(frame.mmoEdit()->toPlainText(), "欢迎\n第二行");
  EXPECT_EQ(frame.focusWidget(), frame.mmoEdit());  // typing goes to the editor
  frame.mmoEdit()->setPlainText("a\nb");
  frame.btnOK()->click();
  EXPECT_FALSE(frame.pnlEdit()->isVisible());
  frame.OpenEditor();
  frame.mmoEdit()->clear();
  frame.btnOK()->click();
  frame.OpenEditor();
  frame.btnCancel()->click();
  EXPECT_FALSE(frame.pnlEdit()->isVisible());
  EXPECT_EQ(sent, (std::vector<std::pair<QString, int>>{{"a\r\nb\r\n", 1}, {"", 1}}));

  frame.OpenEditor();
  frame.ClearView();
  EXPECT_FALSE(frame.pnlEdit()->isVisible());
  EXPECT_TRUE(frame.astTitle()->Lines().isEmpty());
  EXPECT_FALSE(frame.astTitle()->running());
}

}  // namespace
}  // namespace client::room
