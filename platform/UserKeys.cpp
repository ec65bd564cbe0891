/*
 * Keeps small name=value files in the user's configuration folder, one locked file per key.
 * Opening checks the path, makes missing folders, then opens and locks the file; the lock lasts
 * until the object is destroyed. Reads and writes go through that one descriptor and parse the
 * file afresh each time, so nothing is cached. A caller that reads a value, decides and stores it
 * must do so on the same object to stay under one lock.
 */
#include "platform/UserKeys.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Keeps a key inside the configuration folder by refusing absolute paths and "." or ".." parts.
// The loop runs while start equals the size too, so the empty part after a trailing slash, as in
// "a/", is seen and refused.
bool plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    // An explicit offset leaves the descriptor's own position alone, so each call starts from the
    // top of the file.
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
    if (text.size() > (1u << 20)) break;  // a key file is a few lines
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> parse(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    // Splits at the first '=', so "a=b=c" is the name "a" with value "b=c". Lines without '=' or
    // with an empty name are left out, and thus also disappear when set() rewrites the file.
    if (eq != std::string::npos && eq > 0) out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

}  // namespace

fs::path user_config_folder() {
  // A relative or empty value is ignored and HOME is tried next; an empty result makes open()
  // return null.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return fs::path(xdg);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return fs::path(home) / ".config";
  return {};
}

std::unique_ptr<UserKey> UserKey::open(std::string_view path) { return open(user_config_folder(), path); }

std::unique_ptr<UserKey> UserKey::open(const fs::path& config_folder, std::string_view path) {
  if (config_folder.empty() || !plain_relative(path)) return nullptr;
  const fs::path file = config_folder / fs::path(std::string(path));
  std::error_code ec;
  // Folders we make are the user's alone; existing ones are left as they are.
  fs::path folder;
  for (const auto& part : file.parent_path()) {
    folder /= part;
    if (fs::exists(folder, ec)) continue;
    // EEXIST is accepted because another process may create the folder between the check and this
    // call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
  }
  // The mode applies only when the file is created. O_NOFOLLOW refuses a symbolic link as the last
  // component, and O_CLOEXEC stops a program started later from inheriting the descriptor and with
  // it the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // Blocks until the present holder lets go. The lock belongs to this opening, not to the process,
  // so a thread that opens the same key again while still holding it waits on itself.
  if (::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<UserKey>(new UserKey(fd, file));
}

UserKey::~UserKey() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

std::string UserKey::get(std::string_view name) const {
  for (const auto& [key, value] : parse(read_all(fd_))) {
    if (key == name) return value;
  }
  return {};
}

bool UserKey::set(std::string_view name, std::string_view value) {
  // A line break would split one entry into two on the next read, and '=' in a name would move the
  // split. Values may contain '='.
  const auto bad = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
  if (name.empty() || name.find('=') != std::string_view::npos || bad(name) || bad(value)) return false;
  auto entries = parse(read_all(fd_));
  bool found = false;
  // Runs on after a match so that duplicate names all get the new value.
  for (auto& [key, v] : entries) {
    if (key == name) {
      v = value;
      found = true;
    }
  }
  if (!found) entries.emplace_back(std::string(name), std::string(value));
  std::string text;
  for (const auto& [key, v] : entries) text += key + "=" + v + "\n";
  // Rewritten in place under the lock: the file is tiny, and a rename would
  // leave other processes locking the old file.
  if (::ftruncate(fd_, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    // pwrite may accept only part of the text; the rest is written from where it stopped.
    const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fsync(fd_) == 0;
}

}  // namespace platform
