#include "platform/Library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/Folders.h"

namespace platform {

namespace {
std::mutex g_mutex;
// One entry per loaded file, so every holder shares a copy and the file is
// unloaded with its last holder.
std::map<std::filesystem::path, std::weak_ptr<Library>> g_loaded;
thread_local std::string t_last_error;

bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}
}  // namespace

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::shared_ptr<Library> Library::open(std::string_view file_name) {
  return open(program_folder(), file_name);
}

std::shared_ptr<Library> Library::open(const std::filesystem::path& folder, std::string_view file_name) {
  if (!plain_file_name(file_name)) {
    t_last_error = "not a plain file name: " + std::string(file_name);
    return nullptr;
  }
  std::filesystem::path path = folder / std::string(file_name);
  std::error_code ec;
  if (auto canonical = std::filesystem::weakly_canonical(path, ec); !ec) path = canonical;

  {
    std::lock_guard lock(g_mutex);
    if (auto it = g_loaded.find(path); it != g_loaded.end()) {
      if (auto existing = it->second.lock()) return existing;
    }
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    t_last_error = "no such library: " + path.string();
    return nullptr;
  }
  // Loaded without the lock: dlopen runs the library's own initialisers,
  // which may open libraries in turn.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* err = dlerror();
    t_last_error = err != nullptr ? err : "dlopen failed";
    return nullptr;
  }
  std::shared_ptr<Library> lib(new Library(handle, path));
  std::shared_ptr<Library> raced;  // released after the lock: its destructor unloads
  {
    std::lock_guard lock(g_mutex);
    std::weak_ptr<Library>& entry = g_loaded[path];
    if (auto existing = entry.lock()) {
      raced = std::move(lib);  // another thread loaded it meanwhile; share that copy
      lib = std::move(existing);
    } else {
      entry = lib;
    }
  }
  return lib;
}

void* Library::symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

std::string Library::last_error() {
  return t_last_error;
}

void keep_loaded_for_life(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return;
  // A no-load open marks the object loaded already as never to be unloaded;
  // the handle it gives is never closed.
  ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace platform
