// The demo's crowd: a room's many members made from a seed (the same seed,
// the same members), and their churn: one change at a time, drawn from the
// same kind of generator, that the room sends to the clients listening.
#pragma once

#include "tests/peer/Builders.h"

#include <cstdint>
#include <random>
#include <vector>

namespace fakepeer {

struct DemoCrowd {
  uint32_t seed = 1;
  size_t count = 0;         // members in the room from the start
  size_t reserve = 0;       // more members, out of the room, who come and go
  uint32_t first_id = 20001;
  size_t managers = 12;     // of `count`, with a manager level
  size_t hidden = 8;        // of `count`, hidden (online state 3)
  size_t queued = 6;        // of `count`, waiting for the public mic
};

// count + reserve members, ids first_id upward: Chinese nicks (several with
// "张") and ASCII ones, every user level, `managers` managers, some seals,
// special levels, week stars and consumption levels; every member takes
// private lines (state flag 8). The first `count` are in the room.
std::vector<RoomUser> make_crowd(const DemoCrowd& crowd);

inline constexpr uint8_t kOnlineHidden = 3;
inline constexpr uint8_t kMicWaitPublic = 2;

// What one churn step did, for the clients and for tests.
struct ChurnStep {
  enum class Kind { Enter, Exit, Update, Hide, Show } kind = Kind::Enter;
  uint32_t user_id = 0;
  Body body{0};  // 73, 76, 268 or 82
};

// The crowd's state in the room and its changes. Not thread-safe: its owner
// holds a lock.
class CrowdChurn {
 public:
  CrowdChurn(const DemoCrowd& crowd, std::vector<RoomUser> members);

  // The members in the room now, in arrival order, as they are now.
  std::vector<RoomUser> present() const;
  // One change: a member comes in or leaves, a member's record changes so
  // that it moves onto or off the managers' or the mic tab (268), or a
  // member goes hidden or comes back (82).
  ChurnStep step();

 private:
  std::vector<RoomUser> members_;
  std::vector<bool> in_;
  std::vector<size_t> order_;  // arrival order of the members in the room
  std::vector<size_t> hidden_by_churn_;
  std::mt19937 rng_;
};

}  // namespace fakepeer
