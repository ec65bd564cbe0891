/*
 * Drives the send and receive clients over loopback UDP through registration, media and goodbye.
 * Some tests use raw sockets and write each answer by hand; others use FakeCentre, where a
 * scripted centre and relay answer by themselves. Clients built from manual() run no threads of
 * their own, so the test decides when each registration or keep-alive pass happens, while the two
 * loop tests leave the threads on. Answers are still handled on the socket's thread, so a test
 * first waits through next, eventually or settle and only then checks state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "client/av/net/RecvClient.h"
#include "client/av/net/SendClient.h"
#include "tests/client/av/net/ChannelPackets.h"
#include "tests/client/av/net/RawUdp.h"
#include "tests/peer/Body.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Quiet.h"
#include "tests/peer/Relay.h"

using namespace avnet_test;
using avnet::TConnectState;
using avnet::TRecvClient;
using avnet::TSendClient;

namespace {

const uint32_t kLocal = ip_of("127.0.0.1");
constexpr uint32_t kToken = 0x12345678;

// Answers, written from the message table.
std::vector<uint8_t> answer_5016(uint8_t result, size_t length = 29) {
  // The default of 29 is the length the client takes; 28 and 30 are used to show that a near miss
  // is ignored. Result 0 accepts, and the tests use 1 and 3 as refusals.
  fakepeer::Body b(length);
  b.i32(0, 5016).u8(4, result);
  return b.data();
}

std::vector<uint8_t> answer_3517(const char* relay_ip, uint16_t relay_port, size_t length = 218) {
  fakepeer::Body b(length);
  b.i32(0, 3517).ip(12, relay_ip).port(16, relay_port);
  return b.data();
}

// Checks the half-open range from..to and stops early at the end of the data, so a datagram that
// is too short would pass. Callers therefore assert the exact size first.
bool all_zero_from(const std::vector<uint8_t>& d, size_t from, size_t to) {
  for (size_t i = from; i < to && i < d.size(); ++i) {
    if (d[i] != 0) return false;
  }
  return true;
}

// The next datagram, or fails the test.
std::vector<uint8_t> next(RawUdp& u, uint16_t* from = nullptr) {
  // A timeout is recorded as a failure but the test goes on with an empty vector, since a function
  // that returns a value can't use ASSERT. When given, `from` receives the sender's port, which is
  // how a test learns where to send its answers.
  auto d = u.receive(10000, from);
  EXPECT_TRUE(d.has_value());
  return d.value_or(std::vector<uint8_t>{});
}

// Nothing arrives within a short bound (absence has no event to wait for).
bool silent(RawUdp& u) { return !u.receive(150).has_value(); }

// With start_threads off, registrations come only from Connect and from explicit RunTick calls,
// which makes their number exact. The receive fixture builds its client from these options too.
TSendClient::Options manual(std::shared_ptr<avnet::MediaLog> log = nullptr) {
  TSendClient::Options o;
  o.start_threads = false;
  o.log = std::move(log);
  return o;
}

// Waits (yielding, within a generous deadline) until `pred` holds: the
// answer is handled on the socket's thread, which offers no event to wait on.
template <typename P>
bool eventually(P pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::yield();
  }
  // One last look after the deadline, so a predicate that became true during the final yield still
  // counts.
  return pred();
}

}  // namespace

namespace {

// The fake media centre with its relay, expecting kToken; `settle` waits
// until nothing is in flight between them and the clients given.
struct FakeCentre {
  // Declared before the centre because the centre is built with a pointer to it; members are
  // destroyed in reverse order, so the relay also outlives the centre.
  fakepeer::Relay relay;
  fakepeer::MediaCentre centre;
  explicit FakeCentre(fakepeer::MediaCentre::Knobs k = {}, const std::string& other_ip = "127.0.0.1")
      : centre(&relay, other_ip) {
    // The knobs are a by-value copy, so the token is filled in here for every caller and a test
    // sets only the behaviour it wants to change.
    k.token = kToken;
    centre.set_knobs(k);
  }
  uint32_t ip() const { return centre.address().ip; }
  uint16_t port() const { return centre.address().port; }
  template <typename... Sockets>
  bool settle(Sockets&... s) {
    return fakepeer::wait_quiet([&] {
      const uint64_t handled_here = centre.handled() + relay.handled();
      // The fold adds each client's socket counter to the fake side's own total. Handled is read
      // before sent: a datagram sent between the two reads makes the totals differ, instead of
      // passing for one already handled.
      const uint64_t handled = (handled_here + ... + s.datagrams_read());
      const uint64_t sent_here = centre.sent() + relay.sent();
      return std::pair((sent_here + ... + s.datagrams_sent()), handled);
    });
  }
};

fakepeer::MediaCentre::Knobs silent_knobs() {
  fakepeer::MediaCentre::Knobs k;
  k.silent = true;
  return k;
}

}  // namespace

// Connect sends the first registration and the next 19 ticks one each, which makes 20. The
// twentieth tick sends nothing more: it turns the state to csTimeOut and closes the socket.
TEST(SendClient, SilentCentreGetsTwentyRegistrationsThenTimeOut) {
  auto log = std::make_shared<avnet::RecordingMediaLog>();
  FakeCentre fake(silent_knobs());
  TSendClient c(manual(log));
  c.Connect(fake.ip(), fake.port(), kToken);
  EXPECT_EQ(c.ConnectState(), TConnectState::csConnectting);
  for (int i = 1; i < 20; ++i) c.RunTick();
  ASSERT_TRUE(fake.settle(c.udp()));
  const auto heard = fake.centre.messages();
  ASSERT_EQ(heard.size(), 20u);
  for (const auto& m : heard) EXPECT_EQ(m.bytes, fakepeer::sender_register(kToken));
  EXPECT_EQ(c.ConnectState(), TConnectState::csConnectting);
  EXPECT_TRUE(c.udp().Active());
  c.RunTick();
  EXPECT_EQ(c.ConnectState(), TConnectState::csTimeOut);
  EXPECT_FALSE(c.udp().Active());
  EXPECT_FALSE(c.Connected());
  // A tick after the timeout must not start registering again, so the count below stays at 20.
  c.RunTick();
  EXPECT_EQ(fake.centre.sender_registrations(), 20u);
  EXPECT_EQ(log->count_console("正在注册输入端..., IP:127.0.0.1, Port:" + std::to_string(fake.port())), 20u);
  // 305419896 is kToken (0x12345678) in decimal: the token must not appear in any console line.
  for (const auto& line : log->console_lines()) EXPECT_EQ(line.find("305419896"), std::string::npos);
}

TEST(SendClient, AnswersFromAnotherAddressOrOfTheWrongLengthAreIgnored) {
  struct Case {
    const char* name;
    fakepeer::MediaCentre::Knobs knobs;
    const char* other_ip;
    TConnectState state;
  };
  // Each knob set changes one thing about the centre's answers. The two cases with `other` differ
  // only in the answering address: another port on the same IP is accepted, another IP is not.
  fakepeer::MediaCentre::Knobs other, short_answer, long_answer, refusal_behind, late;
  other.answer_from_other_socket = true;
  short_answer.sender_answer_length = 28;
  long_answer.sender_answer_length = 30;
  refusal_behind.refuse_after_accept = true;
  late.answer_from_attempt = 3;
  const std::vector<Case> cases = {
      {"from 127.0.0.2", other, "127.0.0.2", TConnectState::csConnectting},
      {"from another port of the centre", other, "127.0.0.1", TConnectState::csSuccess},
      {"28 bytes", short_answer, "127.0.0.1", TConnectState::csConnectting},
      {"30 bytes", long_answer, "127.0.0.1", TConnectState::csConnectting},
      {"refusal right behind the acceptance", refusal_behind, "127.0.0.1", TConnectState::csSuccess},
      {"answered from the third attempt", late, "127.0.0.1", TConnectState::csSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCentre fake(c.knobs, c.other_ip);
    TSendClient client(manual());
    client.Connect(fake.ip(), fake.port(), kToken);
    // Three registrations in all: one from Connect and one from each of the two ticks. The last
    // pass only settles, so the answer to the third attempt, which the `late` case depends on, is
    // handled before the state is checked.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(fake.settle(client.udp()));
      if (i < 2) client.RunTick();
    }
    EXPECT_EQ(client.ConnectState(), c.state);
    EXPECT_EQ(client.Connected(), c.state == TConnectState::csSuccess);
    EXPECT_EQ(client.udp().foreign_dropped(), c.other_ip == std::string("127.0.0.2") ? 3u : 0u);
  }
}

TEST(SendClient, AcceptanceOpensTheMediaPathAndIgnoresWhatDoesNotFit) {
  RawUdp centre;
  RawUdp stranger("127.0.0.2");
  TSendClient c(manual());
  c.Connect(kLocal, centre.port(), kToken);
  uint16_t client_port = 0;
  next(centre, &client_port);
  const uint8_t media[5] = {1, 2, 3, 4, 5};
  c.BroadcastPack(1, media, 5);  // before the answer: nothing
  centre.send_to(client_port, answer_5016(0, 28));
  centre.send_to(client_port, answer_5016(0, 30));
  stranger.send_to(client_port, answer_5016(0));
  c.RunTick();  // a 5015 that marks the end of the ignored answers
  // Also guards the early BroadcastPack: had it sent anything, that datagram would be read here
  // and this registration would turn up where the first media packet is expected.
  next(centre);
  // The stranger's answer was sent last, so once it is counted the 28 and 30 byte answers before
  // it have been read too, and csConnectting below really means they were ignored.
  EXPECT_TRUE(eventually([&] { return c.udp().foreign_dropped() == 1; }));
  EXPECT_EQ(c.ConnectState(), TConnectState::csConnectting);
  centre.send_to(client_port, answer_5016(0));
  ASSERT_TRUE(eventually([&] { return c.Connected(); }));
  EXPECT_EQ(c.ConnectState(), TConnectState::csSuccess);
  c.BroadcastPack(2, media, 5);
  // Numbering starts at 0 with the first packet sent after acceptance, and goes on to 1 below in
  // spite of the refusal in between.
  EXPECT_EQ(next(centre), data_packet(0, 2, std::vector<uint8_t>(media, media + 5)));
  // A refusal after the acceptance changes nothing.
  centre.send_to(client_port, answer_5016(1));
  c.BroadcastPack(2, media, 5);
  EXPECT_EQ(next(centre), data_packet(1, 2, std::vector<uint8_t>(media, media + 5)));
  EXPECT_EQ(c.ConnectState(), TConnectState::csSuccess);
  // The accepted client stops registering.
  c.RunTick();
  EXPECT_TRUE(silent(centre));
}

TEST(SendClient, RefusalClosesTheSocket) {
  RawUdp centre;
  TSendClient c(manual());
  c.Connect(kLocal, centre.port(), kToken);
  uint16_t client_port = 0;
  next(centre, &client_port);
  centre.send_to(client_port, answer_5016(3));
  ASSERT_TRUE(eventually([&] { return c.ConnectState() == TConnectState::csFaild; }));
  // Waited for separately, because the state can be seen as csFaild before the socket has finished
  // closing.
  EXPECT_TRUE(eventually([&] { return !c.udp().Active(); }));
  c.RunTick();
  EXPECT_TRUE(silent(centre));
}

// Runs with the client's own threads and a 1 ms tick, so registrations, answers, media and
// DisConnect overlap in varying order. Whatever the order, DisConnect must leave csNone behind,
// even with an answer still on its way.
TEST(SendClient, ConnectDisconnectLoopsAgainstAnswers) {
  RawUdp centre;
  TSendClient::Options o;
  o.settings.registration_tick_ms = 1;
  TSendClient c(o);
  std::atomic<bool> done{false};
  std::thread answers([&] {
    while (!done.load()) {
      uint16_t port = 0;
      // The short receive bound lets the loop notice `done`. The sender's port picks the answer,
      // so both outcomes can occur: an odd port such as 50001 is accepted, an even one refused.
      if (auto d = centre.receive(5, &port)) centre.send_to(port, answer_5016(port % 2 ? 0 : 1));
    }
  });
  for (int i = 0; i < 100; ++i) {
    c.Connect(kLocal, centre.port(), kToken);
    const uint8_t media[3] = {1, 2, 3};
    c.BroadcastPack(1, media, 3);
    c.DisConnect();
    // EXPECT rather than ASSERT: returning early would destroy `answers` while it is still
    // joinable, which ends the whole program.
    EXPECT_EQ(c.ConnectState(), TConnectState::csNone);
  }
  done = true;
  answers.join();
  EXPECT_FALSE(c.Connected());
  EXPECT_FALSE(c.udp().Active());
}

namespace {

// A receive client between two raw sockets that play centre and relay. The client talks to each
// from a separate socket of its own, so answers for the centre go to centre_side and relay traffic
// goes to the port that connect_to_relay returns.
struct RecvFixture : ::testing::Test {
  std::shared_ptr<avnet::RecordingMediaLog> log = std::make_shared<avnet::RecordingMediaLog>();
  RawUdp centre;
  RawUdp relay;
  std::unique_ptr<TRecvClient> c = std::make_unique<TRecvClient>(manual(log));
  Inbox media;
  uint16_t centre_side = 0;  // the client's centre socket port

  void SetUp() override {
    // The media callback carries no sender address, so the inbox entries get zeros for it.
    c->SetOnAVPack([this](const uint8_t* p, int32_t n) { media.add(0, 0, p, n); });
  }
  // Connects and answers with the relay; the first 3016 is read.
  uint16_t connect_to_relay() {
    c->Connect(kLocal, centre.port(), 7, kToken);
    next(centre, &centre_side);
    centre.send_to(centre_side, answer_3517("127.0.0.1", relay.port()));
    uint16_t relay_side = 0;
    const auto mask = next(relay, &relay_side);
    EXPECT_EQ(mask.size(), 37u);
    // Channel n is bit n-1 of the mask, so 3 means that channels 1 and 2 are on from the start.
    EXPECT_EQ(fakepeer::BodyView(mask).u32(8), 3u);
    return relay_side;
  }
};

}  // namespace

TEST_F(RecvFixture, RegistersAsViewerAndIgnoresWrongLengths) {
  c->Connect(kLocal, centre.port(), 7, kToken);
  const auto d = next(centre, &centre_side);
  ASSERT_EQ(d.size(), 30u);
  const fakepeer::BodyView v(d);
  EXPECT_EQ(v.i32(0), 3519);
  EXPECT_EQ(v.u16(4), 7);
  EXPECT_EQ(v.u32(6), kToken);
  EXPECT_TRUE(all_zero_from(d, 10, 30));
  // One byte short and one byte long. The client must go on registering, which the next tick
  // shows, and must send nothing to the relay named in these answers.
  centre.send_to(centre_side, answer_3517("127.0.0.1", relay.port(), 217));
  centre.send_to(centre_side, answer_3517("127.0.0.1", relay.port(), 219));
  c->RunTick();
  EXPECT_EQ(next(centre).size(), 30u);
  EXPECT_EQ(c->ConnectState(), TConnectState::csConnectting);
  EXPECT_TRUE(silent(relay));
}

TEST_F(RecvFixture, RelayGetsMasksKeepAlivesAndOneGoodbye) {
  const uint16_t relay_side = connect_to_relay();
  EXPECT_TRUE(eventually([&] { return c->Connected(); }));
  EXPECT_EQ(c->ConnectState(), TConnectState::csSuccess);
  EXPECT_EQ(c->DSSenderIP(), kLocal);
  EXPECT_EQ(c->DSSenderPort(), relay.port());
  EXPECT_NE(relay_side, centre_side);  // from the relay socket
  EXPECT_TRUE(eventually([&] { return log->count_console("收到中继服务器应答") == 1; }));
  // A keep-alive every pass before media.
  for (int i = 0; i < 3; ++i) {
    c->RunTick();
    uint16_t from = 0;
    EXPECT_EQ(fakepeer::BodyView(next(relay, &from)).i32(0), 3016);
    EXPECT_EQ(from, relay_side);
  }
  // Masks: each change sent, unchanged not.
  struct Step {
    uint32_t channel;
    bool on;
    // The mask expected at the relay, or nullopt when nothing may be sent. An unwanted datagram
    // would be read by a later step, or by the silence check after the loop.
    std::optional<uint32_t> sent;
  };
  // Traced from mask 3: channel 1 is already on, so nothing goes out; channel 3 on gives 3 + 4 =
  // 7, and off gives 3 again. Channel 0 stands for all: on sets the low 24 bits, off clears
  // everything. Channel 33 is out of range and changes nothing, while 32 is the top bit.
  const std::vector<Step> steps = {
      {1, true, std::nullopt}, {3, true, 7u}, {3, false, 3u}, {0, true, 0xFFFFFFu},
      {0, true, std::nullopt}, {33, false, std::nullopt}, {0, false, 0u}, {32, true, 0x80000000u},
  };
  for (const auto& s : steps) {
    c->SetChannleState(s.channel, s.on);
    if (s.sent) {
      const auto d = next(relay);
      EXPECT_EQ(fakepeer::BodyView(d).u32(8), *s.sent) << s.channel;
    }
  }
  EXPECT_TRUE(silent(relay));
  // Brings the mask back from the top bit to 0, then to 1 and to 3. All three datagrams are read
  // so that the later silence checks start with an empty relay socket.
  c->SetChannleState(0, false);
  next(relay);
  c->SetChannleState(1, true);
  c->SetChannleState(2, true);
  next(relay);
  next(relay);
  // Media: delivered without the channel header; keep-alives every 15 passes.
  relay.send_to(relay_side, data_packet(0, 2, std::vector<uint8_t>{9, 9, 9}));
  ASSERT_TRUE(media.wait_for(1));
  EXPECT_EQ(media.snapshot()[0].bytes, (std::vector<uint8_t>{9, 9, 9}));
  // This line marks the change of keep-alive interval, so it is awaited before the passes are
  // counted: 14 silent ones, then one that sends.
  EXPECT_TRUE(eventually([&] { return log->count_console("接收到媒体数据，并调整握手间隔") == 1; }));
  for (int i = 0; i < 14; ++i) c->RunTick();
  EXPECT_TRUE(silent(relay));
  c->RunTick();
  EXPECT_EQ(fakepeer::BodyView(next(relay)).i32(0), 3016);
  c->DisConnect();
  const auto bye = next(relay);
  ASSERT_EQ(bye.size(), 28u);
  EXPECT_EQ(fakepeer::BodyView(bye).i32(0), 3017);
  EXPECT_TRUE(all_zero_from(bye, 4, 28));
  EXPECT_FALSE(c->relay_udp().Active());
  EXPECT_FALSE(c->center_udp().Active());
  // The second call finds the session already ended and must not send another 3017.
  c->DisConnect();
  EXPECT_TRUE(silent(relay));
}

TEST_F(RecvFixture, MediaFromAnotherAddressIsIgnored) {
  const uint16_t relay_side = connect_to_relay();
  RawUdp stranger("127.0.0.2");
  stranger.send_to(relay_side, data_packet(0, 2, std::vector<uint8_t>{1}));
  // Sent after the stranger's packet to the same socket, so a stranger that was heard would come
  // first in the inbox. It also shows that packet 1 is delivered although no packet 0 was
  // accepted.
  relay.send_to(relay_side, data_packet(1, 2, std::vector<uint8_t>{2}));
  ASSERT_TRUE(media.wait_for(1));
  EXPECT_EQ(media.snapshot()[0].bytes, (std::vector<uint8_t>{2}));
  EXPECT_EQ(c->relay_udp().foreign_dropped(), 1u);
}

TEST_F(RecvFixture, ZeroRelayRefusesAndSilentCentreTimesOut) {
  c->Connect(kLocal, centre.port(), 7, kToken);
  next(centre, &centre_side);
  centre.send_to(centre_side, answer_3517("0.0.0.0", 0));
  ASSERT_TRUE(eventually([&] { return c->ConnectState() == TConnectState::csFaild; }));
  EXPECT_TRUE(eventually([&] { return !c->center_udp().Active(); }));

  c->Connect(kLocal, centre.port(), 7, kToken);
  // The second Connect starts a new count. It sends one registration, ticks 1 to 19 send the rest,
  // and tick 20 only times out, which gives the 20 counted below.
  for (int i = 1; i < 21; ++i) c->RunTick();
  int got = 0;
  while (centre.receive(150)) ++got;
  EXPECT_EQ(got, 20);
  EXPECT_EQ(c->ConnectState(), TConnectState::csTimeOut);
  EXPECT_FALSE(c->center_udp().Active());
}

TEST(RecvClient, ConnectDisconnectLoopsAgainstAnswers) {
  // The registration thread and the scan tick every millisecond while the
  // user-interface thread connects and leaves; the centre accepts (with a
  // refusal right behind) and the relay keeps who registered. Every session
  // that told the relay its mask also said goodbye.
  fakepeer::MediaCentre::Knobs k;
  k.refuse_after_accept = true;
  FakeCentre fake(k);
  TRecvClient::Options o;
  o.settings.registration_tick_ms = 1;
  o.settings.scan_ms = 1;
  TRecvClient c(o);
  for (int i = 0; i < 100; ++i) {
    c.Connect(fake.ip(), fake.port(), 1, kToken);
    // Every third session waits to be connected, so that some reach the relay; the others may
    // disconnect before the answer arrives.
    if (i % 3 == 0) {
      // Let some sessions get through to the relay first.
      eventually([&] { return c.Connected(); });
    }
    c.SetChannleState(3, i % 2 == 0);
    c.DisConnect();
    EXPECT_EQ(c.ConnectState(), TConnectState::csNone);
    EXPECT_FALSE(c.Connected());
  }
  EXPECT_FALSE(c.center_udp().Active());
  EXPECT_FALSE(c.relay_udp().Active());
  // Goodbyes reach the relay after DisConnect has returned, so its list may need a moment to
  // empty. Requiring at least one leave keeps the check from passing when no session ever reached
  // the relay.
  EXPECT_TRUE(eventually([&] { return fake.relay.receivers().empty() && fake.relay.leaves() > 0; }));
  EXPECT_GE(fake.relay.masks(), fake.relay.leaves());
  EXPECT_GT(fake.centre.viewer_registrations(), 0u);
}

TEST(RecvClient, TheRelaySendsOnlyTheChannelsTheMaskAsksFor) {
  // The relay in source mode: audio on channel 2, video on channel 1.
  FakeCentre fake;
  TRecvClient c(manual());
  std::mutex m;
  std::vector<int32_t> kinds;
  c.SetOnAVPack([&](const uint8_t* p, int32_t n) {
    // The callback runs on a socket thread while the test reads `kinds`, hence the mutex here and
    // in `taken`.
    std::lock_guard lock(m);
    kinds.push_back(fakepeer::BodyView({p, static_cast<size_t>(n)}).i32(0));
  });
  c.Connect(fake.ip(), fake.port(), 1, kToken);
  // No tick is needed: registration, answer and first mask follow from Connect alone, and settle
  // waits until all of them are handled.
  ASSERT_TRUE(fake.settle(c.center_udp(), c.relay_udp()));
  ASSERT_TRUE(c.Connected());
  ASSERT_EQ(fake.relay.receivers().size(), 1u);
  // Returns the kinds and clears them under one lock, so each check sees only what arrived since
  // the one before.
  const auto taken = [&] {
    std::lock_guard lock(m);
    auto out = kinds;
    kinds.clear();
    return out;
  };
  fake.relay.SourceAudio(0, 100, 30);
  // 1000 bytes are cut into 900 and 100, which is why 9991 appears twice below.
  fake.relay.SourceVideo(0, 100, true, 1000);  // two slices
  ASSERT_TRUE(fake.settle(c.center_udp(), c.relay_udp()));
  EXPECT_EQ(taken(), (std::vector<int32_t>{9990, 9991, 9991}));
  c.SetChannleState(1, false);  // no video
  ASSERT_TRUE(fake.settle(c.center_udp(), c.relay_udp()));
  // Turning channel 1 off takes the mask from 3 to 2, which leaves only channel 2, the audio.
  EXPECT_EQ(fake.relay.receivers().begin()->second, 2u);
  fake.relay.SourceAudio(1, 146, 30);
  fake.relay.SourceVideo(1, 200, false, 500);
  ASSERT_TRUE(fake.settle(c.center_udp(), c.relay_udp()));
  EXPECT_EQ(taken(), (std::vector<int32_t>{9990}));
  c.DisConnect();
  ASSERT_TRUE(fake.settle(c.center_udp(), c.relay_udp()));  // the goodbye counts
  EXPECT_TRUE(fake.relay.receivers().empty());
}
