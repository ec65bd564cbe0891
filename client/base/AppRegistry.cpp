#include "client/base/AppRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

namespace client {

namespace {

// Whether the copy registered under `handle` still runs; an error while
// asking counts as not.
bool Alive(uint32_t handle) {
  try {
    return platform::InstanceLock::held_elsewhere(AliveLockName(handle));
  } catch (const std::exception&) {
    return false;
  }
}

uint32_t ReadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::string AliveLockName(uint32_t handle) { return "Vantorel_alive_" + std::to_string(handle); }

AppRegistry::AppRegistry(std::string block_name, AppRegistryRules rules)
    : own_(static_cast<uint32_t>(::getpid())), block_name_(std::move(block_name)), rules_(rules) {
  // Without it other copies count us as gone and free our slot: the limit
  // then no longer counts us, but we still run.
  alive_.hold(AliveLockName(own_));
}

AppRegistry::~AppRegistry() { Close(); }

template <class Op, class R>
R AppRegistry::with_block(Op&& op, R fallback) {
  if (!memory_) memory_ = platform::SharedMemory::open(block_name_, BlockBytes(), rules_.size);
  if (!memory_) return fallback;
  auto lock = memory_->lock();
  unsigned char* data = memory_->data();
  Block b;
  b.max_count = static_cast<int32_t>(ReadU32(data));
  for (int i = 0; i < rules_.slot_count; ++i) b.handles.push_back(ReadU32(data + 4 + 4 * i));
  R result = op(b);
  WriteU32(data, static_cast<uint32_t>(b.max_count));
  for (int i = 0; i < rules_.slot_count; ++i) WriteU32(data + 4 + 4 * i, b.handles[static_cast<size_t>(i)]);
  return result;
}

int32_t AppRegistry::ReadLimit(Block& b) const {
  if (b.max_count > rules_.most) b.max_count = rules_.most;
  return b.max_count;
}

bool AppRegistry::Open() {
  return with_block(
      [this](Block& m) {
        for (const auto& slot : m.handles) {
          if (slot == own_) return true;
        }
        // A free slot, or one whose copy is gone.
        bool room = false;
        for (auto& slot : m.handles) {
          if (slot == 0u) {
            room = true;
            break;
          }
          if (!Alive(slot)) {
            slot = 0u;
            room = true;
          }
        }
        // The copies that still run, below the limit.
        int32_t live = 0;
        for (auto& slot : m.handles) {
          if (slot == 0u || slot == own_) continue;
          if (Alive(slot)) {
            ++live;
          } else {
            slot = 0u;
          }
        }
        if (!room || live >= ReadLimit(m)) return false;
        for (auto& slot : m.handles) {
          if (slot == 0u || slot == own_) {
            slot = own_;
            return true;
          }
        }
        return false;
      },
      false);
}

bool AppRegistry::Close() {
  with_block(
      [this](Block& m) {
        for (auto& slot : m.handles) {
          if (slot == own_) slot = 0u;
        }
        return true;
      },
      true);
  return true;
}

int32_t AppRegistry::MaxCount() {
  return with_block([this](Block& m) { return ReadLimit(m); }, int32_t{0});
}

void AppRegistry::SetMaxCount(int32_t value) {
  with_block(
      [this, value](Block& m) {
        if (rules_.writes == AppRegistryRules::Writes::Clamp) {
          m.max_count = std::clamp(value, int32_t{0}, rules_.most);
        } else {
          m.max_count = value < 0 || value > rules_.most ? 0 : value;
        }
        return true;
      },
      false);
}

uint32_t AppRegistry::FirstOther() {
  return with_block(
      [this](Block& m) {
        for (const auto& slot : m.handles) {
          if (slot != 0u && slot != own_ && Alive(slot)) return slot;
        }
        return 0u;
      },
      0u);
}

}  // namespace client
