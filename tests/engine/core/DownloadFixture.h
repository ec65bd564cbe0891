#pragma once

// A recorder window for the download service's messages, on a fake UI
// thread, and the request record the client builds.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Records.h"
#include "engine/include/DownloadInf.h"
#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace download_test {

inline constexpr std::chrono::seconds kWait{20};

struct Event {
  uint32_t msg = 0;
  uintptr_t id = 0;
  intptr_t l = 0;
};

// Records every message it handles; on_finish runs inside the handler of
// the finish message (the mission waits meanwhile).
class RecorderWindow {
 public:
  explicit RecorderWindow(platform::FakeUiThread& ui, std::function<void(const Event&)> on_finish = {})
      : on_finish_(std::move(on_finish)),
        target_(std::make_unique<platform::MessageTarget>(
            ui.dispatcher(), [this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
              const Event e{msg, w, l};
              if (msg == engine::WM_DownLoadFinish && on_finish_) on_finish_(e);
              {
                std::lock_guard lock(m_);
                events_.push_back(e);
              }
              cv_.notify_all();
              return 0;
            })),
        handle_(target_->handle()) {}

  platform::WindowHandle handle() const { return handle_; }
  // Unregisters the window (its queued messages are dropped, blocked senders return).
  void close() { target_.reset(); }

  std::vector<Event> events() const {
    std::lock_guard lock(m_);
    return events_;
  }
  std::vector<Event> events_of(uintptr_t id) const {
    std::vector<Event> out;
    for (const auto& e : events())
      if (e.id == id) out.push_back(e);
    return out;
  }
  size_t count(uint32_t msg, uintptr_t id) const {
    size_t n = 0;
    for (const auto& e : events())
      if (e.msg == msg && e.id == id) ++n;
    return n;
  }
  // Waits until mission `id` got its finish or failure message.
  bool wait_end(uintptr_t id) const {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, kWait, [&] {
      for (const auto& e : events_)
        if (e.id == id && (e.msg == engine::WM_DownLoadFinish || e.msg == engine::WM_DownLoadFail)) return true;
      return false;
    });
  }
  bool wait_message(uint32_t msg, uintptr_t id) const {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, kWait, [&] {
      for (const auto& e : events_)
        if (e.id == id && e.msg == msg) return true;
      return false;
    });
  }

 private:
  std::function<void(const Event&)> on_finish_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
  std::unique_ptr<platform::MessageTarget> target_;
  platform::WindowHandle handle_;
};

inline common::TDownloadRequest make_request(platform::WindowHandle handle, const std::string& url,
                                             const std::filesystem::path& file,
                                             const std::filesystem::path& local_path) {
  common::TDownloadRequest r{};
  r.Handle = handle;
  r.FileName = platform::from_utf8(file.string());
  r.LocalPath = platform::from_utf8(local_path.string());
  r.DownloadURL = platform::from_utf8(url);
  return r;
}

}  // namespace download_test
