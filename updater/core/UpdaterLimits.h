#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Settings;
}

namespace updater {

// The updater's periods and caps, from the settings section `Updater`.
struct UpdaterLimits {
  int64_t connect_timeout_ms = 5000;
  int64_t list_read_timeout_ms = 2000;  // the one-shot list download
  int64_t max_redirects = 5;            // per request, and repeats of the size query
  int64_t retries = 3;                  // further GETs after a broken one
  int64_t max_file_bytes = int64_t(1) << 30;
  int64_t max_list_bytes = int64_t(4) << 20;
  int64_t idle_period_ms = 50;          // longest gap between two idle-hook calls
  int64_t console_poll_ms = 10;
  int64_t archive_max_entries = 65535;
  int64_t archive_max_bytes = int64_t(4) << 30;
  int64_t archive_max_ratio = 200;  // bytes extracted per archive byte (beyond 1 MiB)
  int64_t download_wait_ms = 2000;  // after a download pass, and before giving up
  int64_t install_wait_ms = 500;    // after ending the client, and after the install
  int64_t read_timeout_ms = 10000;  // a file download's read time-out

  static UpdaterLimits from(const platform::Settings& s);
  // From the process-wide settings.
  static UpdaterLimits current();
};

// The local time now, formatted by strftime (short formats only).
std::string LocalTimeText(const char* format);

}  // namespace updater
