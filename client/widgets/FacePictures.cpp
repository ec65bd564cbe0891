/*
 * Loads numbered avatar pictures from the face list's own folder into places that match their
 * numbers, and checks picker indexes against how many were placed.
 */
#include "client/widgets/FacePictures.h"

#include <algorithm>
#include <string>

#include "platform/Folders.h"

namespace client {

FacePictures::FacePictures(const ResourceFiles& files, ResourceLog log) : files_(files), log_(std::move(log)) {}

void FacePictures::LoadFaceImage(const TFaceManager& faces) {
  list_ = PictureList();
  const char* ext = faces.FaceType() == 0 ? ".bmp" : faces.FaceType() == 1 ? ".png" : nullptr;
  // The list is already cleared here, so any other face type leaves it empty and GetFaceId then
  // answers 0 for every index.
  if (ext == nullptr) return;
  const std::filesystem::path folder = faces.FileName().parent_path();
  const int32_t count = std::clamp(faces.FaceCount(), 0, TFaceManager::kMaxFaceCount);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = std::to_string(i) + ext;
    const auto file = platform::resolve_file(folder, name);
    const LoadedPicture p = file ? LoadPictureFile(files_, *file) : LoadedPicture{{}, PictureError::Missing};
    if (p.image.isNull() && log_) log_("avatar picture " + name + (file ? " does not read" : " is missing"));
    // A null image is added too: skipping a missing 1.bmp would put avatar 2 at index 1.
    list_.AddStretched(p.image);
  }
}

int32_t FacePictures::GetFaceId(int32_t ItemIndex) const {
  return ItemIndex >= 0 && ItemIndex < list_.Count() ? ItemIndex : 0;
}

}  // namespace client
