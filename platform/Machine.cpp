#include "platform/Machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/Folders.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A whole (small) sysfs or procfs file; nullopt when it cannot be read.
std::optional<std::string> read_file(const fs::path& p) { return read_whole_file(p); }

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool has_link(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::optional<long> parse_long(std::string_view s) {
  s = trim(s);
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// "aa:bb:cc:dd:ee:ff" -> "AABBCCDDEEFF"; nullopt for anything else or all zeros.
std::optional<std::string> mac_hex(std::string_view text) {
  text = trim(text);
  if (text.size() != 17) return std::nullopt;
  std::string out;
  bool nonzero = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      if (c != ':') return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    if (c != '0') nonzero = true;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (!nonzero) return std::nullopt;
  return out;
}

std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string fold(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string adapter_address(const fs::path& root) {
  std::optional<long> best_index;
  std::string best;
  for (const fs::path& dir : sorted_entries(root / "sys/class/net")) {
    if (dir.filename() == "lo" || !has_link(dir / "device")) continue;
    const auto index_text = read_file(dir / "ifindex");
    const auto address_text = read_file(dir / "address");
    if (!index_text || !address_text) continue;
    const auto index = parse_long(*index_text);
    const auto hex = mac_hex(*address_text);
    if (!index || !hex) continue;
    if (!best_index || *index < *best_index) {
      best_index = index;
      best = *hex;
    }
  }
  return best;
}

std::string disk_serial(const fs::path& root) {
  for (const fs::path& dir : sorted_entries(root / "sys/block")) {
    if (!has_link(dir / "device")) continue;
    const auto removable = read_file(dir / "removable");
    if (!removable || trim(*removable) != "0") continue;
    // The first fixed disk decides; a disk without a readable serial gives empty.
    if (const auto serial = read_file(dir / "device/serial")) return std::string(trim(*serial));
    if (const auto page = read_file(dir / "device/vpd_pg80"); page && page->size() > 4) {
      const size_t length =
          (static_cast<unsigned char>((*page)[2]) << 8) | static_cast<unsigned char>((*page)[3]);
      return std::string(trim(std::string_view(*page).substr(4, length)));
    }
    return {};
  }
  return {};
}

std::vector<ProcessInfo> process_list(const fs::path& root) {
  std::vector<ProcessInfo> out;
  std::error_code ec;
  for (fs::directory_iterator it(root / "proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int pid = 0;
    const auto [p, perr] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (perr != std::errc{} || p != name.data() + name.size() || pid <= 0) continue;
    ProcessInfo info{pid, {}};
    std::error_code lec;
    const fs::path exe = fs::read_symlink(it->path() / "exe", lec);
    if (!lec && !exe.empty()) {
      info.executable = exe.string();
      // An executable replaced on disk since it started.
      constexpr std::string_view kDeleted = " (deleted)";
      if (info.executable.ends_with(kDeleted))
        info.executable.resize(info.executable.size() - kDeleted.size());
    } else if (const auto cmdline = read_file(it->path() / "cmdline")) {
      info.executable = cmdline->substr(0, cmdline->find('\0'));
    }
    if (!info.executable.empty()) out.push_back(std::move(info));
  }
  return out;
}

bool find_process(std::string_view file_name_or_path, const fs::path& root) {
  if (file_name_or_path.empty()) return false;
  const std::string wanted = fold(file_name_or_path);
  const bool by_path = wanted.find('/') != std::string::npos;
  for (const ProcessInfo& p : process_list(root)) {
    const std::string exe = fold(p.executable);
    const std::string candidate = by_path ? exe : fs::path(exe).filename().string();
    if (candidate == wanted) return true;
  }
  return false;
}

bool process_running(int pid, const fs::path& root) {
  if (pid <= 0) return false;
  struct stat st {};
  return ::stat((root / "proc" / std::to_string(pid)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
