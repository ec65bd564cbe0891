#include "client/shell/ConnectWorker.h"

namespace client {

ConnectWorker::ConnectWorker() : thread_([this] { Loop(); }) {}

ConnectWorker::~ConnectWorker() { Stop(); }

bool ConnectWorker::Run(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

bool ConnectWorker::Busy() const {
  std::lock_guard lock(mutex_);
  return running_job_ || !jobs_.empty();
}

void ConnectWorker::Stop() {
  Retire();
  if (thread_.joinable()) thread_.join();
}

void ConnectWorker::Retire() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
}

void ConnectWorker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      running_job_ = false;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      running_job_ = true;
    }
    job();
  }
}

}  // namespace client
