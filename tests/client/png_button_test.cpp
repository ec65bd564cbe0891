/*
 * Drives a picture button with synthetic mouse, enter and leave events and reads back the state,
 * picture, caption, colour and size it settles on. The pointer and the enabled flag decide the
 * state, the group index decides how a press changes the down flag, and these together choose the
 * picture. The fixture makes the application object before the first widget is built; the
 * placement table needs none, as it calls the layout function directly.
 */
#include "client/widgets/PngButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>

using client::PlacePngButton;
using client::TPNGButton;
using client::TPNGButtonLayout;
using client::TPNGButtonState;

namespace {

// The format keeps colour and alpha separate, so the alpha given here is read back exactly, which
// the fading checks rely on.
QImage solid(QColor c, int w = 8, int h = 6, int alpha = 255) {
  QImage img(w, h, QImage::Format_ARGB32);
  c.setAlpha(alpha);
  img.fill(c);
  return img;
}

// The event is sent straight to the widget and handled before this returns; no real pointer or
// visible window is needed.
void hover(TPNGButton& b) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(&b, &e);
}

// The point (2, 2) lies inside even the default 16 x 16 button, which several tests leave as it
// is.
void click(TPNGButton& b, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(&b, button, Qt::NoModifier, QPoint(2, 2));
}

class PngButtonTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "png_button_tests";
    static char* argv[] = {name, nullptr};
    // An application may already exist in this process, and Qt allows just one. The static argc
    // and argv outlive it, as Qt refers to them; the object is left undeleted.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

}  // namespace

TEST_F(PngButtonTest, DefaultsAfterConstruction) {
  TPNGButton b;
  EXPECT_EQ(b.size(), QSize(16, 16));
  EXPECT_FALSE(b.UsedDownImage());
  EXPECT_FALSE(b.Down());
  EXPECT_EQ(b.GroupIndex(), 0);
  EXPECT_FALSE(b.ShowCaption());
  EXPECT_EQ(b.ButtonStyle(), client::TPNGButtonStyle::pbsDefault);
  EXPECT_EQ(b.ButtonLayout(), TPNGButtonLayout::pbsImageAbove);
  EXPECT_EQ(b.PngStyle(), client::TPngStyle::psButton);
  EXPECT_EQ(b.TextOrientation(), client::TTextOrientation::toHorizontal);
  EXPECT_EQ(b.FramColor(), b.palette().color(QPalette::Dark));
  EXPECT_EQ(b.FontNormalColor(), b.palette().color(QPalette::WindowText));
  EXPECT_EQ(static_cast<int>(TPNGButtonLayout::pbsImageCenter), 4);
  EXPECT_EQ(static_cast<int>(TPNGButtonState::pbsDisabled), 3);
}

