/*
 * Downloads over HTTP or HTTPS into a part file that takes the target's name once complete, and
 * appends lines to a dated log. GetFile seeds the part file from an existing target when resuming,
 * then GetFileStream asks for the announced size and requests ranges until the data reaches it or
 * retries run out. Size queries and downloads both pass through Perform, which deals with
 * redirects, and PerformOnce, which drives libcurl and hands body blocks to OnData. A Transfer
 * carries one request's state through them; the downloader keeps the address reached and the
 * outcome in down_ok_.
 */
#include "updater/core/HttpDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "common/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "updater/core/UpdaterLimits.h"

namespace updater {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

// libcurl's global set-up has to come before any handle is made; call_once lets downloaders be
// constructed on several threads at the same time.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Writes at an explicit offset, so the caller's count of held bytes alone decides where data
// lands. A short write goes on with the rest: 60 of 100 bytes taken leave 40 for offset at + 60.
bool write_all(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}

// Copies the whole of `source` into `fd` from offset 0; its size, or -1.
int64_t seed_from(const fs::path& source, int fd) {
  // O_NONBLOCK keeps the open of a FIFO from hanging; the type is then checked on the descriptor,
  // so the file checked is the file read.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return -1;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return -1;
  }
  std::vector<char> buf(1 << 20);
  int64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !write_all(fd, buf.data(), size_t(n), off_t(total)))) {
      ::close(in);
      return -1;
    }
    if (n == 0) break;
    total += n;
  }
  ::close(in);
  return total;
}

// "bytes START-END/TOTAL" -> START; -1 when unreadable.
int64_t range_start(const std::string& value) {
  const size_t p = value.find("bytes");
  if (p == std::string::npos) return -1;
  size_t i = p + 5;
  while (i < value.size() && value[i] == ' ') ++i;
  int64_t v = 0;
  bool any = false;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    if (v > (INT64_MAX - 9) / 10) return -1;
    v = v * 10 + (value[i] - '0');
    any = true;
  }
  return any && i < value.size() && value[i] == '-' ? v : -1;
}

}  // namespace

void WriteLog(const fs::path& file, std::string_view text) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const std::string stamp = LocalTimeText("%H:%M:%S ");
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << stamp << text << "\r\n";
}

fs::path DefaultLogFileName() {
  return platform::program_folder() / "Update" / LocalTimeText("UpdateLog_%y-%m-%d.log");
}

// The state of one request.
struct HttpDownloader::Transfer {
  HttpDownloader* owner = nullptr;
  CURL* easy = nullptr;
  int fd = -1;             // the part file; -1 for a size query
  int64_t asked_from = 0;  // the range asked for
  int64_t size = 0;        // bytes of data held in the part file
  int64_t limit = 0;       // the data may not grow beyond this
  int64_t received = 0;    // body bytes of this request
  bool decided = false;    // whether the body's place in the data is known
  bool overflow = false;   // more data than the limit
  bool bad_range = false;  // a partial answer from another offset
  bool failed_write = false;
  bool began = false;
  std::string content_range;
  std::string redirect;    // where a 3xx answer points (redirects followed one at a time)
  SteadyClock::time_point last_byte;
  char error[CURL_ERROR_SIZE] = {};
};

HttpDownloader::HttpDownloader(UpdaterLimits limits)
    : limits_(limits), log_file_(DefaultLogFileName()), max_bytes_(limits.max_file_bytes) {
  global_init();
}

HttpDownloader::~HttpDownloader() = default;

void HttpDownloader::Log(std::string_view text) const { WriteLog(log_file_, text); }

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpDownloader::Transfer*>(user);
  const std::string_view line(data, size * count);
  t->last_byte = SteadyClock::now();
  // Every response of a redirect chain starts with its status line.
  if (line.starts_with("HTTP/")) t->content_range.clear();
  constexpr std::string_view kRange = "content-range:";
  if (line.size() > kRange.size()) {
    std::string head(line.substr(0, kRange.size()));
    // Header names have no fixed case, so the name is lowered before comparing. The value keeps
    // its leading space and line end, which range_start tolerates.
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (head == kRange) t->content_range = std::string(line.substr(kRange.size()));
  }
  return size * count;
}

}  // namespace

