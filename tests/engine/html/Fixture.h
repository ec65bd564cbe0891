/*
 * Env joins a formatter to in-memory lists, so a test can compare its whole output without picture
 * files or the real time. Its constructor fills the formatter through the setters; the fakes then
 * answer lookups from the maps and vectors moved into them and have no setters of their own.
 * MakeUser and MakeFont turn plain numbers into the records that the format calls take. Clock and
 * id source belong to the Env, so a new Env starts from the same time and the same first link id,
 * and tests do not affect each other.
 */
#pragma once

// The formatter's test world: a manual clock at 12:34:56 local time, link ids
// from 1000, picture folders under /res/, fake level, gift and car lists, the
// room display options and the week-star base; plus user records.

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/html/HtmlFormat.h"
#include "platform/Clock.h"

namespace html_test {

using common::TSysFontStyle;
using common::TUserInRoomInfo;

class FakeLevels final : public html::ILevelNames {
 public:
  explicit FakeLevels(std::map<int, std::u16string> names) : names_(std::move(names)) {}
  std::u16string UserLevelName(int level) const override {
    auto it = names_.find(level);
    // A level missing from the map gives an empty name, so a test can cover unnamed levels by
    // leaving them out.
    return it == names_.end() ? std::u16string() : it->second;
  }

