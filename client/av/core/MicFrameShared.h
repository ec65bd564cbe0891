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

#include <unistd.h>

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

// What a mic frame could not save.
enum class MicSaveFailure { Snapshot, Recording };

// Whether files can be made in `folder` (made when missing).
inline bool mic_folder_writable(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The folder of snapshots and recordings: the one set; else "snapshot" under
// the program folder, or, where that cannot be written (a system-wide
// install), "snapshot" under the user's Documents folder; where neither can,
// the program folder's (the save then fails and says where).
inline std::filesystem::path mic_save_folder(const std::filesystem::path& set,
                                             const std::filesystem::path& program_folder,
                                             const std::filesystem::path& documents_folder) {
  if (!set.empty()) return set;
  const auto own = program_folder / "snapshot";
  if (mic_folder_writable(own) || documents_folder.empty()) return own;
  const auto theirs = documents_folder / "snapshot";
  return mic_folder_writable(theirs) ? theirs : own;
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

// The name of the `n`th file of one second: "yyyymmddhhmmss" + `ext`, then
// "yyyymmddhhmmss-1" + `ext` ...
inline std::filesystem::path mic_file_name(const std::filesystem::path& folder, const std::string& stamp, int n,
                                           const char* ext) {
  return folder / (n == 0 ? stamp + ext : stamp + "-" + std::to_string(n) + ext);
}

// How many names of one second are tried before giving up.
inline constexpr int kMicNamesPerSecond = 1000;

// Saves under the first name of the second that no file holds: `save`
// (path) makes the file and never replaces one; a name taken between the
// look and the save is passed over. The saved path, or empty.
template <typename Save>
std::filesystem::path mic_save_new_file(const std::filesystem::path& folder, const std::string& stamp, const char* ext,
                                        Save&& save) {
  for (int n = 0; n < kMicNamesPerSecond; ++n) {
    const auto file = mic_file_name(folder, stamp, n, ext);
    std::error_code ec;
    if (std::filesystem::exists(file, ec) || ec) continue;
    if (save(file)) return file;
    if (!std::filesystem::exists(file, ec)) break;  // a failure of its own, not a taken name
  }
  return {};
}

// The recording 录 starts and ends: a file named by the clock in the save
// folder (made when missing), through the frame's panel. Only a writer that
// opened counts as a recording: a failed one would later point the user at
// a file that does not exist. A name is never reused while its file exists.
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
    const std::string stamp = mic_file_stamp(clock);
    const auto file = mic_save_new_file(folder, stamp, ".mp4", [&](const std::filesystem::path& f) {
      return panel.SaveAVFileBegin(platform::from_utf8(f.string()));
    });
    if (file.empty()) {
      if (log) log("recording could not start: " + (folder / (stamp + ".mp4")).string());
      return false;
    }
    file_ = file;
    on_ = true;
    if (show) show(true, u"");
    return true;
  }
  // The second press: the writer closed, then `show` (false, file), with an
  // empty name when the writer kept no file (it received nothing).
  void End(IAVPanel& panel, const ShowState& show) {
    on_ = false;
    panel.SaveAVFileEnd();
    std::error_code ec;
    const bool kept = std::filesystem::exists(file_, ec);
    if (show) show(false, kept ? platform::from_utf8(file_.string()) : std::u16string());
  }

 private:
  bool on_ = false;
  std::filesystem::path file_;
};

}  // namespace av
