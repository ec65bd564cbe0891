#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

// A shared library loaded by file name from the program folder. Holders share
// one loaded copy per file; the file is unloaded when the last holder lets go.
// A missing file or export is an answer, not an error: open() gives null and
// symbol() gives null, so each bound operation can answer 0 or nothing.
class PLATFORM_API Library {
 public:
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads `file_name` (a bare file name such as "libWavegate.so") from
  // program_folder(). Names holding a separator or ".." are refused: only the
  // program folder is searched, never the system's library path.
  static std::shared_ptr<Library> open(std::string_view file_name);
  // The same from an explicit folder (tests, and callers with their own folder).
  static std::shared_ptr<Library> open(const std::filesystem::path& folder, std::string_view file_name);

  // The export's address, or null when the library does not have it.
  void* symbol(const char* name) const;

  template <class Fn>
  Fn* function(const char* name) const {
    return reinterpret_cast<Fn*>(symbol(name));
  }

  const std::filesystem::path& path() const { return path_; }

  // The dlerror() text of the last failed open on this thread, for logs.
  static std::string last_error();

 private:
  Library(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::filesystem::path path_;
};

// Keeps the shared object that holds `address` (any function or object of
// it) loaded for the life of the process, whoever loaded it: unloading a
// library that brought it in no longer unloads it. For libraries that keep
// state in their own globals until the process ends; nothing when `address`
// lies in no shared object.
PLATFORM_API void keep_loaded_for_life(const void* address);

template <class R, class... Args>
void keep_loaded_for_life(R (*function)(Args...)) {
  keep_loaded_for_life(reinterpret_cast<const void*>(function));
}

}  // namespace platform
