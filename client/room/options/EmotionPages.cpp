#include "client/room/options/EmotionPages.h"

#include <algorithm>

#include "client/base/IniFile.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace client::room {

namespace {

std::u16string Decimal(int32_t v) { return platform::from_utf8(std::to_string(v)); }

// A configured page count within its group's bound; 0 for a negative one.
int32_t PageCount(int32_t configured, int32_t bound, std::u16string_view section, const EmotionPages::Log& log) {
  if (configured <= bound) return std::max(configured, 0);
  if (log)
    log("emoticons: " + platform::to_utf8(section) + " names " + std::to_string(configured) + " pages, " +
        std::to_string(bound) + " are shown");
  return bound;
}

}  // namespace

EmotionPages EmotionPages::Load(const std::filesystem::path& folder, const Log& log) {
  const auto file = platform::resolve_file(folder, "EmConfig.Ini");
  return FromIni(folder, file ? IniFile::Load(*file) : IniFile(), log);
}

EmotionPages EmotionPages::FromIni(const std::filesystem::path& folder, const IniFile& ini, const Log& log) {
  EmotionPages out;
  out.folder_ = folder;
  out.pages_.push_back({1, 1, 11, ini.ReadString(u"SysEmotion", u"Name", u""),
                        ini.ReadInteger(u"SysEmotion", u"Count", 1)});
  const int32_t vip = PageCount(ini.ReadInteger(u"VipEmotion", u"Count", 0), kMaxVipPages, u"VipEmotion", log);
  for (int32_t i = 1; i <= vip; ++i) {
    const std::u16string section = u"VipEmotion" + Decimal(i);
    out.pages_.push_back({2, i, 20 + i, ini.ReadString(section, u"Name", u""), ini.ReadInteger(section, u"Count", 1)});
  }
  const int32_t noble = PageCount(ini.ReadInteger(u"GzEmotion", u"Count", 0), kMaxPages, u"GzEmotion", log);
  for (int32_t j = 1; j <= noble; ++j) {
    // A noble page's count is not read.
    out.pages_.push_back({3, j, 30 + j, ini.ReadString(u"GzEmotion" + Decimal(j), u"Name", u""), 0});
  }
  return out;
}

std::vector<std::u16string> EmotionPages::GroupTabs() const {
  return {pages_.empty() ? std::u16string() : pages_.front().PageName, u"VIP表情", u"贵族专用表情"};
}

std::vector<EmotionPage> EmotionPages::PagesOf(int group_index) const {
  std::vector<EmotionPage> out;
  for (const EmotionPage& p : pages_)
    if (p.GroupId == group_index + 1) out.push_back(p);
  return out;
}

std::optional<std::filesystem::path> EmotionPages::PageFile(int group_index, int page_index) const {
  for (const EmotionPage& p : pages_)
    if (p.GroupId == group_index + 1 && p.PageIndex == page_index + 1)
      return folder_ / (std::to_string(p.PageId) + ".html");
  return std::nullopt;
}

std::filesystem::path EmotionPages::EmotionFile(int32_t number) const {
  return folder_ / (std::to_string(number) + ".gif");
}

EmotionPages::Pick EmotionPages::Route(int group_index, int32_t number, EmotionWindow type,
                                       const std::function<bool(int)>& check_level,
                                       const std::function<bool(const std::filesystem::path&)>& file_exists) const {
  Pick pick;
  if (check_level && !check_level(group_index)) return pick;
  pick.close = true;
  const std::filesystem::path file = EmotionFile(number);
  if (file_exists && file_exists(file)) {
    pick.insert_into = type;
    pick.file = file;
  }
  return pick;
}

}  // namespace client::room