int HttpDownloader::Perform(Transfer& t, bool head) {
  // Without a hook libcurl follows redirects itself; the loop below makes one request per hop, so
  // the hook is asked before anything is sent to the address.
  if (!allow_hook_) return PerformOnce(t, head, true);
  for (int64_t hops = 0;; ++hops) {
    if (cancelled_.load()) return CURLE_ABORTED_BY_CALLBACK;
    if (!allow_hook_(down_url_)) {
      refused_ = true;
      std::snprintf(t.error, sizeof t.error, "address refused");
      return CURLE_UNSUPPORTED_PROTOCOL;
    }
    const int64_t size_before = t.size;
    const int rc = PerformOnce(t, head, false);
    if (rc != CURLE_OK || t.redirect.empty()) return rc;
    // With max_redirects 2, hops 0 and 1 may each follow a redirect and a third one fails: three
    // requests at most.
    if (hops >= limits_.max_redirects) {
      std::snprintf(t.error, sizeof t.error, "too many redirects");
      return CURLE_TOO_MANY_REDIRECTS;
    }
    // The next hop starts over from the same place.
    down_url_ = t.redirect;
    t.redirect.clear();
    t.size = size_before;
    t.received = 0;
    t.decided = false;
    t.content_range.clear();
  }
}

int HttpDownloader::PerformOnce(Transfer& t, bool head, bool follow) {
  CURL* e = curl_easy_init();
  if (!e) return CURLE_FAILED_INIT;
  t.easy = e;
  t.owner = this;
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  curl_easy_setopt(e, CURLOPT_URL, down_url_.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(limits_.max_redirects));
  // The certificates trusted: the setting's file, else the system's store.
  const std::string ca_file = platform::settings()->string("Security", "CaFile");
  if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(limits_.connect_timeout_ms));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
  // An error status is an error; its body is never taken as data.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  std::string range;
  if (head) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    range = std::to_string(t.asked_from) + "-";
    curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // The unary plus turns the lambda into a plain function pointer, which a variadic C call
    // needs. Returning 0 for a non-empty block ends the request with a write error.
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
          auto* tr = static_cast<Transfer*>(user);
          return tr->owner->OnData(*tr, data, size * count) ? size * count : 0;
        });
  }

  CURLM* m = curl_multi_init();
  curl_multi_add_handle(m, e);
  t.last_byte = SteadyClock::now();
  bool timed_out = false;
  int running = 1;
  while (running) {
    if (curl_multi_perform(m, &running) != CURLM_OK) break;
    if (!running) break;
    // Waits for network activity, but no longer than the idle period, so the hook, the cancel flag
    // and the read time-out get their turn on a silent connection.
    curl_multi_poll(m, nullptr, 0, int(limits_.idle_period_ms), nullptr);
    if (idle_hook_) {
      // An exception let through here would skip the clean-up of the handles below.
      try {
        idle_hook_();
      } catch (...) {
      }
    }
    // Looked at after the hook, so a Cancel made inside it takes effect at once.
    if (cancelled_.load()) break;
    // Measures silence, not the whole request: with 30000 set, a server sending a block every 20
    // seconds does not time out. Headers and body blocks both refresh last_byte.
    if (read_timeout_ms_ >= 0 &&
        SteadyClock::now() - t.last_byte > std::chrono::milliseconds(read_timeout_ms_)) {
      timed_out = true;
      break;
    }
  }
  CURLcode rc = CURLE_OK;
  if (cancelled_.load()) {
    rc = CURLE_ABORTED_BY_CALLBACK;
    std::snprintf(t.error, sizeof t.error, "cancelled");
  } else if (timed_out) {
    rc = CURLE_OPERATION_TIMEDOUT;
    std::snprintf(t.error, sizeof t.error, "Read timed out.");
  } else {
    int left = 0;
    rc = CURLE_RECV_ERROR;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) rc = msg->data.result;
    }
  }
  if (!follow && rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    const char* next = nullptr;
    if (status >= 300 && status < 400 && curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) {
      t.redirect = next;
    }
  }
  long redirects = 0;
  curl_easy_getinfo(e, CURLINFO_REDIRECT_COUNT, &redirects);
  // The address reached is kept even when the request failed: later requests go straight to it,
  // and GetUrlFileSize takes the flag as leave to ask again.
  if (redirects > 0) {
    const char* reached = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &reached) == CURLE_OK && reached) down_url_ = reached;
    download_again_ = true;
  }
  if (head && rc == CURLE_OK) {
    curl_off_t length = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A size query has no body, so received carries the announced length instead; it is -1 when
    // the server gives none.
    t.received = length;
  }
  if (t.began && on_work_end_) {
    try {
      on_work_end_(WorkMode::Read);
    } catch (...) {
    }
  }
  if (rc != CURLE_OK && t.error[0] == 0) std::snprintf(t.error, sizeof t.error, "%s", curl_easy_strerror(rc));
  curl_multi_remove_handle(m, e);
  curl_multi_cleanup(m);
  curl_easy_cleanup(e);
  curl_slist_free_all(headers);
  t.easy = nullptr;
  return rc;
}

