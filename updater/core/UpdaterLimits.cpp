/*
 * Builds the updater's limits by laying the settings of one section over the defaults in the
 * struct, and formats the local time for other code. Each call of current() reads the settings
 * again, so a limits object is a snapshot.
 */
#include "updater/core/UpdaterLimits.h"

#include <algorithm>
#include <ctime>

#include "platform/Settings.h"

namespace updater {

UpdaterLimits UpdaterLimits::from(const platform::Settings& s) {
  UpdaterLimits l;
  constexpr std::string_view kSection = "Updater";
  // Raises a value that is too small to `low` but sets no upper bound: ReadTimeoutMs 0 becomes 1,
  // Retries -5 becomes 0. The fallback is the member's own default, read before it is overwritten.
  const auto get = [&](std::string_view key, int64_t fallback, int64_t low) {
    return std::max(low, s.integer(kSection, key, fallback));
  };
  l.connect_timeout_ms = get("ConnectTimeoutMs", l.connect_timeout_ms, 1);
  l.list_read_timeout_ms = get("ListReadTimeoutMs", l.list_read_timeout_ms, 1);
  l.max_redirects = get("MaxRedirects", l.max_redirects, 0);
  l.retries = get("Retries", l.retries, 0);
  l.max_file_bytes = get("MaxFileBytes", l.max_file_bytes, 0);
  l.max_list_bytes = get("MaxListBytes", l.max_list_bytes, 0);
  l.idle_period_ms = get("IdlePeriodMs", l.idle_period_ms, 1);
  l.console_poll_ms = get("ConsolePollMs", l.console_poll_ms, 1);
  l.archive_max_entries = get("ArchiveMaxEntries", l.archive_max_entries, 0);
  l.archive_max_bytes = get("ArchiveMaxBytes", l.archive_max_bytes, 0);
  l.archive_max_ratio = get("ArchiveMaxRatio", l.archive_max_ratio, 0);
  l.download_wait_ms = get("DownloadWaitMs", l.download_wait_ms, 0);
  l.install_wait_ms = get("InstallWaitMs", l.install_wait_ms, 0);
  l.read_timeout_ms = get("ReadTimeoutMs", l.read_timeout_ms, 1);
  return l;
}

UpdaterLimits UpdaterLimits::current() { return from(*platform::settings()); }

std::string LocalTimeText(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  // strftime returns 0 when the result does not fit in 64 bytes, which gives an empty string.
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace updater
