/*
 * Checks how a byte stream sent over a real loopback connection is cut into packets and recorded.
 * A raw client writes chosen bytes to the service's port, the service turns them into records, and
 * the tests read those records back by connection number. Since the service works at its own pace,
 * a test first waits until the recorder satisfies a condition and then examines a snapshot. The
 * cases cover several packets in one write, one packet in many writes, the body size limit, and
 * heartbeats mixed into a scripted exchange.
 */
#include "tests/peer/Builders.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/RawClient.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fakepeer {
namespace {

using test::kWait;
using test::RawClient;

// The room id goes into the header, not the body, so it can be given without changing the body
// size.
Bytes command_packet(uint32_t command, size_t size, uint32_t room_id = 0) {
  Body b(size);
  b.u32(0, command);
  return b.packet(room_id);
}

// Joined packets leave in a single send, which forces the receiver to find the borders from the
// headers.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Header-only packets count as frames too, so a heartbeat adds one to the result.
size_t frames_on(const std::vector<Record>& records, uint64_t connection) {
  return size_t(std::count_if(records.begin(), records.end(),
                              [&](const Record& r) { return r.connection == connection && r.is_frame(); }));
}

bool has_kind(const std::vector<Record>& records, uint64_t connection, Record::Kind kind) {
  return std::any_of(records.begin(), records.end(),
                     [&](const Record& r) { return r.connection == connection && r.kind == kind; });
}

class Framing : public ::testing::Test {
 protected:
  // The role must exist before a test asks for its port. Each test gets a new service, so records
  // and connections start empty.
  Framing() { service.add_role(kIm); }

  // A client's connect can succeed before the service has noted the connection, hence the wait.
  // EXPECT is used because the function returns a value; with no connection, at(0) then throws.
  uint64_t accepted() {
    EXPECT_TRUE(service.wait_connections(kIm, 1, kWait));
    return service.connections(kIm).at(0);
  }

  FakeService service;
};

TEST_F(Framing, ThreePacketsAndAHeartbeatInOneWriteAreCutApart) {
  RawClient client(service.port(kIm));
  ASSERT_TRUE(client.send(
      join({command_packet(5, 284), heart_packet(), command_packet(22, 9, 7001), command_packet(3, 97)})));
  const uint64_t c = accepted();
  ASSERT_TRUE(service.recorder().wait_for([&](const auto& r) { return frames_on(r, c) == 4; }, kWait));

  std::vector<Record> frames;
  // The snapshot may also hold records that are not frames, such as a close, so the indexes below
  // are taken after filtering.
  for (const auto& r : service.recorder().snapshot()) {
    if (r.connection == c && r.is_frame()) frames.push_back(r);
  }
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].command(), 5u);
  EXPECT_EQ(frames[0].body.size(), 284u);
  EXPECT_TRUE(frames[1].header_only());
  EXPECT_EQ(frames[1].header.pack_type, kPackTypeHeart);
  EXPECT_EQ(frames[2].command(), 22u);
  EXPECT_EQ(frames[2].header.room_id, 7001u);
  EXPECT_EQ(frames[3].command(), 3u);
  EXPECT_EQ(frames[3].body.size(), 97u);
  EXPECT_EQ(frames[0].role, kIm);
}

TEST_F(Framing, CommandComesFromTheBodyAndTheHeaderIsRecordedAsSent) {
  RawClient client(service.port(kIm));
  Body chat(65);
  chat.u32(0, 166);
  Header h;
  // The header says 999 while the body starts with 166. The two differ so that the test can tell
  // which one the service goes by.
  h.cmd = 999;
  h.room_id = 12;
  h.reserved2 = 0xABCD;
  ASSERT_TRUE(client.send(packet(h, chat.data())));
  const uint64_t c = accepted();
  ASSERT_TRUE(service.recorder().wait_for([&](const auto& r) { return frames_on(r, c) == 1; }, kWait));
  const auto commands = service.recorder().commands(c);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command(), 166u);
  EXPECT_EQ(commands[0].header.cmd, 999u);
  EXPECT_EQ(commands[0].header.room_id, 12u);
  EXPECT_EQ(commands[0].header.reserved2, 0xABCDu);
  // The test did not set this length; packet() filled it in from the 65-byte body.
  EXPECT_EQ(commands[0].header.data_len, 65u);
}

