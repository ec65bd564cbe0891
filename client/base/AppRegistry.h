#pragma once

// A registry of the running copies of a program, per user, that caps their
// number: a block of shared memory holds the limit (32-bit) and a number of
// slots with the process ids of the registered copies. A copy proves it
// still lives by holding a lock named after its id, which the kernel drops
// however it ends, so the slot of a crashed copy is freed by the next one
// that asks for a slot. Every operation reads and writes the block under
// its lock, so copies starting at the same moment are taken one after the
// other and the limit holds exactly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/NamedObjects.h"

namespace client {

// The lock that says the copy with this id lives.
std::string AliveLockName(uint32_t handle);

struct AppRegistryRules {
  int slot_count = 10;
  int32_t most = 10;  // the highest limit
  // How a limit outside 0..most is written: clamped into the range, or 0.
  enum class Writes : uint8_t { Clamp, OutsideIsZero } writes = Writes::Clamp;
  // How a block that exists already must measure (4 + 4 x slot_count bytes).
  platform::SharedMemory::Size size = platform::SharedMemory::Size::AtLeast;
};

class AppRegistry {
 public:
  // Takes our liveness lock now; the block is opened at the first operation.
  AppRegistry(std::string block_name, AppRegistryRules rules);
  // Frees our slot, then drops the liveness lock and the block.
  ~AppRegistry();
  AppRegistry(const AppRegistry&) = delete;
  AppRegistry& operator=(const AppRegistry&) = delete;

  // Takes a slot for us: true when we have one (also when we had one).
  // False when the limit is reached or the block cannot be had.
  bool Open();
  // Frees our slot; always true.
  bool Close();
  // The stored limit: one above the most reads (and is rewritten) as the
  // most; 0 when the block cannot be had.
  int32_t MaxCount();
  void SetMaxCount(int32_t value);
  // The first registered copy other than us that still lives; 0 for none.
  uint32_t FirstOther();

  uint32_t Own() const { return own_; }
  size_t BlockBytes() const { return 4 + 4 * static_cast<size_t>(rules_.slot_count); }

 private:
  struct Block {
    int32_t max_count = 0;
    std::vector<uint32_t> handles;
  };
  // Runs op(block) on a copy of the shared block under its lock and writes
  // the copy back; `fallback` when the block cannot be had.
  template <class Op, class R>
  R with_block(Op&& op, R fallback);
  int32_t ReadLimit(Block& b) const;

  uint32_t own_;
  std::string block_name_;
  AppRegistryRules rules_;
  platform::InstanceLock alive_;
  std::unique_ptr<platform::SharedMemory> memory_;
};

}  // namespace client
