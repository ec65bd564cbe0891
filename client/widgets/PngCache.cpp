/*
 * Loads numbered pictures on demand and keeps them. An id leads through index_of_ to a place in
 * pictures_; the two grow together and nothing is removed, so indexes stay fixed.
 */
#include "client/widgets/PngCache.h"

#include <string>

#include "client/widgets/PictureList.h"
#include "platform/Folders.h"
#include "platform/Settings.h"

namespace client {

namespace {

const QImage& empty_picture() {
  static const QImage none;
  return none;
}

}  // namespace

TPngImgManager::TPngImgManager(std::filesystem::path folder, const ResourceFiles& files, ResourceLog log,
                               int64_t max_misses)
    : folder_(std::move(folder)),
      files_(files),
      log_(std::move(log)),
      max_misses_(max_misses >= 0 ? max_misses
                                  : platform::settings()->integer("Resources", "PngCacheMisses", 10000)) {}

const QImage& TPngImgManager::GetPngImgByID(int64_t id) {
  if (id < 0) return empty_picture();
  if (const auto it = index_of_.find(id); it != index_of_.end()) return pictures_[static_cast<size_t>(it->second)];
  const std::string name = std::to_string(id) + ".png";
  const auto file = platform::resolve_file(folder_, name);
  QImage picture;
  if (file && files_.Exists(*file)) {
    const auto bytes = files_.Read(*file);
    if (bytes) picture = DecodePicture(*bytes);
    // A file that exists but fails to decode is stored as null, so it is logged once and does not
    // count as a miss.
    if (picture.isNull() && log_) log_("picture " + file->string() + " does not read");
  } else {
    // Past the limit nothing is stored, so such an id is looked up on disk at each request.
    if (misses_ >= max_misses_) return empty_picture();
    ++misses_;
  }
  // Count() is the new picture's index only until the push below.
  index_of_.emplace(id, Count());
  pictures_.push_back(std::move(picture));
  return pictures_.back();
}

const QImage& TPngImgManager::GetPngImgByIndex(int index) const {
  if (index < 0 || index >= Count()) return empty_picture();
  return pictures_[static_cast<size_t>(index)];
}

}  // namespace client
