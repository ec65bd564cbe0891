#pragma once

// The avatar list: how many avatar pictures there are, of which picture
// type, and the id ranges of normal, VIP and noble avatars. The service
// ships it encrypted as "face.xml" in the face folder; when it does not read,
// the defaults are written in its place (the damaged file kept aside).
// User-interface thread only.

#include <cstdint>
#include <filesystem>

#include "client/base/ResourceFiles.h"

namespace client {

struct FaceRange {
  int32_t first = 0;  // X
  int32_t last = 0;   // Y
  bool operator==(const FaceRange&) const = default;
};

class TFaceManager {
 public:
  // A list larger than this is taken as damaged.
  static constexpr int32_t kMaxFaceCount = 10000;

  enum class Load : uint8_t { Now, Later };
  // `file`: the face list file. Loads it unless told Later.
  explicit TFaceManager(std::filesystem::path file, const ResourceFiles& files = ResourceFiles::Disk(),
                        ResourceLog log = DailyResourceLog(), Load load = Load::Now);

  // Reads the list. A file that is missing or does not read (or counts more
  // than kMaxFaceCount) is replaced by the defaults in one encrypted write,
  // a damaged one moved aside first; when that cannot be done the defaults
  // hold in memory only. Values after a malformed element are not read.
  void LoadFaceList();

  bool Active() const { return FActive; }
  int32_t FaceCount() const { return FFaceCount; }
  int32_t FaceType() const { return FFaceType; }  // 0 BMP pictures, 1 PNG pictures
  FaceRange FaceNormal() const { return FFaceNormal; }
  FaceRange FaceVip() const { return FFaceVip; }
  FaceRange FaceGuizu() const { return FFaceGuizu; }
  const std::filesystem::path& FileName() const { return FFileName; }

 private:
  std::filesystem::path FFileName;
  const ResourceFiles& files_;
  ResourceLog log_;
  bool FActive = false;
  int32_t FFaceCount = 0;
  int32_t FFaceType = 0;
  FaceRange FFaceNormal{0, 99};
  FaceRange FFaceVip{100, 149};
  FaceRange FFaceGuizu{150, 199};
};

}  // namespace client
