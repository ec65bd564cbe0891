#pragma once

// The pictures of the room's gift panel and app list: each gift's "<id>.bmp"
// fitted to 54 x 54 in catalogue order (an empty place when it is missing or
// does not decode, so that an index always names the same gift), and each
// app's 50 x 50 icon, or a red "无图" when the app has none. Service pictures
// decode under a 32 MB allocation limit (set once for the program).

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

PictureList MakeGiftPictures(const std::filesystem::path& folder, const std::vector<common::TGiftInfo>& gifts,
                             const ResourceFiles& files = ResourceFiles::Disk());

PictureList MakeAppIcons(const std::vector<AppInfo>& apps, const ResourceFiles& files = ResourceFiles::Disk());

// The red "无图" cell of an app without an icon.
QImage NoAppIcon();

}  // namespace client
