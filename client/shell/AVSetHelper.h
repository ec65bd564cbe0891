#pragma once

// The loader every volume control owns: loads libTunedeck.so from the
// program folder and keeps the interface its export gives. Without the
// library or its export nothing is held, and the owner's volume controls
// have no effect. What GetInterface() hands out keeps the library loaded
// for as long as it is held, so a reference kept past CloseInstance never
// calls into an unloaded file.

#include <filesystem>
#include <memory>

#include "outside/tunedeck/include/AVSetInterface.h"
#include "platform/Library.h"
#include "platform/Slot.h"

namespace client {

class TAVSetHelper {
 public:
  // Nothing loaded. `folder` is where the library is looked for (empty:
  // the program folder).
  explicit TAVSetHelper(std::filesystem::path folder = {});
  ~TAVSetHelper();
  TAVSetHelper(const TAVSetHelper&) = delete;
  TAVSetHelper& operator=(const TAVSetHelper&) = delete;

  // Closes what is held, loads the library and asks its export for the
  // interface. True only when all of it succeeds.
  bool CreateInstance();
  // Releases the interface, then lets the library go. Always true.
  bool CloseInstance();

  // The kept interface; owners take it only after CreateInstance() was true.
  platform::Slot<IAVSet>& GetInterface() { return avset_; }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<platform::Library> library_;
  platform::Slot<IAVSet> avset_;
};

}  // namespace client
