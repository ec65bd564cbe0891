#pragma once

#include <filesystem>
#include <string>

namespace client {

// The kind of a download mission, as the download bookkeeping records it.
enum class TResType : uint8_t {
  rtNone = 0,
  rtMain = 1,
  rtVersion = 2,
  rtServer = 3,
  rtGift = 4,
  rtManage = 5,
  rtSpe = 6,
  rtLevelConfig = 7,
  rtGiftList = 8,
  rtLecture = 9,
};

// Where the global settings hand the downloads they ask for: the download
// bookkeeping binds it to the download service. Without one, gift pictures
// and lecturer photos are not fetched.
class IDownloadMissions {
 public:
  virtual ~IDownloadMissions() = default;
  virtual void DownServerFile(const std::filesystem::path& local_path, const std::filesystem::path& file_name,
                              const std::string& url, TResType kind) = 0;
};

}  // namespace client
