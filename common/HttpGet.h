#pragma once

// One HTTP GET as every fetch of the client makes it (XML documents, the
// download service): http and https only, on the first URL and on every
// redirect; redirects followed; an HTTP error status is a failure. Two
// periods from the settings: Timing/HttpConnectTimeoutMs for each
// connection, Timing/HttpReadTimeoutMs for silence (no byte received for
// that long). There is no limit on the whole transfer: a large file on a
// slow line may take as long as it keeps arriving.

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
};

// Sets up libcurl's global state, once per process; every user of libcurl
// calls it before its first handle.
void curl_global_init_once();

// Runs the GET on the calling thread. Answers nothing on success, else the
// reason of the failure (for logs; it never holds the request's body).
std::optional<std::string> http_get(const std::string& url, const HttpGetHandlers& handlers,
                                    const HttpGetOptions& options = {});

}  // namespace common
