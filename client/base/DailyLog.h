#pragma once

// The client's two diagnostic outlets: the daily log beside the program (one
// file per day of the year, "<month>-<day>.log", shared by every year) and
// the debug lines that go to standard output while "Debug.txt" exists in the
// current directory. Both are called from any thread and never throw.

#include <filesystem>
#include <iosfwd>
#include <string_view>

#include "platform/Clock.h"

namespace client {

// A daily log over a folder and a clock, so tests choose both. Lines are
// UTF-8; one process-wide mutex keeps lines of different threads (and of
// different DailyLog objects on the same file) whole.
class DailyLog {
 public:
  DailyLog(std::filesystem::path folder, const platform::Clock& clock);

  // Appends "[<date> <time>] <data>\r\n" (date and time in the user's
  // locale) to the folder's file of today, creating the folder and the file
  // when missing. Errors lose the line silently.
  void write(std::string_view data) const noexcept;

  // The file a line written at `when` goes to.
  std::filesystem::path file_for(std::chrono::system_clock::time_point when) const;

 private:
  std::filesystem::path folder_;
  const platform::Clock& clock_;
};

// The line as written, without the file: "[" + date and time + "] " + data + CRLF.
std::string daily_log_line(std::chrono::system_clock::time_point when, std::string_view data);

// Writes to the daily log in the program folder with the system clock.
void WriteDailyLog(std::string_view data) noexcept;

// Writes `str` as one line to `out` when `marker` exists (tested per call).
void debug_out_to(std::ostream& out, const std::filesystem::path& marker, std::u16string_view str) noexcept;

// Writes `str` as one line to standard output while "Debug.txt" exists in
// the current directory.
void DebugOut(std::u16string_view str) noexcept;

}  // namespace client
