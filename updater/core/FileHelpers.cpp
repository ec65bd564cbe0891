/*
 * Hashes, measures, deletes, copies and installs local files for the updater. Installing ties the
 * rest together: the source is copied to a temporary file, checked by size and MD5, given its mode
 * and then renamed over the target, so the target name does not show a half-written file. Steps
 * that can fail in special ways go through a FileOps object, which the caller may supply. Failures
 * come back as return values, and exceptions from progress and idle callbacks are swallowed.
 */
#include "updater/core/FileHelpers.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <vector>

#include "common/AtomicFile.h"
#include "platform/Clock.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 1 << 20;
// With full 1 MiB reads this makes one progress report for every 5 MiB.
constexpr int kBlocksPerReport = 5;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes early so that the result can be checked, and clears fd_ so that the destructor does not
  // close the same number again.
  bool close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// A readable regular file, opened without blocking on a FIFO or device.
int open_regular(const fs::path& file, struct stat* st) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // The check is made on the open descriptor, so it holds for the file that will be read even if
  // the path changes meanwhile. On success the caller owns the descriptor.
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

ssize_t read_some(int fd, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take only part of the data; the loop goes on with the rest.
    data += n;
    size -= size_t(n);
  }
  return true;
}

void report(const CopyProgress& progress, uint8_t kind, int64_t value) {
  if (!progress) return;
  try {
    progress(kind, value);
  } catch (...) {
  }
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_program(const fs::path& file) {
  struct stat st {};
  Fd fd(open_regular(file, &st));
  if (fd.get() < 0) return false;
  char head[4] = {};
  const ssize_t n = read_some(fd.get(), head, sizeof head);
  // The literal is split because a hex escape takes in every hex digit that follows, and 'E' is
  // one. A "#!" script needs only two bytes to be recognised.
  return (n >= 4 && std::string_view(head, 4) == "\x7f" "ELF") || (n >= 2 && head[0] == '#' && head[1] == '!');
}

}  // namespace

std::string GetFileMD5(const fs::path& file) {
  struct stat st {};
  Fd fd(open_regular(file, &st));
  // "Error" has lower-case letters, so it cannot equal the upper-cased checksum that InstallFile
  // compares with, and an unreadable file fails that check.
  if (fd.get() < 0) return "Error";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return "Error";
  std::vector<char> buf(kBlock);
  for (;;) {
    const ssize_t n = read_some(fd.get(), buf.data(), buf.size());
    if (n < 0) return "Error";
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), size_t(n)) != 1) return "Error";
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "Error";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

int64_t GetLocalFileSize(const fs::path& file) {
  struct stat st {};
  Fd fd(open_regular(file, &st));
  return fd.get() < 0 ? -1 : int64_t(st.st_size);
}

bool DeleteLocalFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return true;
  if (::unlink(file.c_str()) == 0) return true;
  // If unlink failed because the file had vanished in the meantime, that still counts as deleted.
  return !fs::exists(fs::symlink_status(file, ec));
}

bool DeleteDirectory(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return true;
  fs::remove_all(folder, ec);
  return !ec && !fs::exists(fs::symlink_status(folder, ec));
}

bool RemoveOldFile(const fs::path& file, const fs::path& temp_folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec)) || DeleteLocalFile(file)) return true;
  const fs::path folder = temp_folder.empty() ? file.parent_path() : temp_folder;
  fs::create_directories(folder, ec);
  const std::string stem = file.stem().string();
  const uint64_t tick = platform::system_clock().tick_ms();
  fs::path moved;
  // For "app.bin" at tick 5000 the first name tried is "app5000.~tmp", then "app5001.~tmp", until
  // one is free, as rename() would replace an existing file.
  for (uint64_t n = 0;; ++n) {
    moved = folder / (stem + std::to_string(tick + n) + ".~tmp");
    if (!fs::exists(fs::symlink_status(moved, ec))) break;
  }
  if (::rename(file.c_str(), moved.c_str()) != 0) return false;
  fs::remove(moved, ec);  // one try; a folder with contents stays
  // True means that the old name is free, even if the moved item could not be removed.
  return true;
}

