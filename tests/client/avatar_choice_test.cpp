// The avatar picker's rules: groups by the pick, levels 4 and 9.
#include "client/shell/AvatarChoice.h"

#include <gtest/gtest.h>

namespace {

using client::AvatarChoice;
using Kind = AvatarChoice::Answer::Kind;

TEST(AvatarChoice, LevelsDecideWhichGroupsMayBeUsed) {
  struct Case {
    uint8_t level;
    int tab;
    Kind kind;
    const char16_t* message;
  };
  // Both limits are probed from each side: tab 1 is refused at level 3 and allowed at 4, tab 2 is
  // refused at 8 and allowed at 9. Level 9 keeps the lower group too.
  const Case cases[] = {
      {1, 0, Kind::Chosen, u""},  {3, 1, Kind::Refused, u"您不能使用VIP头像"},
      {4, 1, Kind::Chosen, u""},  {4, 2, Kind::Refused, u"您不能使用贵族头像"},
      {8, 2, Kind::Refused, u"您不能使用贵族头像"},
      {9, 2, Kind::Chosen, u""},  {9, 1, Kind::Chosen, u""},
  };
  for (const auto& c : cases) {
    // Opens on face 3, so an answer of 40 can only come from the pick.
    AvatarChoice choice(3, c.level);
    choice.Pick(c.tab, 40);
    const auto a = choice.Confirm();
    EXPECT_EQ(a.kind, c.kind) << int(c.level) << "/" << c.tab;
    EXPECT_EQ(a.message, c.message);
    if (c.kind == Kind::Chosen) {
      EXPECT_EQ(a.face, 40);
    }
  }
}

TEST(AvatarChoice, TheGroupIsSetByThePickNotByTheTabShown) {
  AvatarChoice choice(3, 1);
  choice.Pick(1, 77);  // a VIP avatar, then back to the basic tab without a new pick
  EXPECT_EQ(choice.Group(), 1);
  EXPECT_EQ(choice.Confirm().kind, Kind::Refused);
}

TEST(AvatarChoice, OkWithoutAPickAnswersTheOpeningFaceOrCloses) {
  // With no pick, the opening face 12 is the answer. An opening face of -1 means there is none, so
  // OK has nothing to hand over and just closes.
  AvatarChoice opened(12, 1);
  const auto a = opened.Confirm();
  EXPECT_EQ(a.kind, Kind::Chosen);
  EXPECT_EQ(a.face, 12);
  AvatarChoice none(-1, 1);
  EXPECT_EQ(none.Confirm().kind, Kind::Close);
  EXPECT_EQ(none.Face(), -1);
}

}  // namespace
