#pragma once

// Looks the lecturer on mic 1 up away from the user-interface thread: the
// lookup is an HTTP request that blocks (and asks the downloads for the
// photo), so it runs on a worker of its own; the answer is posted back and
// shown only when the mic-1 holder is still the one asked about.
//
// MicOneChanged, and the posted `show`, run on the user-interface thread;
// `fetch` runs on the worker. The destructor stops a lookup in flight (its
// HTTP transfer ends within about a second rather than at its time-out) and
// joins the worker; answers posted after it are dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "client/shell/GlobalSetting.h"

namespace client::room {

class LectureLookup {
 public:
  using Fetch = std::function<TLectureJSON(uint32_t user_id)>;
  // Runs the work on the user-interface thread, later.
  using Post = std::function<void(std::function<void()>)>;
  using Show = std::function<void(const TLectureJSON&)>;

  LectureLookup(Fetch fetch, Post post, Show show);
  ~LectureLookup();
  LectureLookup(const LectureLookup&) = delete;
  LectureLookup& operator=(const LectureLookup&) = delete;

  // The user on mic 1 now (0: nobody): a new holder is looked up; an answer
  // about an earlier one is dropped.
  void MicOneChanged(uint32_t user_id);
  uint32_t current() const { return state_->current; }

 private:
  struct State {
    uint32_t current = 0;  // user-interface thread only
    bool alive = true;     // likewise
  };
  void Run();

  Fetch fetch_;
  Post post_;
  Show show_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<uint32_t> pending_;  // under mutex_
  bool stop_ = false;                // under mutex_
  std::atomic<bool> stopping_{false};  // ends the worker's HTTP transfers
  std::thread worker_;
};

}  // namespace client::room