bool HttpDownloader::OnData(Transfer& t, const char* data, size_t size) {
  t.last_byte = SteadyClock::now();
  if (cancelled_.load()) return false;
  if (!t.decided) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's own body (redirects followed one at a time) is not data.
    if (status >= 300 && status < 400) return true;
    // With 500 bytes held, a 206 starting at 500 is appended; one starting at 0 would land in the
    // wrong place, so the request stops with the held bytes unchanged.
    if (status == 206) {
      // Only the part asked for continues the data.
      if (range_start(t.content_range) != t.asked_from) {
        t.bad_range = true;
        return false;
      }
    } else {
      // A whole answer (the server ignored the range) replaces what was held.
      if (::ftruncate(t.fd, 0) != 0) {
        t.failed_write = true;
        return false;
      }
      t.size = 0;
    }
    t.decided = true;
    t.began = true;
    if (on_work_begin_) {
      curl_off_t length = -1;
      curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      try {
        on_work_begin_(WorkMode::Read, length);
      } catch (...) {
      }
    }
  }
  // Compared by subtraction so that no sum can overflow: limit 1000 with 900 held admits a block
  // of 100 and refuses 101.
  if (int64_t(size) > t.limit - t.size) {
    t.overflow = true;
    return false;
  }
  if (!write_all(t.fd, data, size, off_t(t.size))) {
    t.failed_write = true;
    return false;
  }
  // Advanced after the whole block is written, so a retry resumes behind complete data. size
  // includes bytes held earlier, received does not: resuming at 500, a 100-byte block gives 600
  // and 100.
  t.size += int64_t(size);
  t.received += int64_t(size);
  if (on_work_) {
    try {
      on_work_(WorkMode::Read, t.received);
    } catch (...) {
    }
  }
  return true;
}

int64_t HttpDownloader::GetUrlFileSize() {
  for (int64_t repeats = 0;; ++repeats) {
    download_again_ = false;
    Transfer t;
    const int rc = Perform(t, true);
    if (rc == CURLE_OK) return t.received;
    // A failure after a redirect is asked again at the address reached.
    if (download_again_ && repeats < limits_.max_redirects && !refused_ && !cancelled_.load()) continue;
    Log("获取取文件“" + down_url_ + "”大小失败：" + t.error);
    down_ok_ = false;
    return -1;
  }
}

