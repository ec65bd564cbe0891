#pragma once

// Animated pictures by index (the room's level, star and consumption
// badges): every frame of each GIF, with its delay. A file that is missing
// or does not read keeps an empty place, so an index always names the same
// picture.

#include <QImage>
#include <filesystem>
#include <vector>

#include "client/base/ResourceFiles.h"

namespace client {

struct FramePicture {
  std::vector<QImage> frames;  // ARGB32
  std::vector<int> delays_ms;  // one per frame
};

class FrameList {
 public:
  // Appends the frames of `file` (an empty place when it does not read); its index.
  int AddFile(const std::filesystem::path& file, const ResourceFiles& files = ResourceFiles::Disk());
  // Appends the frames of picture bytes; its index.
  int AddBytes(const std::string& bytes);
  void Clear() { pictures_.clear(); }

  int Count() const { return static_cast<int>(pictures_.size()); }
  // 0 for an empty place or outside the list.
  int FrameCount(int index) const;
  // The frame of animation step `step` (taken modulo the frame count);
  // null for an empty place or outside the list.
  const QImage& Frame(int index, int step = 0) const;
  const FramePicture* Picture(int index) const;

 private:
  std::vector<FramePicture> pictures_;
};

}  // namespace client
