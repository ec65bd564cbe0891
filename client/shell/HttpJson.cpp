#include "client/shell/HttpJson.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "common/HttpGet.h"
#include "platform/Text.h"

namespace client {

namespace {

// The stop flag of the calling thread's HttpStopScope, if any.
thread_local const std::atomic<bool>* t_stop = nullptr;

}  // namespace

HttpStopScope::HttpStopScope(const std::atomic<bool>& stop) : previous_(t_stop) {
  t_stop = &stop;
}

HttpStopScope::~HttpStopScope() {
  t_stop = previous_;
}

HttpLimits http_limits_from_settings() {
  const common::HttpPeriods periods = common::http_periods_from_settings(std::chrono::minutes(5));
  HttpLimits l;
  l.connect_timeout = periods.connect;
  l.read_timeout = periods.read;
  return l;
}

std::optional<std::string> http_get(const std::string& url, const HttpLimits& limits) {
  const std::atomic<bool>* stop = t_stop;
  if (stop != nullptr && stop->load(std::memory_order_acquire)) return std::nullopt;
  common::HttpGetOptions options;
  options.no_cache = true;
  options.follow_redirects = false;
  options.max_body = limits.max_body;
  options.connect_timeout = limits.connect_timeout;
  // At most the connect time plus the read time-out, as the lookups promise
  // their callers (who block on them, on workers). Silence is bounded by the
  // same time: no shorter limit of its own.
  options.total_timeout = limits.connect_timeout + limits.read_timeout;
  options.read_timeout = options.total_timeout;
  std::function<bool()> stopped;
  if (stop != nullptr) stopped = [stop] { return stop->load(std::memory_order_acquire); };
  std::string body;
  if (common::http_get_body(url, body, options, stopped)) return std::nullopt;
  return body;
}

std::optional<nlohmann::json> parse_json_array(std::string_view body) {
  nlohmann::json j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!j.is_array()) return std::nullopt;
  return j;
}

std::optional<int64_t> json_whole_number(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (!std::in_range<int64_t>(v)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    // 2^63 is the first double past int64_t; -2^63 is still inside.
    const double d = it->get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    size_t e = s.find_last_not_of(" \t\r\n") + 1;
    int64_t v = 0;
    const char* first = s.data() + b;
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, s.data() + e, v);
    if (r.ec != std::errc() || r.ptr != s.data() + e) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

std::u16string json_text(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  if (it == object.end()) return {};
  if (it->is_string()) return platform::from_utf8(it->get_ref<const std::string&>());
  if (it->is_number()) return platform::from_utf8(it->dump());
  return {};
}

bool json_flag(const nlohmann::json& object, const char* name) { return json_integer(object, name) == 1; }

}  // namespace client
