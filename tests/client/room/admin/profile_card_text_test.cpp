// The profile card's texts and picture files.

#include <gtest/gtest.h>

#include <set>

#include "client/room/admin/ProfileCardText.h"

namespace client::room::admin {
namespace {

// Checks the texts and picture paths that a profile card shows. Profile supplies one fully filled
// user, which the text cases use whole or with a few fields replaced before CardTexts formats it.
// CardPictures gets its folders, numbers and an existence test as arguments, so the picture cases
// run against a made-up set of files.
common::TUserPerfile Profile() {
  common::TUserPerfile p;
  p.UserID = 1002;
  p.NickName = u"小明";
  p.FaceIndex = 7;
  p.UserSex = u"男";
  p.UserAge = 23;
  p.Birthday = 36526.5;  // 2000-01-01 12:00
  p.Animal = u"龙";
  p.Constellation = u"摩羯座";
  p.Bloodtype = u"O";
  p.Mood = u"今天很好";
  p.Country = u"中国";
  p.State = u"广东";
  p.City = u"深圳";
  return p;
}

TEST(ProfileCardText, Texts) {
  const ProfileCardTexts t = CardTexts(Profile());
  EXPECT_EQ(t.caption, u"个人资料-小明");
  EXPECT_EQ(t.nick, u"小明");
  EXPECT_EQ(t.user_id, u"1002");
  EXPECT_EQ(t.mood, u"今天很好");
  EXPECT_EQ(t.sex, u"男");
  EXPECT_EQ(t.age, u"23");
  EXPECT_EQ(t.animal, u"龙");
  EXPECT_EQ(t.constellation, u"摩羯座");
  EXPECT_EQ(t.bloodtype, u"O");
  // Days since 1899-12-30 with the time as a fraction: 36526 days lead to 2000-01-01 and .5 to
  // noon.
  EXPECT_EQ(t.birthday, u"2000-01-01 12:00:00");
  EXPECT_EQ(t.location, u"中国 广东 深圳");
}

TEST(ProfileCardText, LocationKeepsTheBlanks) {
  // Both separating blanks stay even when parts are empty, so a country alone is followed by two
  // blanks and a city alone is preceded by two.
  const struct {
    const char16_t *country, *state, *city, *shown;
  } cases[] = {
      {u"", u"", u"", u"  "},
      {u"中国", u"", u"", u"中国  "},
      {u"", u"", u"深圳", u"  深圳"},
  };
  for (const auto& c : cases) {
    common::TUserPerfile p = Profile();
    p.Country = c.country;
    p.State = c.state;
    p.City = c.city;
    EXPECT_EQ(CardTexts(p).location, c.shown);
  }
}

TEST(ProfileCardText, BirthdayOutOfRangeIsEmpty) {
  EXPECT_EQ(BirthdayText(0), u"1899-12-30 00:00:00");
  // Neither value can be turned into a date, and converting such a double to an integer is
  // undefined in C++, so the range has to be tested before any conversion.
  EXPECT_EQ(BirthdayText(1e300), u"");
  EXPECT_EQ(BirthdayText(std::numeric_limits<double>::quiet_NaN()), u"");
}

TEST(ProfileCardText, PicturesAreDecidedAfreshAndMissingOnesEmpty) {
  // Stands in for the disk: a path counts as present when it is in this set.
  const std::set<std::filesystem::path> present = {"/f/7.png", "/l/u_3.gif", "/l/consume2.gif"};
  auto exists = [&](const std::filesystem::path& p) { return present.count(p) != 0; };
  // The three pictures are looked up independently: face 7 gives 7.png, level 3 gives u_3.gif and
  // star 2 gives consume2.gif. Star 5 has no file here and leaves just that picture out.
  const struct {
    uint32_t face;
    uint8_t level, star;
    const char *avatar, *lvl, *consume;
  } cases[] = {
      {7, 3, 2, "/f/7.png", "/l/u_3.gif", "/l/consume2.gif"},
      // A missing avatar does not stop the level and consumption pictures.
      {8, 3, 2, "", "/l/u_3.gif", "/l/consume2.gif"},
      // A level without a picture: blank; consume star 0: empty.
      {7, 9, 0, "/f/7.png", "", ""},
      {7, 3, 5, "/f/7.png", "/l/u_3.gif", ""},
  };
  for (const auto& c : cases) {
    const ProfileCardPictures p = CardPictures("/f", "/l", c.face, c.level, c.star, exists);
    // An absent picture is turned into an empty path, so the table can write it as "".
    EXPECT_EQ(p.avatar.value_or("").string(), c.avatar);
    EXPECT_EQ(p.level.value_or("").string(), c.lvl);
    EXPECT_EQ(p.consume.value_or("").string(), c.consume);
  }
}

TEST(ProfileCardText, AddressLine) {
  // Two blanks part the address from its place, and they remain when both are empty.
  EXPECT_EQ(AddressLine(u"10.0.0.1", u"广东深圳 电信"), u"10.0.0.1  广东深圳 电信");
  EXPECT_EQ(AddressLine(u"", u""), u"  ");
}

}  // namespace
}  // namespace client::room::admin
