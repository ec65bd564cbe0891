#include "platform/Folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Settings.h"

namespace platform {

namespace fs = std::filesystem;

fs::path executable_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path program_folder() {
  const std::string set = settings()->string("Paths", "ProgramFolder");
  if (!set.empty()) return fs::path(set);
  return executable_folder();
}

namespace {

fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
  return fs::path("/tmp");
}

// Reads XDG_DOCUMENTS_DIR="$HOME/Documents" from a user-dirs.dirs file.
std::optional<fs::path> documents_from_user_dirs(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home_folder().string() + value.substr(5);
    if (value.empty() || value.front() != '/') return std::nullopt;
    return fs::path(value);
  }
  return std::nullopt;
}

std::string fold(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

fs::path documents_folder() {
  const std::string set = settings()->string("Paths", "DataFolder");
  if (!set.empty()) return fs::path(set);
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env != nullptr && *env == '/') return fs::path(env);
  fs::path config = home_folder() / ".config";
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') config = fs::path(xdg);
  if (auto p = documents_from_user_dirs(config / "user-dirs.dirs")) return *p;
  return home_folder() / "Documents";
}

std::optional<fs::path> resolve_file(const fs::path& base, std::string_view relative) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : relative) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  if (parts.empty()) return std::nullopt;
  if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return std::nullopt;
  if (relative.size() >= 2 && relative[1] == ':') return std::nullopt;  // a drive letter
  for (const auto& p : parts) {
    if (p == "..") return std::nullopt;
  }

  fs::path at = base;
  std::error_code ec;
  for (const auto& part : parts) {
    if (part == ".") continue;
    const fs::path exact = at / part;
    if (fs::exists(exact, ec)) {
      at = exact;
      continue;
    }
    const std::string want = fold(part);
    std::vector<std::string> matches;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (fold(name) == want) matches.push_back(name);
    }
    if (matches.empty()) return std::nullopt;
    std::sort(matches.begin(), matches.end());
    at /= matches.front();
  }
  return at;
}

fs::path resolve_for_writing(const fs::path& base, const std::vector<std::string>& segments) {
  fs::path at = base;
  bool exists = true;
  for (const std::string& s : segments) {
    if (exists) {
      if (auto found = resolve_file(at, s)) {
        at = *found;
        continue;
      }
      exists = false;
    }
    at /= s;
  }
  return at;
}

std::optional<std::string> read_whole_file(const fs::path& path, int* error) {
  const auto failed = [error](int err) -> std::optional<std::string> {
    if (error != nullptr) *error = err;
    return std::nullopt;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return failed(err);
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace platform
