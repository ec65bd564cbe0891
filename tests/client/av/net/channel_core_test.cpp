/*
 * Drives one ChannelCore by hand, as sender and receiver at once, with no socket and with ticks
 * given by the test. Receive sorts a datagram into request, data, dropped or other, records gaps
 * in the sequence numbers and writes the answer to a request into the caller's buffer. Scan turns
 * recorded gaps into requests, and Send numbers packets and keeps them in a ring per channel, from
 * which requests are answered and echoes recognised. Several tests therefore send first and then
 * feed the core its own packets.
 */
#include <gtest/gtest.h>

#include "client/av/net/ChannelCore.h"
#include "tests/client/av/net/ChannelPackets.h"
#include "tests/peer/Body.h"

using namespace avnet_test;
using avnet::ChannelCore;
using Kind = ChannelCore::Kind;

namespace {

constexpr uint32_t kIp = 0x0100007F;  // 127.0.0.1
constexpr uint16_t kPort = 4000;

// Holds one core, the buffer that takes its answers and the current tick. Tests move time by
// changing now; nothing here reads a real clock.
struct CoreFixture : ::testing::Test {
  ChannelCore core;
  uint8_t buf[2048]{};
  uint32_t now = 1000;

  ChannelCore::Result receive(const std::vector<uint8_t>& d) {
    return core.Receive(d.data(), static_cast<uint32_t>(d.size()), kIp, kPort, now, buf);
  }
  // Lists the sequences recorded as lost, both ends included. The end must be below the largest
  // uint32_t, or the loop counter would wrap and not stop.
  std::vector<uint32_t> missing(uint8_t ch, uint32_t from, uint32_t to) const {
    std::vector<uint32_t> out;
    for (uint32_t s = from; s <= to; ++s) {
      if (core.lost(ch, s)) out.push_back(s);
    }
    return out;
  }
  std::vector<ChannelCore::Request> scan() {
    std::vector<ChannelCore::Request> r;
    core.Scan(now, r);
    return r;
  }
};

// Overwrites the 16-bit length at offset 8 and leaves the datagram's real size alone, so the two
// disagree.
std::vector<uint8_t> with_size_field(std::vector<uint8_t> d, uint16_t size) {
  fakepeer::Body b(d.size());
  b.bytes(0, d).u16(8, size);
  return b.data();
}

}  // namespace

TEST_F(CoreFixture, ClassifiesDatagrams) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Kind kind;
  };
  const auto req = request_packet(1, 1);
  const auto data = data_packet(1, 1, 5);
  const std::vector<Case> cases = {
      {"3 bytes", {0x67, 0x45, 0x23}, Kind::Other},
      {"request of 9", req, Kind::Request},
      {"request magic, 8 bytes", {req.begin(), req.begin() + 8}, Kind::Other},
      {"request magic, 10 bytes", [&] { auto r = req; r.push_back(0); return r; }(), Kind::Other},
      {"9 bytes, other magic", {1, 2, 3, 4, 5, 6, 7, 8, 9}, Kind::Other},
      {"data magic, 4 bytes", {data.begin(), data.begin() + 4}, Kind::Other},
      {"data magic, 10 bytes", {data.begin(), data.begin() + 10}, Kind::Other},
      {"data, size field one more", with_size_field(data, 6), Kind::Other},
      {"data, size field one less", with_size_field(data, 4), Kind::Other},
      {"data on channel 1", data, Kind::Data},
      {"data on channel 32", data_packet(2, 32, 5), Kind::Data},
      {"data on channel 0", data_packet(3, 0, 5), Kind::Dropped},
      {"data on channel 33", data_packet(3, 33, 5), Kind::Dropped},
      {"empty data packet", data_packet(3, 2, std::vector<uint8_t>{}), Kind::Data},
  };
  // A request must be exactly 9 bytes, and a data packet 11 header bytes plus exactly the length
  // it states. A well-formed packet on a channel outside 1 to 32 is Dropped, while a malformed one
  // is Other.
  for (const auto& c : cases) EXPECT_EQ(receive(c.bytes).kind, c.kind) << c.name;
}

TEST_F(CoreFixture, RequestsForChannelsOutsideTheTableAreIgnored) {
  // Sequence 0 with 10 payload bytes, so there is something to answer with: the valid request at
  // the end yields 11 + 10 = 21 bytes.
  core.Send(1, buf, 10, buf);
  for (uint8_t ch : {0, 33, 255}) {
    const auto r = receive(request_packet(0, ch));
    EXPECT_EQ(r.kind, Kind::Request);
    EXPECT_EQ(r.answer_size, 0u) << int(ch);
  }
  EXPECT_EQ(receive(request_packet(0, 1)).answer_size, 21u);
}

