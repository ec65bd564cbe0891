#pragma once

// The registry of the clients one user runs at the same time, which lets
// the service cap their number: the program registry (AppRegistry) with a
// 44-byte block, the limit and ten slots with the handles (process ids) of
// the registered clients; a limit written outside 0..10 is clamped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/base/AppRegistry.h"
#include "common/LeTypes.h"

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
  uint32_t AppHandle() const { return registry_.Own(); }

 private:
  AppRegistry registry_;
};

}  // namespace client