bool CopyFileWithProgress(const fs::path& source, const fs::path& target, const CopyProgress& progress,
                          const IdleHook& idle) {
  struct stat st {};
  Fd in(open_regular(source, &st));
  if (in.get() < 0) return false;
  Fd out(::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
  if (out.get() < 0) return false;
  struct stat tst {};
  // The target is opened without O_TRUNC and emptied only here, after it has proved to be a
  // regular file.
  if (::fstat(out.get(), &tst) != 0 || !S_ISREG(tst.st_mode) || ::ftruncate(out.get(), 0) != 0) return false;
  report(progress, 0, 100);
  const int64_t total = st.st_size;
  const auto percent = [&](int64_t done) { return total == 0 ? int64_t(100) : done * 100 / total; };
  std::vector<char> buf(kBlock);
  int64_t done = 0;
  for (int blocks = 1;; ++blocks) {
    const ssize_t n = read_some(in.get(), buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) break;
    if (!write_all(out.get(), buf.data(), size_t(n))) return false;
    done += n;
    // A 12 MiB file read in full blocks reports 41 after block 5 and 83 after block 10; the
    // closing report of kind 2 then gives 100.
    if (blocks % kBlocksPerReport == 0) report(progress, 1, percent(done));
    if (idle) {
      try {
        idle();
      } catch (...) {
      }
    }
  }
  // A different total means that the source changed size during the copy. The close is checked
  // because a delayed write error may appear only there.
  if (done != total || !out.close()) return false;
  report(progress, 2, percent(done));
  return true;
}

bool FileOps::Copy(const fs::path& from, const fs::path& to, const CopyProgress& progress, const IdleHook& idle) {
  return CopyFileWithProgress(from, to, progress, idle);
}

bool FileOps::Sync(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

int FileOps::Rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool FileOps::SaveList(const fs::path& file, std::string_view text) {
  try {
    WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0644);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

InstallResult InstallFile(const fs::path& source, const fs::path& target, int64_t size, const std::string& md5,
                          const fs::path& temp_folder, const CopyProgress& progress, FileOps* ops,
                          const IdleHook& idle) {
  FileOps real;
  FileOps& op = ops ? *ops : real;
  std::error_code ec;
  fs::create_directories(temp_folder, ec);
  std::string templ = (temp_folder / "install-XXXXXX").string();
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) return InstallResult::CopyFailed;
  ::close(fd);
  const fs::path copy = templ;
  fs::path beside;  // the copy beside the target when the temporary folder is elsewhere
  // Holds references, so it sees the name that beside gets later. After a successful rename the
  // moved name no longer exists, and removing it does nothing.
  struct Cleanup {
    const fs::path& a;
    const fs::path& b;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove(a, ignored);
      if (!b.empty()) fs::remove(b, ignored);
    }
  } cleanup{copy, beside};

  // 1-2: a complete, checked copy.
  if (!op.Copy(source, copy, progress, idle) || !op.Sync(copy)) return InstallResult::CopyFailed;
  // A size of 0 or less, or an empty checksum, means that nothing was given to compare with, and
  // that check is skipped.
  if (size > 0 && GetLocalFileSize(copy) != size) return InstallResult::CopyFailed;
  if (!md5.empty() && GetFileMD5(copy) != upper(md5)) return InstallResult::CopyFailed;

  // 3: the mode the program needs to run.
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // mkstemp makes the file readable and writable by its owner only, so a mode must be set. A
    // replaced file passes on its permission bits: an old 0755 stays 0755.
    mode = old.st_mode & 0777;
  } else if (is_program(copy)) {
    mode = 0755;
  }
  if (::chmod(copy.c_str(), mode) != 0) return InstallResult::CopyFailed;

  // 4-5: one rename replaces the target.
  fs::path from = copy;
  int err = op.Rename(from, target);
  // rename() cannot cross file systems. A second copy is made in the target's own folder, for
  // "app" as ".app.~new", with its mode set and its data synced before the rename makes it
  // visible.
  if (err == EXDEV) {
    beside = target.parent_path() / ("." + target.filename().string() + ".~new");
    if (!op.Copy(copy, beside, {}, idle) || ::chmod(beside.c_str(), mode) != 0 || !op.Sync(beside))
      return InstallResult::CopyFailed;
    from = beside;
    err = op.Rename(from, target);
  }
  // These errors point to a folder in the way. It is moved aside and the rename is tried once
  // more, with whichever copy from names by now.
  if (err == EISDIR || err == ENOTEMPTY || err == EEXIST || err == ENOTDIR) {
    if (!RemoveOldFile(target, temp_folder)) return InstallResult::NotReplaceable;
    err = op.Rename(from, target);
  }
  if (err != 0) return InstallResult::NotReplaceable;
  // The rename is a change to the folder, so syncing the file alone does not cover it.
  SyncFolder(target.parent_path());
  return InstallResult::Installed;
}

}  // namespace updater