TEST_F(CoreFixture, FirstPacketZeroShowsNoGapFiveAsksOneToFour) {
  receive(data_packet(0, 1));
  EXPECT_EQ(core.missing(1), 0u);
  receive(data_packet(5, 2));
  // A channel starts with highest number 0, so a first packet 5 counts as a gap above 0. Sequence
  // 0 itself is not listed as lost.
  EXPECT_EQ(missing(2, 0, 10), (std::vector<uint32_t>{1, 2, 3, 4}));
  const auto* e = core.lost(2, 3);
  ASSERT_NE(e, nullptr);
  // Each gap remembers the address its packet came from, because that is where Scan directs the
  // request.
  EXPECT_EQ(e->IP, kIp);
  EXPECT_EQ(e->Port, kPort);
  EXPECT_EQ(e->Tries, 0);
}

// A packet more than 300 away from the highest number makes the channel start again from it. The
// steps in before stay within 300 of each other where a test needs the highest number raised
// without a reset.
TEST_F(CoreFixture, JumpsResetTheChannel) {
  struct Case {
    const char* name;
    std::vector<uint32_t> before;
    uint32_t s;
    bool reset;
  };
  const std::vector<Case> cases = {
      {"300 above", {0}, 300, false},
      {"301 above", {0}, 301, true},
      {"300 below once past 300", {0, 250, 500}, 200, false},
      {"301 below once past 300", {0, 250, 500}, 199, true},
      {"below while under 300", {0, 250}, 1, false},
      {"the 300 before the wrap", {0xFFFFFFFA - 400, 0xFFFFFFFA - 200}, 0xFFFFFFFA - 50, false},
      {"wrap to 0", {0xFFFFFFFA - 400, 0xFFFFFFFA - 200, 0xFFFFFFFA}, 0, true},
  };
  for (const auto& c : cases) {
    ChannelCore fresh;
    // 31 bytes is the default packet: 11 header bytes and 20 of payload.
    for (uint32_t s : c.before) fresh.Receive(data_packet(s).data(), 31, kIp, kPort, now, buf);
    // Read after the preparation, since a first packet near the wrap already causes a reset of its
    // own.
    const uint64_t resets = fresh.resets();
    EXPECT_EQ(fresh.Receive(data_packet(c.s).data(), 31, kIp, kPort, now, buf).kind, Kind::Data) << c.name;
    EXPECT_EQ(fresh.resets() > resets, c.reset) << c.name;
    if (c.reset) {
      // After a reset the packet is the new base, so the numbers skipped by the jump are not
      // recorded as lost.
      EXPECT_EQ(fresh.highest(1), c.s) << c.name;
      EXPECT_EQ(fresh.missing(1), 0u) << c.name;
    }
  }
}

TEST_F(CoreFixture, JustBeforeTheWrapNoResetPerPacket) {
  // h + 300 overflows in 32 bits in the last 300 numbers; each packet would
  // look like a jump and drop the gaps just recorded.
  uint32_t s = 0xFFFFFFFA - 290;
  receive(data_packet(s - 10));  // first packet sets the base by a jump
  const uint64_t resets = core.resets();
  // 145 packets, every second number, so each step leaves one gap. The loop stops on 0xFFFFFFFA
  // exactly, before s could overflow.
  for (; s < 0xFFFFFFFA; s += 2) receive(data_packet(s));
  EXPECT_EQ(core.resets(), resets);
  EXPECT_GT(core.missing(1), 100u);
}

TEST_F(CoreFixture, DuplicatesAndOutOfOrderAreDelivered) {
  // Packet 3 records 1 and 2 as lost and their arrival clears them. The repeated 1 and 3 are still
  // delivered: the core does not filter duplicates for its caller.
  for (uint32_t s : {0u, 3u, 1u, 1u, 2u, 3u}) EXPECT_EQ(receive(data_packet(s)).kind, Kind::Data) << s;
  EXPECT_EQ(core.missing(1), 0u);
  EXPECT_EQ(core.highest(1), 3u);
}

TEST_F(CoreFixture, SendRefusesBadChannelsAndLongPayloads) {
  uint8_t out[2048]{};
  EXPECT_EQ(core.Send(0, out, 1, out), 0u);
  EXPECT_EQ(core.Send(33, out, 1, out), 0u);
  // A packet may take 2048 bytes with its 11-byte header, so 2037 is the longest payload. A
  // refused send uses no sequence number and creates no ring.
  EXPECT_EQ(core.Send(1, out, 2038, out), 0u);
  EXPECT_FALSE(core.has_ring(1));
  EXPECT_EQ(core.Send(1, out, 2037, out), 2048u);
  EXPECT_EQ(core.Send(1, out, 0, out), 11u);
  EXPECT_EQ(core.next_send(1), 2u);
  EXPECT_EQ(core.next_send(2), 0u);
}

