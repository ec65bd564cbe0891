#pragma once

// The numbered client parameters of "system/PCC.xml" in the program folder
// (plain XML, each child of the root a "ParamCode" and a "ParamValue"). Read
// once when made; values are kept as the 8-bit text the service meant, at
// most 100 bytes. User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "client/base/ResourceFiles.h"

namespace client {

class ClientConfig {
 public:
  static constexpr int32_t kLockVisibleCode = 1011;
  static constexpr size_t kMaxValueBytes = 100;

  // Loads at once; the first child without an integer code ends the load
  // (what was read stays). No file: no parameters.
  explicit ClientConfig(const std::filesystem::path& program_folder,
                        const ResourceFiles& files = ResourceFiles::Disk(), ResourceLog log = DailyResourceLog());

  // Empty for a code that is not in the file.
  std::u16string GetConfig(int32_t code) const;
  // The gift quantity's lock button is shown.
  bool LockVisible() const { return GetConfig(kLockVisibleCode) == u"1"; }

 private:
  std::unordered_map<int32_t, std::string> values_;  // code -> 8-bit text
};

}  // namespace client
