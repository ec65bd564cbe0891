#include "client/shell/InstanceRegistry.h"

#include "platform/Text.h"

namespace client {

std::string RegistryBlockName(std::u16string_view share_mem_name) {
  return "Vantorel_" + (share_mem_name.empty() ? std::string("20160108") : platform::to_utf8(share_mem_name));
}

TAppCtrl::TAppCtrl(std::u16string_view share_mem_name)
    : registry_(RegistryBlockName(share_mem_name), AppRegistryRules{kRegistrySlots, kMostClients}) {}

TAppCtrl::~TAppCtrl() = default;

bool TAppCtrl::Open() { return registry_.Open(); }

bool TAppCtrl::Close() { return registry_.Close(); }

int32_t TAppCtrl::MaxCount() { return registry_.MaxCount(); }

void TAppCtrl::SetMaxCount(int32_t value) { registry_.SetMaxCount(value); }

std::string TAppCtrl::GetMutex() const { return std::to_string(registry_.Own()); }

}  // namespace client
