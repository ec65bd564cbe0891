#include "common/HttpGet.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/Settings.h"

namespace common {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;


struct Transfer {
  CURL* curl = nullptr;
  const HttpGetHandlers* handlers = nullptr;
  milliseconds read_timeout{};
  Clock::time_point last_byte = Clock::now();
  curl_off_t last_received = 0;
  bool timed_out = false;
  bool cancelled = false;
};

size_t on_header(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->last_byte = Clock::now();
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->last_byte = Clock::now();
  curl_off_t length = -1;
  if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (t->handlers->on_body && !t->handlers->on_body(std::string_view(data, n), int64_t{length})) return 0;
  return n;
}

// libcurl calls this often while bytes flow and about once a second while
// the line is silent; the read time-out and cancelling live here.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->handlers->cancelled && t->handlers->cancelled()) {
    t->cancelled = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  curl_off_t connected = 0;
  curl_easy_getinfo(t->curl, CURLINFO_CONNECT_TIME_T, &connected);
  // While connecting, the connect time-out rules.
  if (received != t->last_received || connected == 0) {
    t->last_received = received;
    t->last_byte = now;
    return 0;
  }
  if (now - t->last_byte >= t->read_timeout) {
    t->timed_out = true;
    return 1;
  }
  return 0;
}

}  // namespace

HttpPeriods http_periods_from_settings(milliseconds longest) {
  const auto settings = platform::settings();
  return {settings->milliseconds_within("Timing", "HttpConnectTimeoutMs", milliseconds(1), longest,
                                        milliseconds(10000)),
          settings->milliseconds_within("Timing", "HttpReadTimeoutMs", milliseconds(1), longest,
                                        milliseconds(2000))};
}

void curl_global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> http_get(const std::string& url, const HttpGetHandlers& handlers,
                                    const HttpGetOptions& options) {
  curl_global_init_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return "HTTP client unavailable";
  const HttpPeriods periods = http_periods_from_settings(std::chrono::hours(1));
  Transfer t;
  t.curl = curl.get();
  t.handlers = &handlers;
  t.read_timeout = options.read_timeout.value_or(periods.read);
  const milliseconds connect_timeout = options.connect_timeout.value_or(periods.connect);

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (options.no_cache) headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));

  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  if (options.total_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  if (options.max_body != 0)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    // Error statuses failed above; what is left outside 2xx is a redirect:
    // one the caller refused, or the last answer because it named nowhere
    // to go. Its body is not the document either way.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) return std::nullopt;
    return "HTTP status " + std::to_string(status);
  }
  if (t.timed_out) return "no data for " + std::to_string(t.read_timeout.count()) + " ms";
  if (t.cancelled) return "cancelled";
  return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
}

std::optional<std::string> http_get_body(const std::string& url, std::string& body,
                                         const HttpGetOptions& options, std::function<bool()> cancelled) {
  body.clear();
  HttpGetHandlers handlers;
  handlers.cancelled = std::move(cancelled);
  handlers.on_body = [&body, max = options.max_body](std::string_view data, int64_t) {
    if (max != 0 && data.size() > max - body.size()) return false;
    body.append(data);
    return true;
  };
  return http_get(url, handlers, options);
}

}  // namespace common
