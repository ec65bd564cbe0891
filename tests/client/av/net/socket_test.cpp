/*
 * Tests three layers of UDP socket on loopback, from the bottom up: plain binding and sending,
 * then a receiving layer that drops oversized and foreign datagrams, then a layer that numbers
 * packets, keeps them and asks for lost ones. Handlers run on the socket's thread and fill an
 * Inbox that the test waits on. Many tests rely on datagrams to one socket being read in the order
 * they arrived: once a later one is seen, the earlier ones have been dealt with. Most tests of the
 * top layer use a manual clock and call ScanOnce themselves, which makes the number of requests
 * exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "client/av/net/BufferUdp.h"
#include "client/av/net/MemoryPoolUdp.h"
#include "client/av/net/UdpSocket.h"
#include "platform/Clock.h"
#include "tests/client/av/net/ChannelPackets.h"
#include "tests/client/av/net/RawUdp.h"
#include "tests/peer/Body.h"

using namespace avnet_test;
using avnet::TBufferUDP;
using avnet::TMemoryPoolUDP;
using avnet::TUDPException;
using avnet::UdpSocket;

namespace {
const uint32_t kLocal = ip_of("127.0.0.1");
}

TEST(UdpSocket, BindsAnEphemeralPortAndRefusesBadSends) {
  UdpSocket s;
  s.SetActive(true);
  EXPECT_TRUE(s.Active());
  EXPECT_NE(s.Port(), 0);
  RawUdp peer;
  const uint8_t byte[2049] = {1};
  // The result is 1 or 0, not a byte count. Port 0, more than 2048 bytes and an inactive socket
  // all give 0, while the broadcast address throws.
  EXPECT_EQ(s.SendBuf(byte, 1, 0, kLocal), 0);
  EXPECT_EQ(s.SendBuf(byte, 2049, peer.port(), kLocal), 0);
  try {
    s.SendBuf(byte, 1, peer.port(), 0xFFFFFFFFu);
    ADD_FAILURE() << "no exception";
  } catch (const TUDPException& e) {
    EXPECT_STREQ(e.what(), "无效的远程主机地址!");
  }
  EXPECT_EQ(s.SendBuf(byte, 2048, peer.port(), kLocal), 1);
  const auto got = peer.receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 2048u);
  s.SetActive(false);
  EXPECT_FALSE(s.Active());
  EXPECT_EQ(s.SendBuf(byte, 1, peer.port(), kLocal), 0);
}

TEST(UdpSocket, BindsTheAskedPortAndTimesOut) {
  uint16_t port = 0;
  {
    // Borrows a free port and releases it at the end of the block, so the socket below can ask for
    // a port known to have been available.
    UdpSocket t;
    t.SetActive(true);
    port = t.Port();
  }
  std::mutex m;
  std::condition_variable cv;
  int timeouts = 0;
  UdpSocket s;  // after what its handler uses: stopped first
  s.SetPort(port);
  s.SetTimeOut(1);
  s.SetOnTimeOut([&] {
    std::lock_guard lock(m);
    ++timeouts;
    cv.notify_all();
  });
  s.SetActive(true);
  EXPECT_EQ(s.Port(), port);
  std::unique_lock lock(m);
  // Two timeouts show that the handler is called repeatedly, not once. The predicate also counts
  // any that fired before the lock was taken.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return timeouts >= 2; }));
}

TEST(MemoryPoolUdp, OversizedDatagramIsLoggedWithItsSize) {
  auto log = std::make_shared<avnet::RecordingMediaLog>();
  TMemoryPoolUDP::Options o;
  o.log = log;
  TMemoryPoolUDP udp(o);
  Inbox inbox;
  udp.SetOnReadPack([&](uint32_t ip, uint16_t port, const uint8_t* p, int32_t n) { inbox.add(ip, port, p, n); });
  udp.SetActive(true);
  RawUdp peer;
  peer.send_to(udp.Port(), std::vector<uint8_t>(3000, 7));
  peer.send_to(udp.Port(), std::vector<uint8_t>(2048, 8));
  // The 3000-byte datagram was sent first, so once the 2048-byte one has arrived it has already
  // been refused and logged. 2048 is the largest size delivered.
  ASSERT_TRUE(inbox.wait_for(1));
  const auto items = inbox.snapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].bytes.size(), 2048u);
  EXPECT_EQ(items[0].ip, kLocal);
  EXPECT_EQ(items[0].port, peer.port());
  EXPECT_EQ(log->daily_lines(), (std::vector<std::string>{"TMemoryPoolUDP.DoDataRead: 接收到无效数据, 大小:3000"}));
}

TEST(MemoryPoolUdp, OnlyTheRegisteredPeerIsHeard) {
  struct Case {
    const char* name;
    bool check_port;
    bool set_peer;
    bool from_other_ip;
    bool from_other_port;
    bool heard;
  };
  const std::vector<Case> cases = {
      {"no peer: anyone", false, false, true, false, true},
      {"peer's IP", false, true, false, false, true},
      {"other IP", false, true, true, false, false},
      {"peer's IP, other port, port unchecked", false, true, false, true, true},
      {"peer's IP, other port, port checked", true, true, false, true, false},
  };
  for (const auto& c : cases) {
    TMemoryPoolUDP::Options o;
    o.settings.check_peer_port = c.check_port;
    TMemoryPoolUDP udp(o);
    Inbox inbox;
    udp.SetOnReadPack([&](uint32_t ip, uint16_t port, const uint8_t* p, int32_t n) { inbox.add(ip, port, p, n); });
    udp.SetActive(true);
    RawUdp peer("127.0.0.1");
    RawUdp other_port("127.0.0.1");
    RawUdp other_ip("127.0.0.2");
    if (c.set_peer) udp.SetPeer(kLocal, peer.port());
    // The address flag wins over the port flag; with neither set, the datagram comes from the peer
    // itself.
    const RawUdp& from = c.from_other_ip ? other_ip : c.from_other_port ? other_port : peer;
    from.send_to(udp.Port(), {1, 2, 3, 4, 5});
    peer.send_to(udp.Port(), {9});  // the marker that ends the wait
    ASSERT_TRUE(inbox.wait_for(1)) << c.name;
    // The marker comes second; when the first was heard it arrives first.
    if (c.heard) {
      ASSERT_TRUE(inbox.wait_for(2)) << c.name;
    }
    const auto items = inbox.snapshot();
    // The probe has 5 bytes and the marker 1, so the size of the first item tells whether the
    // probe was heard. If it was not, the marker comes first and the drop counter stands at 1.
    EXPECT_EQ(items.front().bytes.size() == 5, c.heard) << c.name;
    EXPECT_EQ(udp.foreign_dropped(), c.heard ? 0u : 1u) << c.name;
  }
}

TEST(MemoryPoolUdp, DeactivationInsideItsOwnHandler) {
  TMemoryPoolUDP udp;
  std::atomic<int> calls{0};
  Inbox inbox;
  udp.SetOnReadPack([&](uint32_t ip, uint16_t port, const uint8_t* p, int32_t n) {
    ++calls;
    // Runs on the socket's own thread, which can't join itself, so the thread is left for the next
    // activation to join.
    udp.SetActive(false);
    // Comes after the deactivation on purpose: the test wakes only once the socket is inactive,
    // and the data must stay readable until the handler returns.
    inbox.add(ip, port, p, n);
  });
  udp.SetActive(true);
  RawUdp peer;
  peer.send_to(udp.Port(), {1});
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_FALSE(udp.Active());
  // Activates again (joining the old thread) and still works.
  udp.SetActive(true);
  // The port is asked for again because a new activation may bind a different one.
  peer.send_to(udp.Port(), {2});
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(calls.load(), 2);
}

TEST(MemoryPoolUdp, SendsRacingDeactivation) {
  TMemoryPoolUDP udp;
  RawUdp peer;
  udp.SetActive(true);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    const uint8_t d[100] = {};
    while (!done.load()) udp.Send(kLocal, peer.port(), 100, d);
  });
  // Odd rounds activate and even ones deactivate, so the first changes nothing and round 200
  // leaves the socket inactive while the sender is still running.
  for (int i = 1; i <= 200; ++i) udp.SetActive(i % 2 != 0);
  done = true;
  sender.join();
  EXPECT_FALSE(udp.Active());
  // Sends went out while it was active (and none reached a closed socket).
  EXPECT_TRUE(peer.receive());
}

namespace {

// Two layers on loopback: `a` sends, and `b` records what it receives. Packets of the numbered
// layer go to at_b with their header, anything else to other_at_b. The layers hold a pointer to
// the clock, so it is declared before them and outlives them.
struct LayerPair : ::testing::Test {
  platform::ManualClock clock{10000};
  std::unique_ptr<TBufferUDP> a, b;
  Inbox at_b, other_at_b;

  std::unique_ptr<TBufferUDP> make() {
    TBufferUDP::Options o;
    o.clock = &clock;
    o.start_scan_thread = false;
    return std::make_unique<TBufferUDP>(o);
  }
  void SetUp() override {
    a = make();
    b = make();
    b->SetOnReadBufferPack([this](uint32_t ip, uint16_t port, const uint8_t* p, int32_t n) { at_b.add(ip, port, p, n); });
    b->SetOnReadPack([this](uint32_t ip, uint16_t port, const uint8_t* p, int32_t n) { other_at_b.add(ip, port, p, n); });
    a->SetActive(true);
    b->SetActive(true);
  }
  void send_a(uint32_t i, uint16_t port) {
    // `i` only fills the payload; the packet number comes from the layer's own counter. The two
    // agree as long as a test calls with 0, 1, 2 and so on after activation.
    std::vector<uint8_t> payload(30, static_cast<uint8_t>(i));
    a->SendBufferPack(1, kLocal, port, payload.data(), 30);
  }
};

}  // namespace

TEST_F(LayerPair, LostPacketIsAskedForAndAnswered) {
  send_a(0, b->Port());
  send_a(1, 0);  // numbered and kept, never sent
  send_a(2, b->Port());
  ASSERT_TRUE(at_b.wait_for(2));
  // `b` has packets 0 and 2, so the scan finds 1 missing and asks for it. `a` still keeps it, and
  // the answer comes through the same callback as the originals, last in the inbox.
  b->ScanOnce(clock.tick_ms());
  EXPECT_EQ(b->requests_sent(), 1u);
  ASSERT_TRUE(at_b.wait_for(3));
  const auto items = at_b.snapshot();
  EXPECT_EQ(items[2].bytes, data_packet(1, 1, std::vector<uint8_t>(30, 1)));
  EXPECT_EQ(a->answers_sent(), 1u);
  uint8_t ch = 0;
  const uint8_t* payload = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(TBufferUDP::ExtractBufferPack(items[2].bytes.data(), static_cast<int32_t>(items[2].bytes.size()), ch,
                                            payload, size));
  EXPECT_EQ(ch, 1);
  EXPECT_EQ(size, 30);
}

TEST_F(LayerPair, OtherDatagramsGoToOnReadPack) {
  RawUdp peer;
  peer.send_to(b->Port(), request_packet(3, 1));  // answered or ignored, never passed on
  peer.send_to(b->Port(), {1, 2, 3});
  // Had the request been passed on it would be the first item, since it was sent first.
  ASSERT_TRUE(other_at_b.wait_for(1));
  EXPECT_EQ(other_at_b.snapshot()[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(LayerPair, RequestsAreAnsweredOnlyToTheRegisteredPeer) {
  RawUdp stranger("127.0.0.2");
  RawUdp peer("127.0.0.1");
  a->SetPeer(kLocal, peer.port());
  send_a(0, peer.port());
  ASSERT_TRUE(peer.receive());
  stranger.send_to(a->Port(), request_packet(0, 1));
  peer.send_to(a->Port(), request_packet(0, 1));
  const auto answer = peer.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, data_packet(0, 1, std::vector<uint8_t>(30, 0)));
  EXPECT_EQ(a->answers_sent(), 1u);
  EXPECT_EQ(a->foreign_dropped(), 1u);
  // No wait is needed: the stranger's request came before the peer's, so it had been dropped by
  // the time the peer got its answer.
  EXPECT_FALSE(stranger.receive(0));
}

TEST_F(LayerPair, ActivationResetsNumbering) {
  send_a(0, b->Port());
  send_a(1, b->Port());
  ASSERT_TRUE(at_b.wait_for(2));
  a->SetActive(false);
  a->SetActive(true);
  send_a(0, b->Port());
  ASSERT_TRUE(at_b.wait_for(3));
  // The number is at offset 4. It is 0 again after two packets were sent earlier, and `b`, which
  // was not restarted, still delivers the repeated number.
  EXPECT_EQ(fakepeer::BodyView(at_b.snapshot()[2].bytes).u32(4), 0u);
}

TEST(BufferUdpScanThread, ScanThreadAsksWhileActive) {
  platform::ManualClock clock{5000};
  TBufferUDP::Options o;
  o.clock = &clock;
  o.settings.scan_ms = 1;
  TBufferUDP layer(o);
  layer.SetActive(true);
  RawUdp peer;
  peer.send_to(layer.Port(), data_packet(0));
  peer.send_to(layer.Port(), data_packet(2));
  // The clock never moves in this test, so a first request doesn't depend on time passing.
  const auto req = peer.receive();
  ASSERT_TRUE(req);
  EXPECT_EQ(*req, request_packet(1, 1));
  layer.SetActive(false);
}

TEST_F(LayerPair, EveryDroppedPacketIsRecoveredWithOneRequest) {
  // Every 7th packet is numbered but never sent. A scan after every 50
  // packets asks for each once, while the sender's ring (200) still keeps it.
  constexpr uint32_t kCount = 600;
  std::set<uint32_t> dropped;
  size_t originals = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    // Drops 3, 10, 17 and so on up to 598, 86 packets in all. The last packet, 599, is sent, so
    // even the final gap has a later packet that reveals it.
    const bool drop = i % 7 == 3;
    if (drop) {
      dropped.insert(i);
    } else {
      ++originals;
    }
    send_a(i, drop ? 0 : b->Port());
    if (i % 50 == 49) {
      // Waits for the packets sent plus the answers to earlier requests; an answer still on its
      // way would look like a loss and could be asked for again. At the first scan that is 43
      // originals and no answers, at the second 86 and 7.
      ASSERT_TRUE(at_b.wait_for(originals + b->requests_sent()));
      clock.advance(std::chrono::milliseconds(100));
      b->ScanOnce(clock.tick_ms());
    }
  }
  ASSERT_TRUE(at_b.wait_for(kCount));
  // A set of numbers, so that a duplicate can't stand in for a missing packet.
  std::set<uint32_t> seen;
  for (const auto& item : at_b.snapshot()) seen.insert(fakepeer::BodyView(item.bytes).u32(4));
  EXPECT_EQ(seen.size(), kCount);
  EXPECT_EQ(b->requests_sent(), dropped.size());
  EXPECT_EQ(a->answers_sent(), dropped.size());
  // Nothing left to ask for.
  clock.advance(std::chrono::milliseconds(1000));
  b->ScanOnce(clock.tick_ms());
  EXPECT_EQ(b->requests_sent(), dropped.size());
}

TEST_F(LayerPair, UnansweredRequestIsRepeatedOnceAfterTheInterval) {
  RawUdp silent_sender;
  silent_sender.send_to(b->Port(), data_packet(0));
  silent_sender.send_to(b->Port(), data_packet(2));
  ASSERT_TRUE(at_b.wait_for(2));
  std::vector<uint32_t> asked_at;
  // Twenty scans 100 ms apart on the manual clock cover 1900 ms. In that time packet 1 is asked
  // for once, repeated once after the interval, and then given up.
  for (int step = 0; step < 20; ++step) {
    b->ScanOnce(clock.tick_ms());
    if (auto r = silent_sender.receive(0)) {
      EXPECT_EQ(*r, request_packet(1, 1));
      asked_at.push_back(clock.tick_ms());
    }
    clock.advance(std::chrono::milliseconds(100));
  }
  // Late requests may still be in flight when the loop looks: collect them.
  while (auto r = silent_sender.receive(200)) asked_at.push_back(0);
  // Only the count is checked, not the times: the loop looks without waiting, so a request may be
  // noticed a step late or be collected afterwards with time 0.
  ASSERT_EQ(asked_at.size(), 2u);
  EXPECT_EQ(b->requests_sent(), 2u);
}
