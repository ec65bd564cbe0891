#pragma once

#include <filesystem>
#include <memory>

#include "client/base/AppList.h"
#include "client/base/SealList.h"

namespace client {

// The per-user pictures, which need Qt (the PNG caches of seal and face
// pictures, the seal pictures, the web apps' icons): the global settings make and free them
// through this port, which the Qt side fills (client/widgets/
// ResourcePictures.h), so that the settings stay free of widgets.
class IResourcePictures {
 public:
  virtual ~IResourcePictures() = default;
  // InitRes: the PNG caches on the seal and face folders.
  virtual void MakePngCaches(const std::filesystem::path& seal_folder, const std::filesystem::path& face_folder) = 0;
  // InitRes: the seal pictures over the seal list (loaded by their dialog).
  virtual void MakeSealPictures(const std::shared_ptr<TSealManager>& seals) = 0;
  // InitRes: the icons over the app list (read with it, on first use).
  virtual void MakeAppIcons(const std::shared_ptr<AppList>& apps) = 0;
  // ReleaseRes: frees them all.
  virtual void Release() = 0;
};

}  // namespace client
