/*
 * Keeps heap copies of user records in a hash list that stores bare pointers, so adding allocates
 * and deleting must free. Each lookup by id ends in the const FindUserByID. The state calls that
 * take an id look the user up and pass the pointer on, so a missing user arrives as null and ends
 * as false or no change.
 */
#include "engine/UserManager.h"

#include "common/BitSet.h"

namespace engine {

namespace {

// Ordinal 13 passes and 14 does not, which keeps get_bit and set_bit from going past the state
// bits.
bool known_state(common::TUserStateType state) {
  return static_cast<int>(state) < TUserManager::kStateCount;
}

}  // namespace

bool TUserManager::AddUser(const common::TUserInRoomInfo& user) {
  // The list's Add would replace a listed user's data: look first.
  if (FindUserByID(user.UserID) != nullptr) return false;
  list_.Add(user.UserID, new common::TUserInRoomInfo(user));
  return true;
}

bool TUserManager::ReplaceUser(const common::TUserInRoomInfo& user) {
  if (common::TUserInRoomInfo* listed = FindUserByID(user.UserID)) {
    *listed = user;
    return false;
  }
  list_.Add(user.UserID, new common::TUserInRoomInfo(user));
  return true;
}

common::TUserInRoomInfo* TUserManager::FindUserByID(uint32_t user_id) {
  // Casting the const away is allowed because this object is not const; the lookup itself is
  // written once.
  return const_cast<common::TUserInRoomInfo*>(static_cast<const TUserManager&>(*this).FindUserByID(user_id));
}

const common::TUserInRoomInfo* TUserManager::FindUserByID(uint32_t user_id) const {
  common::TUserInRoomInfo* user = nullptr;
  return list_.GetValue(user_id, user) ? user : nullptr;
}

bool TUserManager::DeleteByID(uint32_t user_id) {
  common::TUserInRoomInfo* user = nullptr;
  if (!list_.GetValue(user_id, user)) return false;
  // Unlinked before it is freed, so the list never holds a dangling pointer.
  list_.Remove(user_id);
  delete user;
  return true;
}

void TUserManager::DeleteAll() {
  // Records are freed while the list can still be walked; Clear then drops the entries.
  for (const auto& item : list_) delete item.Data;
  list_.Clear();
}

std::vector<common::TUserInRoomInfo> TUserManager::Snapshot() const {
  std::vector<common::TUserInRoomInfo> out;
  out.reserve(static_cast<size_t>(list_.Count()));
  for (const auto& item : list_) out.push_back(*item.Data);
  return out;
}

bool TUserManager::CheckUserState(const common::TUserInRoomInfo* user, common::TUserStateType state) {
  return user != nullptr && known_state(state) && common::get_bit(user->State.StateData, state);
}

bool TUserManager::CheckUserState(uint32_t user_id, common::TUserStateType state) const {
  return CheckUserState(FindUserByID(user_id), state);
}

void TUserManager::SetUserState(common::TUserInRoomInfo* user, common::TUserStateType state, bool value) {
  if (user == nullptr || !known_state(state)) return;
  common::set_bit(user->State.StateData, state, value);
}

void TUserManager::SetUserState(uint32_t user_id, common::TUserStateType state, bool value) {
  SetUserState(FindUserByID(user_id), state, value);
}

}  // namespace engine
