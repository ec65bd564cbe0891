// The room switches over the room's state flags.

#include <gtest/gtest.h>

#include "client/room/admin/RoomSwitches.h"

namespace client::room::admin {
namespace {

// Checks the room switches as edits on one word of flags. Show stores the word and forgets earlier
// clicks, Checked reads a box from it, Click changes a box and marks the change, and Close returns
// the whole word or nothing when no click counted. Flags without a box here have to come back
// unaltered, since the result is the complete word and not a difference.
TEST(RoomSwitches, EachBoxWritesItsOwnBit) {
  const struct {
    RoomSwitch box;
    uint32_t mask;
  } cases[] = {
      {RoomSwitch::NoPublicChat, 0x80},
      {RoomSwitch::NoPrivateChat, 0x40},
      {RoomSwitch::VipRoom, 0x08},
      {RoomSwitch::AutoMic, 0x01},
      {RoomSwitch::NoAccliam, 0x1000},
  };
  // The lock (0x2000) and the hidden box's flag (0x8000) and an unknown high
  // flag pass through; the gift and horn flags (0x20, 0x10) too.
  const uint32_t others = 0x2000 | 0x8000 | 0x00010000 | 0x20 | 0x10;
  // Takes each box from off to on and then, after a fresh Show, from on to off; both ways the
  // remaining bits must come back as given.
  for (const auto& c : cases) {
    RoomSwitches sw;
    sw.Show(others);
    EXPECT_FALSE(sw.Checked(c.box));
    sw.Click(c.box, true);
    EXPECT_EQ(sw.Close(), others | c.mask) << std::hex << c.mask;

    sw.Show(others | c.mask);
    EXPECT_TRUE(sw.Checked(c.box));
    sw.Click(c.box, false);
    EXPECT_EQ(sw.Close(), others) << std::hex << c.mask;
  }
}

TEST(RoomSwitches, ShowReadsTheFlags) {
  RoomSwitches sw;
  // Sets three flags, so three boxes must read as checked and the other three as clear; BigVideo
  // is the box behind 0x8000.
  sw.Show(0x80 | 0x01 | 0x8000);
  EXPECT_TRUE(sw.Checked(RoomSwitch::NoPublicChat));
  EXPECT_FALSE(sw.Checked(RoomSwitch::NoPrivateChat));
  EXPECT_FALSE(sw.Checked(RoomSwitch::VipRoom));
  EXPECT_TRUE(sw.Checked(RoomSwitch::AutoMic));
  EXPECT_TRUE(sw.Checked(RoomSwitch::BigVideo));
  EXPECT_FALSE(sw.Checked(RoomSwitch::NoAccliam));
}

TEST(RoomSwitches, HiddenBoxCarriedAndUntouched) {
  RoomSwitches sw;
  sw.Show(0x8000);
  sw.Click(RoomSwitch::BigVideo, false);  // never offered: ignored
  // An ignored click must not count as a change either, or closing would report flags that no one
  // altered.
  EXPECT_FALSE(sw.Changed());
  sw.Click(RoomSwitch::NoPrivateChat, true);
  // The hidden flag survives a real change next to it: 0x8000 and 0x40 give 0x8040.
  EXPECT_EQ(sw.Close(), 0x8000u | 0x40u);
}

TEST(RoomSwitches, NoClickNoEventAndShowClearsTheChange) {
  RoomSwitches sw;
  sw.Show(0x2000);
  // An empty result means there is nothing to send, which differs from a word of flags equal to
  // the shown one.
  EXPECT_FALSE(sw.Close().has_value());
  sw.Click(RoomSwitch::VipRoom, true);
  EXPECT_TRUE(sw.Changed());
  sw.Show(0x2000);  // shown again: the earlier click is forgotten
  EXPECT_FALSE(sw.Changed());
  EXPECT_FALSE(sw.Close().has_value());
  // A click that puts the box back still counts as a change.
  sw.Click(RoomSwitch::VipRoom, true);
  sw.Click(RoomSwitch::VipRoom, false);
  // The word equals the shown one, yet it is returned: what counts is that a click happened, not
  // whether the value differs.
  EXPECT_EQ(sw.Close(), 0x2000u);
}

// Builds a welcome template; its font size is the value that later shows whose font was taken.
common::TMsgEditInfo Welcome(const char16_t* name, const char16_t* content, uint8_t size) {
  common::TMsgEditInfo t;
  t.MsgEditType = common::TMsgEditType::metSalutatory;
  t.MsgEditName = name;
  t.MsgEditContent = content;
  t.MsgEditFontStyle.FontSize = size;
  return t;
}

TEST(RoomSwitches, WelcomeSelectionAndSave) {
  const std::vector<common::TMsgEditInfo> templates = {Welcome(u"早安", u"早上好", 12), Welcome(u"晚安", u"晚上好", 16)};
  common::TRoomConfig config;
  config.AutoWelcomeID = u"晚安";
  // The stored id is matched against template names, so the second one gives 1. An unknown name
  // falls back to 0, and an empty list gives -1 because there is no row to select.
  EXPECT_EQ(WelcomeSelection(templates, config), 1);
  config.AutoWelcomeID = u"gone";
  EXPECT_EQ(WelcomeSelection(templates, config), 0);
  EXPECT_EQ(WelcomeSelection({}, config), -1);

  config.UserId = 1001;
  // An old text that both saves below have to replace, once with the template's content and once
  // with nothing.
  config.AutoWelcomeStr = u"old";
  const WelcomeSave chosen = SaveWelcome(config, true, true, &templates[1]);
  EXPECT_EQ(chosen.config.UserId, 1001u);  // the rest of the configuration is kept
  EXPECT_TRUE(chosen.config.AutoWelcome);
  EXPECT_TRUE(chosen.config.NoWelcomeName);
  EXPECT_EQ(chosen.config.AutoWelcomeID, u"晚安");
  EXPECT_EQ(chosen.config.AutoWelcomeStr, u"晚上好");
  // Stops the test when the font is absent, since reading through an empty optional is undefined.
  ASSERT_TRUE(chosen.welcome_font.has_value());
  EXPECT_EQ(chosen.welcome_font->FontSize, 16);

  // Without a template the id and text are cleared rather than kept, and no font is returned.
  const WelcomeSave none = SaveWelcome(config, false, false, nullptr);
  EXPECT_FALSE(none.config.AutoWelcome);
  EXPECT_FALSE(none.config.NoWelcomeName);
  EXPECT_EQ(none.config.AutoWelcomeID, u"");
  EXPECT_EQ(none.config.AutoWelcomeStr, u"");
  EXPECT_FALSE(none.welcome_font.has_value());
}

}  // namespace
}  // namespace client::room::admin
