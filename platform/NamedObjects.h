#pragma once

// Named objects shared between the processes of one user: a block of shared
// memory, and a lock that tells whether some process still lives. Both are
// POSIX shared-memory objects; the user id is appended to every name, so
// each user has their own (as each session had its own), and an object
// another user made under that name is never used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

// The name of the object behind `name` for the calling user, or empty when
// `name` cannot name one (empty, holds '/' or NUL, too long).
PLATFORM_API std::string user_object_name(std::string_view name);

// A named block of shared memory, mapped for the object's life.
class PLATFORM_API SharedMemory {
 public:
  // How a block that exists already must measure.
  enum class Size { AtLeast, Exactly };
  // Opens the block `name`, or creates it zero-filled (0600) when there is
  // none; with AtLeast a block smaller than `size` is grown with zeros, with
  // Exactly a block of another size is refused (and left as it is). Null
  // when it cannot be opened, created or mapped, or belongs to another user.
  static std::unique_ptr<SharedMemory> open(std::string_view name, size_t size, Size rule = Size::AtLeast);

  // Removes the name (mappings already made stay valid). For whoever owns
  // the name, never for another program's block. False when there was none.
  static bool remove(std::string_view name);

  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Holds the block for one operation: other processes' lock() and other
  // threads' lock() on this object wait until it is destroyed.
  class PLATFORM_API Lock {
   public:
    explicit Lock(SharedMemory& owner);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    SharedMemory& owner_;
    std::unique_lock<std::mutex> in_process_;
  };
  [[nodiscard]] Lock lock() { return Lock(*this); }

  // The mapped bytes; read and write them only under lock().
  unsigned char* data() { return data_; }
  size_t size() const { return size_; }

 private:
  SharedMemory(int fd, unsigned char* data, size_t size) : fd_(fd), data_(data), size_(size) {}

  int fd_;
  unsigned char* data_;
  size_t size_;
  // flock() does not exclude the threads that share one open file.
  std::mutex thread_mutex_;
};

// An exclusive hold on a name for as long as the object lives. The kernel
// drops it however the process ends, so a holder that crashed or was killed
// holds nothing; whoever asks then sees the name free.
class PLATFORM_API InstanceLock {
 public:
  InstanceLock() = default;
  // Releases the hold and removes the name this lock made.
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the name; false when it cannot be made, belongs to another user,
  // or another holder has it. Taking a second name releases the first.
  bool hold(std::string_view name);
  void release();
  bool holding() const { return fd_ >= 0; }

  // Whether some holder (another process, or another InstanceLock of this
  // one) has the name now. A name nobody made, or another user made, is
  // not held.
  static bool held_elsewhere(std::string_view name);

 private:
  int fd_ = -1;
  std::string object_;
};

}  // namespace platform
