#include "client/room/options/LectureLookup.h"

#include "client/shell/HttpJson.h"

namespace client::room {

LectureLookup::LectureLookup(Fetch fetch, Post post, Show show)
    : fetch_(std::move(fetch)), post_(std::move(post)), show_(std::move(show)) {
  worker_ = std::thread([this] { Run(); });
}

LectureLookup::~LectureLookup() {
  state_->alive = false;
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void LectureLookup::MicOneChanged(uint32_t user_id) {
  state_->current = user_id;
  if (user_id == 0) return;
  {
    std::lock_guard lock(mutex_);
    pending_ = user_id;  // only the latest holder is worth asking about
  }
  wake_.notify_one();
}

void LectureLookup::Run() {
  const HttpStopScope stop(stopping_);
  for (;;) {
    uint32_t user_id = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
      if (stop_) return;
      user_id = *pending_;
      pending_.reset();
    }
    TLectureJSON info = fetch_ ? fetch_(user_id) : TLectureJSON{};
    if (!post_) continue;
    std::weak_ptr<State> weak = state_;
    post_([weak, show = show_, user_id, info = std::move(info)] {
      const auto state = weak.lock();
      if (!state || !state->alive || state->current != user_id) return;
      if (show) show(info);
    });
  }
}

}  // namespace client::room
