#pragma once

// How an enginecli run ends: the exit codes, the hall's room-failure texts
// sorted into them, and the wait for the end (a failure reported by a
// callback, the room entry's deadline, or the stay in the room).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace enginecli {

inline constexpr int kDone = 0;
inline constexpr int kUsageError = 2;
inline constexpr int kConnectionFailed = 3;
inline constexpr int kRefused = 4;
inline constexpr int kTimedOut = 5;
inline constexpr int kEndedByService = 6;

// The exit code for a RoomLoginFailed text: no server reachable is a failed
// connection, the two time-out texts a time-out, anything else (the refusal
// texts, a closed room) a refusal.
inline int RoomFailureCode(std::u16string_view text) {
  if (text == u"房间连接失败") return kConnectionFailed;
  if (text == u"获取房间信息超时！" || text == u"连接房间服务器超时！") return kTimedOut;
  return kRefused;
}

class Outcome {
 public:
  using Poll = std::function<std::optional<std::pair<int, std::string>>()>;

  // Hooks for the steps; set before the run starts.
  void on_im_login(std::function<void()> fn) { im_login_ = std::move(fn); }
  void on_list_finished(std::function<void()> fn) { list_finished_ = std::move(fn); }

  void im_logged_in() {
    if (im_login_) im_login_();
  }
  void list_finished() {
    if (list_finished_) list_finished_();
  }

  // The room is entered (and the line, if any, sent): the stay starts.
  void entered() {
    std::lock_guard lock(m_);
    entered_ = true;
    cv_.notify_all();
  }

  // The first end reported wins.
  void finish(int code, std::string message) {
    std::lock_guard lock(m_);
    if (code_) return;
    code_ = code;
    message_ = std::move(message);
    cv_.notify_all();
  }

  // Waits for the room entry (at most `timeout`), then `stay` in the room;
  // `poll` is asked now and then for an end that no callback reports.
  int wait(std::chrono::seconds timeout, std::chrono::seconds stay, const Poll& poll) {
    using Clock = std::chrono::steady_clock;
    const auto entry_deadline = Clock::now() + timeout;
    std::optional<Clock::time_point> stay_until;
    std::unique_lock lock(m_);
    for (;;) {
      if (code_) return *code_;
      const auto now = Clock::now();
      if (entered_ && !stay_until) stay_until = now + stay;
      if (stay_until && now >= *stay_until) return kDone;
      if (!stay_until && now >= entry_deadline) {
        code_ = kTimedOut;
        message_ = "no room entry within " + std::to_string(timeout.count()) + " s";
        return *code_;
      }
      const auto until = std::min(stay_until.value_or(entry_deadline), now + std::chrono::milliseconds(100));
      cv_.wait_until(lock, until);
      if (poll && !code_) {
        lock.unlock();
        auto polled = poll();
        lock.lock();
        if (polled && !code_) {
          code_ = polled->first;
          message_ = std::move(polled->second);
        }
      }
    }
  }

  std::string message() const {
    std::lock_guard lock(m_);
    return message_;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  std::optional<int> code_;
  std::string message_;
  std::function<void()> im_login_;
  std::function<void()> list_finished_;
};

}  // namespace enginecli
