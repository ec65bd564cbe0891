#pragma once

// The users of the current room: one copy of each user's record, in the order
// the users arrived, found by id through a 1500-bucket index. The list owns
// its copies; a pointer from FindUserByID stays valid until that user is
// deleted.
//
// Threads: the list does not lock by itself. The engine keeps it among its
// shared records (EngineContext), under the records' shared_mutex: the
// dispatch thread changes it under the exclusive lock, readers copy out under
// the shared one, and no pointer into it leaves the locked call.

#include <cstdint>
#include <vector>

#include "common/Enums.h"
#include "common/Records.h"
#include "engine/transport/DataStructure.h"

namespace engine {

class TUserManager {
 public:
  static constexpr uint32_t kBuckets = 1500;
  // State ordinals a user's StateData holds (usCanSpeak .. usDisablePriChat).
  static constexpr int kStateCount = 14;

  // Keyed by user id; each value is a heap copy the list owns.
  using List = transport::HashList<common::TUserInRoomInfo*>;

  TUserManager() : list_(kBuckets) {}
  ~TUserManager() { DeleteAll(); }
  TUserManager(const TUserManager&) = delete;
  TUserManager& operator=(const TUserManager&) = delete;

  // Stores a copy unless a user with that id is already listed (the listed
  // record is left as it is); answers whether it stored one.
  bool AddUser(const common::TUserInRoomInfo& user);
  // Stores the record whole, replacing a listed user's in place or appending
  // a new one; answers whether the user was new.
  bool ReplaceUser(const common::TUserInRoomInfo& user);
  common::TUserInRoomInfo* FindUserByID(uint32_t user_id);
  const common::TUserInRoomInfo* FindUserByID(uint32_t user_id) const;
  bool DeleteByID(uint32_t user_id);
  void DeleteAll();
  int32_t GetUserCount() const { return list_.Count(); }
  const List& GetUserList() const { return list_; }
  // Copies of every listed user, in list order.
  std::vector<common::TUserInRoomInfo> Snapshot() const;

  // The state bit of a record for ordinals 0 to 13; false for a null record,
  // a missing user or another ordinal.
  static bool CheckUserState(const common::TUserInRoomInfo* user, common::TUserStateType state);
  bool CheckUserState(uint32_t user_id, common::TUserStateType state) const;
  // Sets or clears that bit, for ordinals 0 to 13; nothing otherwise.
  static void SetUserState(common::TUserInRoomInfo* user, common::TUserStateType state, bool value);
  void SetUserState(uint32_t user_id, common::TUserStateType state, bool value);

 private:
  List list_;
};

}  // namespace engine
