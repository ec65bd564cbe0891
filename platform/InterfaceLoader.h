#pragma once

// Binding one interface from a library of the program folder: load the
// library by file name, call its export with the address of an interface
// variable, keep the interface in a Slot that callers hold and call through.
// A missing library, export or interface leaves the slot empty and writes
// one line to the owner's log (none given: nothing is written); nobody is
// shown a dialog.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Export.h"
#include "platform/Interface.h"
#include "platform/Library.h"
#include "platform/Slot.h"

namespace platform {

using LogSink = std::function<void(std::string_view)>;

namespace detail {
// Keeps a library loaded until the process ends.
PLATFORM_API void keep_loaded_forever(std::shared_ptr<Library> library);
// Loads `file` from `folder` (the program folder when empty) and finds
// `export_name`; on failure logs one line (when `log` is set) and answers
// null. `library` holds what was loaded, also when the export is missing.
PLATFORM_API void* find_export(const std::filesystem::path& folder, const std::string& file, const char* export_name,
                               const LogSink& log, std::shared_ptr<Library>& library);
}  // namespace detail

template <Interface I>
class InterfaceLoader {
 public:
  enum class OnClose {
    KeepLoaded,  // the library stays mapped (its threads may still run code of it)
    Unload,      // the library's reference is dropped after the interface
  };
  // Makes what the slot holds from the library's own interface; see
  // KeepsLibrary below.
  using Wrap = RefPtr<I> (*)(std::shared_ptr<Library> library, RefPtr<I> inner);
  struct Options {
    std::string file;
    const char* export_name = nullptr;
    OnClose on_close = OnClose::Unload;
    std::function<void(I&)> before_release;  // runs on the held interface first
    // Null: the slot holds the library's interface itself. Set: it holds
    // wrap(library, interface), which keeps the library loaded for as long
    // as anyone holds a reference, also one kept past CloseInstance.
    Wrap wrap = nullptr;
    std::filesystem::path folder;  // empty: the program folder
    LogSink log;                   // empty: nothing is written
  };

  explicit InterfaceLoader(Options options) : options_(std::move(options)) {}
  ~InterfaceLoader() { CloseInstance(); }
  InterfaceLoader(const InterfaceLoader&) = delete;
  InterfaceLoader& operator=(const InterfaceLoader&) = delete;

  // Closes what is held, then loads and binds anew. True only when the
  // library, the export and the interface are all there.
  bool CreateInstance() {
    CloseInstance();
    using CreateFn = void(I**);
    auto* create = reinterpret_cast<CreateFn*>(
        detail::find_export(options_.folder, options_.file, options_.export_name, options_.log, library_));
    if (create == nullptr) {
      close_library();
      return false;
    }
    I* raw = nullptr;
    create(&raw);
    if (raw == nullptr) {
      if (options_.log) options_.log(options_.file + ": " + options_.export_name + " gave no interface");
      close_library();
      return false;
    }
    RefPtr<I> made = RefPtr<I>::adopt(raw);
    slot_.store(options_.wrap != nullptr ? options_.wrap(library_, std::move(made)) : std::move(made));
    return true;
  }

  // The variable callers keep and call through; empty without an interface.
  Slot<I>& GetInterface() { return slot_; }

  // Always true.
  bool CloseInstance() {
    if (RefPtr<I> held = slot_.exchange(nullptr)) {
      if (options_.before_release) options_.before_release(*held);
    }
    close_library();
    return true;
  }

 private:
  void close_library() {
    if (!library_) return;
    if (options_.on_close == OnClose::KeepLoaded) detail::keep_loaded_forever(std::move(library_));
    library_.reset();
  }

  Options options_;
  std::shared_ptr<Library> library_;
  Slot<I> slot_;
};

// The base of a loader's wrap: a library's interface together with the
// library. Releasing the interface runs the library's code, so whoever
// still holds a reference keeps the file loaded until then. A derived class
// forwards each method to inner().
template <Interface I>
class KeepsLibrary : public RefCounted<I> {
 public:
  using Inner = I;
  KeepsLibrary(std::shared_ptr<Library> library, RefPtr<I> inner)
      : library_(std::move(library)), inner_(std::move(inner)) {}

 protected:
  I& inner() const { return *inner_; }

 private:
  // Declared first, destroyed last: the interface goes before its code.
  std::shared_ptr<Library> library_;
  RefPtr<I> inner_;
};

// The Wrap that makes a `Held` (a KeepsLibrary) around the interface.
template <class Held>
RefPtr<typename Held::Inner> keep_library_with(std::shared_ptr<Library> library, RefPtr<typename Held::Inner> inner) {
  return make_ref<Held>(std::move(library), std::move(inner));
}

}  // namespace platform
