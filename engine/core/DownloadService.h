#pragma once

// The download service behind IDownLoadService: one joinable thread per
// mission, reaped by the service; the last Release cancels every mission and
// returns once all their threads have ended.
//
// Threads: AddDownLoadRequest and StopDownLoad come on the requester's
// thread (the client's UI thread); the mission threads post to and send to
// the request's window. The mission list has one mutex, never held across a
// send, a wait or an HTTP call.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/include/DownloadInf.h"

namespace engine {

class DownloadService final : public platform::RefCounted<IDownLoadService> {
 public:
  static platform::RefPtr<DownloadService> create();

  int32_t GetDownLoadMissionCount() override;                            // 3
  int32_t AddDownLoadRequest(common::TDownloadRequest request) override;  // 4
  void StopDownLoad(int32_t mission_id) override;                        // 5

  // Missions whose thread has not ended (for tests: the interface's own
  // count always answers 0).
  size_t live_missions() const;

 private:
  struct Mission;

  DownloadService() = default;
  ~DownloadService() override;

  void run(Mission& mission);
  // Out of the running list, into the list of threads to join.
  void unlist(Mission& mission);
  // Joins the threads of missions that have ended.
  void reap();
  // Cancels the mission and waits (serving this thread's messages) until its thread ended.
  void cancel_and_wait(const std::shared_ptr<Mission>& mission);

  mutable std::mutex mutex_;
  std::list<std::shared_ptr<Mission>> running_;    // found by URL, target and id
  std::vector<std::shared_ptr<Mission>> leaving_;  // unlisted; threads still to join
};

}  // namespace engine
