/*
 * Checks by fixed numbers the hash text made from a password and the geometry of a message box.
 * The geometry comes in two passes: MsgDlgLayout works from text width and line height, then
 * MsgDlgFitLabel takes that result and enlarges it if the wrapped text needs more height. The
 * cases share no state and make no widgets.
 */
#include <gtest/gtest.h>

#include "client/base/MsgDlgLayout.h"
#include "client/base/PasswordHash.h"

namespace {

struct HashCase {
  std::u16string text;
  std::u16string hex;
};

}  // namespace

TEST(PasswordMD5Hex, DigestsOfAsciiBytesInUpperCaseWithOtherUnitsAsQuestionMarks) {
  const HashCase cases[] = {
      {u"", u"D41D8CD98F00B204E9800998ECF8427E"},
      {u"abc", u"900150983CD24FB0D6963F7D28E17F72"},
      {u"123456", u"E10ADC3949BA59ABBE56E057F20F883E"},
  };
  for (const auto& c : cases) EXPECT_EQ(client::PasswordMD5Hex(c.text), c.hex);
  const std::u16string qq = client::PasswordMD5Hex(u"??");
  EXPECT_EQ(client::PasswordMD5Hex(u"密码"), qq);
  EXPECT_EQ(client::PasswordMD5Hex(u"\U0001F600"), qq);  // one surrogate pair, two units
  EXPECT_NE(client::PasswordMD5Hex(u"?"), qq);
  // U+00E9 would fit in one Latin-1 byte, yet it too becomes a question mark.
  EXPECT_EQ(client::PasswordMD5Hex(u"a\u00e9"), client::PasswordMD5Hex(u"a?"));
}

TEST(MsgDlgLayout, WideTextGetsTheLargeBox) {
  const auto g = client::MsgDlgLayout(600, 12);
  EXPECT_EQ(g.width, 300);
  EXPECT_EQ(g.height, 225);
  EXPECT_EQ(g.button.top, 157);
  EXPECT_EQ(g.button.left, (300 - client::kMsgDlgButtonWidth) / 2);
  EXPECT_EQ(g.label.width, 266);
  EXPECT_EQ(g.lines, 3);  // ceil(600 / 264)
  EXPECT_EQ(g.label.height, 3 * 12 + 4);
  EXPECT_EQ(g.label.top, (157 - 40) / 2);
  EXPECT_EQ(g.label.left, 17);
}

TEST(MsgDlgLayout, ShortTextGetsTheSmallBoxWithALabelAsWideAsTheText) {
  struct Case {
    int w;
    int label_width;
    int lines;
  };
  // The label is the text plus 4, at most 204, and lines are counted at 6 less than the label: 150
  // gives 154, then 148, thus 2 lines. Where that width is zero or negative, one line is used.
  const Case cases[] = {
      {150, 154, 2},  // ceil(150 / 148)
      {100, 104, 2},  // ceil(100 / 98)
      {200, 204, 2},  // ceil(200 / 198)
      {500, 204, 3},  // ceil(500 / 198)
      {3, 7, 3},      // ceil(3 / 1)
      {0, 4, 1},      // would divide by -2
      {2, 6, 1},      // would divide by zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    const auto g = client::MsgDlgLayout(c.w, 14);
    EXPECT_EQ(g.width, 240);
    EXPECT_EQ(g.height, 180);
    EXPECT_EQ(g.button.top, 112);
    EXPECT_EQ(g.label.width, c.label_width);
    EXPECT_EQ(g.lines, c.lines);
    EXPECT_EQ(g.label.height, c.lines * 14 + 4);
    EXPECT_EQ(g.label.top, (112 - g.label.height) / 2);
    EXPECT_EQ(g.label.left, (240 - c.label_width) / 2);
  }
}

TEST(MsgDlgLayout, HalvingTruncatesTowardZeroWhenTheLabelIsTallerThanTheSpace) {
  const auto g = client::MsgDlgLayout(400, 60);  // 3 lines of 60: label 184 high over a button at 112
  EXPECT_EQ(g.label.height, 184);
  // (112 - 184) / 2: a label too tall starts above the box, as this pass does not clamp it.
  EXPECT_EQ(g.label.top, -36);
  const auto odd = client::MsgDlgLayout(151, 14);  // label 155 wide: (240 - 155) / 2 = 42.5
  EXPECT_EQ(odd.label.left, 42);
}

TEST(MsgDlgLayout, LabelGrowsWhenWordWrapNeedsMoreLines) {
  const auto g = client::MsgDlgLayout(450, 14);  // 3 lines computed: label 46 high
  EXPECT_EQ(client::MsgDlgFitLabel(g, 30), g);   // the text fits: nothing moves
  const auto four = client::MsgDlgFitLabel(g, 4 * 14 + 4);
  EXPECT_EQ(four.label.height, 60);
  EXPECT_EQ(four.label.top, (112 - 60) / 2);
  EXPECT_EQ(four.height, 180);
  EXPECT_EQ(four.button.top, 112);
  const auto many = client::MsgDlgFitLabel(g, 10 * 14 + 4);  // more than the space above the button
  // The label stops 4 from the top and pushes the button down to 152; the box ends 68 below that,
  // as in the small box (180 - 112).
  EXPECT_EQ(many.label.top, 4);
  EXPECT_EQ(many.button.top, 4 + 144 + 4);
  EXPECT_EQ(many.height, many.button.top + 68);
  EXPECT_EQ(many.label.width, g.label.width);
}
