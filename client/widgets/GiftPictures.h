#pragma once

// The pictures of the room's gift panel and app list: each gift's "<id>.bmp"
// fitted to 54 x 54 in catalogue order (an empty place when it is missing or
// does not decode, so that an index always names the same gift), and each
// app's 50 x 50 icon, or a red "无图" when the app has none. Service pictures
// decode under a 32 MB allocation limit (set once for the program).
// User-interface thread only.

#include <filesystem>
#include <vector>

#include "client/base/AppList.h"
#include "client/base/ResourceFiles.h"
#include "client/widgets/PictureList.h"
#include "common/MemoryRecords.h"

namespace client {

inline constexpr int kGiftPictureSize = 54;
inline constexpr int kAppIconSize = 50;

// Sets the decoders' allocation limit, once.
void LimitPictureAllocation();

// The gift panel's picture list: index i is the i-th gift of the catalogue.
class GiftPictures {
 public:
  explicit GiftPictures(const ResourceFiles& files = ResourceFiles::Disk()) : files_(files) {}

  // Reads the pictures again from `folder` (the gift folder), one place per
  // gift of `gifts`, in their order.
  void Load(const std::filesystem::path& folder, const std::vector<common::TGiftInfo>& gifts);
  const PictureList& ImgList() const { return list_; }

 private:
  const ResourceFiles& files_;
  PictureList list_{QSize(kGiftPictureSize, kGiftPictureSize)};
};

// The app list's icons: index i is the i-th app of the list.
class AppIcons {
 public:
  explicit AppIcons(const ResourceFiles& files = ResourceFiles::Disk()) : files_(files) {}

  // Reads the icons again: each app's own file, else the "无图" cell.
  void Load(const std::vector<AppInfo>& apps);
  const PictureList& ImgList() const { return list_; }

  // The red "无图" cell of an app without an icon.
  static QImage NoIcon();

 private:
  const ResourceFiles& files_;
  PictureList list_{QSize(kAppIconSize, kAppIconSize)};
};

// The same lists made in one call.
PictureList MakeGiftPictures(const std::filesystem::path& folder, const std::vector<common::TGiftInfo>& gifts,
                             const ResourceFiles& files = ResourceFiles::Disk());
PictureList MakeAppIcons(const std::vector<AppInfo>& apps, const ResourceFiles& files = ResourceFiles::Disk());
inline QImage NoAppIcon() { return AppIcons::NoIcon(); }

}  // namespace client
