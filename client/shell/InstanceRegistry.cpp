#include "client/shell/InstanceRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/Settings.h"
#include "platform/Text.h"

namespace client {

namespace {

// Whether the client registered under `handle` still runs; an error while
// asking counts as not.
bool Alive(uint32_t handle) {
  try {
    return platform::InstanceLock::held_elsewhere(AliveLockName(handle));
  } catch (const std::exception&) {
    return false;
  }
}

// The stored limit; one above the most is rewritten as the most.
int32_t ReadLimit(TShareMem& m) {
  if (m.MaxCount > kMostClients) m.MaxCount = kMostClients;
  return m.MaxCount;
}

}  // namespace

std::string RegistryBlockName(std::u16string_view share_mem_name) {
  return "Vantorel_" + (share_mem_name.empty() ? std::string("20160108") : platform::to_utf8(share_mem_name));
}

std::u16string InstanceRegistryName(std::u16string_view title) {
  const std::string named = platform::settings()->string("Instances", "RegistryName");
  return named.empty() ? std::u16string(title) : platform::from_utf8(named);
}

std::string AliveLockName(uint32_t handle) {
  return "Vantorel_alive_" + std::to_string(handle);
}

TAppCtrl::TAppCtrl(std::u16string_view share_mem_name)
    : own_(static_cast<uint32_t>(::getpid())), block_name_(RegistryBlockName(share_mem_name)) {
  // Without it other clients count us as gone and free our slot: the limit
  // then no longer counts us, but we still run.
  alive_.hold(AliveLockName(own_));
}

TAppCtrl::~TAppCtrl() {
  Close();
}

template <class Op, class R>
R TAppCtrl::with_block(Op&& op, R fallback) {
  if (!memory_) memory_ = platform::SharedMemory::open(block_name_, sizeof(TShareMem));
  if (!memory_) return fallback;
  auto lock = memory_->lock();
  TShareMem block;
  std::memcpy(&block, memory_->data(), sizeof block);
  R result = op(block);
  std::memcpy(memory_->data(), &block, sizeof block);
  return result;
}

bool TAppCtrl::Open() {
  return with_block(
      [this](TShareMem& m) {
        for (const auto& slot : m.AppHandle) {
          if (slot == own_) return true;
        }
        // A free slot, or one whose client is gone.
        bool room = false;
        for (auto& slot : m.AppHandle) {
          if (slot == 0u) {
            room = true;
            break;
          }
          if (!Alive(slot)) {
            slot = 0u;
            room = true;
          }
        }
        // The clients that still run, below the limit.
        int32_t live = 0;
        for (auto& slot : m.AppHandle) {
          if (slot == 0u || slot == own_) continue;
          if (Alive(slot)) {
            ++live;
          } else {
            slot = 0u;
          }
        }
        if (!room || live >= ReadLimit(m)) return false;
        for (auto& slot : m.AppHandle) {
          if (slot == 0u || slot == own_) {
            slot = own_;
            return true;
          }
        }
        return false;
      },
      false);
}

bool TAppCtrl::Close() {
  with_block(
      [this](TShareMem& m) {
        for (auto& slot : m.AppHandle) {
          if (slot == 0u || slot == own_) slot = 0u;
        }
        return true;
      },
      true);
  return true;
}

int32_t TAppCtrl::MaxCount() {
  return with_block(
      [](TShareMem& m) { return ReadLimit(m); },
      int32_t{0});
}

void TAppCtrl::SetMaxCount(int32_t value) {
  with_block(
      [value](TShareMem& m) {
        m.MaxCount = std::clamp(value, int32_t{0}, kMostClients);
        return true;
      },
      false);
}

std::string TAppCtrl::GetMutex() const {
  return std::to_string(own_);
}

}  // namespace client
