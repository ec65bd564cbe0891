/*
 * Sends libav's warnings and errors to the media log at a bounded rate. RouteCodecLog fills the
 * one process-wide Route and installs on_av_log, which formats each message, counts or drops it
 * under the route's mutex, and writes after unlocking.
 */
#include "client/av/core/CodecLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

namespace av {

namespace {

struct Route {
  std::mutex mutex;
  std::shared_ptr<avnet::MediaLog> log;
  CodecLogLimits limits;
  std::chrono::steady_clock::time_point period_start{};
  int lines = 0;
  uint64_t dropped = 0;
};

Route& route() {
  static Route r;
  return r;
}

void on_av_log(void* avcl, int level, const char* fmt, va_list vl) {
  if (level > AV_LOG_WARNING) return;  // information and debugging: nothing
  char buf[512];
  int prefix = 1;
  va_list copy;
  // Formatting uses up a va_list, so it works on a copy and leaves the caller's intact.
  va_copy(copy, vl);
  av_log_format_line2(avcl, level, fmt, copy, buf, sizeof buf, &prefix);
  va_end(copy);
  std::string text(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string note;
  std::shared_ptr<avnet::MediaLog> log;
  {
    Route& r = route();
    std::lock_guard lock(r.mutex);
    if (r.log == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    // Only a message can open a new period; there is no timer. With a limit of 20, 25 lines in one
    // period leave dropped at 5, told when the next line arrives after it.
    if (now - r.period_start >= r.limits.period) {
      if (r.dropped > 0) note = "libav: " + std::to_string(r.dropped) + " more lines dropped";
      r.period_start = now;
      r.lines = 0;
      r.dropped = 0;
    }
    if (r.lines >= r.limits.lines_per_period) {
      ++r.dropped;
      text.clear();
    } else {
      ++r.lines;
    }
    // The copy keeps the log alive while it is written to outside the lock, even if the route
    // changes meanwhile.
    log = r.log;
  }
  if (!note.empty()) log->daily(note);
  if (!text.empty()) log->daily("libav: " + text);
}

}  // namespace

void RouteCodecLog(std::shared_ptr<avnet::MediaLog> log, CodecLogLimits limits) {
  {
    Route& r = route();
    std::lock_guard lock(r.mutex);
    r.log = std::move(log);
    r.limits = limits;
    r.period_start = std::chrono::steady_clock::now();
    r.lines = 0;
    r.dropped = 0;
  }
  av_log_set_callback(on_av_log);
}

}  // namespace av
