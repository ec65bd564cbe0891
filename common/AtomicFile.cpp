#include "common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Folders.h"
#include "platform/Machine.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& p, int err) {
  throw std::system_error(err, std::generic_category(), what + " \"" + p.string() + "\"");
}

// A name no other writer in this or another process picks: pid, a counter
// and random bits; O_EXCL settles the rest.
fs::path temporary_name(const fs::path& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  const std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(rng() ^ attempt);
  return target.parent_path() / name;
}

// The writer's pid when `name` is one of `target_name`'s temporary files as
// temporary_name() spells them, else 0. Anything else in the folder, however
// alike, is not ours to touch.
int temporary_writer(std::string_view name, std::string_view target_name) {
  const std::string prefix = "." + std::string(target_name) + ".tmp-";
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  int pid = 0;
  for (int field = 0; field < 3; ++field) {
    const size_t end = field < 2 ? name.find('-') : name.size();
    if (end == std::string_view::npos) return 0;
    const std::string_view digits = name.substr(0, end);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    if (field == 0) {
      const auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      if (err != std::errc{} || p != digits.data() + digits.size() || pid <= 0 || digits.front() == '0')
        return 0;
    }
    name.remove_prefix(field < 2 ? end + 1 : end);
  }
  return pid;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release_and_close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Removes the temporary files of `target` left by writers that died between
// the temporary write and the rename. A temporary file of a running process
// (this one included: another thread's write in flight) stays. Only regular
// files are removed, links are never followed, and a file another writer
// removed first is no error: this is housekeeping and never fails the write.
void remove_orphaned_temporaries(const fs::path& target) {
  // Without a process list that shows this very process, no writer can be
  // told dead.
  if (!platform::process_running(::getpid())) return;
  const fs::path folder = target.parent_path();
  const int dir_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  const std::string target_name = target.filename().string();
  while (const dirent* entry = ::readdir(dir)) {
    const int pid = temporary_writer(entry->d_name, target_name);
    if (pid == 0 || platform::process_running(pid)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

void WriteFileAtomic(const fs::path& target, std::span<const uint8_t> bytes, mode_t mode,
                     const std::function<void(const fs::path&)>& before_rename) {
  if (target.filename().empty()) fail("Cannot create file", target, EISDIR);
  remove_orphaned_temporaries(target);
  fs::path temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporary_name(target, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) fail("Cannot create file", target, errno);
  }
  if (fd < 0) fail("Cannot create file", target, EEXIST);
  Fd file(fd);
  try {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Cannot write file", target, errno);
      }
      done += static_cast<size_t>(n);
    }
    if (::fsync(file.get()) != 0) fail("Cannot write file", target, errno);
    if (file.release_and_close() != 0) fail("Cannot write file", target, errno);
    if (before_rename) before_rename(temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail("Cannot replace file", target, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  SyncFolder(target.parent_path());
}

std::optional<std::string> ReadWholeFile(const fs::path& path, int* error) {
  return platform::read_whole_file(path, error);
}

void SyncFolder(const fs::path& folder) {
  // Makes the rename itself durable; a folder that cannot be opened for this
  // does not undo a replace that already happened.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
