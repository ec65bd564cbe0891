#pragma once

// The download service behind IDownLoadService: one joinable thread per
// mission, reaped by the service; the last Release cancels every mission and
// returns once all their threads have ended, except inside the handler of a
// mission's own finish message (that mission waits for the handler): there it
// returns at once, and a thread of its own waits for the missions and keeps
// the library loaded for the rest of the process.
//
// Threads: AddDownLoadRequest and StopDownLoad come on the requester's
// thread (the client's UI thread); the mission threads post to and send to
// the request's window. The mission list has one mutex, never held across a
// send, a wait or an HTTP call.

#include <cstdint>
#include <memory>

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
  // Returns once no service of this process is still ending on its own
  // thread (for tests).
  static void WaitForEndedServices();

 private:
  struct Mission;
  // The missions, shared with their threads: a service released inside the
  // handler of its own finish message leaves them to a thread of their own.
  struct Missions;

  DownloadService();
  ~DownloadService() override;

  // Cancels the mission and waits (serving this thread's messages) until its thread ended.
  void cancel_and_wait(const std::shared_ptr<Mission>& mission);

  const std::shared_ptr<Missions> missions_;
};

}  // namespace engine