TEST_F(PngButtonTest, ToggleWithDownImagesSwapsPictureAndCaptionOnEachClick) {
  TPNGButton b;
  b.resize(60, 40);
  // Group -1 makes the button an independent toggle, unlike the positive groups in the next test,
  // where a pressed button stays down.
  b.SetGroupIndex(-1);
  b.SetUsedDownImage(true);
  b.SetImageNormal(solid(Qt::red));
  b.SetImageBNormal(solid(Qt::blue));
  b.SetCaption(QStringLiteral("静音"));
  b.SetDownCaption(QStringLiteral("取消静音"));
  int changes = 0;
  // Counts before it throws, so a count of 1 after the click shows both that the handler ran and
  // that its exception did not leave the button.
  b.OnChangeDown = [&](TPNGButton* sender) {
    EXPECT_EQ(sender, &b);
    ++changes;
    throw std::runtime_error("a handler's failure is swallowed");
  };
  click(b);
  EXPECT_TRUE(b.Down());
  // With down images in use, the down button takes its picture from the B set and its caption from
  // the down caption.
  EXPECT_EQ(b.CurrentPicture().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(b.CurrentCaption(), QStringLiteral("取消静音"));
  EXPECT_EQ(changes, 1);
  click(b);
  EXPECT_FALSE(b.Down());
  EXPECT_EQ(b.CurrentPicture().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(b.CurrentCaption(), QStringLiteral("静音"));
  EXPECT_EQ(changes, 2);
  click(b, Qt::RightButton);  // any mouse button toggles
  EXPECT_TRUE(b.Down());
  EXPECT_EQ(changes, 3);
}

TEST_F(PngButtonTest, GroupReleasesItsSiblingsOnlyEvenWithoutNames) {
  QWidget panel, other_panel;
  TPNGButton a(&panel), b(&panel), c(&panel), d(&other_panel), plain(&panel);
  // A group is formed by equal index and same parent together: d shares the index but not the
  // parent, plain the parent but not the index.
  for (auto* x : {&a, &b, &c, &d}) x->SetGroupIndex(1);
  plain.SetGroupIndex(2);
  b.SetDown(true);
  d.SetDown(true);
  plain.SetDown(true);
  click(a);
  EXPECT_TRUE(a.Down());
  EXPECT_FALSE(b.Down());
  EXPECT_FALSE(c.Down());
  EXPECT_TRUE(d.Down());      // another parent
  EXPECT_TRUE(plain.Down());  // another group
  c.SetDown(true);            // the writer releases as the mouse does
  EXPECT_FALSE(a.Down());
  click(c);  // pressing the down button keeps it down
  EXPECT_TRUE(c.Down());
}

TEST_F(PngButtonTest, DisabledButtonShowsTheNormalPictureAtAThirdOfItsOpacityInGreyText) {
  TPNGButton b;
  b.SetShowCaption(true);
  b.SetCaption(QStringLiteral("关"));
  b.SetFontNormalColor(Qt::red);
  // Opacity 200 divided by three is 66 with the fraction dropped, which the check below reads.
  b.SetImageNormal(solid(Qt::green, 8, 6, 200));
  b.setEnabled(false);
  EXPECT_EQ(b.State(), TPNGButtonState::pbsDisabled);
  ASSERT_FALSE(b.DisabledPicture().isNull());
  EXPECT_EQ(qAlpha(b.DisabledPicture().pixel(3, 3)), 66);  // read from the cached picture
  // Compares addresses, not contents: the current picture is the cached object itself, not a fresh
  // copy made for the call.
  EXPECT_EQ(&b.CurrentPicture(), &b.DisabledPicture());
  EXPECT_EQ(b.CurrentTextColor(), b.palette().color(QPalette::Disabled, QPalette::WindowText));
  b.SetImageDisable(solid(Qt::black));
  EXPECT_EQ(b.DisabledPicture().pixelColor(0, 0), QColor(Qt::black));
  b.setEnabled(true);
  EXPECT_EQ(b.State(), TPNGButtonState::pbsNormal);
  EXPECT_EQ(b.CurrentTextColor(), QColor(Qt::red));
}

TEST_F(PngButtonTest, PointerEnteringADisabledButtonKeepsItDisabled) {
  TPNGButton b;
  int enters = 0;
  b.OnMouseEnter = [&](TPNGButton*) { ++enters; };
  b.SetImageNormal(solid(Qt::red));
  hover(b);
  b.setEnabled(false);
  hover(b);  // marked over before: the mark goes, the look stays disabled
  EXPECT_EQ(b.State(), TPNGButtonState::pbsDisabled);
  EXPECT_EQ(&b.CurrentPicture(), &b.DisabledPicture());
  // Only the first hover, over the enabled button, has called the handler so far.
  EXPECT_EQ(enters, 1);
  b.setEnabled(true);
  hover(b);
  EXPECT_EQ(b.State(), TPNGButtonState::pbsOver);
}

TEST_F(PngButtonTest, FadedCopyKeepsPalettePicturesOpaqueAndEmptyOnesEmpty) {
  // A palette picture holds no opacity per pixel. Its copy gains an alpha channel but stays at
  // 255, whereas the ARGB picture below goes from 255 to 85.
  QImage indexed(4, 4, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(10, 20, 30)});
  indexed.fill(0);
  const QImage faded = client::FadedCopy(indexed);
  EXPECT_TRUE(faded.hasAlphaChannel());
  EXPECT_EQ(qAlpha(faded.pixel(1, 1)), 255);
  EXPECT_TRUE(client::FadedCopy(QImage()).isNull());
  EXPECT_EQ(qAlpha(client::FadedCopy(solid(Qt::red, 2, 2, 255)).pixel(0, 0)), 85);
}

TEST_F(PngButtonTest, PictureByIndexAndByState) {
  TPNGButton b;
  const QColor colours[8] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::gray, Qt::white};
  b.SetImageNormal(solid(colours[0]));
  b.SetImageOver(solid(colours[1]));
  b.SetImageDown(solid(colours[2]));
  b.SetImageDisable(solid(colours[3]));
  b.SetImageBNormal(solid(colours[4]));
  b.SetImageBOver(solid(colours[5]));
  b.SetImageBDown(solid(colours[6]));
  b.SetImageBDisable(solid(colours[7]));
  b.SetPngStyle(client::TPngStyle::psImage);
  // The index wraps round the eight pictures, normal set first and B set after it: 9 picks 1, the
  // over picture, 15 picks 7 and 16 picks 0.
  for (int i : {0, 7, 9, 15, 16}) {
    b.SetPngIndex(i);
    EXPECT_EQ(b.CurrentPicture().pixelColor(0, 0), colours[i % 8]) << i;
  }
  // In button style the index 16 left over from the loop no longer counts and the state decides.
  b.SetPngStyle(client::TPngStyle::psButton);
  EXPECT_EQ(b.CurrentPicture().pixelColor(0, 0), colours[0]);
  hover(b);
  EXPECT_EQ(b.State(), TPNGButtonState::pbsOver);
  EXPECT_EQ(b.CurrentPicture().pixelColor(0, 0), colours[1]);
  QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(b.State(), TPNGButtonState::pbsDown);
  EXPECT_EQ(b.CurrentPicture().pixelColor(0, 0), colours[2]);
  QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  // Released inside, the button is still under the pointer, so it goes back to the over state; the
  // leave event then restores the normal one.
  EXPECT_EQ(b.State(), TPNGButtonState::pbsOver);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&b, &leave);
  EXPECT_EQ(b.State(), TPNGButtonState::pbsNormal);
}

