#pragma once

// The avatar pictures of the face list, for the avatar picker: picture i is
// "<i>.bmp" (type 0) or "<i>.png" (type 1) in the face list's folder,
// stretched to the size of the first picture that loads and masked. A
// picture that is missing or fails keeps an empty place (one log line), so
// the picture of avatar i is always at index i.

#include <cstdint>

#include "client/base/FaceList.h"
#include "client/widgets/PictureList.h"

namespace client {

class FacePictures {
 public:
  explicit FacePictures(const ResourceFiles& files = ResourceFiles::Disk(), ResourceLog log = DailyResourceLog());

  // Clears the list and loads the face list's pictures.
  void LoadFaceImage(const TFaceManager& faces);
  // `ItemIndex` when 0 <= ItemIndex < the number of pictures, else 0.
  int32_t GetFaceId(int32_t ItemIndex) const;
  const PictureList& ImgList() const { return list_; }

 private:
  const ResourceFiles& files_;
  ResourceLog log_;
  PictureList list_;
};

}  // namespace client
