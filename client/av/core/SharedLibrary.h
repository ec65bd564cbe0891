#pragma once

// The process-wide loader one outside media library is bound through: the
// first acquisition loads the file from the program folder, each acquisition
// counts, and the last release unloads it. A file that does not load gives
// null, and every operation bound to it then answers 0 or nothing.
//
// Threads: any; one mutex orders the count.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class Library;
}

namespace av {

class SharedLibrary {
 public:
  // `stay_loaded`: once loaded the file stays for the process (the count is
  // kept all the same).
  explicit SharedLibrary(std::string file_name, bool stay_loaded = false)
      : file_name_(std::move(file_name)), stay_loaded_(stay_loaded) {}

  // The loaded library with one more reference, or null (nothing counted).
  std::shared_ptr<platform::Library> Acquire();
  // Drops one reference; at 0 the library is let go.
  void Release();

  int32_t count() const;
  bool loaded() const;
  const std::string& file_name() const { return file_name_; }

 private:
  const std::string file_name_;
  const bool stay_loaded_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::Library> resident_;
  std::shared_ptr<platform::Library> library_;
  int32_t count_ = 0;
};

}  // namespace av