TEST_F(CoreFixture, SequenceAfterTheLastIsZero) {
  // Starts one below the last number, 0xFFFFFFFA. The values above it are not used, and the count
  // goes on at 0.
  core.set_next_send(1, 0xFFFFFFF9);
  uint8_t out[2048]{};
  std::vector<uint32_t> seqs;
  for (int i = 0; i < 3; ++i) {
    const uint32_t n = core.Send(1, out, 1, out);
    seqs.push_back(fakepeer::BodyView({out, n}).u32(4));
  }
  EXPECT_EQ(seqs, (std::vector<uint32_t>{0xFFFFFFF9, 0xFFFFFFFA, 0}));
}

TEST_F(CoreFixture, EchoesAreDroppedTenTimesThenTheChannelClears) {
  std::vector<std::vector<uint8_t>> sent;
  for (uint32_t i = 0; i < 12; ++i) {
    uint8_t out[2048]{};
    const uint8_t payload[3] = {1, 2, 3};
    const uint32_t n = core.Send(1, payload, 3, out);
    sent.emplace_back(out, out + n);
  }
  // An echo is a packet that matches one still in the ring. Ten in a row are dropped; the eleventh
  // clears the channel and is delivered as ordinary data, making 10 the highest number.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(receive(sent[static_cast<size_t>(i)]).kind, Kind::Dropped) << i;
  EXPECT_EQ(core.repeat_count(), 10u);
  EXPECT_EQ(receive(sent[10]).kind, Kind::Data);
  EXPECT_EQ(core.repeat_count(), 0u);
  EXPECT_EQ(core.highest(1), 10u);
  // The ring was cleared: nothing kept to answer with, and no more echoes.
  EXPECT_EQ(receive(request_packet(11, 1)).answer_size, 0u);
  EXPECT_EQ(receive(sent[11]).kind, Kind::Data);
}

TEST_F(CoreFixture, NonEchoBreaksTheRun) {
  uint8_t out[2048]{};
  const uint8_t payload[1] = {7};
  std::vector<std::vector<uint8_t>> sent;
  for (int i = 0; i < 20; ++i) {
    const uint32_t n = core.Send(1, payload, 1, out);
    sent.emplace_back(out, out + n);
  }
  for (int i = 0; i < 10; ++i) receive(sent[static_cast<size_t>(i)]);
  // The run is counted for the whole core, so a packet on channel 2 ends one on channel 1. Without
  // it, the next echo would be the eleventh and be delivered.
  EXPECT_EQ(receive(data_packet(5, 2)).kind, Kind::Data);  // another channel, not kept
  EXPECT_EQ(core.repeat_count(), 0u);
  EXPECT_EQ(receive(sent[10]).kind, Kind::Dropped);
}

TEST_F(CoreFixture, AnswersAreByteIdenticalAndOnlyWhileKept) {
  std::vector<std::vector<uint8_t>> sent;
  // One more packet than the ring's 200 slots, so sequence 200 overwrites sequence 0 while 1 is
  // still kept. Lengths and fill bytes vary, so an answer from the wrong slot would show.
  for (uint32_t i = 0; i < 201; ++i) {
    std::vector<uint8_t> payload(i % 50 + 1, static_cast<uint8_t>(i));
    uint8_t out[2048]{};
    const uint32_t n = core.Send(4, payload.data(), static_cast<uint32_t>(payload.size()), out);
    sent.emplace_back(out, out + n);
  }
  for (uint32_t s : {1u, 100u, 200u}) {
    const auto r = receive(request_packet(s, 4));
    ASSERT_EQ(r.answer_size, sent[s].size()) << s;
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + r.answer_size), sent[s]) << s;
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + r.answer_size), data_packet(s, 4, std::vector<uint8_t>(s % 50 + 1, static_cast<uint8_t>(s))));
  }
  EXPECT_EQ(receive(request_packet(0, 4)).answer_size, 0u);    // slot reused by 200
  EXPECT_EQ(receive(request_packet(201, 4)).answer_size, 0u);  // not sent yet
  EXPECT_EQ(receive(request_packet(5, 5)).answer_size, 0u);    // channel never sent on
}

