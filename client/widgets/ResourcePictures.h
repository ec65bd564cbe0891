#pragma once

// The Qt side of the per-user pictures that the global settings make at
// InitRes and free at ReleaseRes: the PNG caches of seal and face pictures
// (the member list's), the seal pictures (the seal dialog's) and the web
// apps' icons (the room's app list). The
// program makes one, hands it to the global settings and to the room
// window. User-interface thread only.

#include <memory>

#include "client/base/ResourcePictureSource.h"
#include "client/widgets/GiftPictures.h"
#include "client/widgets/PngCache.h"
#include "client/widgets/SealPictures.h"

namespace client {

class ResourcePictures final : public IResourcePictures {
 public:
  void MakePngCaches(const std::filesystem::path& seal_folder, const std::filesystem::path& face_folder) override;
  void MakeSealPictures(const std::shared_ptr<TSealManager>& seals) override;
  void MakeAppIcons(const std::shared_ptr<AppList>& apps) override;
  void Release() override;

  // Null before InitRes and after ReleaseRes.
  TPngImgManager* gSealPngImgMg() const { return seal_pngs_.get(); }
  TPngImgManager* gFacePngImgMg() const { return face_pngs_.get(); }
  // The seal pictures, loaded on the first call (the seal list with them).
  SealPictures* LoadedSealPictures();
  // The app icons, made on the first call after the app list has items (the
  // list is read then when it is still empty); null before InitRes, after
  // ReleaseRes, or while the list is empty.
  const AppIcons* LoadedAppIcons();

 private:
  std::unique_ptr<TPngImgManager> seal_pngs_, face_pngs_;
  std::shared_ptr<TSealManager> seals_;
  std::unique_ptr<SealPictures> seal_pictures_;
  bool seals_loaded_ = false;
  std::shared_ptr<AppList> apps_;
  std::unique_ptr<AppIcons> app_icons_;
};

}  // namespace client
