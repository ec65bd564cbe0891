#pragma once

// The registry of the clients one user runs at the same time, which lets
// the service cap their number. A 44-byte block of shared memory holds the
// limit and ten slots with the handles of the registered clients; a client
// proves it still lives by holding a lock named after its handle, which the
// kernel drops however the client ends, so the slot of a crashed client is
// freed by the next one that asks for a slot.
//
// Our own handle is the process id. Every operation reads and writes the
// block under its lock, so clients starting at the same moment are taken
// one after the other and the limit holds exactly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/LeTypes.h"
#include "platform/NamedObjects.h"

namespace client {

inline constexpr int kRegistrySlots = 10;
inline constexpr int32_t kMostClients = 10;

// The shared block, little-endian.
struct TShareMem {
  common::LeI32 MaxCount;                  // allowed running clients, 0..10
  common::LeU32 AppHandle[kRegistrySlots];  // registered handles; 0 = free
};
static_assert(sizeof(TShareMem) == 44);
static_assert(offsetof(TShareMem, AppHandle) == 4);

// "Vantorel_" + the name, or "Vantorel_20160108" for an empty name.
std::string RegistryBlockName(std::u16string_view share_mem_name);
// The registry's name: the setting [Instances] RegistryName, or `title`
// when it is empty.
std::u16string InstanceRegistryName(std::u16string_view title);
// The lock that says the client with this handle lives.
std::string AliveLockName(uint32_t handle);

class TAppCtrl {
 public:
  // Takes our liveness lock now; the block is opened at the first operation.
  explicit TAppCtrl(std::u16string_view share_mem_name);
  // Frees our slot, then drops the liveness lock and the block.
  ~TAppCtrl();
  TAppCtrl(const TAppCtrl&) = delete;
  TAppCtrl& operator=(const TAppCtrl&) = delete;

  // Takes a slot for us: true when we have one (also when we had one).
  // False when the limit is reached or the block cannot be had.
  bool Open();
  // Frees our slot; always true.
  bool Close();

  // The shared limit, 0..10: a stored value above 10 is rewritten as 10;
  // 0 when the block cannot be had. Writing clamps into 0..10.
  int32_t MaxCount();
  void SetMaxCount(int32_t value);

  // Our handle as decimal text, which makes names unique per client.
  std::string GetMutex() const;
  uint32_t AppHandle() const { return own_; }

 private:
  // Runs op(block) on a copy of the shared block under its lock and writes
  // the copy back; `fallback` when the block cannot be had.
  template <class Op, class R>
  R with_block(Op&& op, R fallback);

  uint32_t own_;
  std::string block_name_;
  platform::InstanceLock alive_;
  std::unique_ptr<platform::SharedMemory> memory_;
};

}  // namespace client
