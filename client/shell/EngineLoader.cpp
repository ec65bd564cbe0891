#include "client/shell/EngineLoader.h"

namespace client {

TClientEngineHelper::Options TClientEngineHelper::DefaultOptions() {
  Options o;
  o.file = "libLinkcore.so";
  o.export_name = "CreateClientEngine";
  o.on_close = OnClose::KeepLoaded;
  o.before_release = [](engine::IClientEngine& e) { e.SetSinkNil(); };
  o.log = &WriteDailyLogSink;
  return o;
}

}  // namespace client
