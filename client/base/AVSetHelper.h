#pragma once

// The loader every volume control owns: loads libTunedeck.so from the
// program folder and keeps the interface its export gives. Without the
// library or its export nothing is held, and the owner's volume controls
// have no effect. What GetInterface() hands out keeps the library loaded
// for as long as it is held, so a reference kept past CloseInstance never
// calls into an unloaded file.

#include <filesystem>

#include "platform/InterfaceLoader.h"
#include "outside/tunedeck/include/AVSetInterface.h"

namespace client {

class TAVSetHelper : public platform::InterfaceLoader<IAVSet> {
 public:
  // Nothing loaded. `folder` is where the library is looked for (empty:
  // the program folder).
  explicit TAVSetHelper(std::filesystem::path folder = {});
};

}  // namespace client