TEST_F(Framing, OneByteDribbleGivesOneWholePacket) {
  RawClient client(service.port(kIm));
  Body b(249);
  b.u32(0, 62).u32(4, 1001).utf16(8, 32, "secret");
  // Sending byte by byte splits the header as well as the body, so the reader must keep partial
  // data of both between reads.
  ASSERT_TRUE(client.dribble(b.packet()));
  const uint64_t c = accepted();
  ASSERT_TRUE(service.recorder().wait_for([&](const auto& r) { return frames_on(r, c) == 1; }, kWait));
  const auto commands = service.recorder().commands(c);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].body, b.data());
}

TEST_F(Framing, BodyOf1024IsAcceptedAnd1025ClosesWithAProtocolError) {
  struct Case {
    uint32_t data_len;
    bool accepted;
  };
  size_t clients = 0;
  for (const Case k : {Case{1024, true}, Case{1025, false}}) {
    SCOPED_TRACE(k.data_len);
    // Both cases use one service, so the second client is connection number 2. Waiting for that
    // count makes back() the connection of this round.
    ++clients;
    RawClient client(service.port(kIm));
    Body big(k.data_len);
    big.u32(0, 205);
    // A complete packet behind the oversized one must not be delivered either.
    ASSERT_TRUE(client.send(join({big.packet(), command_packet(3, 97)})));
    ASSERT_TRUE(service.wait_connections(kIm, clients, kWait));
    const uint64_t c = service.connections(kIm).back();
    if (k.accepted) {
      // Two frames: the 1024-byte body and the 97-byte packet behind it.
      ASSERT_TRUE(service.recorder().wait_for([&](const auto& r) { return frames_on(r, c) == 2; }, kWait));
      EXPECT_EQ(service.recorder().commands(c).at(0).body.size(), 1024u);
      EXPECT_FALSE(has_kind(service.recorder().snapshot(), c, Record::Kind::ProtocolError));
    } else {
      EXPECT_TRUE(client.wait_closed(kWait));
      // A count of zero frames proves something only once the connection is over, so the test
      // waits for the Closed record before it takes the snapshot.
      ASSERT_TRUE(service.recorder().wait_for(
          [&](const auto& r) { return has_kind(r, c, Record::Kind::Closed); }, kWait));
      const auto records = service.recorder().snapshot();
      EXPECT_EQ(frames_on(records, c), 0u);
      auto error = std::find_if(records.begin(), records.end(), [&](const Record& r) {
        return r.connection == c && r.kind == Record::Kind::ProtocolError;
      });
      ASSERT_NE(error, records.end());
      EXPECT_NE(error->note.find("1025"), std::string::npos) << error->note;
    }
  }
}

TEST_F(Framing, HeaderOnlyPacketsAreSkippedByExpectAndCounted) {
  service.scripts_in_order(kIm, {Script("login").expect(62).send(login_room_ans({})).expect(206)});
  RawClient client(service.port(kIm));
  ASSERT_TRUE(client.send(join({heart_packet(), heart_packet(), heart_packet(), command_packet(62, 249)})));
  const auto answer = client.read_frame(kWait);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.cmd, 63u);
  ASSERT_TRUE(client.send(join({heart_packet(), heart_packet(), command_packet(206, 8)})));
  ASSERT_TRUE(service.wait_results(1, kWait));
  const auto results = service.results();
  EXPECT_TRUE(results.at(0).ok) << results.at(0);

  const uint64_t c = service.connections(kIm).at(0);
  EXPECT_EQ(service.recorder().header_only_before(c, 62), 3u);
  // The count runs from the start of the connection: 3 heartbeats before command 62 and 2 more
  // before 206 give 5.
  EXPECT_EQ(service.recorder().header_only_before(c, 206), 5u);
}

}  // namespace
}  // namespace fakepeer
