#include "platform/Settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/Folders.h"

namespace platform {

namespace {

// The defaults: the values the service's builds carried. Hosts the service
// never published stay empty; callers treat an empty host as "not set".
constexpr std::array kDefaults = {
    // Login balancer: three hosts tried in order, each with its own port.
    SettingDefault{"Login", "BalancerHost1", ""},
    SettingDefault{"Login", "BalancerHost2", ""},
    SettingDefault{"Login", "BalancerHost3", ""},
    SettingDefault{"Login", "BalancerPort1", "18899"},
    SettingDefault{"Login", "BalancerPort2", "18889"},
    SettingDefault{"Login", "BalancerPort3", "18879"},
    // QQ sign-in: authorisation page, application id and redirect page.
    SettingDefault{"Login", "QQAuthorizeUrl", ""},
    SettingDefault{"Login", "QQAppId", ""},
    SettingDefault{"Login", "QQRedirectUrl", ""},
    // The seven site hosts of the endpoint table, "host" or "host:port".
    SettingDefault{"Sites", "MainSiteHost", ""},
    SettingDefault{"Sites", "RoomSiteHost", ""},
    SettingDefault{"Sites", "WorkSiteHost", ""},
    SettingDefault{"Sites", "LoginSiteHost", ""},
    SettingDefault{"Sites", "PaySiteHost", ""},
    SettingDefault{"Sites", "UpdateSiteHost", ""},
    SettingDefault{"Sites", "ShareWidgetHost", ""},
    // The key text of every encrypted file; stored files depend on it.
    SettingDefault{"Security", "AesKey", "qzv"},
    // The certificates the client's HTTPS transfers trust (a PEM file);
    // empty: the system's store.
    SettingDefault{"Security", "CaFile", ""},
    // The 32-bit token both mic directions register with at the media centre.
    SettingDefault{"Media", "RegistrationToken", "0"},
    // Folders: empty means the executable's folder and the user's Documents.
    SettingDefault{"Paths", "ProgramFolder", ""},
    SettingDefault{"Paths", "DataFolder", ""},
    // The name of the block where one user's running clients register
    // (empty: the program's title). Tests name their own.
    SettingDefault{"Instances", "RegistryName", ""},
    // Text: the system's 8-bit code page.
    SettingDefault{"Text", "CodePage", "CP936"},
    // The engine's receive queue: each source's share, in bodies and bytes.
    SettingDefault{"Engine", "QueueMaxBodies", "4096"},
    SettingDefault{"Engine", "QueueMaxBytes", "8388608"},
    // Timing periods in milliseconds.
    SettingDefault{"Timing", "DispatchTickMs", "20"},
    SettingDefault{"Timing", "HeartbeatPeriodMs", "15000"},
    SettingDefault{"Timing", "ConnectTimeoutMs", "5000"},
    SettingDefault{"Timing", "StallMs", "100000"},
    SettingDefault{"Timing", "HttpReadTimeoutMs", "2000"},
    SettingDefault{"Timing", "HttpConnectTimeoutMs", "10000"},
    // The largest file a download mission keeps; how many missions the
    // client runs at once and keeps waiting.
    SettingDefault{"Download", "MaxFileBytes", "33554432"},
    SettingDefault{"Download", "MaxParallel", "8"},
    SettingDefault{"Download", "MaxQueued", "4000"},
    // The audio library's capture side: wait before the first poll, then poll.
    SettingDefault{"Timing", "CaptureStartDelayMs", "600"},
    SettingDefault{"Timing", "CapturePollMs", "10"},
    // The audio library's sound output and input: portaudio, null, file:<path>
    // for output; portaudio or tone (a 1 kHz test tone) for input.
    SettingDefault{"Audio", "Output", "portaudio"},
    SettingDefault{"Audio", "Input", "portaudio"},
    // The sound card whose mixer the volume-settings library drives (an ALSA
    // card name: default, hw:0, ...).
    SettingDefault{"Mixer", "Card", "default"},
    // The system's volume program (looked up on PATH) that "更多音量控制" starts.
    SettingDefault{"Mixer", "VolumeControl", "pavucontrol"},
    // The UDP message socket: the hosts datagrams are taken from
    // (comma-separated addresses or names) and the port it listens on. Both
    // empty: no socket.
    SettingDefault{"Udp", "Hosts", ""},
    SettingDefault{"Udp", "Port", ""},
    // The updater: HTTP periods, size caps of downloads and archives, and the
    // polling periods of its single thread.
    SettingDefault{"Updater", "ConnectTimeoutMs", "5000"},
    SettingDefault{"Updater", "ListReadTimeoutMs", "2000"},
    SettingDefault{"Updater", "MaxRedirects", "5"},
    SettingDefault{"Updater", "Retries", "3"},
    SettingDefault{"Updater", "MaxFileBytes", "1073741824"},
    SettingDefault{"Updater", "MaxListBytes", "4194304"},
    SettingDefault{"Updater", "IdlePeriodMs", "50"},
    SettingDefault{"Updater", "ConsolePollMs", "10"},
    // Caps of one archive: entries (as many as a zip without its 64-bit
    // records holds), bytes extracted, and bytes extracted per archive byte.
    SettingDefault{"Updater", "ArchiveMaxEntries", "65535"},
    SettingDefault{"Updater", "ArchiveMaxBytes", "4294967296"},
    SettingDefault{"Updater", "ArchiveMaxRatio", "200"},
    // Media transport: loss scan, requests, silence, registration tick, caches.
    SettingDefault{"Timing", "MediaScanMs", "100"},
    SettingDefault{"Timing", "MediaRequestIntervalMs", "500"},
    SettingDefault{"Timing", "MediaSilenceMs", "180000"},
    SettingDefault{"Timing", "MediaRegistrationTickMs", "1000"},
    SettingDefault{"Timing", "MediaCacheStepMs", "30"},
    SettingDefault{"Timing", "MediaCacheDelayMs", "1500"},
    SettingDefault{"Timing", "MediaAudioRestartMs", "10000"},
    SettingDefault{"Timing", "MediaVideoRestartMs", "15000"},
    // Media sockets and caches.
    SettingDefault{"Media", "UdpSendBufferBytes", "262144"},
    SettingDefault{"Media", "UdpRecvBufferBytes", "262144"},
    SettingDefault{"Media", "CheckPeerPort", "0"},
    SettingDefault{"Media", "VideoSlicesPerStep", "64"},
    SettingDefault{"Media", "AudioCacheMaxItems", "1024"},
    SettingDefault{"Media", "VideoCacheMaxItems", "4096"},
    // Video decoding: the largest picture (pixels) a stream may announce.
    SettingDefault{"Media", "MaxDecodePixels", "921600"},
    // Receive panel: the level bars' polling period.
    SettingDefault{"Timing", "MediaLevelStepMs", "100"},
    // Picture caches: how many ids without a picture file each remembers.
    SettingDefault{"Resources", "PngCacheMisses", "10000"},
    // Start-up: each step's time on standard error (1) or not (0).
    SettingDefault{"Debug", "TraceStartup", "0"},
    // The capture library: cameras (v4l2, pattern: the test card, none) and
    // how its test card is paced (realtime, or free for tests and benchmarks).
    SettingDefault{"Camera", "Input", "v4l2"},
    SettingDefault{"Camera", "Clock", "realtime"},
    // Sending: the pauses when audio is switched and when its device changes.
    SettingDefault{"Timing", "CaptureSwitchPauseMs", "200"},
    SettingDefault{"Timing", "CaptureDeviceSwitchPauseMs", "500"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  const auto not_space = [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  while (!s.empty() && !not_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && !not_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<int64_t> parse_int(std::string_view s) {
  s = trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

std::optional<bool> parse_bool(std::string_view s) {
  const std::string v = lower(trim(s));
  if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
  if (v == "0" || v == "false" || v == "no" || v == "off") return false;
  return std::nullopt;
}

}  // namespace

std::span<const SettingDefault> setting_defaults() {
  return kDefaults;
}

Settings::Settings() = default;

std::string Settings::make_key(std::string_view section, std::string_view key) {
  return lower(section) + '\n' + lower(key);
}

Settings Settings::from_string(std::string_view text) {
  Settings s;
  std::string section;
  int line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (line_no == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // UTF-8 BOM
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']' || trim(line.substr(1, line.size() - 2)).empty()) {
        s.problems_.push_back({line_no, "malformed section header: " + std::string(line)});
      } else {
        section = std::string(trim(line.substr(1, line.size() - 2)));
      }
    } else {
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos || trim(line.substr(0, eq)).empty()) {
        s.problems_.push_back({line_no, "expected key=value: " + std::string(line)});
      } else if (section.empty()) {
        s.problems_.push_back({line_no, "key outside any section: " + std::string(trim(line.substr(0, eq)))});
      } else {
        s.values_[make_key(section, trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
      }
    }
    if (end == text.size()) break;
  }
  return s;
}

Settings Settings::from_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Settings s;
    s.source_ = path;
    return s;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  Settings s = from_string(buf.str());
  s.source_ = path;
  return s;
}

std::optional<std::string> Settings::file_value(std::string_view section, std::string_view key) const {
  const auto it = values_.find(make_key(section, key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Settings::default_value(std::string_view section, std::string_view key) {
  // The table in lookup form, built once.
  static const std::map<std::string, std::string_view> defaults = [] {
    std::map<std::string, std::string_view> m;
    for (const auto& d : kDefaults) m.emplace(make_key(d.section, d.key), d.value);
    return m;
  }();
  const auto it = defaults.find(make_key(section, key));
  if (it == defaults.end()) return std::nullopt;
  return std::string(it->second);
}

std::optional<std::string> Settings::find(std::string_view section, std::string_view key) const {
  if (auto v = file_value(section, key)) return v;
  return default_value(section, key);
}

std::string Settings::string(std::string_view section, std::string_view key,
                             std::string_view fallback) const {
  if (auto v = find(section, key)) return *v;
  return std::string(fallback);
}

int64_t Settings::integer(std::string_view section, std::string_view key, int64_t fallback) const {
  if (auto v = file_value(section, key)) {
    if (auto n = parse_int(*v)) return *n;
  }
  if (auto d = default_value(section, key)) {
    if (auto n = parse_int(*d)) return *n;
  }
  return fallback;
}

bool Settings::boolean(std::string_view section, std::string_view key, bool fallback) const {
  if (auto v = file_value(section, key)) {
    if (auto b = parse_bool(*v)) return *b;
  }
  if (auto d = default_value(section, key)) {
    if (auto b = parse_bool(*d)) return *b;
  }
  return fallback;
}

std::chrono::milliseconds Settings::milliseconds(std::string_view section, std::string_view key,
                                                 std::chrono::milliseconds fallback) const {
  return std::chrono::milliseconds(integer(section, key, fallback.count()));
}

std::chrono::milliseconds Settings::milliseconds_within(std::string_view section, std::string_view key,
                                                        std::chrono::milliseconds min,
                                                        std::chrono::milliseconds max,
                                                        std::chrono::milliseconds fallback) const {
  const auto within = [&](std::optional<int64_t> n) { return n && *n >= min.count() && *n <= max.count(); };
  const auto value = find(section, key);
  if (!value) return fallback;
  if (const auto n = parse_int(*value); within(n)) return std::chrono::milliseconds(*n);
  const auto table = default_value(section, key);
  const auto d = table ? parse_int(*table) : std::nullopt;
  const auto chosen = within(d) ? std::chrono::milliseconds(*d) : fallback;
  // The value is the user's own text; a long one is cut so the line stays one line.
  std::string shown = value->substr(0, 40);
  std::replace_if(shown.begin(), shown.end(), [](unsigned char c) { return c < 0x20; }, ' ');
  std::fprintf(stderr, "settings: %.*s/%.*s=%s is not a period of %lld to %lld ms; using %lld ms\n",
               static_cast<int>(section.size()), section.data(), static_cast<int>(key.size()), key.data(),
               shown.c_str(), static_cast<long long>(min.count()), static_cast<long long>(max.count()),
               static_cast<long long>(chosen.count()));
  return chosen;
}

std::string Settings::system_codepage() const {
  std::string cp = string("Text", "CodePage", "CP936");
  return cp.empty() ? "CP936" : cp;
}

Settings Settings::with(std::string_view section, std::string_view key, std::string_view value) const {
  Settings copy = *this;
  copy.values_[make_key(section, key)] = std::string(value);
  return copy;
}

std::filesystem::path settings_path() {
  if (const char* env = std::getenv("CHAMBERLY_SETTINGS"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env);
  }
  return executable_folder() / "chamberly.ini";
}

namespace {
std::mutex g_settings_mutex;
std::shared_ptr<const Settings> g_settings;
}  // namespace

std::shared_ptr<const Settings> settings() {
  std::lock_guard lock(g_settings_mutex);
  if (!g_settings) {
    auto loaded = std::make_shared<Settings>(Settings::from_file(settings_path()));
    for (const auto& p : loaded->problems()) {
      std::fprintf(stderr, "settings %s:%d: %s (line skipped)\n", loaded->source().c_str(), p.line,
                   p.text.c_str());
    }
    g_settings = std::move(loaded);
  }
  return g_settings;
}

void replace_settings(Settings s) {
  auto next = std::make_shared<const Settings>(std::move(s));
  std::lock_guard lock(g_settings_mutex);
  g_settings = std::move(next);
}

}  // namespace platform
