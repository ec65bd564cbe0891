#pragma once

#include "client/shell/LibraryLoader.h"
#include "engine/include/ClientEngineInf.h"

namespace client {

// The engine library's loader (owned by the hall). Closing calls SetSinkNil
// (the engine's tear-down of its handler, managers and sockets) before the
// interface goes, and never unloads the library: threads it started may
// still be leaving its code.
class TClientEngineHelper : public InterfaceLoader<engine::IClientEngine> {
 public:
  static Options DefaultOptions();
  explicit TClientEngineHelper(Options options = DefaultOptions()) : InterfaceLoader(std::move(options)) {}
};

}  // namespace client
