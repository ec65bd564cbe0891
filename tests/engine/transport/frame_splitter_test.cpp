// Framing of the received stream, without a socket: each case is a stream,
// the sizes of the chunks it arrives in, and what must come out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/transport/FrameSplitter.h"
#include "tests/engine/transport/PacketBytes.h"

namespace transport {
namespace {

using testing::concat;
using testing::packet;

// Runs streams through a FrameSplitter and compares what comes out with a table. The rows from
// cases() each become one run of the Framing test, which feeds the listed chunks, then the
// remainder, and collects the deliveries in a vector. Splitter state carries over from one Feed to
// the next, so the chunk sizes decide which parts of a packet must be held back. Two separate
// tests cover Reset and the text of the oversize message.
struct Case {
  std::string name;
  std::vector<uint8_t> stream;
  std::vector<size_t> chunks;                  // sizes; the rest of the stream goes in one last chunk
  std::vector<std::vector<uint8_t>> expected;  // the packets delivered, in order
  bool oversize = false;
  uint32_t bad_length = 0;
  size_t deliveries_before_last_chunk = 0;  // how many packets were out before the last byte
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// bytes of the row.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<size_t> ones(size_t n) {
  return std::vector<size_t>(n, 1);
}

std::vector<Case> cases() {
  const auto a = packet(5, 1);
  const auto b = packet(0, 2);
  const auto c = packet(1024, 3);
  const auto big = packet(1025, 4);
  // Adding the 28 header bytes to this length in 32 bits would wrap to 27, so a total computed
  // that way would look small enough to accept.
  const auto huge = packet(0xFFFFFFFFu, 5, 40);
  return {
      {"OneByteDribble", a, ones(a.size() - 1), {a}, false, 0, 0},
      {"SplitHeader", concat({a, b}), {10, 25}, {a, b}, false, 0, 1},
      {"SplitBody", c, {28, 500}, {c}, false, 0, 0},
      {"ThreePacketsInOneChunk", concat({a, b, c}), {}, {a, b, c}},
      {"Exactly1052Bytes", c, {}, {c}},
      {"DataLenZeroIsHeaderOnly", b, {}, {b}},
      {"OversizeThenValidDeliversNothing", concat({big, a}), {}, {}, true, 1025},
      {"OversizeAfterValidKeepsTheValid", concat({a, big, b}), {}, {a}, true, 1025},
      {"OversizeHeaderInPieces", concat({big, a}), {3, 24}, {}, true, 1025},
      {"MaxDataLenNoOverflow", concat({huge, a}), {}, {}, true, 0xFFFFFFFFu},
      {"MaxDataLenDribbled", concat({huge, a}), ones(30), {}, true, 0xFFFFFFFFu},
      {"ShortTailWaits", concat({a, std::vector<uint8_t>(a.begin(), a.begin() + 30)}), {}, {a}},
  };
}

class Framing : public ::testing::TestWithParam<Case> {};

TEST_P(Framing, DeliversWholePackets) {
  const Case& k = GetParam();
  FrameSplitter splitter;
  std::vector<std::vector<uint8_t>> got;
  auto deliver = [&](const uint8_t* p, size_t n) { got.emplace_back(p, p + n); };
  FrameSplitter::Result result = FrameSplitter::Result::kOk;
  std::span<const uint8_t> rest(k.stream);
  // The listed sizes must not add up to more than the stream, since first(n) requires n bytes to
  // be there. SplitHeader: 10 + 25 bytes complete the 33-byte a and leave 2 bytes of b buffered,
  // so one packet is out before the last 26 bytes.
  for (size_t n : k.chunks) {
    result = splitter.Feed(rest.first(n), deliver);
    rest = rest.subspan(n);
  }
  EXPECT_EQ(got.size(), k.deliveries_before_last_chunk);
  // Overwrites the result of the loop, so in a row such as MaxDataLenDribbled, where the header is
  // complete at byte 28 of 30, this later call must report the failure again.
  result = splitter.Feed(rest, deliver);
  EXPECT_EQ(got, k.expected);
  EXPECT_EQ(result == FrameSplitter::Result::kOversize, k.oversize);
  EXPECT_EQ(splitter.failed(), k.oversize);
  EXPECT_EQ(splitter.bad_length(), k.bad_length);
  if (k.oversize) {
    // A failed splitter delivers nothing more, even a valid packet.
    EXPECT_EQ(splitter.Feed(packet(0), deliver), FrameSplitter::Result::kOversize);
    EXPECT_EQ(got, k.expected);
    EXPECT_EQ(splitter.buffered(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Framing, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(FrameSplitter, ResetForgetsPartialPacketAndFailure) {
  FrameSplitter splitter;
  int delivered = 0;
  auto count = [&](const uint8_t*, size_t) { ++delivered; };
  const auto a = packet(3, 9);
  // Ten bytes are less than a header. Were they kept over Reset, the next packet would be read
  // from the wrong offset.
  splitter.Feed(std::span(a).first(10), count);
  EXPECT_EQ(splitter.buffered(), 10u);
  splitter.Reset();
  splitter.Feed(a, count);
  EXPECT_EQ(delivered, 1);
  splitter.Feed(packet(2000), count);
  EXPECT_TRUE(splitter.failed());
  splitter.Reset();
  splitter.Feed(a, count);
  EXPECT_EQ(delivered, 2);
}

TEST(FrameSplitter, OversizeMessage) {
  EXPECT_EQ(FrameSplitter::oversize_message(1025), "数据包超过最大值[1025]");
  // The largest length shows that the number is printed as unsigned; as a signed 32-bit value it
  // would read -1.
  EXPECT_EQ(FrameSplitter::oversize_message(0xFFFFFFFFu), "数据包超过最大值[4294967295]");
}

}  // namespace
}  // namespace transport
