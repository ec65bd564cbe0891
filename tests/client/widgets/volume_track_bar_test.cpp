/*
 * Drives the volume slider and its thumb with made-up mouse events and reads back the value, the
 * thumb's place, the sizes and the painted pixels. Value and thumb position are tied: over the
 * range 0 to 100 the thumb's x is the value's share of the bar's width less the thumb's. The
 * events are handed straight to the widgets and handled before the call returns, so a result can
 * be checked on the next line. The widgets are never shown, but they need the one application the
 * fixture sets up.
 */
#include "client/widgets/VolumeTrackBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using client::ThumbImage;
using client::VolumeTrackBar;

namespace {

// The format keeps alpha, so a colour of alpha 0 gives a wholly see-through picture.
QImage solid(QColor c, int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

// Mouse events with the global position the thumb measures its moves by.
void send_mouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  // In Qt a move names no button of its own; the ones held down are told by `buttons`.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(local), QPointF(w.mapToGlobal(local)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

void enter(QWidget& w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(&w, &e);
}

void leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(&w, &e);
}

class VolumeTrackBarTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static. One
    // made earlier in the process is used again, since Qt allows only one at a time.
    static int argc = 1;
    static char name[] = "volume_track_bar_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

}  // namespace

TEST_F(VolumeTrackBarTest, DefaultsAndItsOwnPictures) {
  VolumeTrackBar bar;
  EXPECT_EQ(bar.size(), QSize(80, 12));
  EXPECT_EQ(bar.MinValue(), 0);
  EXPECT_EQ(bar.MaxValue(), 100);
  EXPECT_EQ(bar.Value(), 0);
  EXPECT_TRUE(bar.Transparent());
  EXPECT_EQ(bar.Thumb()->size(), QSize(12, 12));
  EXPECT_FALSE(bar.Thumb()->Picture().isNull()) << "the thumb draws its own picture";

  // At value 0 the thumb fills x 0 to 11, so x 60 shows the track alone.
  const QImage shot = bar.grab().toImage();
  // The track runs across the middle row; the thumb sits at the left.
  EXPECT_GT(qAlpha(shot.pixel(60, 6)), 0) << "track drawn";
  EXPECT_GT(qAlpha(shot.pixel(6, 6)), 0) << "thumb drawn";
}

TEST_F(VolumeTrackBarTest, ValueChangesRaiseChangedOnce) {
  VolumeTrackBar bar;
  QSignalSpy spy(&bar, &VolumeTrackBar::changed);
  bar.SetValue(150);
  EXPECT_EQ(bar.Value(), 100);
  EXPECT_EQ(spy.count(), 1);
  bar.SetValue(100);
  EXPECT_EQ(spy.count(), 1) << "the same value again";
  bar.SetMaxValue(40);
  EXPECT_EQ(bar.Value(), 40);
  EXPECT_EQ(spy.count(), 2) << "a lower maximum clamps with one change";
  // With the minimum at 0 a maximum of 0 becomes 1, so the range does not end up empty; below, a
  // negative minimum becomes 0.
  bar.SetMaxValue(0);
  EXPECT_EQ(bar.MaxValue(), 1);
  bar.SetMinValue(-5);
  EXPECT_EQ(bar.MinValue(), 0);
}

TEST_F(VolumeTrackBarTest, PressAndDragMoveTheThumbAndTheValue) {
  VolumeTrackBar bar;
  bar.resize(80, 12);
  QSignalSpy changed(&bar, &VolumeTrackBar::changed);
  QSignalSpy clicked(&bar, &VolumeTrackBar::clicked);
  bar.SetValue(50);
  // The thumb can travel 80 - 12 = 68 pixels, and half of that is 34.
  EXPECT_EQ(bar.Thumb()->x(), 34);
  // Drops the signal SetValue(50) sent, so that only the mouse's changes are counted.
  changed.clear();

  // A click centres the thumb on the pointer: 46 - 6 = 40, and 40 / 68 of 100 is 58.8, rounded to
  // 59.
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(46, 6));
  EXPECT_EQ(bar.Thumb()->x(), 40);
  EXPECT_EQ(bar.Value(), 59);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(clicked.count(), 1);

  ThumbImage& thumb = *bar.Thumb();
  send_mouse(thumb, QEvent::MouseButtonPress, QPoint(6, 6), Qt::LeftButton);
  // A move of 1000 pixels stops at the end of the travel, x 68. That is one more change after the
  // click's, hence 2 in all.
  send_mouse(thumb, QEvent::MouseMove, QPoint(1006, 6), Qt::LeftButton);
  EXPECT_EQ(bar.Value(), 100);
  EXPECT_EQ(bar.Thumb()->x(), 68);
  EXPECT_EQ(changed.count(), 2);
  send_mouse(thumb, QEvent::MouseButtonRelease, QPoint(1006, 6), Qt::NoButton);
  send_mouse(thumb, QEvent::MouseMove, QPoint(6, 6), Qt::NoButton);
  EXPECT_EQ(bar.Value(), 100) << "moves after the release drag nothing";
}

