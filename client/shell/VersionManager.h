#pragma once

// The download bookkeeping: hands the client's downloads (gift pictures, the
// gift list, lecturer photos) to the download service and remembers which
// kind of resource each mission fetches, so that the hall can act when one
// finishes. At most Download/MaxParallel missions run at once; later ones
// wait in order (at most Download/MaxQueued, past it they are dropped with a
// log line), so that a long gift list never starts a thread per file.
//
// DownServerFile may be called on any thread (the lecturer lookup runs on a
// worker): it only queues. Missions are started from a post to the
// user-interface thread, never inside the service's finish send (whose
// handler must not release the service); the hall tells OnMissionEnded on
// both its finish (6580) and fail (6581) handlers.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "client/base/ResourceFiles.h"
#include "client/shell/DownloadMissions.h"
#include "engine/include/DownloadInf.h"
#include "platform/Messages.h"
#include "platform/Slot.h"

namespace client {

class VersionManager final : public IDownloadMissions {
 public:
  struct Options {
    platform::Slot<engine::IDownLoadService>* service = nullptr;
    // Runs a function on the user-interface thread later; false when it
    // cannot (the window is gone).
    std::function<bool(std::function<void()>)> post;
    int32_t max_parallel = 0;  // 0: the setting
    int32_t max_queued = 0;    // 0: the setting
    ResourceLog log = DailyResourceLog();
  };

  explicit VersionManager(Options options);

  // The window that receives the missions' messages (the hall). Missions
  // started before it is set get no end message and do not count as running.
  void SetMsgHandle(platform::WindowHandle handle);

  // IDownloadMissions: queues one download and starts it when a place is free.
  void DownServerFile(const std::filesystem::path& local_path, const std::filesystem::path& file_name,
                      const std::string& url, TResType kind) override;

  // The first kind recorded for the mission id; rtNone when never recorded.
  TResType GetResTypeByID(uint32_t mission_id) const;

  // User-interface thread: the mission ended (finished or failed); the next
  // waiting one starts from a post.
  void OnMissionEnded(uint32_t mission_id);

  // For tests and the benchmark.
  size_t running() const;
  size_t queued() const;

 private:
  struct Pending {
    std::u16string local_path;
    std::u16string file_name;
    std::u16string url;
    TResType kind = TResType::rtNone;
  };

  void schedule_pump();  // under no lock
  void pump();           // user-interface thread

  Options options_;
  mutable std::mutex mutex_;
  platform::WindowHandle handle_ = 0;  // under mutex_
  std::deque<Pending> queue_;          // under mutex_
  std::set<uint32_t> running_;         // under mutex_
  std::map<uint32_t, TResType> kinds_;  // under mutex_; the first kind of each id
  bool pump_posted_ = false;           // under mutex_
};

}  // namespace client
