// The engine library's exports.

#include "engine/core/ClientEngine.h"
#include "engine/core/DownloadService.h"

namespace {

// Stores a new object in the caller's variable and releases what it held
// (the contract of both exports).
template <class Interface, class Created>
void store_new(Interface** variable, Created created) {
  Interface* previous = *variable;
  *variable = created.detach();
  if (previous != nullptr) previous->Release();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void CreateClientEngine(engine::IClientEngine** engine) {
  if (engine != nullptr) store_new(engine, engine::ClientEngine::create());
}

extern "C" __attribute__((visibility("default"))) void CreateDownLoadService(engine::IDownLoadService** service) {
  if (service != nullptr) store_new(service, engine::DownloadService::create());
}
