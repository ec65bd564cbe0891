#pragma once

// The users of the current room, inside the engine library. Records go in and
// out as copies, so no caller ever holds a pointer into the list while the
// dispatch thread changes it.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Enums.h"
#include "common/Records.h"
#include "platform/Interface.h"

namespace engine {

using platform::literals::operator""_guid;

class IUserManager : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{598DDDC7-CD29-4DB7-BA6F-8EB48E6E1DCA}"_guid;

  // 3: stores a copy unless a user with that id is already listed.
  virtual void AddUser(const common::TUserInRoomInfo& user) = 0;
  virtual std::optional<common::TUserInRoomInfo> FindUserByID(uint32_t user_id) const = 0;  // 4
  virtual void DeleteByID(uint32_t user_id) = 0;                                             // 5
  virtual void DeleteAll() = 0;                                                              // 6
  virtual int32_t GetUserCount() const = 0;                                                  // 7
  // 8: a copy of every listed user.
  virtual std::vector<common::TUserInRoomInfo> GetUserList() const = 0;
  virtual bool CheckUserState(uint32_t user_id, common::TUserStateType state) const = 0;     // 9
  virtual bool CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) const = 0;  // 10
  virtual void SetUserState(uint32_t user_id, common::TUserStateType state, bool value) = 0;               // 11
  virtual void SetUserState(common::TUserInRoomInfo& user, common::TUserStateType state, bool value) = 0;  // 12

 protected:
  ~IUserManager() = default;
};

}  // namespace engine