TEST_F(VolumeTrackBarTest, ThumbReportsMovesOnlyWhenXChanges) {
  ThumbImage thumb;
  std::vector<std::pair<int, int>> moves;
  thumb.OnDragged = [&](int dx, int dy) { moves.emplace_back(dx, dy); };
  int released = 0;
  thumb.OnReleased = [&] { ++released; };

  send_mouse(thumb, QEvent::MouseMove, QPoint(9, 2), Qt::NoButton);
  EXPECT_TRUE(moves.empty()) << "not pressed";
  send_mouse(thumb, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
  // This move is not taken as the new starting point: the next one is still measured from the
  // press at (2, 2), so (5, 4) gives (3, 2). From (2, 9) its dy would be -5.
  send_mouse(thumb, QEvent::MouseMove, QPoint(2, 9), Qt::LeftButton);
  EXPECT_TRUE(moves.empty()) << "the same x sends nothing";
  send_mouse(thumb, QEvent::MouseMove, QPoint(5, 4), Qt::LeftButton);
  send_mouse(thumb, QEvent::MouseMove, QPoint(3, 4), Qt::LeftButton);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], std::make_pair(3, 2)) << "measured from the last reported position";
  EXPECT_EQ(moves[1], std::make_pair(-2, 0));
  send_mouse(thumb, QEvent::MouseButtonRelease, QPoint(3, 4), Qt::NoButton);
  EXPECT_EQ(released, 1);
}

TEST_F(VolumeTrackBarTest, ThumbSwitchesHotAndNormalPictures) {
  VolumeTrackBar bar;
  bar.SetPictureThumbNormal(solid(Qt::red, 10, 14));
  bar.SetPictureThumbHot(solid(Qt::green, 10, 14));
  ThumbImage& thumb = *bar.Thumb();
  EXPECT_EQ(thumb.size(), QSize(10, 14));
  EXPECT_EQ(bar.height(), 14) << "the slider takes the thumb's height";
  enter(thumb);
  EXPECT_TRUE(thumb.Hot());
  EXPECT_EQ(thumb.Picture().pixelColor(0, 0), QColor(Qt::green));
  leave(thumb);
  EXPECT_FALSE(thumb.Hot());
  EXPECT_EQ(thumb.Picture().pixelColor(0, 0), QColor(Qt::red));

  VolumeTrackBar own_normal_only;
  own_normal_only.SetPictureThumbNormal(solid(Qt::red, 12, 12));
  enter(*own_normal_only.Thumb());
  EXPECT_FALSE(own_normal_only.Thumb()->Hot()) << "a caller's normal thumb is never swapped for our hot one";
  VolumeTrackBar defaults;
  enter(*defaults.Thumb());
  EXPECT_TRUE(defaults.Thumb()->Hot()) << "our own thumb has its hot picture";

  ThumbImage tiny;
  tiny.SetPictureNormal(solid(Qt::blue, 2, 3));
  EXPECT_EQ(tiny.size(), QSize(5, 5)) << "never below 5 x 5";
  enter(tiny);
  EXPECT_FALSE(tiny.Hot()) << "no hot picture: the normal one stays";
}

TEST_F(VolumeTrackBarTest, ToolTipIsTheThumbsHint) {
  VolumeTrackBar bar;
  bar.SetToolTip(QStringLiteral("麦克音量调节"));
  EXPECT_EQ(bar.Thumb()->toolTip(), QStringLiteral("麦克音量调节"));
  EXPECT_EQ(bar.ToolTip(), QStringLiteral("麦克音量调节"));
}

TEST_F(VolumeTrackBarTest, ResizeTakesTheTrackPicturesWidth) {
  VolumeTrackBar bar;
  bar.resize(150, 30);
  EXPECT_EQ(bar.size(), QSize(150, 12)) << "own pictures: any width, the thumb's height";
  bar.SetValue(100);
  EXPECT_EQ(bar.Thumb()->x(), 138);

  bar.SetPictureBackGround(solid(Qt::gray, 100, 4));
  EXPECT_EQ(bar.width(), 100);
  // Once a track picture is set, its width of 100 rules: asking for 150 gives 100 again, and the
  // thumb at the maximum stands at 100 - 12 = 88.
  bar.resize(150, 30);
  EXPECT_EQ(bar.size(), QSize(100, 12));
  EXPECT_EQ(bar.Thumb()->x(), 88) << "the thumb placed again from the value";
  EXPECT_EQ(bar.Thumb()->y(), 0);
}

TEST_F(VolumeTrackBarTest, NarrowSliderIgnoresTheMouse) {
  VolumeTrackBar bar;
  // The bar is narrower than its 12 pixel thumb, so there is no travel to turn a click into a
  // value.
  bar.resize(10, 12);
  bar.SetValue(30);
  QSignalSpy changed(&bar, &VolumeTrackBar::changed);
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 6));
  EXPECT_EQ(bar.Value(), 30);
  EXPECT_EQ(bar.Thumb()->x(), 0);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(VolumeTrackBarTest, OpaqueSliderFillsItsColourFirst) {
  QWidget parent;
  parent.resize(100, 20);
  auto* bar = new VolumeTrackBar(&parent);
  // All three pictures are see-through, so magenta in the grabbed image can only come from the
  // bar's own fill.
  bar->SetPictureBackGround(solid(QColor(0, 0, 0, 0), 80, 2));
  bar->SetPicturePostion(solid(QColor(0, 0, 0, 0), 80, 2));
  bar->SetPictureThumbNormal(solid(QColor(0, 0, 0, 0), 12, 12));
  bar->SetColor(QColor(Qt::magenta));
  QImage shot = bar->grab().toImage();
  EXPECT_NE(shot.pixelColor(40, 6), QColor(Qt::magenta)) << "transparent: the colour is not painted";
  bar->SetTransparent(false);
  shot = bar->grab().toImage();
  EXPECT_EQ(shot.pixelColor(40, 6), QColor(Qt::magenta));
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::magenta)) << "under the thumb as well";
}
