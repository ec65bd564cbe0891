#pragma once

// One HTTP GET as every fetch of the client makes it (XML documents, the
// download service, the JSON lookups): http and https only, on the first URL
// and on every redirect; redirects followed unless the caller refuses them;
// an HTTP error status is a failure, and so is a redirect that is the last
// answer (refused, or without a Location). Two periods from the settings:
// Timing/HttpConnectTimeoutMs for each connection, Timing/HttpReadTimeoutMs
// for silence (no byte received for that long); a caller may give its own.
// There is no limit on the whole transfer unless the caller sets one: a large
// file on a slow line may take as long as it keeps arriving.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace common {

struct HttpGetHandlers {
  // Body bytes of the final answer, with that answer's Content-Length (-1
  // when the server gave none). False stops the transfer: a failure.
  std::function<bool(std::string_view data, int64_t content_length)> on_body;
  // Asked while the transfer runs (also while it is silent); true stops it:
  // a failure.
  std::function<bool()> cancelled;
};

struct HttpGetOptions {
  // Sends "Cache-Control: no-cache".
  bool no_cache = false;
  // Refuses answers that announce a larger body (0: no limit).
  uint64_t max_body = 0;
  // False: a redirect is not followed, and an answer whose status is not
  // 2xx (the redirect itself) is a failure.
  bool follow_redirects = true;
  // The connect and silence periods; unset, they come from the settings.
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> read_timeout;
  // A bound on the whole request, connecting included (0: none).
  std::chrono::milliseconds total_timeout{0};
};

// The two periods of the settings (Timing/HttpConnectTimeoutMs, default 10 s;
// Timing/HttpReadTimeoutMs, default 2 s), each kept within 1 ms .. `longest`.
struct HttpPeriods {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds read;
};
HttpPeriods http_periods_from_settings(std::chrono::milliseconds longest);

// Sets up libcurl's global state, once per process; every user of libcurl
// calls it before its first handle.
void curl_global_init_once();

// Runs the GET on the calling thread. Answers nothing on success, else the
// reason of the failure (for logs; it never holds the request's body).
std::optional<std::string> http_get(const std::string& url, const HttpGetHandlers& handlers,
                                    const HttpGetOptions& options = {});

// The GET with the whole body collected into `body` (which it empties first);
// a body longer than options.max_body (when not 0) stops the transfer, also
// one whose length was not announced. `cancelled` as in HttpGetHandlers.
// Answers as http_get.
std::optional<std::string> http_get_body(const std::string& url, std::string& body,
                                         const HttpGetOptions& options = {},
                                         std::function<bool()> cancelled = {});

}  // namespace common
