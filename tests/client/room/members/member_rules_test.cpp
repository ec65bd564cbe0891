// How a member row looks: colours, backgrounds, picture slots, hints and the
// animation's frame steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/room/members/MemberRules.h"

namespace client::room::member_rules {
namespace {

// Level 3 by default, and allowed to speak: a member who may not speak gets an extra slot (source
// 8), which would turn up in each expected slot list.
MemberRecord Rec(uint8_t user_level = 3) {
  MemberRecord m;
  m.user_id = 5;
  m.user_level = user_level;
  m.can_say = true;
  return m;
}

TEST(MemberRules, TextColours) {
  const struct {
    uint8_t user, online;
    bool red;
    uint32_t colour;
  } cases[] = {
      {3, 3, true, kHiddenText},     {2, 3, false, kHiddenText}, {2, 0, true, kMicKeeperText},
      {14, 1, true, kLevel14Text},   {9, 0, true, kRedText},     {9, 0, false, kPlainText},
  };
  // The cases pin the precedence. Online state 3 hides even a mic keeper (level 2), levels 2 and
  // 14 keep their own colours although `red` is set, and `red` decides for level 9.
  for (const auto& c : cases) {
    MemberRecord m = Rec(c.user);
    m.online_state = c.online;
    EXPECT_EQ(TextColour(m, c.red), c.colour) << int(c.user) << " " << int(c.online) << " " << c.red;
  }
}

// The row index's parity picks the colour, and selection overrides it on even and odd rows alike.
TEST(MemberRules, Backgrounds) {
  EXPECT_EQ(Background(0, false), kEvenBack);
  EXPECT_EQ(Background(1, false), kOddBack);
  EXPECT_EQ(Background(4, false), kEvenBack);
  EXPECT_EQ(Background(1, true), kSelectedBack);
  EXPECT_EQ(Background(0, true), kSelectedBack);
}

// Flattens the slots into one string, so a single comparison covers source, place, size, picture,
// frame and drawing order. "0@22,4 32x32#12/0;" is source 0 at (22, 4), 32 by 32, picture 12,
// frame 0.
std::string Describe(const std::vector<Slot>& slots) {
  std::string out;
  for (const Slot& s : slots) {
    out += std::to_string(static_cast<int>(s.source)) + "@" + std::to_string(s.x) + "," + std::to_string(s.y) + " " +
           std::to_string(s.w) + "x" + std::to_string(s.h) + "#" + std::to_string(s.index) + "/" +
           std::to_string(s.frame) + ";";
  }
  return out;
}

TEST(MemberRules, PictureSlots) {
  // Sources: 0 avatar, 1 user level, 2 consumption, 3 manager, 4 special,
  // 5 week star, 6 mic state, 7 online state, 8 may-not-speak, 9 seal.
  MemberRecord plain = Rec(1);
  plain.face_id = 12;
  // Sets a distinct value per field so that a mixed-up slot shows. `mng_index` 2 comes out as
  // frame 1 and `hy_index` 3 as frame 2, one less than stored; `week_star` 3 likewise becomes
  // picture 2.
  MemberRecord full = Rec(9);
  full.face_id = 3;
  full.mng_level = 4;
  full.mng_index = 2;
  full.mic_state = 2;
  full.special_level = 7;
  full.week_star = 3;
  full.seal_id = 501;
  full.online_state = 2;
  full.can_say = false;
  full.consume_level = 6;
  full.hy_index = 3;
  MemberRecord marked = Rec(2);
  marked.special_level = 1;
  marked.spe_index = 1;
  marked.can_see_dev = true;
  const struct {
    const MemberRecord* m;
    std::string slots;
  } cases[] = {
      {&plain, "0@22,4 32x32#12/0;"},
      {&full,
       "0@22,4 32x32#3/0;3@170,22 16x16#4/1;1@2,4 16x16#9/2;6@185,22 16x16#2/0;4@184,4 16x16#7/0;"
       "5@150,22 16x16#2/0;9@85,8 45x22#501/0;7@45,27 15x15#2/0;8@22,27 9x9#0/0;2@22,4 32x32#6/0;"},
      // User level 2 draws no level; the video-device mark when off the mic;
      // the special mark at (2, 20).
      {&marked, "0@22,4 32x32#0/0;6@185,22 16x16#0/0;4@2,20 16x16#1/0;"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(PictureSlots(*c.m)), c.slots);
}

TEST(MemberRules, Hints) {
  MemberRecord m = Rec(5);
  m.special_level = 2;
  m.mng_level = 3;
  m.mic_state = 1;
  MemberRecord bare = Rec(5);
  bare.dev_state = true;
  MemberRecord keeper = Rec(2);
  keeper.mng_level = 1;
  const struct {
    const MemberRecord* m;
    int x, y;
    Hint hint;
  } cases[] = {
      {&m, 3, 1, Hint::UserLevelName},       {&m, 19, 19, Hint::UserLevelName}, {&m, 10, 0, Hint::SpecialLevelName},
      {&m, 10, 25, Hint::SpecialLevelName},  {&bare, 10, 25, Hint::None},       {&m, 20, 10, Hint::None},
      {&m, 188, 20, Hint::SpecialLevelName}, {&m, 199, 21, Hint::MicStateDesc}, {&bare, 190, 30, Hint::HasVideo},
      {&bare, 190, 10, Hint::None},          {&m, 172, 21, Hint::MngLevelName}, {&m, 171, 30, Hint::None},
      {&m, 186, 30, Hint::None},             {&keeper, 180, 39, Hint::MicKeeper}, {&bare, 180, 30, Hint::None},
      {&m, 100, 20, Hint::None},
  };
  // The points lie on the edges of the hint areas: (19, 19) still names the user level while (20,
  // 10) gives nothing, and x 172 names the manager level while 171 does not.
  for (const auto& c : cases) EXPECT_EQ(HintAt(*c.m, c.x, c.y), c.hint) << c.x << "," << c.y;
}

TEST(MemberRules, FrameSteps) {
  // Three frames: 0, 1, 2, a tick without drawing, then 0 again.
  uint8_t index = 0;
  std::vector<int> drawn;
  for (int tick = 0; tick < 6; ++tick) {
    const FrameStep s = StepFrame(index, 3);
    drawn.push_back(s.draw);
    index = s.next;
  }
  // After the last frame comes one tick with draw -1, so three frames take four ticks per round.
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, -1, 0, 1}));
  EXPECT_EQ(StepFrame(0, 0).draw, -1);
  EXPECT_EQ(ShownFrame(0), 0);
  // The stored index is the next frame to draw, so the one on screen is one less, with 0 as the
  // floor.
  EXPECT_EQ(ShownFrame(3), 2);
}

}  // namespace
}  // namespace client::room::member_rules
