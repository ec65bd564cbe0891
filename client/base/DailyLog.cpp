#include "client/base/DailyLog.h"

#include <time.h>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/Folders.h"
#include "platform/Text.h"

namespace client {

namespace {

// Lines of all threads and all log objects pass here one at a time, so a
// line is always written whole even when two writers share a file.
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

std::mutex& console_mutex() {
  static std::mutex m;
  return m;
}

// The user's locale (LANG and friends), or the classic one when the
// environment names a locale the system does not have.
const std::locale& user_locale() {
  static const std::locale loc = [] {
    try {
      return std::locale("");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  return loc;
}

std::tm local_tm(std::chrono::system_clock::time_point when) {
  const time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

DailyLog::DailyLog(std::filesystem::path folder, const platform::Clock& clock)
    : folder_(std::move(folder)), clock_(clock) {}

std::filesystem::path DailyLog::file_for(std::chrono::system_clock::time_point when) const {
  const std::tm tm = local_tm(when);
  return folder_ / (std::to_string(tm.tm_mon + 1) + "-" + std::to_string(tm.tm_mday) + ".log");
}

std::string daily_log_line(std::chrono::system_clock::time_point when, std::string_view data) {
  const std::tm tm = local_tm(when);
  std::ostringstream s;
  s.imbue(user_locale());
  s << '[' << std::put_time(&tm, "%x %X") << "] ";
  s.write(data.data(), static_cast<std::streamsize>(data.size()));
  s << "\r\n";
  return std::move(s).str();
}

void DailyLog::write(std::string_view data) const noexcept {
  try {
    const auto when = clock_.now();
    const std::string line = daily_log_line(when, data);
    const std::filesystem::path file = file_for(when);
    std::lock_guard lock(log_mutex());
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  } catch (...) {
    // A log line is never worth an error of its own.
  }
}

void WriteDailyLog(std::string_view data) noexcept {
  try {
    // The program folder is looked up at each line: it is a setting, and a
    // folder kept from the first line would outlive a change of it.
    DailyLog(platform::program_folder(), platform::system_clock()).write(data);
  } catch (...) {
  }
}

void debug_out_to(std::ostream& out, const std::filesystem::path& marker, std::u16string_view str) noexcept {
  try {
    std::error_code ec;
    if (!std::filesystem::exists(marker, ec)) return;
    const std::string line = platform::to_utf8(str) + "\n";
    std::lock_guard lock(console_mutex());
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
  } catch (...) {
  }
}

void DebugOut(std::u16string_view str) noexcept { debug_out_to(std::cout, "Debug.txt", str); }

}  // namespace client
