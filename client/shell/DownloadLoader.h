#pragma once

#include "client/shell/LibraryLoader.h"
#include "engine/include/DownloadInf.h"

namespace client {

// The download service's loader (owned by the global settings). Closing
// releases the service (whose last release ends its missions) and then
// lets the library go.
class TDownloadServiceHelper : public InterfaceLoader<engine::IDownLoadService> {
 public:
  static Options DefaultOptions(std::filesystem::path folder = {});
  explicit TDownloadServiceHelper(Options options = DefaultOptions()) : InterfaceLoader(std::move(options)) {}
};

}  // namespace client
