#pragma once

// What the receive and send mic frames share: the mic-time countdown shown
// in their title bars, where snapshots and recordings go and how they are
// named, and the media centre's address as the panel takes it.
//
// Threads: the user-interface thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "client/av/core/AVPanelInterface.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace av {

struct MicCountdown {
  int minute = 0;
  int second = 0;
  bool on = false;       // the one-second timer runs
  bool visible = false;  // the time label is shown
  std::u16string text = u"00:00";

  void Start(int seconds) {
    minute = seconds / 60;
    second = seconds % 60;
    on = true;
    visible = true;
  }
  // One second of the timer: "mm:ss" with leading zeros, a minute turned
  // into 60 seconds when the seconds run out; stopped and hidden at 0:00.
  void Tick() {
    if (!on) return;
    visible = true;
    if (second == 0 && minute > 0) {
      --minute;
      second = 60;
    }
    if (second > 0) {
      --second;
      text = two_digits(minute) + u":" + two_digits(second);
    } else {
      on = false;
      visible = false;
      text.clear();
    }
  }
  void AddMinutes(int minutes) {
    minute += minutes;
    if (minute < 0) minute = 0;
  }
  // Managed by hand: no timer, the label says so; else the timer runs.
  void SetManaged(bool managed) {
    if (managed) {
      on = false;
      text = u"手动";
    } else {
      on = true;
    }
  }

  static std::u16string two_digits(int v) {
    std::u16string s;
    if (v < 10) s += u'0';
    for (char c : std::to_string(v)) s += static_cast<char16_t>(c);
    return s;
  }
};

// The folder of snapshots and recordings: the one set, else "snapshot" under
// the program folder.
inline std::filesystem::path mic_save_folder(const std::filesystem::path& set,
                                             const std::filesystem::path& program_folder) {
  return set.empty() ? program_folder / "snapshot" : set;
}

// The dotted text of an IPv4 address kept in network byte order (its first
// octet in the lowest byte of the little-endian word).
inline std::u16string mic_ip_text(uint32_t ip) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, ip >> 24);
  std::u16string out;
  for (const char* c = buf; *c != 0; ++c) out += static_cast<char16_t>(*c);
  return out;
}

// "yyyymmddhhmmss" of the clock's local time: the name of a snapshot or a
// recording.
inline std::string mic_file_stamp(const platform::Clock& clock) {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock.now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

// The recording 录 starts and ends: a file named by the clock in the save
// folder (made when missing), through the frame's panel. Only a writer that
// opened counts as a recording: a failed one would later point the user at
// a file that does not exist.
class MicRecording {
 public:
  using ShowState = std::function<void(bool AStar, const std::u16string& AFileName)>;
  using Log = std::function<void(std::string_view)>;

  bool Recording() const { return on_; }
  const std::filesystem::path& File() const { return file_; }

  // The first press: true when the recording began (`show` (true, "")).
  bool Begin(IAVPanel& panel, const std::filesystem::path& folder, const platform::Clock& clock, const ShowState& show,
             const Log& log) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / (mic_file_stamp(clock) + ".mp4");
    if (!panel.SaveAVFileBegin(platform::from_utf8(file.string()))) {
      if (log) log("recording could not start: " + file.string());
      return false;
    }
    file_ = file;
    on_ = true;
    if (show) show(true, u"");
    return true;
  }
  // The second press: `show` (false, file), the writer closed.
  void End(IAVPanel& panel, const ShowState& show) {
    on_ = false;
    if (show) show(false, platform::from_utf8(file_.string()));
    panel.SaveAVFileEnd();
  }

 private:
  bool on_ = false;
  std::filesystem::path file_;
};

}  // namespace av
