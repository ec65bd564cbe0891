#include "client/shell/DownloadLoader.h"

namespace client {

TDownloadServiceHelper::Options TDownloadServiceHelper::DefaultOptions(std::filesystem::path folder) {
  Options o;
  o.file = "libLinkcore.so";
  o.export_name = "CreateDownLoadService";
  o.on_close = OnClose::Unload;
  o.folder = std::move(folder);
  o.log = &WriteDailyLogSink;
  return o;
}

}  // namespace client
