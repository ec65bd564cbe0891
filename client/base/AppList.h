#pragma once

// The web applications a room can open: "AppList.xml" of the app folder
// (encrypted with the file cipher, decrypted in memory), one item each in
// file order, with the file of its 50 x 50 icon when the app folder has one.
// User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/base/ResourceFiles.h"

namespace client {

struct AppInfo {
  int32_t ID = 0;
  std::u16string Name;
  int32_t Width = 0;
  int32_t Height = 0;
  bool IsWeb = false;
  std::u16string URL;
  bool UseScrollBars = true;
  // id + ".Bmp" in the app folder, found whatever its case; none: the
  // picture side draws "无图".
  std::optional<std::filesystem::path> icon;
};

class AppList {
 public:
  explicit AppList(std::filesystem::path app_folder, const ResourceFiles& files = ResourceFiles::Disk(),
                   ResourceLog log = DailyResourceLog());

  // Reads the list again. Missing values take their defaults (id, width,
  // height 0, not a web app, scroll bars on); a value that does not convert
  // skips its item; a list that cannot be read or decrypted keeps the old.
  void Load();

  // In file order; an app's index is its icon's.
  const std::vector<AppInfo>& Apps() const { return apps_; }
  // The first app with this id, or null.
  const AppInfo* GetAppInfo(int32_t id) const;

 private:
  std::filesystem::path folder_;
  const ResourceFiles& files_;
  ResourceLog log_;
  std::vector<AppInfo> apps_;
};

}  // namespace client
