// The font bar: showing a stored style fires nothing, every user change
// reports the whole style once, and the colour is a BGR number.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QToolButton>
#include <vector>

#include "tests/client/room/QtTestApp.h"
#include "client/room/chat/FontBar.h"

namespace client::room {
namespace {

// The suite setup runs before the first fixture is built, because the bar's widgets need a running
// QApplication. Each test gets its own bar and an empty list of reports.
class FontBarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void SetUp() override {
    bar.SetOnChangeFont([this](const common::TSysFontStyle& s) { changes.push_back(s); });
  }
  FontBar bar;
  std::vector<common::TSysFontStyle> changes;
};

common::TSysFontStyle Style(std::u16string_view name, int size, bool bold) {
  common::TSysFontStyle s{};
  s.FontName = name;
  s.FontSize = static_cast<std::uint8_t>(size);
  s.FontColor = 0x123456;
  s.fsBold = bold;
  return s;
}

TEST_F(FontBarTest, InitFontShowsTheStyleSilently) {
  EXPECT_EQ(bar.cmbFontSize()->currentText(), "中");
  EXPECT_EQ(bar.cmbFontName()->currentText(), "宋体");
  bar.InitFont(Style(u" 黑体 ", 16, true));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(bar.cmbFontName()->currentText(), "黑体");
  EXPECT_EQ(bar.cmbFontSize()->currentText(), "中");
  // Size 16 is shown under the middle entry, yet Font() still returns 16, so showing a style does
  // not round it.
  EXPECT_EQ(bar.Font().FontSize, 16);  // kept until the user picks a size
  EXPECT_TRUE(bar.btnBold()->isChecked());
  EXPECT_FALSE(bar.btnItalic()->isChecked());

  bar.InitFont(Style(u"Comic", 22, false));
  // A name missing from the list leaves nothing selected, since a box that is not editable cannot
  // show it.
  EXPECT_EQ(bar.cmbFontName()->currentIndex(), -1);
  EXPECT_EQ(bar.cmbFontSize()->currentText(), "大");
  EXPECT_FALSE(bar.btnBold()->isChecked());
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(bar.cmbFontName()->isEditable());
}

TEST_F(FontBarTest, EveryChangeReportsTheWholeStyleOnce) {
  bar.InitFont(Style(u"宋体", 16, false));
  bar.btnItalic()->click();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].fsItalic);
  // Only italic was clicked, but the report also carries the stored size and colour.
  EXPECT_EQ(changes[0].FontSize, 16);
  EXPECT_EQ(changes[0].FontColor, 0x123456);

  bar.cmbFontSize()->setCurrentIndex(2);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].FontSize, 22);
  EXPECT_TRUE(changes[1].fsItalic);
  // The entries at 0 and 2 stand for 14 and 22.
  bar.cmbFontSize()->setCurrentIndex(0);
  EXPECT_EQ(changes.back().FontSize, 14);

  bar.cmbFontName()->setCurrentIndex(3);
  // Four reports so far: italic, two sizes and the name. A count any higher would mean that one
  // change was reported twice.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[3].FontName.str(), u"微软雅黑");

  bar.btnUnderline()->click();
  bar.btnBold()->click();
  ASSERT_EQ(changes.size(), 6u);
  // The last report holds the underline from the click before it, so changes add up.
  EXPECT_TRUE(changes[5].fsBold && changes[5].fsUnderline);
}

TEST_F(FontBarTest, ColourIsBgrAndCancelIsSilent) {
  // The chooser reads this variable by reference, so emptying it later turns the same chooser into
  // a cancel.
  std::optional<QColor> answer = QColor(255, 0, 0);
  QColor asked;
  bar.SetColourChooser([&](const QColor& current, QWidget*) {
    asked = current;
    return answer;
  });
  bar.InitFont(Style(u"宋体", 18, false));
  bar.btnColor()->click();
  ASSERT_EQ(changes.size(), 1u);
  // Red sits in the lowest byte, so pure red is 0x0000FF.
  EXPECT_EQ(changes[0].FontColor, 0x0000FF);
  // Taken from the low byte up, 0x123456 gives red 0x56, green 0x34 and blue 0x12.
  EXPECT_EQ(asked, QColor(0x56, 0x34, 0x12));  // the stored 0x123456 is BGR

  answer.reset();
  bar.btnColor()->click();
  EXPECT_EQ(changes.size(), 1u);
  // The colour picked first survives the cancel.
  EXPECT_EQ(bar.Font().FontColor, 0x0000FF);
}

}  // namespace
}  // namespace client::room
