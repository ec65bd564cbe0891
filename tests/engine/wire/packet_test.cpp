/*
 * Checks that PacketBuilder writes a 28-byte header followed by the body, and that ReceivedPacket
 * takes such bytes apart again. Header numbers are little-endian: the command at offset 4, the
 * caller's value at 8, zeros from 12 to 23, DataLen at 24. Building copies the command from the
 * body's first four bytes; parsing takes it from the body too, which ends at DataLen or at the
 * last byte received, whichever comes first.
 */
#include "engine/wire/Packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/wire/BodyWriter.h"
#include "tests/support/Hex.h"

using namespace wire;
using testing_support::hex;
using testing_support::to_hex;

TEST(Packet, CommandPacketHeaderAndBody) {
  // Body of a gift-money query: id 113 followed by three fields.
  const auto body = hex("71 00 00 00  01 00 00 00  02 00 00 00  03 00 00 00");
  // The second argument lands at offset 8, low byte first: 0x00ABCDEF becomes ef cd ab 00. DataLen
  // is 0x10 because the body is four 4-byte numbers.
  const auto packet = PacketBuilder::build(body, 0x00ABCDEF);
  ASSERT_TRUE(packet.has_value());
  const auto want =
      hex("00 00 00 00  71 00 00 00  ef cd ab 00  00 00 00 00  00 00 00 00  00 00 00 00  10 00 00 00"
          "  71 00 00 00  01 00 00 00  02 00 00 00  03 00 00 00");
  EXPECT_EQ(to_hex(*packet), to_hex(want));
}

TEST(Packet, ReservedBytesAreZeroEvenInADirtyBuffer) {
  std::vector<std::uint8_t> out(64, 0xEE);
  const auto body = hex("a6 00 00 00 02");
  const auto len = PacketBuilder::build(out, body, 7);
  ASSERT_TRUE(len.has_value());
  // 28 header bytes plus 5 body bytes; DataLen counts the 5 alone.
  EXPECT_EQ(*len, 33);
  for (std::size_t i = 12; i < 24; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[24], 5);     // DataLen
  EXPECT_EQ(out[33], 0xEE);  // nothing written past the packet
}

TEST(Packet, BodySizes) {
  struct Case {
    std::size_t body;
    bool built;
    std::size_t total;
  };
  // A body has to hold its 4-byte id and may not pass 1024 bytes, so the largest packet is 1024 +
  // 28 = 1052.
  const Case cases[] = {{4, true, 32}, {1024, true, 1052}, {1025, false, 0}, {3, false, 0}, {0, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::vector<std::uint8_t> body(c.body, 0x5A);
    const auto packet = PacketBuilder::build(body, 1);
    ASSERT_EQ(packet.has_value(), c.built);
    if (!c.built) continue;
    EXPECT_EQ(packet->size(), c.total);
    const auto parsed = ReceivedPacket::parse(*packet);
    EXPECT_EQ(parsed.header.DataLen.get(), c.body);
    EXPECT_EQ(parsed.header.Cmd.get(), 0x5A5A5A5Au);
  }
  // 28 + 16 = 44 bytes do not fit into 40, so no length comes back.
  std::vector<std::uint8_t> small(40);
  EXPECT_FALSE(PacketBuilder::build(small, std::vector<std::uint8_t>(16, 1), 0).has_value());
}

TEST(Packet, WrittenBodyGoesOutWhole) {
  BodyWriter w(12);
  ASSERT_TRUE(w.u32(0, 64));
  ASSERT_TRUE(w.u32(4, 1001));
  ASSERT_TRUE(w.u32(8, 77));
  const auto body = w.finish();
  ASSERT_TRUE(body);
  const auto packet = PacketBuilder::build(*body, 0);
  ASSERT_TRUE(packet);
  EXPECT_EQ(std::vector<std::uint8_t>(packet->begin() + 28, packet->end()), *body);
  EXPECT_EQ((*packet)[4], 64);
}

TEST(Packet, HeartbeatIsHeaderOnly) {
  const auto beat = PacketBuilder::header_only();
  EXPECT_EQ(to_hex({beat.begin(), beat.end()}), to_hex(hex("06 0*27")));
  const auto shake = PacketBuilder::header_only(PACK_TYPE_HEART);
  EXPECT_EQ(beat, shake);
}

TEST(ReceivedPacket, BodyIsCutAtTheReceivedLength) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t body;
    bool has_command;
    std::uint32_t command;
  };
  const Case cases[] = {
      {"whole", hex("00 00 00 00  0*20  06 00 00 00  a6 00 00 00 01 02"), 6, true, 166},
      {"DataLen larger than what arrived", hex("00 00 00 00  0*20  00 04 00 00  a6 00 00 00 01 02"), 6, true,
       166},
      {"DataLen smaller: the tail is not body", hex("00 00 00 00  0*20  04 00 00 00  01 00 00 00 ff ff"), 4,
       true, 1},
      {"header only", hex("06 0*27"), 0, false, 0},
      {"shorter than a header", hex("00 00 00 00 a6 00"), 0, false, 0},
      {"empty", {}, 0, false, 0},
      {"body shorter than its id", hex("0*24  08 00 00 00  a6 00"), 2, true, 166},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = ReceivedPacket::parse(c.bytes);
    EXPECT_EQ(p.body.size(), c.body);
    // An id cut short still counts as a command, with its absent bytes read as zero: a6 00 gives
    // 166.
    EXPECT_EQ(p.has_command(), c.has_command);
    EXPECT_EQ(p.command(), c.command);
    // The body is a view into the received bytes, not a copy, so those bytes have to outlive it.
    if (!p.body.empty()) {
      EXPECT_EQ(p.body.data(), c.bytes.data() + 28);
    }
  }
}

TEST(ReceivedPacket, OnlyTheBodyFieldNamesTheCommand) {
  // Header Cmd says 59, the body says 166: the body counts.
  const auto bytes = hex("00 00 00 00  3b 00 00 00  0*16  04 00 00 00  a6 00 00 00");
  EXPECT_EQ(ReceivedPacket::parse(bytes).command(), 166u);
}