 private:
  std::map<int, std::u16string> names_;
};

class FakeGifts final : public html::IGiftCatalog {
 public:
  explicit FakeGifts(std::map<int, html::GiftEntry> gifts) : gifts_(std::move(gifts)) {}
  // An unknown id gives nullopt, which a caller can tell apart from a listed gift whose name is
  // empty. The entry is returned as a copy.
  std::optional<html::GiftEntry> Gift(int gift_id) const override {
    auto it = gifts_.find(gift_id);
    if (it == gifts_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<int, html::GiftEntry> gifts_;
};

class FakeCars final : public html::ICarCatalog {
 public:
  explicit FakeCars(std::map<int, std::u16string> names) : names_(std::move(names)) {}
  std::u16string CarName(int car_id) const override {
    auto it = names_.find(car_id);
    return it == names_.end() ? std::u16string() : it->second;
  }
  // The map is not consulted: a car without a name still gets a picture address. The digits are
  // ASCII, so widening them one by one is exact; id 15 ends in "15_s.gif".
  std::u16string CarURL(int car_id) const override {
    const std::string id = std::to_string(car_id);
    return u"http://car.test/cars/" + std::u16string(id.begin(), id.end()) + u"_s.gif";
  }

 private:
  std::map<int, std::u16string> names_;
};

class FakeAcclaims final : public html::IAcclaimList {
 public:
  FakeAcclaims(std::vector<std::u16string> items, std::filesystem::path folder)
      : items_(std::move(items)), folder_(std::move(folder)) {}
  std::u16string AcclaimHtml(int index) const override {
    // The sign is tested first, because a negative index cast to size_t would become a huge one.
    if (index < 0 || index >= static_cast<int>(items_.size())) return {};
    return items_[static_cast<std::size_t>(index)];
  }
  std::filesystem::path Folder() const override { return folder_; }

 private:
  std::vector<std::u16string> items_;
  std::filesystem::path folder_;
};

class FakeOptions final : public html::IChatDisplayOptions {
 public:
  FakeOptions(bool public_id, bool private_id) : public_id_(public_id), private_id_(private_id) {}
  bool PublicChatShowID() const override { return public_id_; }
  bool PrivateChatShowID() const override { return private_id_; }

 private:
  bool public_id_;
  bool private_id_;
};

// Text with one unit that a literal cannot hold (a lone surrogate).
inline std::u16string WithUnit(const char16_t* before, char16_t unit, const char16_t* after) {
  std::u16string s(before);
  s.push_back(unit);
  s.append(after);
  return s;
}

// The date is fixed at 15 June 2026: tm_year counts from 1900 and tm_mon from 0, so 5 is June.
// mktime reads the fields as local time and -1 lets it work out daylight saving, so the shown hour
// does not depend on the machine's time zone.
inline std::chrono::system_clock::time_point LocalTime(int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Tests fill this by position, so the field order matters: {2002, u"Carol", 9, 1, 2} means level
// 9, special 1, mng 2. A field added in the middle would shift the later values without an error.
struct UserSpec {
  std::uint32_t id = 0;
  std::u16string nick;
  int level = 0;
  int special = 0;
  int mng = 0;
  int online = 0;
  int week_star = 0;
  int week_gift = 0;
  int car = 0;
};

// Fields not named here stay zero. The level and state numbers are cut to eight bits, so 256 would
// be stored as 0.
inline TUserInRoomInfo MakeUser(const UserSpec& u) {
  TUserInRoomInfo r{};
  r.UserID = u.id;
  r.NickName = u.nick;
  r.UserLevel.set_raw(static_cast<std::uint8_t>(u.level));
  r.State.SpecialLevel.set_raw(static_cast<std::uint8_t>(u.special));
  r.State.MngLevel.set_raw(static_cast<std::uint8_t>(u.mng));
  r.State.OnLineState.set_raw(static_cast<std::uint8_t>(u.online));
  r.WeekStar.set_raw(static_cast<std::uint8_t>(u.week_star));
  r.WeekGiftID = u.week_gift;
  r.CarID = u.car;
  return r;
}

inline TSysFontStyle MakeFont(std::u16string name, int size, std::int32_t color, bool bold = false,
                              bool italic = false, bool underline = false) {
  TSysFontStyle f{};
  f.FontName = name;
  f.FontSize = static_cast<std::uint8_t>(size);
  f.FontColor = color;
  f.fsBold = bold;
  f.fsItalic = italic;
  f.fsUnderline = underline;
  return f;
}

struct Env {
  // The formatter is built from the clock and the id source, and members are built in declaration
  // order, so these two must stay above it.
  platform::ManualClock clock{0, LocalTime(12, 34, 56)};
  html::LinkIdSource ids{1000};
  html::THtmlFormat fmt{clock, ids};

  // The standard lists: levels 2-5 and 9 named, gift 10, car 15.
  Env() : Env(u"", u"", u"") {}
  // Lists whose names come from the test: every level named `level_name`,
  // gift 10 and car 15 named as given. Empty texts give the standard lists.
  Env(const std::u16string& level_name, const std::u16string& gift_name, const std::u16string& car_name,
      bool public_id = true, bool private_id = true) {
    fmt.SetImgPath({"/res/level", "/res/tip", "/res/gift", "/res/seal", "/res/emotion"});
    std::map<int, std::u16string> levels{
        {2, u"麦手"}, {3, u"会员"}, {4, u"VIP1"}, {5, u"VIP2"}, {9, u"紫金"}};
    if (!level_name.empty()) {
      levels.clear();
      // MakeUser stores levels in one byte, so 0 to 255 covers each level a record can hold.
      for (int l = 0; l < 256; ++l) levels[l] = level_name;
    }
    fmt.SetUserManager(std::make_shared<FakeLevels>(levels));
    // Only gift 10 takes the test's name; gift 777 keeps its own in each Env.
    fmt.SetGiftManager(std::make_shared<FakeGifts>(std::map<int, html::GiftEntry>{
        {10, {gift_name.empty() ? u"玫瑰" : gift_name, u"朵", 100}}, {777, {u"幸运Zelmo", u"个", 1}}}));
    // Three acclaims: markup, a picture in the acclaim folder, and one the
    // sanitiser has to clean.
    fmt.SetAccalimManager(std::make_shared<FakeAcclaims>(
        std::vector<std::u16string>{u"<font color=\"#ff0000\">好!</font>",
                                    u"<img src=\"/res/acclaim/clap.gif\">掌声",
                                    u"<b onclick=\"x()\">棒</b><script>alert(1)</script>"},
        "/res/acclaim/"));
    fmt.SetServiceHosts({"img.service.test"});
    fmt.SetCarManager(std::make_shared<FakeCars>(
        std::map<int, std::u16string>{{15, car_name.empty() ? u"跑车" : car_name}}));
    fmt.SetUserConfigManager(std::make_shared<FakeOptions>(public_id, private_id));
    fmt.SetWeekStarBase(html::Plain(u"http://room.test/ws/"));
  }
};

}  // namespace html_test
