#include "client/av/core/SharedLibrary.h"

#include "platform/Folders.h"
#include "platform/Library.h"

#include <vector>

namespace av {

std::shared_ptr<platform::Library> SharedLibrary::Acquire() {
  std::lock_guard lock(mutex_);
  if (!library_) {
    // The resident copy serves while the program folder is still its folder.
    const bool resident = resident_ && resident_->path().parent_path() == platform::program_folder();
    library_ = resident ? resident_ : platform::Library::open(file_name_);
  }
  if (!library_) return nullptr;
  if (stay_loaded_ && resident_ != library_) {
    resident_ = library_;
    // Held past the end of the process too: unloaded at exit, its globals
    // would turn into leaks and its exit code would run on freed pages.
    static auto* forever = new std::vector<std::shared_ptr<platform::Library>>();
    forever->push_back(library_);
  }
  ++count_;
  return library_;
}

void SharedLibrary::Release() {
  std::shared_ptr<platform::Library> last;
  {
    std::lock_guard lock(mutex_);
    if (count_ > 0) --count_;
    if (count_ <= 0) last = std::move(library_);
  }
  // Unloaded here, outside the lock, once its other holders let go too.
}

int32_t SharedLibrary::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

bool SharedLibrary::loaded() const {
  std::lock_guard lock(mutex_);
  return library_ != nullptr;
}

}  // namespace av