TEST_F(PngButtonTest, EventsAndClick) {
  TPNGButton b;
  int enters = 0, leaves = 0, clicks = 0, signals_seen = 0;
  b.OnMouseEnter = [&](TPNGButton*) { ++enters; };
  b.OnMouseLeave = [&](TPNGButton*) { ++leaves; };
  b.OnClick = [&](TPNGButton*) { ++clicks; };
  QObject::connect(&b, &TPNGButton::clicked, [&] { ++signals_seen; });
  hover(b);
  // The left click alone raises OnClick and the signal, once each; the right click, which does
  // flip a toggle button, raises neither.
  click(b);
  click(b, Qt::RightButton);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&b, &leave);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(signals_seen, 1);
}

TEST_F(PngButtonTest, VerticalCaptionAutoSizesToItsCharacterCells) {
  TPNGButton b;
  b.resize(30, 16);
  b.SetTextOrientation(client::TTextOrientation::toVertical);
  b.SetTextTopMargin(3);
  b.SetTextBottomMargin(5);
  b.SetShowCaption(true);
  b.SetCaption(QStringLiteral("我的房间"));
  EXPECT_EQ(b.height(), 16);  // no AutoSize yet
  b.SetAutoSize(true);
  // Measured with the widget's own font, so the expected height fits whatever font the system
  // supplies.
  const int cell = b.fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, "我").height();
  ASSERT_GT(cell, 0);
  // Four characters stacked in cells of equal height, plus the top margin 3 and the bottom margin
  // 5; the width stays as it was.
  EXPECT_EQ(b.height(), 4 * cell + 3 + 5);
  EXPECT_EQ(b.width(), 30);
  // The widget paints without resizing itself.
  const QSize before = b.size();
  QImage target(b.size(), QImage::Format_ARGB32);
  b.render(&target);
  EXPECT_EQ(b.size(), before);
}

TEST_F(PngButtonTest, HorizontalCaptionAutoSizeWidensToTheTextAndItsMargin) {
  TPNGButton b;
  b.resize(10, 20);
  b.SetButtonLayout(TPNGButtonLayout::pbsImageLeft);
  b.SetImageNormal(solid(Qt::red, 8, 8));
  b.SetTextRightMargin(6);
  b.SetShowCaption(true);
  b.SetCaption(QStringLiteral("房间列表"));
  b.SetAutoSize(true);
  const auto place = b.CurrentPlacement();
  const int tw = b.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("房间列表")).width();
  // The button must reach past the text's start, its width and the right margin of 6; the exact
  // width is not pinned, hence at least.
  EXPECT_GE(b.width(), place.text.x() + tw + 6);
  EXPECT_GT(b.width(), 10);
}