// Needs `held` valid bytes at the start of fd. The returned size may be short of the whole file;
// GetFile judges success by down_ok_, which it sets to true beforehand.
int64_t HttpDownloader::GetFileStream(int fd, int64_t held) {
  download_again_ = false;
  if (fd < 0 || down_url_.empty()) return -1;
  const int64_t expected = GetUrlFileSize();
  if (expected < 0 || expected < min_bytes_ || expected > max_bytes_) {
    down_ok_ = false;
    return -1;
  }
  int64_t size = held;
  for (int64_t retries = 0;; ++retries) {
    Transfer t;
    t.fd = fd;
    t.asked_from = size;
    t.size = size;
    t.limit = expected;
    const int rc = Perform(t, false);
    // Carries the position into the next round: 1000 expected and broken off at 400 makes the next
    // request ask for "400-". A whole answer to a range request may have lowered it.
    size = t.size;
    if (t.overflow) {
      // More than announced: nothing of it is kept.
      if (::ftruncate(fd, 0) != 0) return -1;
      down_ok_ = false;
      return 0;
    }
    if (t.failed_write) {
      down_ok_ = false;
      return -1;
    }
    // Tested before rc, because a file already complete can end in an error: with all 1000 bytes
    // held, the range "1000-" matches nothing and a server may answer 416.
    if (size == expected) return size;
    if (cancelled_.load() || refused_) {
      down_ok_ = false;
      return size;
    }
    // A limit of 3 allows four requests. One that ended without error but short is not repeated.
    if (rc != CURLE_OK && retries < limits_.retries) continue;
    down_ok_ = false;
    Log("下载“" + down_url_ + "”失败！");
    return size;
  }
}

bool HttpDownloader::GetFile(const fs::path& file) {
  download_again_ = false;
  down_ok_ = true;
  if (down_url_.empty() || file.empty()) return false;
  fs::path part = file;
  part += ".part";
  std::error_code ec;
  fs::remove(part, ec);  // a stale one from a run that was killed
  const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  int64_t held = 0;
  // The existing target is copied as the beginning of the new file and stays untouched meanwhile.
  // With CheckSize on and FileSize 1000, a 1200-byte one cannot be a beginning, so the download
  // starts from 0.
  if (breakpoint_ && fs::is_regular_file(file, ec)) {
    held = seed_from(file, fd);
    if (held < 0 || (check_size_ && file_size_ < held)) {
      held = 0;
      if (::ftruncate(fd, 0) != 0) held = -1;
    }
  }
  bool ok = false;
  if (held >= 0) {
    GetFileStream(fd, held);
    struct stat st {};
    const int64_t size = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
    // Without DownOk only a download of exactly the expected size counts;
    // an incomplete one is never taken as the file.
    ok = !cancelled_.load() && !refused_ && (down_ok_ || (check_size_ && size >= 0 && size == file_size_));
    // Flushed before the rename, so the target's name does not come to stand for data not yet on
    // disk.
    if (ok) ok = ::fsync(fd) == 0;
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(part.c_str(), file.c_str()) == 0) {
    SyncFolder(file.parent_path());
    return true;
  }
  // Partial data is dropped here, so a later call resumes from an existing target and not from
  // this attempt.
  fs::remove(part, ec);
  return false;
}

bool DownloadFile(const std::string& address, const fs::path& file, const UpdaterLimits& limits,
                  const IdleHook& idle) {
  try {
    HttpDownloader d(limits);
    d.SetDownUrl(address);
    d.SetDestFilename(file);
    // An older list is not the beginning of a newer one, so resuming would mix the two.
    d.SetBreakpoint(false);
    d.SetReadTimeout(limits.list_read_timeout_ms);
    d.SetCheckSize(false);
    d.SetMaxBytes(limits.max_list_bytes);
    d.SetIdleHook(idle);
    return d.GetFile(file);
  } catch (...) {
    return false;
  }
}

}  // namespace updater
