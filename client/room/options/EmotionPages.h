#pragma once

// The emoticon picker's catalogue, read from "EmConfig.Ini" of the emoticon
// folder: three groups (system, VIP, noble), each with pages, a page being
// an HTML file named by its page id (group × 10 + page: 11; 21, 22 ...;
// 31 ...), and where a pick goes. No Qt.
//
// Page ids of different groups must not meet: the VIP group stops at 10
// pages (its eleventh would be 31, the first noble page), every group at 99
// (a damaged count would otherwise build millions of pages). A cut count is
// one log line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/room/RoomActionPorts.h"

namespace client {
class IniFile;
}

namespace client::room {

struct EmotionPage {
  int32_t GroupId = 0;    // 1 system, 2 VIP, 3 noble
  int32_t PageIndex = 0;  // 1-based within the group
  int32_t PageId = 0;     // GroupId × 10 + PageIndex
  std::u16string PageName;
  int32_t Count = 0;      // as configured; not used for display
  bool operator==(const EmotionPage&) const = default;
};

class EmotionPages {
 public:
  static constexpr int32_t kMaxVipPages = 10;
  static constexpr int32_t kMaxPages = 99;
  static constexpr int kGroupCount = 3;

  using Log = std::function<void(const std::string&)>;

  EmotionPages() = default;
  // `folder`/EmConfig.Ini (found whatever the case of its name); a missing
  // or incomplete file gives the defaults: one unnamed system page.
  static EmotionPages Load(const std::filesystem::path& folder, const Log& log = {});
  static EmotionPages FromIni(const std::filesystem::path& folder, const IniFile& ini, const Log& log = {});

  const std::vector<EmotionPage>& Pages() const { return pages_; }
  // The group tabs: the system page's name, "VIP表情", "贵族专用表情".
  std::vector<std::u16string> GroupTabs() const;
  // The pages of a group tab (0 system, 1 VIP, 2 noble), in file order.
  std::vector<EmotionPage> PagesOf(int group_index) const;
  // The page tab row shows only for two or more pages.
  bool PageRowVisible(int group_index) const { return PagesOf(group_index).size() >= 2; }
  // The file of a page tab; none when the group has no such page (the view
  // keeps what it shows).
  std::optional<std::filesystem::path> PageFile(int group_index, int page_index) const;
  std::filesystem::path EmotionFile(int32_t number) const;
  const std::filesystem::path& Folder() const { return folder_; }

  // What a pick does. `check_level` is the owner's group check (unset: no
  // check); a refused group fires nothing and keeps the picker open.
  // Otherwise the picker closes; the file goes to the input of `type` when
  // it exists.
  struct Pick {
    bool close = false;
    std::optional<EmotionWindow> insert_into;
    std::filesystem::path file;
    bool operator==(const Pick&) const = default;
  };
  Pick Route(int group_index, int32_t number, EmotionWindow type, const std::function<bool(int)>& check_level,
             const std::function<bool(const std::filesystem::path&)>& file_exists) const;

 private:
  std::filesystem::path folder_;
  std::vector<EmotionPage> pages_;
};

}  // namespace client::room
