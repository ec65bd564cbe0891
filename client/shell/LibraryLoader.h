#pragma once

// Binding one interface from a library of the program folder: load the
// library by file name, call its export with the address of an interface
// variable, keep the interface in a Slot that callers hold and call through.
// A missing library or export leaves the slot empty and writes one line to
// the daily log; nobody is shown a dialog.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Interface.h"
#include "platform/Library.h"
#include "platform/Slot.h"

namespace client {

using LogSink = std::function<void(std::string_view)>;

namespace detail {
// Keeps a library loaded until the process ends.
void keep_loaded_forever(std::shared_ptr<platform::Library> library);
// Loads `file` from `folder` (the program folder when empty) and finds
// `export_name`; on failure logs one line and answers null.
void* find_export(const std::filesystem::path& folder, const std::string& file, const char* export_name,
                  const LogSink& log, std::shared_ptr<platform::Library>& library);
}  // namespace detail

template <platform::Interface I>
class InterfaceLoader {
 public:
  enum class OnClose {
    KeepLoaded,  // the library stays mapped (its threads may still run code of it)
    Unload,      // the library's reference is dropped after the interface
  };
  struct Options {
    std::string file;
    const char* export_name = nullptr;
    OnClose on_close = OnClose::Unload;
    std::function<void(I&)> before_release;  // runs on the held interface first
    std::filesystem::path folder;            // empty: the program folder
    LogSink log;                             // empty: the daily log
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
        detail::find_export(options_.folder, options_.file, options_.export_name, log(), library_));
    if (create == nullptr) {
      close_library();
      return false;
    }
    I* raw = nullptr;
    create(&raw);
    if (raw == nullptr) {
      log()(options_.file + ": " + options_.export_name + " gave no interface");
      close_library();
      return false;
    }
    slot_.store(platform::RefPtr<I>::adopt(raw));
    return true;
  }

  // The variable callers keep and call through; empty without an interface.
  platform::Slot<I>& GetInterface() { return slot_; }

  // Always true.
  bool CloseInstance() {
    if (platform::RefPtr<I> held = slot_.exchange(nullptr)) {
      if (options_.before_release) options_.before_release(*held);
    }
    close_library();
    return true;
  }

 private:
  LogSink log() const;
  void close_library() {
    if (!library_) return;
    if (options_.on_close == OnClose::KeepLoaded) detail::keep_loaded_forever(std::move(library_));
    library_.reset();
  }

  Options options_;
  std::shared_ptr<platform::Library> library_;
  platform::Slot<I> slot_;
};

void WriteDailyLogSink(std::string_view line);

template <platform::Interface I>
LogSink InterfaceLoader<I>::log() const {
  if (options_.log) return options_.log;
  return &WriteDailyLogSink;
}

}  // namespace client
