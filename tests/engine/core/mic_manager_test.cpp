/*
 * Checks the engine's table of microphone records: three public slots, an own and a peer
 * one-to-one record, and a private-send record. Each row of the case table writes through the
 * setters or clears of a fresh manager, then reads back and compares whole records with the zero
 * record or with one rebuilt from the same arguments. One separate test reads a manager before
 * anything was written.
 */
#include "engine/PublicMicManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace engine {
namespace {

common::TUserMicInfo mic(uint8_t id, uint32_t user, uint16_t port) {
  common::TUserMicInfo m{};
  m.MicID = id;
  m.UserID = user;
  m.ProxyerCTIP = 0x0100007F;
  m.ProxyerPort = port;
  m.IsOpen = true;
  return m;
}

bool same(const common::TUserMicInfo& a, const common::TUserMicInfo& b) {
  // Compares the raw bytes, so a field that mic() leaves at zero counts as well.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

const common::TUserMicInfo kZero{};

struct MicCase {
  const char* name;
  std::function<void(TPublicMicManager&)> run;
};

const MicCase kCases[] = {
    {"SlotsOneToThreeKeepTheirRecords",
     [](TPublicMicManager& m) {
       for (uint8_t id = 1; id <= 3; ++id) m.SetMicInfo(mic(id, 100u + id, uint16_t(9000 + id)), id);
       for (uint8_t id = 1; id <= 3; ++id) EXPECT_TRUE(same(m.GetMicInfo(id), mic(id, 100u + id, uint16_t(9000 + id))));
     }},
    {"TheSlotIsTheGivenIdNotTheRecordsOwn",
     [](TPublicMicManager& m) {
       // The record says mic 2 but goes in under id 1, so slot 2 has to stay zero.
       m.SetMicInfo(mic(2, 7, 1), 1);
       EXPECT_TRUE(same(m.GetMicInfo(1), mic(2, 7, 1)));
       EXPECT_TRUE(same(m.GetMicInfo(2), kZero));
     }},
    {"IdsOutsideOneToThreeStoreNothingAndReadZero",
     [](TPublicMicManager& m) {
       for (uint8_t id : {uint8_t{0}, uint8_t{4}, uint8_t{255}}) {
         m.SetMicInfo(mic(id, 5, 5), id);
         // The cast prints the id as a number; a uint8_t would be streamed as a character.
         EXPECT_TRUE(same(m.GetMicInfo(id), kZero)) << int(id);
       }
       // Shows that an outside id was not folded into a real slot, such as 4 landing in 1.
       for (uint8_t id = 1; id <= 3; ++id) EXPECT_TRUE(same(m.GetMicInfo(id), kZero));
     }},
    {"ClearByMicZeroesOnlyThatSlot",
     [](TPublicMicManager& m) {
       m.SetMicInfo(mic(1, 10, 1), 1);
       m.SetMicInfo(mic(2, 20, 2), 2);
       // The argument's type picks the overload: uint8_t clears by mic, uint32_t by user.
       m.ClearMicInfo(uint8_t{1});
       EXPECT_TRUE(same(m.GetMicInfo(1), kZero));
       EXPECT_TRUE(same(m.GetMicInfo(2), mic(2, 20, 2)));
     }},
    {"ClearByUserZeroesEverySlotOfThatUser",
     [](TPublicMicManager& m) {
       m.SetMicInfo(mic(1, 10, 1), 1);
       m.SetMicInfo(mic(2, 20, 2), 2);
       m.SetMicInfo(mic(3, 10, 3), 3);
       m.ClearMicInfo(uint32_t{10});
       EXPECT_TRUE(same(m.GetMicInfo(1), kZero));
       EXPECT_TRUE(same(m.GetMicInfo(2), mic(2, 20, 2)));
       EXPECT_TRUE(same(m.GetMicInfo(3), kZero));
     }},
    {"OwnAndPeerOneToOneMicsAreApart",
     [](TPublicMicManager& m) {
       m.SetMyP2PMicInfo(mic(0, 1000, 11));
       m.SetP2PMicInfo(mic(0, 2001, 22));
       EXPECT_TRUE(same(m.GetP2PMicInfo(true), mic(0, 1000, 11)));
       EXPECT_TRUE(same(m.GetP2PMicInfo(false), mic(0, 2001, 22)));
       // Storing the zero record empties the peer's side and must leave the own one.
       m.SetP2PMicInfo(kZero);
       EXPECT_TRUE(same(m.GetP2PMicInfo(false), kZero));
       EXPECT_TRUE(same(m.GetP2PMicInfo(true), mic(0, 1000, 11)));
     }},
    {"PrivateSendRecordLeavesThePublicMicsAlone",
     [](TPublicMicManager& m) {
       m.SetPrivateSendInfo(mic(1, 1000, 33));
       EXPECT_TRUE(same(m.GetPrivateSendInfo(), mic(1, 1000, 33)));
       EXPECT_TRUE(same(m.GetMicInfo(1), kZero));
     }},
};

TEST(PublicMicManager, Cases) {
  for (const MicCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TPublicMicManager m;
    c.run(m);
  }
}

TEST(PublicMicManager, StartsAllZero) {
  TPublicMicManager m;
  // Ids 0 and 4 lie just outside the slots and read as zero too.
  for (uint8_t id = 0; id <= 4; ++id) EXPECT_TRUE(same(m.GetMicInfo(id), kZero));
  EXPECT_TRUE(same(m.GetP2PMicInfo(true), kZero));
  EXPECT_TRUE(same(m.GetP2PMicInfo(false), kZero));
  EXPECT_TRUE(same(m.GetPrivateSendInfo(), kZero));
}

}  // namespace
}  // namespace engine
