#include "client/shell/HttpJson.h"

#include <curl/curl.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/HttpGet.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace client {

namespace {

struct Body {
  std::string data;
  size_t max = 0;
  bool too_large = false;
};

size_t on_data(char* ptr, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->data.size() + n > body->max) {
    body->too_large = true;
    return 0;  // ends the transfer
  }
  body->data.append(ptr, n);
  return n;
}

// The stop flag of the calling thread's HttpStopScope, if any.
thread_local const std::atomic<bool>* t_stop = nullptr;

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace

HttpStopScope::HttpStopScope(const std::atomic<bool>& stop) : previous_(t_stop) {
  t_stop = &stop;
}

HttpStopScope::~HttpStopScope() {
  t_stop = previous_;
}

HttpLimits http_limits_from_settings() {
  const auto s = platform::settings();
  HttpLimits l;
  l.connect_timeout = s->milliseconds_within("Timing", "HttpConnectTimeoutMs", std::chrono::milliseconds(1),
                                             std::chrono::minutes(5), std::chrono::milliseconds(10000));
  l.read_timeout = s->milliseconds_within("Timing", "HttpReadTimeoutMs", std::chrono::milliseconds(1),
                                          std::chrono::minutes(5), std::chrono::milliseconds(2000));
  return l;
}

std::optional<std::string> http_get(const std::string& url, const HttpLimits& limits) {
  const std::atomic<bool>* stop = t_stop;
  if (stop != nullptr && stop->load(std::memory_order_acquire)) return std::nullopt;
  common::curl_global_init_once();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::nullopt;
  Body body;
  body.max = limits.max_body;
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // At most the connect time plus the read time-out, as the lookups promise
  // their callers (who block on them).
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>((limits.connect_timeout + limits.read_timeout).count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (stop != nullptr) {
    // Asked often while data flows and about once a second while the
    // service is silent: a set flag aborts the transfer.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK || body.too_large || status < 200 || status > 299) return std::nullopt;
  return std::move(body.data);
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
