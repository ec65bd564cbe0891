/*
 * Owns the client's shared picture collections. The Make calls set the sources, and the Loaded
 * calls fill seal pictures and application icons on first use. The pointers they return stay owned
 * here and end with Release or a new Make call for the same collection.
 */
#include "client/widgets/ResourcePictures.h"

namespace client {

void ResourcePictures::MakePngCaches(const std::filesystem::path& seal_folder,
                                     const std::filesystem::path& face_folder) {
  seal_pngs_ = std::make_unique<TPngImgManager>(seal_folder);
  face_pngs_ = std::make_unique<TPngImgManager>(face_folder);
}

void ResourcePictures::MakeSealPictures(const std::shared_ptr<TSealManager>& seals) {
  seals_ = seals;
  seal_pictures_ = seals ? std::make_unique<SealPictures>(seals->SealPath()) : nullptr;
  // New seal pictures start unloaded, so the next LoadedSealPictures call must fill them.
  seals_loaded_ = false;
}

SealPictures* ResourcePictures::LoadedSealPictures() {
  if (!seal_pictures_ || !seals_) return nullptr;
  if (!seals_loaded_) {
    seal_pictures_->Load(*seals_);
    seals_loaded_ = true;
  }
  return seal_pictures_.get();
}

void ResourcePictures::MakeAppIcons(const std::shared_ptr<AppList>& apps) {
  apps_ = apps;
  app_icons_.reset();
}

const AppIcons* ResourcePictures::LoadedAppIcons() {
  if (!apps_) return nullptr;
  if (!app_icons_) {
    if (apps_->Apps().empty()) apps_->Load();
    // No icons are stored for an empty list, so a later call tries loading again.
    if (apps_->Apps().empty()) return nullptr;
    app_icons_ = std::make_unique<AppIcons>();
    app_icons_->Load(apps_->Apps());
  }
  return app_icons_.get();
}

void ResourcePictures::Release() {
  app_icons_.reset();
  apps_.reset();
  seal_pictures_.reset();
  seals_.reset();
  seal_pngs_.reset();
  face_pngs_.reset();
  seals_loaded_ = false;
}

}  // namespace client
