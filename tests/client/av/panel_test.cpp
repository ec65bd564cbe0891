// The panel widget offscreen: what each paint shows by mode, picture and
// backgrounds (present or missing), the level bars, stretching, the click,
// and black without an engine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "client/av/ui/AVPanel.h"
#include "platform/Text.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/peer/MediaCentre.h"

namespace {

using av_test::ScopedSettings;

// Widgets need a QApplication, and only one may exist, so it is made on first use and kept for
// later tests. It holds references to argc and argv, which is why they are static.
void ensure_app() {
  static int argc = 1;
  static char name[] = "av_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

std::u16string u16(const std::filesystem::path& p) { return platform::from_utf8(p.string()); }

// The panel is a pointer because a widget can't be built before SetUp has made the application.
// Declared last, it is destroyed before the centre and the folder with its pictures.
struct PanelUi : ::testing::Test {
  ScopedSettings settings{{}};
  testing_support::TempDir dir;
  fakepeer::MediaCentre centre;
  std::unique_ptr<av::AVPanel> panel;

  void SetUp() override {
    ensure_app();
    fakepeer::MediaCentre::Knobs k;
    k.silent = true;
    centre.set_knobs(k);
    save(dir / "normal.bmp", 64, 48, QColor(200, 0, 0));
    save(dir / "closed.bmp", 64, 48, QColor(0, 200, 0));
    QImage mic(3, 20, QImage::Format_RGB888);
    for (int y = 0; y < 20; ++y) {
      // Blue grows with the row, from 50 at row 0 to 240 at row 19, so a pixel's colour tells
      // which strip row it came from.
      for (int x = 0; x < 3; ++x) mic.setPixelColor(x, y, QColor(0, 0, 10 * y + 50));
    }
    ASSERT_TRUE(mic.save(QString::fromStdString((dir / "mic.bmp").string())));
    panel = std::make_unique<av::AVPanel>();
    panel->resize(320, 240);
    panel->show();
  }
  static void save(const std::filesystem::path& p, int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    // A failed ASSERT leaves only this helper; SetUp goes on, with the test already marked as
    // failed.
    ASSERT_TRUE(img.save(QString::fromStdString(p.string())));
  }
  void backgrounds() { panel->SetBackgroudFile(u16(dir / "normal.bmp"), u16(dir / "closed.bmp"), u16(dir / "mic.bmp")); }
  void open() { panel->Open(u"127.0.0.1", centre.address().port, 1, 0); }
  // Grabbing renders the widget, so every call is a paint of its own and uses up whatever is drawn
  // only once.
  QImage shot() { return panel->grab().toImage(); }
  // A picture whose top half (the buffer's last rows) is white, bottom half black.
  static std::vector<uint8_t> half_white() {
    std::vector<uint8_t> p(av::VideoDisplayModel::kPictureBytes, 0);
    // Rows are stored bottom-up, so the second half of the buffer is the top of the picture.
    std::fill(p.begin() + p.size() / 2, p.end(), 255);
    return p;
  }
};

TEST_F(PanelUi, BlackWithoutAnEngine) {
  // Backgrounds are set but nothing is opened, so black here comes from the lack of an engine, not
  // from missing files.
  backgrounds();
  const QImage img = shot();
  for (QPoint at : {QPoint(0, 0), QPoint(160, 120), QPoint(319, 239)}) EXPECT_EQ(img.pixelColor(at), QColor(Qt::black));
}

TEST_F(PanelUi, EachModeShowsItsPictureStretchedOverThePanel) {
  struct Case {
    const char* name;
    bool backgrounds;
    int mode;
    bool picture;
    QColor top, bottom;
  };
  const QColor red(200, 0, 0), green(0, 200, 0), black(Qt::black), white(Qt::white);
  const Case cases[] = {
      {"normal", true, 0, false, red, red},
      {"video without picture", true, 1, false, red, red},
      {"closed", true, 2, false, green, green},
      {"video with picture", true, 1, true, white, black},
      {"normal, missing file", false, 0, false, black, black},
      {"closed, missing file", false, 2, false, black, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel for each case, so no picture, mode or background carries over from the one
    // before.
    panel = std::make_unique<av::AVPanel>();
    panel->resize(320, 240);
    panel->show();
    if (c.backgrounds) backgrounds();
    panel->SetVideoMode(static_cast<uint16_t>(c.mode));
    open();
    if (c.picture) {
      const auto p = half_white();
      ASSERT_TRUE(panel->logic().display().AddFrame(p.data(), static_cast<int32_t>(p.size())));
      // The shot checked below is then the second paint, which shows that the picture stays after
      // its first one.
      shot();  // the paint right after the picture
    }
    const QImage img = shot();
    EXPECT_EQ(img.pixelColor(10, 10), c.top);
    // The background files are 64 x 48, so a pixel at (310, 230) has their colour only if they are
    // stretched.
    EXPECT_EQ(img.pixelColor(310, 230), c.bottom);
  }
}

TEST_F(PanelUi, PicturesFillALargerPanelUpright) {
  panel->resize(640, 480);
  open();
  const auto p = half_white();
  ASSERT_TRUE(panel->logic().display().AddFrame(p.data(), static_cast<int32_t>(p.size())));
  const QImage img = shot();
  EXPECT_EQ(img.size(), QSize(640, 480));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
  // Row 235 lies just above the middle at 240 and is still white, while row 475 is black: the
  // picture fills the whole height and is not upside down.
  EXPECT_EQ(img.pixelColor(635, 235), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(635, 475), QColor(Qt::black));
}

TEST_F(PanelUi, LevelBarsComeFromTheirStripAboveTheBottom) {
  backgrounds();
  // The closed picture is plain green with no blue, so bar pixels stand out by their blue part.
  panel->SetVideoMode(2);
  open();
  shot();
  // Only bar 1 gets a level, so its neighbour can show that a zero level draws nothing.
  int32_t levels[9] = {0, 25, 0, 0, 0, 0, 0, 0, 0};
  panel->logic().display().SetMicSpectrum(levels);
  const QImage img = shot();
  // Bar 1: x 7..9, five rows ending 3 above the bottom, from the strip's rows 5..19.
  for (int y = 240 - 3 - 5; y < 240 - 3; ++y) {
    // The rows are 232 to 236. Strip row 5 has blue 10 * 5 + 50 = 100, so at least 100 means the
    // bar was taken from row 5 or below it in the strip.
    EXPECT_EQ(img.pixelColor(8, y).red(), 0) << y;
    EXPECT_GE(img.pixelColor(8, y).blue(), 100) << y;
  }
  EXPECT_EQ(img.pixelColor(8, 240 - 2), QColor(0, 200, 0));  // below the bar: the closed picture
  // Row 231, just over the bar's top row 232, so a bar one row too tall would fail here.
  EXPECT_EQ(img.pixelColor(8, 240 - 9), QColor(0, 200, 0));  // above it
  EXPECT_EQ(img.pixelColor(4, 235), QColor(0, 200, 0));      // bar 0 had no level
  // Drawn once: the next paint has no bar.
  EXPECT_EQ(shot().pixelColor(8, 236), QColor(0, 200, 0));
}

TEST_F(PanelUi, ClickSignalAndSendOpenClosesTheReceiver) {
  // The spy must be connected before the click, as it records only signals sent after that.
  QSignalSpy clicks(panel.get(), &av::AVPanel::OnClick);
  QTest::mouseClick(panel.get(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(clicks.count(), 1);
  backgrounds();
  open();
  ASSERT_NE(panel->logic().receive_engine(), nullptr);
  EXPECT_TRUE(panel->logic().receive_engine()->Active());
  // The mode was never set, so the default one shows the red normal background.
  EXPECT_EQ(shot().pixelColor(160, 120), QColor(200, 0, 0));
  // A send Open closes the receiver and opens the own mic's engine, whose
  // preview (no camera here) shows the normal background.
  panel->Open(u"127.0.0.1", centre.address().port, 1, 1);
  // The receive engine still exists after the switch and can be asked, but is no longer active.
  EXPECT_FALSE(panel->logic().receive_engine()->Active());
  ASSERT_NE(panel->logic().send_engine(), nullptr);
  EXPECT_TRUE(panel->logic().send_engine()->Active());
  EXPECT_EQ(shot().pixelColor(160, 120), QColor(200, 0, 0));
  panel->Close();
  EXPECT_FALSE(panel->logic().send_engine()->Active());
}

}  // namespace