TEST_F(CoreFixture, NoAnswerForZeroAfterAClear) {
  uint8_t out[2048]{};
  core.Send(1, out, 4, out);  // sequence 0 kept
  EXPECT_EQ(receive(request_packet(0, 1)).answer_size, 15u);
  // 1000 is more than 300 above the start. The reset for received data also empties what was sent
  // on that channel.
  receive(data_packet(1000, 1));  // a jump clears the ring
  EXPECT_EQ(receive(request_packet(0, 1)).answer_size, 0u);
  // ... and a zeroed slot is not taken for sequence 0 either.
  EXPECT_EQ(receive(data_packet(0, 1)).kind, Kind::Data);
  EXPECT_EQ(core.echoes_dropped(), 0u);
}

TEST_F(CoreFixture, ScanAsksTwiceHalfASecondApartThenForgets) {
  receive(data_packet(0, 1));
  receive(data_packet(3, 1));
  now += 100;
  auto r = scan();
  // The first request goes out at the first scan after the gap is seen, one for each of sequences
  // 1 and 2.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].ip, kIp);
  EXPECT_EQ(r[0].port, kPort);
  // Reads the packed struct as raw bytes, to check the order in which the magic number goes on the
  // wire.
  EXPECT_EQ(fakepeer::BodyView({reinterpret_cast<const uint8_t*>(&r[0].pack), 9}).u32(0), 0xF7654321u);
  EXPECT_EQ(r[0].pack.ID.get(), 1u);
  EXPECT_EQ(r[1].pack.ID.get(), 2u);
  EXPECT_EQ(r[1].pack.Channel, 1);
  // Not again within 500 ms.
  for (int i = 0; i < 5; ++i) {
    now += 100;
    // The last of these scans is exactly 500 ms after the request and still asks nothing: the
    // pause must be longer than 500.
    EXPECT_TRUE(scan().empty()) << i;
  }
  now += 100;  // 600 ms after the first
  r = scan();
  EXPECT_EQ(r.size(), 2u);
  for (int i = 0; i < 20; ++i) {
    now += 100;
    EXPECT_TRUE(scan().empty()) << "no third request";
  }
  // After the second request the entries are dropped, even though the packets did not arrive.
  EXPECT_EQ(core.missing(1), 0u);
}

TEST_F(CoreFixture, ArrivalCancelsTheRequest) {
  receive(data_packet(0, 1));
  receive(data_packet(3, 1));
  receive(data_packet(2, 1));
  const auto r = scan();
  // Scanned at the same tick as the arrivals, so a gap needs no waiting time before it is first
  // asked for.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].pack.ID.get(), 1u);
}

TEST_F(CoreFixture, SilentChannelIsNotScannedAlsoAcrossTheWrap) {
  struct Case {
    uint32_t heard;
    uint32_t after;
    bool asks;
  };
  const std::vector<Case> cases = {
      {1000, 179999, true},
      {1000, 180000, false},
      {0xFFFFFF00u, 0x200, true},       // heard just before the tick wrapped
      {0xFFFFFF00u, 180000, false},
  };
  for (const auto& c : cases) {
    ChannelCore fresh;
    fresh.Receive(data_packet(0).data(), 31, kIp, kPort, c.heard, buf);
    fresh.Receive(data_packet(2).data(), 31, kIp, kPort, c.heard, buf);
    std::vector<ChannelCore::Request> r;
    // Silence is the unsigned difference of ticks. 0xFFFFFF00 + 0x200 wraps to 0x100, yet counts
    // as 512 ms, so the channel is still scanned; from 180000 ms on it is not.
    fresh.Scan(c.heard + c.after, r);
    EXPECT_EQ(!r.empty(), c.asks) << c.heard << "+" << c.after;
  }
}

TEST_F(CoreFixture, NeverAskedMeansNoTriesNotTickZero) {
  // Request tick 0 is a real tick when the clock wraps to it.
  now = 0;
  receive(data_packet(0, 1));
  receive(data_packet(2, 1));
  // This stores 0 as the request's tick. If 0 were read as not yet asked, the scan 100 ms later
  // would ask again.
  EXPECT_EQ(scan().size(), 1u);
  now = 100;
  EXPECT_TRUE(scan().empty());
}

TEST_F(CoreFixture, ResetStartsNumberingAndTablesAgain) {
  uint8_t out[2048]{};
  core.Send(1, out, 4, out);
  core.Send(1, out, 4, out);
  receive(data_packet(0, 2));
  receive(data_packet(7, 2));
  ASSERT_GT(core.missing(2), 0u);
  core.Reset();
  EXPECT_EQ(core.next_send(1), 0u);
  EXPECT_EQ(core.highest(2), 0u);
  EXPECT_EQ(core.missing(2), 0u);
  // The ring stays allocated across a Reset; only the numbering and the loss tables begin again.
  EXPECT_TRUE(core.has_ring(1));
  EXPECT_TRUE(scan().empty());
}
