#include "client/shell/LibraryLoader.h"

#include <mutex>
#include <vector>

#include "client/base/DailyLog.h"

namespace client {

void WriteDailyLogSink(std::string_view line) { WriteDailyLog(line); }

namespace detail {

void keep_loaded_forever(std::shared_ptr<platform::Library> library) {
  static std::mutex m;
  static auto* kept = new std::vector<std::shared_ptr<platform::Library>>();  // never freed: never unloaded
  std::lock_guard lock(m);
  kept->push_back(std::move(library));
}

void* find_export(const std::filesystem::path& folder, const std::string& file, const char* export_name,
                  const LogSink& log, std::shared_ptr<platform::Library>& library) {
  library = folder.empty() ? platform::Library::open(file) : platform::Library::open(folder, file);
  if (!library) {
    log(file + " could not be loaded: " + platform::Library::last_error());
    return nullptr;
  }
  void* fn = library->symbol(export_name);
  if (fn == nullptr) log(file + " has no export " + export_name);
  return fn;
}

}  // namespace detail
}  // namespace client
