#pragma once

// The blocking HTTP GET behind the JSON lookups (the global settings', the
// room managers' list): the common GET (common/HttpGet.h) with no cache, no
// redirects, bounded in time and size. Any failure is an empty answer; the
// caller turns it into an empty result.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace client {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds read_timeout{2000};  // added to the connect time: the whole request
  size_t max_body = size_t{16} << 20;            // 0: no limit
};

// The limits from the settings (Timing/HttpConnectTimeoutMs, Timing/HttpReadTimeoutMs).
HttpLimits http_limits_from_settings();

// The body of a 2xx answer, or nullopt (no answer, other status, too large,
// not http(s), stopped). An empty 2xx body is an empty string.
std::optional<std::string> http_get(const std::string& url, const HttpLimits& limits);

// While one lives, every http_get on its thread ends (nullopt) once `stop`
// is set: a transfer under way within about a second, a later one at once.
// For a worker whose owner must not wait out a stalled service.
class HttpStopScope {
 public:
  explicit HttpStopScope(const std::atomic<bool>& stop);
  ~HttpStopScope();
  HttpStopScope(const HttpStopScope&) = delete;
  HttpStopScope& operator=(const HttpStopScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// The body parsed as a JSON array; nullopt for anything else.
std::optional<nlohmann::json> parse_json_array(std::string_view body);

// Members of the service's answers, whose numbers sometimes come as text:
// a number, or a text holding one (blanks around it allowed), else 0.
// Nothing when the member is missing, not a finite whole number, or outside
// the range of int64_t.
std::optional<int64_t> json_whole_number(const nlohmann::json& object, const char* name);
// The member as a T: its value when it is a whole number within T's range,
// else `fallback` (never a value cut down to fit).
template <class T = int64_t>
T json_integer(const nlohmann::json& object, const char* name, T fallback = 0) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(int64_t));
  const std::optional<int64_t> v = json_whole_number(object, name);
  if (!v || !std::in_range<T>(*v)) return fallback;
  return static_cast<T>(*v);
}
// A text member; a number is written in decimal; else "".
std::u16string json_text(const nlohmann::json& object, const char* name);
// True exactly when the member's integer value is 1.
bool json_flag(const nlohmann::json& object, const char* name);

}  // namespace client
