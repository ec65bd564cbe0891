// The engine library's export.

#include "engine/core/ClientEngine.h"

extern "C" __attribute__((visibility("default"))) void CreateClientEngine(engine::IClientEngine** engine) {
  if (engine == nullptr) return;
  auto created = engine::ClientEngine::create();
  engine::IClientEngine* previous = *engine;
  *engine = created.detach();
  if (previous != nullptr) previous->Release();
}
