#pragma once

// The rights of the levels: whether a user of a user level and a manager
// level holds room right n, and whether one user may perform operation n on
// another. The service ships them in two encrypted files of the level
// folder, "Manager.xml" (rights per level) and "Sep.xml" (operation rights
// per pair of levels).
//
// These checks only decide what this client offers and shows: the service
// enforces every operation itself, and no text from a peer widens a right.
//
// The tables are loaded once after login and never change afterwards; a
// load builds new tables and swaps them in whole, so that a check on any
// thread (the engine asks operation rights on its own thread) reads one
// consistent snapshot without a lock held across it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "client/base/ResourceFiles.h"
#include "common/Records.h"

namespace client {

// Right n is held when flag n of the low 32 bits of "authority" is set (flag
// order of the state bit sets); rights above 31 are never held.
struct RightsTables {
  using Table = std::unordered_map<uint32_t, uint32_t>;  // key -> authority
  Table user_level;  // key: user level
  Table mng_level;   // key: manager level
  // key: pair_key(from level, to level)
  Table u2u;
  Table u2m;
  Table m2m;
  Table m2u;
};

constexpr uint32_t pair_key(uint8_t from, uint8_t to) {
  return static_cast<uint32_t>(from) << 8 | to;
}

// Right n in a 32-bit authority value.
bool has_right(uint32_t authority, int right);

// Room right n of a user: its user level's entry, else (manager level > 0)
// its manager level's entry.
bool check_room_right(const RightsTables& t, uint8_t user_level, uint8_t mng_level, int right);
// Hall right n: the user level's entry only.
bool check_hall_right(const RightsTables& t, uint8_t user_level, int right);

// The levels of one side of an operation.
struct OperationSide {
  uint8_t user_level = 0;
  uint8_t mng_level = 0;
};
// Operation right n of `op` over `target`; a missing pair counts 0:
//   both managers: (M2M[oM,tM] & M2U[oM,tU]) | (U2M[oU,tM] & U2U[oU,tU])
//   operator only: M2U[oM,tU] | U2U[oU,tU]
//   target only:   U2M[oU,tM] & U2U[oU,tU]
//   neither:       U2U[oU,tU]
bool check_operation(const RightsTables& t, OperationSide op, OperationSide target, int right);

// The room right that paints a member's name red.
inline constexpr int kRedNameRight = 15;
// The hall right that shows every room of an area ("&level=1").
inline constexpr int kAllRoomsHallRight = 6;

class TAuthorityManager {
 public:
  // `level_folder`: where the two files are.
  explicit TAuthorityManager(std::filesystem::path level_folder,
                             const ResourceFiles& files = ResourceFiles::Disk(),
                             ResourceLog log = DailyResourceLog());

  // Reads both files (decrypted in memory) into new tables and swaps them
  // in. Each file stands alone: a file that is missing, does not decrypt or
  // does not parse leaves its tables empty; inside a file, an entry whose
  // numbers do not read ends that file, the entries before it stay (one log
  // line). Entries of other types, and levels outside 0..255, are skipped.
  // Never throws; never writes.
  void LoadAuthority(std::u16string_view room_file, std::u16string_view operation_file);

  bool CheckRA(uint8_t user_level, uint8_t mng_level, int right) const;
  bool CheckRA(const common::TUserInRoomInfo& user, int right) const;
  // False when either record is missing.
  bool CheckOA(const common::TUserInRoomInfo* op, const common::TUserInRoomInfo* target, int right) const;
  bool ChcekUserHallRoomAuthoriy(const common::TUserInHallInfo& user, int right) const;

  // Whether a member of these levels has a red name.
  bool RedName(uint8_t user_level, uint8_t mng_level) const {
    return CheckRA(user_level, mng_level, kRedNameRight);
  }

  // The current tables (immutable; never null).
  std::shared_ptr<const RightsTables> Tables() const;

 private:
  std::filesystem::path folder_;
  const ResourceFiles& files_;
  ResourceLog log_;
  mutable std::mutex lock_;  // guards the pointer only
  std::shared_ptr<const RightsTables> tables_;
};

}  // namespace client
