#pragma once

// Whether a shared object is loaded in this process, asked without loading
// it (tests of what a library keeps loaded and what goes with it).

#include <dlfcn.h>

#include <filesystem>

namespace testsupport {

// `file`: a path, or a name as the dynamic loader knows it ("libasound.so.2").
inline bool IsLoaded(const std::filesystem::path& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

}  // namespace testsupport
