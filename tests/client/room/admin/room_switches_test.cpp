// The room switches over the room's state flags.

#include <gtest/gtest.h>

#include "client/room/admin/RoomSwitches.h"

namespace client::room::admin {
namespace {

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
  EXPECT_FALSE(sw.Changed());
  sw.Click(RoomSwitch::NoPrivateChat, true);
  EXPECT_EQ(sw.Close(), 0x8000u | 0x40u);
}

TEST(RoomSwitches, NoClickNoEventAndShowClearsTheChange) {
  RoomSwitches sw;
  sw.Show(0x2000);
  EXPECT_FALSE(sw.Close().has_value());
  sw.Click(RoomSwitch::VipRoom, true);
  EXPECT_TRUE(sw.Changed());
  sw.Show(0x2000);  // shown again: the earlier click is forgotten
  EXPECT_FALSE(sw.Changed());
  EXPECT_FALSE(sw.Close().has_value());
  // A click that puts the box back still counts as a change.
  sw.Click(RoomSwitch::VipRoom, true);
  sw.Click(RoomSwitch::VipRoom, false);
  EXPECT_EQ(sw.Close(), 0x2000u);
}

}  // namespace
}  // namespace client::room::admin
