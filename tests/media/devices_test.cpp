/*
 * Checks how device_map picks and orders devices by type and how copy_device_name writes one name
 * as UTF-16 into a buffer of fixed size. Both are reached through name_at, which builds the map
 * and copies the name at one index. An index outside the map gives an empty name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/wavegate/DeviceList.h"

namespace {

using media::copy_device_name;
using media::device_map;
using media::DeviceInfo;

// Type 1 lists the entries whose third field is above zero, type 3 those whose fourth is.
const std::vector<DeviceInfo> kDevices = {
    {"ALSA", "USB Mic", 2, 0},      {"ALSA", "HDMI", 0, 8},        {"JACK", "system", 2, 2},
    {"ALSA", "Built-in", 2, 2},     {"ALSA", "USB Mic", 1, 0},  // same display name: the later wins
    {"ALSA", "Line \xC3\xA9", 2, 0},
};

std::u16string name_at(int32_t type, int32_t index, const std::vector<DeviceInfo>& devices = kDevices) {
  // Filled with a non-zero unit, so a missing terminator would show up as extra characters in the
  // result.
  std::u16string buffer(150, u'\xFFFF');
  copy_device_name(device_map(devices, type), index, buffer.data(), 150);
  return std::u16string(buffer.c_str());
}

TEST(DeviceList, TypesAndDisplayNameOrder) {
  struct Case {
    int32_t type;
    std::vector<std::u16string> names;
  };
  const std::vector<Case> table = {
      {1, {u"Built-in", u"Line \u00e9", u"USB Mic", u"system"}},  // ALSA:B < ALSA:L < ALSA:U < JACK:s
      {0x101, {u"Built-in", u"Line \u00e9", u"USB Mic", u"system"}},  // only the low byte counts
      {3, {u"Built-in", u"HDMI", u"system"}},
      {2, {}},
      {0, {}},
      {0x100, {}},
  };
  for (const Case& c : table) {
    const auto map = device_map(kDevices, c.type);
    ASSERT_EQ(map.size(), c.names.size()) << "type " << c.type;
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(name_at(c.type, static_cast<int32_t>(i)), c.names[i]) << "type " << c.type << " index " << i;
    EXPECT_EQ(name_at(c.type, static_cast<int32_t>(c.names.size())), u"") << "index == count";
    EXPECT_EQ(name_at(c.type, -1), u"");
  }
}

TEST(DeviceList, LongNamesAreCutToTheCallersRoom) {
  // The room of 150 includes the terminator, so 149 characters remain.
  const std::string long_name(200, 'x');
  EXPECT_EQ(name_at(1, 0, {{"ALSA", long_name, 2, 0}}), std::u16string(149, u'x'));
  // A pair that would straddle the end is left out whole.
  const std::string pair = "\xF0\x9F\x8E\xA4";  // U+1F3A4, two UTF-16 units
  // 148 units and the pair make 150, one too many with the terminator. The "zz" after it is
  // dropped too, although one unit is still free.
  const std::string straddling = std::string(148, 'y') + pair + "zz";
  EXPECT_EQ(name_at(1, 0, {{"ALSA", straddling, 2, 0}}), std::u16string(148, u'y'));
  // 147 + 2 = 149 units, which just fits.
  const std::string fitting = std::string(147, 'y') + pair + "zz";
  EXPECT_EQ(name_at(1, 0, {{"ALSA", fitting, 2, 0}}), std::u16string(147, u'y') + u"\U0001F3A4");
}

TEST(DeviceList, NoDevicesListsNothing) {
  EXPECT_TRUE(device_map({}, 1).empty());
  EXPECT_EQ(name_at(1, 0, {}), u"");
}

}  // namespace
