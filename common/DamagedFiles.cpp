#include "common/DamagedFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace common {

namespace {

// Damaged files are kept aside as "<file>.damaged-<yyyymmdd-hhmmss>"
// in the file's folder, with "-2", "-3" ... added for more in the same second.
// The stamp is UTC so that the names sort in time order whatever the zone or
// daylight saving does.

constexpr std::size_t kDamagedKept = 3;

struct DamagedCopy {
  std::string stamp;  // "yyyymmdd-hhmmss"
  unsigned number;    // 1 without a suffix
  std::string name;
  bool operator<(const DamagedCopy& o) const { return std::tie(stamp, number) < std::tie(o.stamp, o.number); }
};

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<DamagedCopy> damaged_copy(std::string_view name, const std::string& file_name) {
  const std::string prefix = file_name + ".damaged-";
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  if (rest.size() < 15 || !all_digits(rest.substr(0, 8)) || rest[8] != '-' ||
      !all_digits(rest.substr(9, 6))) {
    return std::nullopt;
  }
  DamagedCopy copy{std::string(rest.substr(0, 15)), 1, std::string(name)};
  rest.remove_prefix(15);
  if (rest.empty()) return copy;
  if (rest.front() != '-' || !all_digits(rest.substr(1)) || rest.size() > 6) return std::nullopt;
  copy.number = static_cast<unsigned>(std::stoul(std::string(rest.substr(1))));
  if (copy.number < 2) return std::nullopt;
  return copy;
}

// The damaged copies of `file` (regular files only), oldest first.
std::vector<DamagedCopy> damaged_copies(const fs::path& file) {
  std::vector<DamagedCopy> out;
  const std::string file_name = file.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
    if (auto copy = damaged_copy(it->path().filename().string(), file_name)) out.push_back(std::move(*copy));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const time_t t = std::chrono::system_clock::to_time_t(now);
  tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// Renames without replacing an existing `to`; EEXIST when it exists.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag; the callers' own locks keep their
  // writers out between the check and the rename.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void RemoveDamagedCopies(const fs::path& file) {
  for (const DamagedCopy& copy : damaged_copies(file)) {
    std::error_code ec;
    fs::remove(file.parent_path() / copy.name, ec);
  }
}

bool MoveDamagedAside(const fs::path& file, std::chrono::system_clock::time_point now) {
  const std::string stamp = utc_stamp(now);
  const std::vector<DamagedCopy> before = damaged_copies(file);
  unsigned number = 1;
  for (const DamagedCopy& copy : before) {
    if (copy.stamp == stamp) number = std::max(number, copy.number + 1);
  }
  std::string made;
  for (int attempt = 0; attempt < 100 && made.empty(); ++attempt, ++number) {
    const std::string name = file.filename().string() + ".damaged-" + stamp +
                             (number > 1 ? "-" + std::to_string(number) : std::string());
    const int err = rename_no_replace(file, file.parent_path() / name);
    if (err == 0) {
      made = name;
    } else if (err != EEXIST) {
      return false;
    }
  }
  if (made.empty()) return false;
  std::vector<DamagedCopy> others = damaged_copies(file);
  std::erase_if(others, [&](const DamagedCopy& c) { return c.name == made; });
  for (std::size_t i = 0; i + kDamagedKept - 1 < others.size(); ++i) {
    std::error_code ec;
    fs::remove(file.parent_path() / others[i].name, ec);
  }
  return true;
}

}  // namespace common
