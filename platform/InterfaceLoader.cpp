#include "platform/InterfaceLoader.h"

#include <mutex>
#include <vector>

namespace platform::detail {

void keep_loaded_forever(std::shared_ptr<Library> library) {
  static std::mutex m;
  static auto* kept = new std::vector<std::shared_ptr<Library>>();  // never freed: never unloaded
  std::lock_guard lock(m);
  kept->push_back(std::move(library));
}

void* find_export(const std::filesystem::path& folder, const std::string& file, const char* export_name,
                  const LogSink& log, std::shared_ptr<Library>& library) {
  library = folder.empty() ? Library::open(file) : Library::open(folder, file);
  if (!library) {
    if (log) log(file + " could not be loaded: " + Library::last_error());
    return nullptr;
  }
  void* fn = library->symbol(export_name);
  if (fn == nullptr && log) log(file + " has no export " + export_name);
  return fn;
}

}  // namespace platform::detail
