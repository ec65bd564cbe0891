#pragma once

// A lazy cache of PNG pictures by numeric id (the member list's avatars and
// seals): the picture of id n is "<n>.png" in the cache's folder (found
// whatever its case), loaded on its first use and kept until the cache goes.
// An id without a file is remembered as empty, so a later use does not look
// again; since ids come from peers, at most a bounded number of such misses
// are remembered (the setting Resources/PngCacheMisses), and negative ids
// are empty without any look. User-interface thread only.

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <deque>

#include "client/base/ResourceFiles.h"

namespace client {

class TPngImgManager {
 public:
  // `max_misses` < 0: the setting.
  explicit TPngImgManager(std::filesystem::path folder, const ResourceFiles& files = ResourceFiles::Disk(),
                          ResourceLog log = DailyResourceLog(), int64_t max_misses = -1);

  // The picture of `id`: empty when there is no file or it does not decode
  // (one log line); the reference stays valid until the cache goes.
  const QImage& GetPngImgByID(int64_t id);
  // The picture at a cache index; empty outside 0..Count-1.
  const QImage& GetPngImgByIndex(int index) const;
  int Count() const { return static_cast<int>(pictures_.size()); }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  const ResourceFiles& files_;
  ResourceLog log_;
  int64_t max_misses_;
  int64_t misses_ = 0;
  std::unordered_map<int64_t, int> index_of_;
  std::deque<QImage> pictures_;  // a deque: references stay valid as it grows
};

}  // namespace client
