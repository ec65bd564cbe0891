// The room's user list: copies in arrival order, found by id, state bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/UserManager.h"

namespace engine::testing {
namespace {

using common::TUserInRoomInfo;
using common::TUserStateType;

TUserInRoomInfo user(uint32_t id, int32_t face = 0) {
  TUserInRoomInfo u{};
  // Everything but the id and the face is zero, so no state bit is set at first. The face serves
  // as a marker that tells two records with the same id apart.
  u.UserID = id;
  u.HeadImgIndex = face;
  return u;
}

std::vector<uint32_t> ids(const TUserManager& m) {
  std::vector<uint32_t> out;
  for (const auto& u : m.Snapshot()) out.push_back(u.UserID);
  return out;
}

TEST(UserManager, AddKeepsTheListedRecordAndTheArrivalOrder) {
  TUserManager m;
  EXPECT_TRUE(m.AddUser(user(30, 1)));
  EXPECT_TRUE(m.AddUser(user(10, 1)));
  // Ids that share a bucket (1500 apart) stay apart.
  EXPECT_TRUE(m.AddUser(user(30 + TUserManager::kBuckets, 1)));
  // A second record for id 10 is refused, and the stored one keeps face 1 rather than taking 2.
  EXPECT_FALSE(m.AddUser(user(10, 2)));
  EXPECT_EQ(ids(m), (std::vector<uint32_t>{30, 10, 30 + TUserManager::kBuckets}));
  ASSERT_NE(m.FindUserByID(10), nullptr);
  EXPECT_EQ(int32_t{m.FindUserByID(10)->HeadImgIndex}, 1);
  EXPECT_EQ(m.GetUserCount(), 3);
  EXPECT_EQ(m.FindUserByID(11), nullptr);
}

TEST(UserManager, ReplaceOverwritesInPlaceOrAppends) {
  TUserManager m;
  m.AddUser(user(1, 1));
  m.AddUser(user(2, 1));
  const TUserInRoomInfo* before = m.FindUserByID(1);
  // The result tells the two cases apart: false when a listed record was overwritten, true when a
  // new one was appended.
  EXPECT_FALSE(m.ReplaceUser(user(1, 9)));
  // Overwriting must not move the record, because pointers from FindUserByID stay in use across
  // it.
  EXPECT_EQ(m.FindUserByID(1), before);  // the same copy, overwritten
  EXPECT_EQ(int32_t{before->HeadImgIndex}, 9);
  EXPECT_TRUE(m.ReplaceUser(user(3, 5)));
  EXPECT_EQ(ids(m), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(UserManager, DeleteFreesOneOrAll) {
  TUserManager m;
  for (uint32_t id : {5u, 6u, 7u}) m.AddUser(user(id));
  EXPECT_TRUE(m.DeleteByID(6));
  EXPECT_FALSE(m.DeleteByID(6));
  EXPECT_EQ(ids(m), (std::vector<uint32_t>{5, 7}));
  m.DeleteAll();
  EXPECT_EQ(m.GetUserCount(), 0);
  EXPECT_EQ(m.FindUserByID(5), nullptr);
  // The list is usable again after being emptied.
  EXPECT_TRUE(m.AddUser(user(5)));
  EXPECT_EQ(ids(m), (std::vector<uint32_t>{5}));
}

TEST(UserManager, StateBitsForTheFourteenOrdinalsOnly) {
  TUserManager m;
  m.AddUser(user(4));
  struct Case {
    int ordinal;
    bool stored;
  };
  // Ordinals 0 and 13 are the ends of the accepted range and 8 is the first in the second byte. 14
  // is the first one refused, and 31 would still fit a 32-bit word, so the limit is the ordinal
  // and not the width.
  for (const Case c : {Case{0, true}, Case{8, true}, Case{13, true}, Case{14, false}, Case{31, false}}) {
    SCOPED_TRACE(c.ordinal);
    const auto state = static_cast<TUserStateType>(c.ordinal);
    m.SetUserState(4, state, true);
    EXPECT_EQ(m.CheckUserState(4, state), c.stored);
    m.SetUserState(4, state, false);
    EXPECT_FALSE(m.CheckUserState(4, state));
  }
  // Bit 8 (usRecvChatMsg) is the top bit of the second byte of StateData.
  m.SetUserState(4, TUserStateType::usRecvChatMsg, true);
  // Counting from the top bit of a byte, ordinal 8 has mask 0x80 in byte 1, which is 0x80 << 8 =
  // 0x8000 in a little-endian word. The exact match also shows that the loop above left no other
  // bit set.
  EXPECT_EQ(m.FindUserByID(4)->State.StateData.get(), 0x8000u);
  EXPECT_FALSE(m.CheckUserState(99, TUserStateType::usRecvChatMsg));
  EXPECT_FALSE(TUserManager::CheckUserState(nullptr, TUserStateType::usCanSpeak));
  m.SetUserState(99, TUserStateType::usCanSpeak, true);  // unknown: nothing happens
  EXPECT_EQ(m.GetUserCount(), 1);
}

}  // namespace
}  // namespace engine::testing
