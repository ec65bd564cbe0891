#include "platform/NamedObjects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

// The longest file name the shared-memory folder takes.
constexpr size_t kLongestName = 255;

int flock_retrying(int fd, int op) {
  int rc = 0;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Whether the open object belongs to the calling user. Anyone may make an
// object under any name, our user id included; we never use theirs.
bool ours(int fd, struct stat* st = nullptr) {
  struct stat own {};
  if (::fstat(fd, &own) != 0) return false;
  if (st != nullptr) *st = own;
  return own.st_uid == ::geteuid();
}

// Whether `object` still names the file open as `fd`: a holder that went
// away removed the name, and whoever opened it before then must not take a
// lock on the orphan.
bool still_named(const std::string& object, int fd) {
  struct stat held {};
  if (::fstat(fd, &held) != 0) return false;
  const int again = ::shm_open(object.c_str(), O_RDONLY, 0);
  if (again < 0) return false;
  struct stat named {};
  const bool same = ::fstat(again, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  ::close(again);
  return same;
}

void pause_briefly() {
  const timespec ms{0, 1'000'000};
  ::nanosleep(&ms, nullptr);
}

}  // namespace

std::string user_object_name(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return {};
  }
  std::string object = "/" + std::string(name) + "_" + std::to_string(::geteuid());
  if (object.size() - 1 > kLongestName) return {};
  return object;
}

// --- SharedMemory --------------------------------------------------------

std::unique_ptr<SharedMemory> SharedMemory::open(std::string_view name, size_t size, Size rule) {
  const std::string object = user_object_name(name);
  if (object.empty() || size == 0) return nullptr;
  const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Growing only adds zeros, so racing openers cannot wipe what one wrote.
  // A block just made has no size yet, whatever the rule.
  const bool mine = ours(fd, &st);
  const bool wrong_size = rule == Size::Exactly && st.st_size != 0 && static_cast<size_t>(st.st_size) != size;
  if (!mine || wrong_size ||
      (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SharedMemory>(new SharedMemory(fd, static_cast<unsigned char*>(p), size));
}

bool SharedMemory::remove(std::string_view name) {
  const std::string object = user_object_name(name);
  return !object.empty() && ::shm_unlink(object.c_str()) == 0;
}

SharedMemory::~SharedMemory() {
  ::munmap(data_, size_);
  ::close(fd_);
}

SharedMemory::Lock::Lock(SharedMemory& owner) : owner_(owner), in_process_(owner.thread_mutex_) {
  flock_retrying(owner_.fd_, LOCK_EX);
}

SharedMemory::Lock::~Lock() {
  flock_retrying(owner_.fd_, LOCK_UN);
}

// --- InstanceLock --------------------------------------------------------

InstanceLock::~InstanceLock() {
  release();
}

bool InstanceLock::hold(std::string_view name) {
  release();
  const std::string object = user_object_name(name);
  if (object.empty()) return false;
  // Someone asking held_elsewhere() has the name for a moment; a real
  // holder keeps it, and we give up after a few tries.
  constexpr int kTries = 20;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    if (!ours(fd)) {
      ::close(fd);
      return false;
    }
    if (flock_retrying(fd, LOCK_EX | LOCK_NB) == 0) {
      if (still_named(object, fd)) {
        fd_ = fd;
        object_ = object;
        return true;
      }
      ::close(fd);  // an orphan: open the name again at once
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return false;
    pause_briefly();
  }
  return false;
}

void InstanceLock::release() {
  if (fd_ < 0) return;
  // Removed while still held, so nobody takes a lock on a name about to go.
  ::shm_unlink(object_.c_str());
  ::close(fd_);
  fd_ = -1;
  object_.clear();
}

bool InstanceLock::held_elsewhere(std::string_view name) {
  const std::string object = user_object_name(name);
  if (object.empty()) return false;
  const int fd = ::shm_open(object.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  bool held = false;
  // Shared, so that two processes asking at once do not see each other.
  if (ours(fd) && flock_retrying(fd, LOCK_SH | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace platform