TEST(PngButtonLayout, PlacesPictureAndCaptionByLayoutStateAndFlatness) {
  // A 60 x 50 button, a 20 x 16 picture, a 30 x 12 caption.
  enum Kind { normal, hot, pressed };
  struct Case {
    TPNGButtonLayout layout;
    Kind kind;
    bool flat;
    QPoint image, text;
  };
  using L = TPNGButtonLayout;
  // Parts are centred where they do not share the space: with the picture above, (60 - 20) / 2 =
  // 20 for its x and (60 - 30) / 2 = 15 for the caption's. Hover moves both by -1, -1 in every
  // layout; pressing moves them only with the picture above, 1 up for the picture and 2 up for the
  // caption. A flat button moves for neither.
  const Case cases[] = {
      {L::pbsImageAbove, normal, false, {20, 10}, {15, 24}},  {L::pbsImageAbove, normal, true, {20, 10}, {15, 24}},
      {L::pbsImageAbove, hot, false, {19, 9}, {14, 23}},      {L::pbsImageAbove, hot, true, {20, 10}, {15, 24}},
      {L::pbsImageAbove, pressed, false, {20, 9}, {15, 22}},  {L::pbsImageAbove, pressed, true, {20, 10}, {15, 24}},
      {L::pbsImageBellow, normal, false, {20, 24}, {15, 10}}, {L::pbsImageBellow, normal, true, {20, 24}, {15, 10}},
      {L::pbsImageBellow, hot, false, {19, 23}, {14, 9}},     {L::pbsImageBellow, hot, true, {20, 24}, {15, 10}},
      {L::pbsImageBellow, pressed, false, {20, 24}, {15, 10}},
      {L::pbsImageBellow, pressed, true, {20, 24}, {15, 10}},
      {L::pbsImageLeft, normal, false, {3, 17}, {27, 19}},    {L::pbsImageLeft, normal, true, {3, 17}, {27, 19}},
      {L::pbsImageLeft, hot, false, {2, 16}, {26, 18}},       {L::pbsImageLeft, hot, true, {3, 17}, {27, 19}},
      {L::pbsImageLeft, pressed, false, {3, 17}, {27, 19}},   {L::pbsImageLeft, pressed, true, {3, 17}, {27, 19}},
      {L::pbsImageRight, normal, false, {37, 17}, {3, 19}},   {L::pbsImageRight, normal, true, {37, 17}, {3, 19}},
      {L::pbsImageRight, hot, false, {36, 16}, {2, 18}},      {L::pbsImageRight, hot, true, {37, 17}, {3, 19}},
      {L::pbsImageRight, pressed, false, {37, 17}, {3, 19}},  {L::pbsImageRight, pressed, true, {37, 17}, {3, 19}},
      {L::pbsImageCenter, normal, false, {20, 17}, {15, 19}}, {L::pbsImageCenter, normal, true, {20, 17}, {15, 19}},
      {L::pbsImageCenter, hot, false, {19, 16}, {14, 18}},    {L::pbsImageCenter, hot, true, {20, 17}, {15, 19}},
      {L::pbsImageCenter, pressed, false, {20, 17}, {15, 19}},
      {L::pbsImageCenter, pressed, true, {20, 17}, {15, 19}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " kind " << c.kind << " flat " << c.flat);
    const auto state = c.kind == hot ? TPNGButtonState::pbsOver
                       : c.kind == pressed ? TPNGButtonState::pbsDown
                                           : TPNGButtonState::pbsNormal;
    const auto p = PlacePngButton(60, 50, {20, 16}, {30, 12}, c.layout, state, c.kind == pressed, c.flat);
    EXPECT_EQ(p.image, c.image);
    EXPECT_EQ(p.text, c.text);
  }
  // Halving truncates toward zero: (11 - 20) / 2 is -4, not -5.
  const auto small = PlacePngButton(11, 11, {20, 0}, {0, 0}, L::pbsImageCenter, TPNGButtonState::pbsNormal, false,
                                    false);
  EXPECT_EQ(small.image.x(), -4);
}
