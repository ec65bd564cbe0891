// The TCP client on loopback against a small server of the test's own:
// connect and heartbeat, delivery of whole packets, losses and reconnection
// requests, the connect deadline, the stall rule, the send queue on a real
// socket, and the threads every callback arrives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/transport/TcpClient.h"
#include "platform/Clock.h"
#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "tests/engine/transport/PacketBytes.h"
#include "tests/engine/transport/TransportFixtures.h"

namespace transport {
namespace {

using namespace std::chrono_literals;
using platform::RefPtr;
using testing::count_heartbeats;
using testing::is_heartbeat;
using testing::LoopbackServer;
using testing::packet;
using testing::RecordingLog;
using testing::RecordingSink;
using testing::SinkEvent;

// Dotted text, not a host name, so connects made with it do not go through the lookup;
// HostNamesGoThroughTheLookupAndDottedAddressesDoNot checks that.
std::u16string loopback() {
  return u"127.0.0.1";
}

// A client together with the log and sink that record what it does. The order of the members
// matters: log and sink are ready before the constructor body hands them over, and tcp, declared
// last, is destroyed first, so it lets go of its references while both still exist. With with_sink
// false the sink is created but not attached, so a test can show that nothing reached it.
struct Client {
  explicit Client(TcpClientOptions options = {}, bool with_sink = true) {
    // Replaces any log the caller put into the options, so a test reads lines from this log alone.
    options.log = log;
    tcp = TcpClient::create(std::move(options));
    if (with_sink) tcp->SetSocketSink(sink.get());
  }
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  RefPtr<RecordingSink> sink = RecordingSink::create();
  RefPtr<TcpClient> tcp;
};

// Options without a heartbeat thread: a pass happens only where the test calls run_heartbeat_pass,
// which makes exact counts of heartbeats and requests possible. The clock is a plain pointer, so a
// test that passes one declares it before its Client and thereby keeps it alive longer.
TcpClientOptions manual(Profile profile = kEngineProfile, const platform::Clock* clock = nullptr) {
  TcpClientOptions o;
  o.profile = profile;
  o.start_heartbeat_thread = false;
  o.clock = clock;
  return o;
}

// A port nobody listens on: bound and closed again.
uint16_t refused_port() {
  asio::io_context io;
  // Port 0 lets the system pick a free port. The number has to be read before the close, because a
  // closed acceptor has no local endpoint to ask.
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const uint16_t port = a.local_endpoint().port();
  a.close();
  return port;
}

// Sends a marker packet and waits for the server to see it: everything the
// client sent before it is then in the server's list, in order.
std::vector<std::vector<uint8_t>> sent_so_far(TcpClient& tcp, LoopbackServer& server, size_t conn = 0) {
  // The seed lives across calls, so two calls in one test send different markers and the second is
  // not mistaken for the first. It is one byte and wraps after 256 calls. The returned list starts
  // at the beginning of the connection, so repeated calls give growing totals, with earlier
  // markers among the packets.
  static std::atomic<uint8_t> seed{0};
  const auto marker = packet(3, ++seed, -1, 0x4D);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns one.
  EXPECT_TRUE(tcp.SendData(marker.data(), static_cast<uint16_t>(marker.size())));
  return server.packets_before(conn, marker);
}

TEST(TcpClient, ConnectReportsOnCallerThreadAndHeartbeatGoesOutAtOnce) {
  LoopbackServer server;
  Client c;
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  EXPECT_TRUE(c.tcp->connected());
  // Read without waiting: the connect notice is delivered on the calling thread before Connect
  // returns. In these tests code 0 is success and -1 is failure.
  const auto connects = c.sink->of(SinkEvent::kConnect);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].code, 0);
  EXPECT_EQ(connects[0].text, u"");
  EXPECT_EQ(connects[0].socket, static_cast<engine::IClientSocket*>(c.tcp.get()));
  EXPECT_EQ(connects[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(connects[0].on_io_thread);

  ASSERT_TRUE(server.wait_packets(0, 1));
  EXPECT_TRUE(is_heartbeat(server.packets(0)[0]));
  const auto runner = c.tcp->runner_thread_id();
  // A default-constructed id stands for no thread, here and in the tests below that check whether
  // the runner was started or stopped.
  EXPECT_NE(runner, std::thread::id{});
  EXPECT_NE(runner, std::this_thread::get_id());
}

TEST(TcpClient, ConnectByNumberUsesDottedText) {
  LoopbackServer server;
  Client c(manual());
  // The lowest byte is the first part of the address: 0x7F is 127, then 0, 0 and 1.
  ASSERT_TRUE(c.tcp->Connect(uint32_t{0x0100007F}, server.port()));  // 127.0.0.1
  EXPECT_TRUE(server.wait_connections(1));
}

TEST(TcpClient, PacketsAreDeliveredWholeWithTheirSizesOnAnIoThread) {
  LoopbackServer server;
  Client c(manual());
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_TRUE(server.wait_connections(1));
  const std::vector<std::vector<uint8_t>> sent = {packet(0, 1), packet(1024, 2), packet(5, 3),
                                                  packet(300, 4)};
  // The 7-byte pieces do not line up with the packets. With a header of 28 bytes the first packet
  // ends after piece 4, but the second ends at byte 28 + 1052 = 1080, two bytes into piece 155,
  // whose other five bytes begin the third packet. The client must therefore join headers and
  // bodies across reads and also split one read between two packets.
  server.send(0, testing::concat({sent[0], sent[1], sent[2], sent[3]}), 7);  // written in 7-byte pieces
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kRead, sent.size()));
  const auto reads = c.sink->of(SinkEvent::kRead);
  ASSERT_EQ(reads.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(reads[i].data, sent[i]) << i;
    EXPECT_TRUE(reads[i].on_io_thread);
    EXPECT_EQ(reads[i].socket, static_cast<engine::IClientSocket*>(c.tcp.get()));
  }
  // A packet with an empty body is still delivered, as its 28 header bytes. 1024 is the largest
  // body accepted, since the next test has 1025 refused, and it arrives as 28 + 1024 = 1052 bytes.
  EXPECT_EQ(reads[0].data.size(), 28u);
  EXPECT_EQ(reads[1].data.size(), 1052u);
}

TEST(TcpClient, OversizedPacketClosesAndDeliversNothingOfIt) {
  LoopbackServer server;
  Client c(manual());
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_TRUE(server.wait_connections(1));
  // The middle packet is one byte over the limit of 1024. The one before it must still arrive, and
  // the valid one behind it must not, because the connection is closed at the bad length and the
  // stream is not read any further.
  server.send(0, testing::concat({packet(2, 1), packet(1025, 2), packet(4, 3)}));
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kClose, 1));
  const auto reads = c.sink->of(SinkEvent::kRead);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].data, packet(2, 1));
  EXPECT_TRUE(c.log->wait_line("数据包超过最大值[1025]"));
  EXPECT_FALSE(c.tcp->connected());
  EXPECT_TRUE(server.wait_closed(0));
}

TEST(TcpClient, ServerCloseThenReconnectRequestsEachPassUntilConnectSucceeds) {
  LoopbackServer server;
  Client c(manual());
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_TRUE(server.wait_connections(1));
  server.close(0);
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kClose, 1));
  const auto close = c.sink->of(SinkEvent::kClose)[0];
  EXPECT_TRUE(close.by_server);
  EXPECT_TRUE(close.on_io_thread);
  EXPECT_EQ(close.socket, static_cast<engine::IClientSocket*>(c.tcp.get()));
  EXPECT_FALSE(c.tcp->connected());

  // Each pass on a lost connection asks once, so two passes give two requests. Type 0 marks a
  // request after a loss; the stall rule uses type 1.
  c.tcp->run_heartbeat_pass();
  c.tcp->run_heartbeat_pass();
  auto reconnects = c.sink->of(SinkEvent::kReconnect);
  ASSERT_EQ(reconnects.size(), 2u);
  for (const auto& r : reconnects) EXPECT_EQ(r.type, 0);

  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  c.tcp->run_heartbeat_pass();
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), 2u);
  EXPECT_EQ(c.sink->count(SinkEvent::kClose), 1u);  // once per connection that stood
  // Index 1 is the second connection. With no heartbeat thread Connect sends no heartbeat itself,
  // so the single one seen comes from the pass after the reconnect, which sent it in place of a
  // third request.
  EXPECT_EQ(count_heartbeats(sent_so_far(*c.tcp, server, 1)), 1u);
}

// An owner that cannot keep up drops the connection as lost: the same close
// notice and reconnection requests as after a server's close, the heartbeat
// thread still there, and a later Connect works.
TEST(TcpClient, DropAsLostIsALossTheOwnerReconnectsFrom) {
  LoopbackServer server;
  Client c(manual());
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_TRUE(server.wait_connections(1));
  // The loss interface is reached by a query on IClientSocket, the way an owner that holds only
  // that pointer would get it. The query gives an empty result for an interface the object lacks,
  // hence the check before use.
  auto loss = platform::query<engine::IClientSocketLoss>(static_cast<engine::IClientSocket*>(c.tcp.get()));
  ASSERT_TRUE(loss);
  loss->DropAsLost();
  // DropAsLost is called on the test thread but the close notice comes on an I/O thread, so it may
  // arrive after the call has returned and has to be waited for.
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kClose, 1));
  EXPECT_TRUE(c.sink->of(SinkEvent::kClose)[0].on_io_thread);
  EXPECT_FALSE(c.tcp->connected());
  EXPECT_TRUE(server.wait_closed(0));
  EXPECT_TRUE(c.log->wait_line("its owner cannot keep up"));
  c.tcp->run_heartbeat_pass();
  const auto reconnects = c.sink->of(SinkEvent::kReconnect);
  ASSERT_EQ(reconnects.size(), 1u);
  EXPECT_EQ(reconnects[0].type, 0);
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  EXPECT_TRUE(c.tcp->connected());
  // Nothing to drop: nothing happens.
  Client idle(manual());
  platform::query<engine::IClientSocketLoss>(static_cast<engine::IClientSocket*>(idle.tcp.get()))->DropAsLost();
  EXPECT_EQ(idle.sink->count(SinkEvent::kClose), 0u);
}

TEST(TcpClient, ReconnectRequestsComeOnTheHeartbeatThread) {
  LoopbackServer server;
  TcpClientOptions o;
  // A short period, so that several passes run within the waits below instead of one every 15
  // seconds.
  o.heartbeat_period = 20ms;
  Client c(o);
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_TRUE(server.wait_connections(1));
  const auto runner = c.tcp->runner_thread_id();
  server.close(0);
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kReconnect, 2));
  for (const auto& r : c.sink->of(SinkEvent::kReconnect)) {
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.thread, runner);
    EXPECT_FALSE(r.on_io_thread);
  }
  // The runner keeps going across the loss, and a Connect on it works.
  c.sink->set_on_reconnect([&](uint8_t) { c.tcp->Connect(loopback(), server.port()); });
  ASSERT_TRUE(server.wait_connections(2));
  ASSERT_TRUE(server.wait_packets(1, 1));
  EXPECT_TRUE(is_heartbeat(server.packets(1)[0]));
  const auto connects = c.sink->of(SinkEvent::kConnect);
  // The first connect was reported on the test thread; the last one was made by the callback, so
  // its notice carries the runner's id.
  EXPECT_EQ(connects.back().thread, runner);
  // Stops the runner, so that no further request calls back into this test's locals while they are
  // being taken down.
  c.tcp->DisConnect(false);
}

TEST(TcpClient, RefusedPortFailsWithMessageAndStartsNothing) {
  // Default options on purpose: the heartbeat thread is allowed here, so the empty runner id below
  // shows that a failed first Connect does not start it.
  Client c;
  EXPECT_FALSE(c.tcp->Connect(loopback(), refused_port()));
  const auto connects = c.sink->of(SinkEvent::kConnect);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].code, -1);
  EXPECT_FALSE(connects[0].text.empty());
  EXPECT_EQ(connects[0].thread, std::this_thread::get_id());
  EXPECT_EQ(c.tcp->runner_thread_id(), std::thread::id{});  // no heartbeat, no reconnect requests
  EXPECT_FALSE(c.tcp->connected());
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), 0u);
}

TEST(TcpClient, UnresolvableHostFails) {
  Client c(manual());
  // Names under .invalid are reserved and never resolve, so the outcome does not depend on the
  // network the test runs in.
  EXPECT_FALSE(c.tcp->Connect(u"no-such-host.invalid", 80));
  ASSERT_EQ(c.sink->count(SinkEvent::kConnect), 1u);
  EXPECT_EQ(c.sink->of(SinkEvent::kConnect)[0].code, -1);
}

TEST(TcpClient, HostNamesGoThroughTheLookupAndDottedAddressesDoNot) {
  LoopbackServer server;
  std::vector<std::string> asked;
  TcpClientOptions o = manual();
  // The result holds a list of addresses and an error text. The callback fills one and leaves the
  // other empty, and the error text must come back inside the message of the failed connect.
  o.lookup = [&](const std::string& host) {
    asked.push_back(host);
    if (host == "room.example") return HostLookupResult{{"127.0.0.1"}, {}};
    return HostLookupResult{{}, "no such name"};
  };
  Client c(o);
  EXPECT_TRUE(c.tcp->Connect(u"room.example", server.port()));
  EXPECT_TRUE(server.wait_connections(1));
  EXPECT_FALSE(c.tcp->Connect(u"gone.example", server.port()));
  EXPECT_TRUE(c.tcp->Connect(loopback(), server.port()));
  // Three connects but two lookups: the dotted address in the third went straight to the socket.
  EXPECT_EQ(asked, (std::vector<std::string>{"room.example", "gone.example"}));
  const auto connects = c.sink->of(SinkEvent::kConnect);
  ASSERT_EQ(connects.size(), 3u);
  EXPECT_EQ(connects[1].code, -1);
  EXPECT_NE(connects[1].text.find(u"no such name"), std::u16string::npos);
}

TEST(TcpClient, ConnectGivesUpAtTheDeadline) {
  // With the listen queue full a new connect is neither accepted nor refused, so nothing but the
  // deadline of 300 ms can end it.
  testing::FullListener full;
  ASSERT_TRUE(full.fill()) << "the listen queue never filled up";
  const auto port = full.port();

  TcpClientOptions o = manual();
  o.connect_timeout = 300ms;
  Client c(o);
  EXPECT_FALSE(c.tcp->Connect(loopback(), port));
  const auto connects = c.sink->of(SinkEvent::kConnect);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].code, -1);
  EXPECT_NE(connects[0].text.find(u"timed out"), std::u16string::npos);
}

// A resolver that does not answer: Connect gives up at its deadline while the
// lookup still hangs, and the answer that comes later is dropped along with
// everything it held.
TEST(TcpClient, ConnectDeadlineCoversAHungLookup) {
  struct Hung {
    // The flags are set and read through the signal because the lookup runs on another thread.
    // They turn true in a fixed order: entered, released, returned, gone.
    testing::Signal signal;
    bool entered = false, released = false, returned = false, gone = false;
  } hung;
  // Tells when the last copy of the lookup (its thread's) is gone.
  struct Tracker {
    explicit Tracker(Hung& h) : h(h) {}
    ~Tracker() {
      h.signal.update([&] { h.gone = true; });
    }
    Hung& h;
  };
  LoopbackServer server;  // where the late answer points
  {
    TcpClientOptions o = manual();
    o.connect_timeout = 300ms;
    // A std::function must be copyable, so the tracker sits in a shared_ptr that all copies of the
    // lookup share. Its destructor runs, and sets gone, when the last of those copies is
    // destroyed.
    o.lookup = [&hung, tracker = std::make_shared<Tracker>(hung)](const std::string&) {
      hung.signal.update([&] { hung.entered = true; });
      hung.signal.wait([&] { return hung.released; });
      hung.signal.update([&] { hung.returned = true; });
      return HostLookupResult{{"127.0.0.1"}, {}};
    };
    Client c(o);
    // The client got its own copy of the options. Clearing this one leaves the tracker held only
    // on the client's side.
    o.lookup = nullptr;
    EXPECT_FALSE(c.tcp->Connect(u"slow.example", server.port()));
    // Both flags are read in one step: the lookup has started and not yet answered, so Connect
    // came back while it was still hanging. A lookup that had never started would fail here too.
    EXPECT_TRUE(hung.signal.read([&] { return hung.entered && !hung.returned; }))
        << "Connect waited for the lookup";
    const auto connects = c.sink->of(SinkEvent::kConnect);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].code, -1);
    EXPECT_NE(connects[0].text.find(u"timed out"), std::u16string::npos);
  }  // the client is gone before the lookup answers
  hung.signal.update([&] { hung.released = true; });
  // Waits for gone and not just returned: by then the answer has been handed over and the lookup's
  // captures destroyed, so the count of connections below is final. The wait also keeps hung,
  // which the lookup holds by reference, alive until that thread is done with it.
  ASSERT_TRUE(hung.signal.wait([&] { return hung.gone; }));
  EXPECT_EQ(server.connections(), 0u);  // the late answer connected nothing
}

TEST(TcpClient, WithoutSinkNothingBreaksAndHeartbeatsStillGoOut) {
  LoopbackServer server;
  Client c(manual(), /*with_sink=*/false);
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  c.tcp->run_heartbeat_pass();
  ASSERT_TRUE(server.wait_packets(0, 1));
  EXPECT_TRUE(is_heartbeat(server.packets(0)[0]));
  server.send(0, packet(10));
  server.close(0);
  ASSERT_TRUE(server.wait_closed(0));
  c.tcp->run_heartbeat_pass();  // not connected, no one to ask
  // The sink exists but was never attached, so an event here could only mean that the client found
  // it some other way.
  EXPECT_EQ(c.sink->events().size(), 0u);
}

TEST(TcpClient, SinkWithoutTheInterfaceIsNoSink) {
  LoopbackServer server;
  Client c(manual());
  auto other = platform::make_ref<testing::NotASink>();
  // The call succeeds, yet it takes the place of the sink that Client attached: the connect below
  // reaches neither object.
  EXPECT_TRUE(c.tcp->SetSocketSink(other.get()));
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  EXPECT_EQ(c.sink->events().size(), 0u);
}

TEST(TcpClient, SinkReferenceIsKeptOnceAndDroppedOnDestroy) {
  auto sink = RecordingSink::create();
  // Reads the reference count without changing it: Release returns the count that remains after
  // undoing the AddRef, which is the count before the call.
  auto refs = [&] {
    sink->AddRef();
    return sink->Release();
  };
  const uint32_t before = refs();
  {
    auto tcp = TcpClient::create(manual());
    tcp->SetSocketSink(sink.get());
    tcp->SetSocketSink(sink.get());
    // Setting the same sink twice adds one reference in total, not two. The check after the block
    // shows that this one is given back when the client is destroyed, so the sink is neither
    // leaked nor released twice.
    EXPECT_EQ(refs(), before + 1);
  }
  EXPECT_EQ(refs(), before);
}

TEST(TcpClient, PlaceholderSlotsAnswerNothing) {
  Client c(manual());
  // Client's constructor has attached a sink, and the getter still answers null.
  EXPECT_EQ(c.tcp->GetSocketSink(engine::IClientSocketSink::kIID, 0), nullptr);
  EXPECT_EQ(c.tcp->GetLastSendTick(), 0u);
  EXPECT_EQ(c.tcp->GetLastRecvTick(), 0u);
  EXPECT_EQ(c.tcp->GetSendPacketCount(), 0u);
  EXPECT_EQ(c.tcp->GetRecvPacketCount(), 0u);
}

TEST(TcpClient, QueryInterfaceFindsTheSocketByGuid) {
  Client c(manual());
  auto socket = platform::query<engine::IClientSocket>(static_cast<engine::IClientSocket*>(c.tcp.get()));
  EXPECT_EQ(socket.get(), static_cast<engine::IClientSocket*>(c.tcp.get()));
  EXPECT_FALSE(platform::query<engine::IClientSocketSink>(static_cast<engine::IClientSocket*>(c.tcp.get())));
}

TEST(TcpClient, DisConnectStopsTheRunnerAndALaterConnectRestartsIt) {
  LoopbackServer server;
  Client c;
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_NE(c.tcp->runner_thread_id(), std::thread::id{});
  EXPECT_TRUE(c.tcp->DisConnect(true));
  EXPECT_EQ(c.tcp->runner_thread_id(), std::thread::id{});
  EXPECT_FALSE(c.tcp->connected());
  // The close notice was delivered before DisConnect returned.
  EXPECT_EQ(c.sink->count(SinkEvent::kClose), 1u);
  EXPECT_TRUE(server.wait_closed(0));
  // Taken as a baseline instead of assuming zero; the check at the end then says only that the
  // restart asked for no reconnection.
  const size_t reconnects = c.sink->count(SinkEvent::kReconnect);

  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  EXPECT_NE(c.tcp->runner_thread_id(), std::thread::id{});
  ASSERT_TRUE(server.wait_packets(1, 1));
  EXPECT_TRUE(is_heartbeat(server.packets(1)[0]));
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), reconnects);
}

TEST(TcpClient, ConnectOnAConnectedClientDropsTheOldConnectionFirst) {
  LoopbackServer server;
  Client c(manual());
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  EXPECT_TRUE(server.wait_closed(0));
  // No waiting is needed: when the second Connect returns, the close notice of the old connection
  // has already been delivered, and it stands before the notice of the new one.
  const auto events = c.sink->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, SinkEvent::kConnect);
  EXPECT_EQ(events[1].kind, SinkEvent::kClose);
  EXPECT_EQ(events[2].kind, SinkEvent::kConnect);
}

// Client B's last reference is dropped inside client A's read callback, on
// the other I/O thread, while B's own callback is parked in the middle of a
// call: B must outlive that callback, which still uses the pointer it was
// handed. Run under AddressSanitizer, a freed B is a heap-use-after-free.
enum class ParkedIn { kRead, kClose };
void PrintTo(ParkedIn p, std::ostream* os) {
  *os << (p == ParkedIn::kRead ? "Read" : "Close");
}

class LastReleaseDuringCallback : public ::testing::TestWithParam<ParkedIn> {};

// The order is forced in steps: B's callback parks, A's callback drops the owner's last reference
// and sets released, and only then does B's callback go on and call SendData through its raw
// pointer. The parameter chooses whether B is parked in a read or in a close notice.
TEST_P(LastReleaseDuringCallback, ClientOutlivesTheCallbackItWasHandedTo) {
  LoopbackServer server;
  Client a(manual());
  auto b_sink = RecordingSink::create();
  RefPtr<TcpClient> b = TcpClient::create(manual());
  b->SetSocketSink(b_sink.get());
  ASSERT_TRUE(a.tcp->Connect(loopback(), server.port()));
  // Waiting after each connect fixes the numbering: connection 0 on the server is A and connection
  // 1 is B. The sends and closes below depend on it.
  ASSERT_TRUE(server.wait_connections(1));
  ASSERT_TRUE(b->Connect(loopback(), server.port()));
  ASSERT_TRUE(server.wait_connections(2));
  // Holds no reference, so it does not keep B alive and spoil the test. It is used only to compare
  // addresses afterwards.
  engine::IClientSocket* const b_socket = b.get();

  testing::Signal s;
  bool parked = false, released = false, finished = false;
  engine::IClientSocket* handed = nullptr;
  auto park = [&](engine::IClientSocket* socket) {
    s.update([&] { parked = true; });
    s.wait([&] { return released; });
    const auto p = packet(0, 7);
    socket->SendData(p.data(), static_cast<uint16_t>(p.size()));  // B after its owner let go
    s.update([&] {
      handed = socket;
      finished = true;
    });
  };
  if (GetParam() == ParkedIn::kRead) {
    b_sink->set_on_read(park);
  } else {
    b_sink->set_on_close(park);
  }
  a.sink->set_on_read([&](engine::IClientSocket*) {
    // The reset comes before released is set, so the parked callback cannot resume while the owner
    // still holds B.
    b.reset();  // the last reference the owner held
    s.update([&] { released = true; });
  });

  if (GetParam() == ParkedIn::kRead) {
    server.send(1, packet(3, 1));
  } else {
    server.close(1);
  }
  // A gets its packet only once B is known to be parked. Sent earlier, it could release B before
  // B's callback had begun, and the case would not be covered.
  ASSERT_TRUE(s.wait([&] { return parked; }));
  server.send(0, packet(3, 2));
  ASSERT_TRUE(s.wait([&] { return finished; }));
  EXPECT_EQ(handed, b_socket);
  // Once the callback is over B ends: its connection closes.
  EXPECT_TRUE(server.wait_closed(1));
}

INSTANTIATE_TEST_SUITE_P(TcpClient, LastReleaseDuringCallback,
                         ::testing::Values(ParkedIn::kRead, ParkedIn::kClose),
                         [](const auto& info) { return info.param == ParkedIn::kRead ? "Read" : "Close"; });

TEST(TcpClient, DisConnectInsideReconnectRequestReturnsAndLaterConnectsFailAtOnce) {
  LoopbackServer server;
  TcpClientOptions o;
  o.heartbeat_period = 20ms;
  Client c(o);
  testing::Signal done;
  bool returned = false;
  bool connect_result = true;
  std::u16string connect_text;
  // This callback runs on the runner itself, which cannot wait for its own end. DisConnect
  // therefore has to return while the runner is still active, and the Connect after it must fail
  // with the text "stopped" and not start work on a thread that is ending.
  c.sink->set_on_reconnect([&](uint8_t) {
    c.sink->set_on_reconnect(nullptr);  // only the first request acts
    c.tcp->DisConnect(false);
    const bool r = c.tcp->Connect(loopback(), server.port());
    done.update([&] {
      returned = true;
      connect_result = r;
    });
  });
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  const auto runner = c.tcp->runner_thread_id();
  server.close(0);
  ASSERT_TRUE(done.wait([&] { return returned; }));
  EXPECT_FALSE(connect_result);
  const auto connects = c.sink->of(SinkEvent::kConnect);
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].code, -1);
  EXPECT_EQ(connects[1].text, u"stopped");
  EXPECT_EQ(connects[1].thread, runner);
  EXPECT_EQ(server.connections(), 1u);  // the refused Connect never reached the server
  EXPECT_EQ(c.tcp->runner_thread_id(), std::thread::id{});
}

// A window that disconnects while the heartbeat thread is blocked sending to
// that window: the wait for the heartbeat thread keeps serving the window's
// messages, so both finish.
TEST(TcpClient, DisConnectOnAWindowThreadServesSendsFromTheHeartbeatThread) {
  platform::FakeUiThread ui;
  std::unique_ptr<platform::MessageTarget> window;
  // The window is created on the UI thread and destroyed there at the end, because its messages
  // are served by the thread that made it.
  ui.run([&] {
    window = std::make_unique<platform::MessageTarget>(
        ui.dispatcher(), [](uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; });
  });
  const platform::WindowHandle handle = window->handle();

  LoopbackServer server;
  TcpClientOptions o;
  o.heartbeat_period = 20ms;
  Client c(o);
  testing::Signal signal;
  bool entered = false, disconnecting = false, sent = false, returned = false;
  std::thread::id sent_on;
  c.sink->set_on_reconnect([&](uint8_t) {
    c.sink->set_on_reconnect(nullptr);
    signal.update([&] { entered = true; });
    // Holds the send back until the window thread is about to call DisConnect. Sent earlier, the
    // call could be served by the ordinary message loop and would prove nothing about the wait
    // inside DisConnect.
    signal.wait([&] { return disconnecting; });
    // Blocks until the window thread runs it: only possible while it waits.
    const bool ran = platform::send(handle, [&] { sent_on = std::this_thread::get_id(); });
    signal.update([&] { sent = ran; });
  });
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  server.close(0);
  ASSERT_TRUE(signal.wait([&] { return entered; }));
  // Posted, not sent: the test thread must not block on the window, as it has to wait on the
  // signal instead.
  platform::post(handle, [&] {
    signal.update([&] { disconnecting = true; });
    // Waits for the runner while the runner waits for this thread to run its send. If the wait did
    // not serve messages, both would hang and returned would never be set.
    c.tcp->DisConnect(false);
    signal.update([&] { returned = true; });
  });
  ASSERT_TRUE(signal.wait([&] { return returned; }));
  // The runner has ended by the time DisConnect returns, so sent already has its final value and
  // can be checked without another wait.
  EXPECT_TRUE(signal.read([&] { return sent; }));
  EXPECT_EQ(sent_on, ui.id());
  EXPECT_EQ(c.tcp->runner_thread_id(), std::thread::id{});
  ui.run([&] { window.reset(); });
}

TEST(TcpClient, DisConnectFromAnotherThreadCancelsAConnectInProgress) {
  // The runner hangs in a connect to a full listener; DisConnect must not
  // wait out the deadline.
  testing::FullListener full;
  ASSERT_TRUE(full.fill());

  LoopbackServer server;
  TcpClientOptions o;
  o.heartbeat_period = 20ms;
  o.connect_timeout = 3600s;  // only a cancel can end it
  Client c(o);
  testing::Signal entered;
  bool in_connect = false;
  const uint16_t full_port = full.port();
  c.sink->set_on_reconnect([&](uint8_t) {
    // Set just before the connect begins, so DisConnect may come slightly ahead of it or in the
    // middle. Either way the last connect notice must be a failure.
    entered.update([&] { in_connect = true; });
    c.tcp->Connect(loopback(), full_port);
  });
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  server.close(0);
  ASSERT_TRUE(entered.wait([&] { return in_connect; }));
  c.tcp->DisConnect(false);  // returns once the hung connect is cancelled
  EXPECT_EQ(c.tcp->runner_thread_id(), std::thread::id{});
  const auto connects = c.sink->of(SinkEvent::kConnect);
  EXPECT_EQ(connects.back().code, -1);
}

TEST(TcpClient, ExceptionInReconnectRequestIsLoggedAndPassesGoOn) {
  LoopbackServer server;
  Client c(manual());
  // The passes below run on the test thread, so an exception that got out of run_heartbeat_pass
  // would fail the test directly. The second pass shows that the first failure did not stop later
  // requests.
  c.sink->set_on_reconnect([](uint8_t) { throw std::runtime_error("owner failed"); });
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  server.close(0);
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kClose, 1));
  c.tcp->run_heartbeat_pass();
  c.tcp->run_heartbeat_pass();
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), 2u);
  size_t logged = 0;
  for (const auto& l : c.log->lines()) logged += l == "心跳重连时出现了异常:owner failed";
  EXPECT_EQ(logged, 2u);
}

struct StallCase {
  const char* name;
  Profile profile;
  size_t heartbeats_in_stalled_pass;
  size_t reconnect_requests;
};
void PrintTo(const StallCase& c, std::ostream* os) {
  *os << c.name;
}

class Stall : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stall, HeldUpHeartbeatThread) {
  const StallCase& k = GetParam();
  LoopbackServer server;
  platform::ManualClock clock(1000);
  Client c(manual(k.profile, &clock));
  size_t heartbeats_before_request = 0;
  bool log_before_request = false;
  // Called inside run_heartbeat_pass, on the test thread, so the list taken here ends at the
  // moment of the request. Heartbeats that the same pass sends afterwards are not in it.
  c.sink->set_on_reconnect([&](uint8_t) {
    // What was sent before the request, as the server saw it.
    heartbeats_before_request = count_heartbeats(sent_so_far(*c.tcp, server));
    for (const auto& l : c.log->lines()) log_before_request |= l == "OnReConnectRoom(1)";
  });
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  c.tcp->run_heartbeat_pass();  // the first heartbeat starts the stall clock
  EXPECT_EQ(count_heartbeats(sent_so_far(*c.tcp, server)), 1u);

  clock.advance(99999ms);
  c.tcp->run_heartbeat_pass();  // just under the limit: one heartbeat
  EXPECT_EQ(count_heartbeats(sent_so_far(*c.tcp, server)), 2u);
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), 0u);

  // The time counts from the previous pass, and reaching the limit exactly is enough. Passes run
  // at ticks 1000, 100999 and 200999: the first gap is 99999, just under 100000, the second is
  // 100000. The engine profile then sends one heartbeat before its request and one after, 2 + 2 =
  // 4 in all; the client profile has no such rule and sends one, 2 + 1 = 3.
  clock.advance(100000ms);
  c.tcp->run_heartbeat_pass();
  EXPECT_EQ(count_heartbeats(sent_so_far(*c.tcp, server)), 2u + k.heartbeats_in_stalled_pass);
  const auto requests = c.sink->of(SinkEvent::kReconnect);
  ASSERT_EQ(requests.size(), k.reconnect_requests);
  if (k.reconnect_requests) {
    EXPECT_EQ(requests[0].type, 1);
    EXPECT_EQ(heartbeats_before_request, 3u);  // the stall's own heartbeat went first
    EXPECT_TRUE(log_before_request);
  } else {
    for (const auto& l : c.log->lines()) EXPECT_NE(l, "OnReConnectRoom(1)");
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, Stall,
                         ::testing::Values(StallCase{"Engine", kEngineProfile, 2, 1},
                                           StallCase{"Client", kClientProfile, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TcpClient, StallClockWrapsAround) {
  LoopbackServer server;
  // The clock starts 256 ms before the 32-bit tick wraps, so after 1000 ms it reads 744. Taken as
  // an unsigned 32-bit difference the gap is still 1000, far below the limit. Compared as plain
  // numbers, the ticks would seem to run backwards. The later step of 100000 shows that the rule
  // still works after the wrap.
  platform::ManualClock clock(0xFFFFFF00u);
  Client c(manual(kEngineProfile, &clock));
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  c.tcp->run_heartbeat_pass();
  clock.advance(1000ms);  // the tick wraps past 2^32
  c.tcp->run_heartbeat_pass();
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), 0u);
  clock.advance(100000ms);
  c.tcp->run_heartbeat_pass();
  EXPECT_EQ(c.sink->count(SinkEvent::kReconnect), 1u);
}

TEST(TcpClient, PeerThatDoesNotReadOverflowsTheSendQueueAndCloses) {
  LoopbackServer::Options so;
  so.read = false;
  so.receive_buffer = 4096;
  LoopbackServer server(so);
  TcpClientOptions o = manual(kClientProfile);
  o.send_buffer_bytes = 4096;
  Client c(o);
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  const auto p = packet(1024, 9);
  // Far more than both socket buffers hold: the writes stall, the line fills.
  for (int i = 0; i < 5000 && c.tcp->connected(); ++i)
    c.tcp->SendData(p.data(), static_cast<uint16_t>(p.size()));
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kClose, 1));
  EXPECT_TRUE(c.log->wait_line("send queue"));
  EXPECT_FALSE(c.tcp->connected());
  EXPECT_FALSE(c.tcp->SendData(p.data(), static_cast<uint16_t>(p.size())));
}

// The owner's close lets what was sent before it go out first: a logout
// sent behind writes still in flight reaches the peer.
TEST(TcpClient, DisConnectWritesWhatWasSentBeforeIt) {
  LoopbackServer::Options so;
  so.receive_buffer = 4096;
  LoopbackServer server(so);
  TcpClientOptions o = manual(kEngineProfile);
  o.send_buffer_bytes = 4096;
  Client c(o);
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  const auto p = packet(1024, 9);
  // 300 packets of 1052 bytes are about 315 KB against buffers of 4 KB, so many still wait when
  // DisConnect is called. The engine profile's limit of 1000 is not reached, so each send must be
  // accepted.
  constexpr size_t kCount = 300;  // well past both socket buffers, below the queue's limit
  for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(c.tcp->SendData(p.data(), static_cast<uint16_t>(p.size())));
  const auto last = packet(12, 64);
  ASSERT_TRUE(c.tcp->SendData(last.data(), static_cast<uint16_t>(last.size())));
  c.tcp->DisConnect(false);
  // 300 packets plus the last one. Checking that the last is at the end shows that the order was
  // kept as well as that nothing was cut off.
  ASSERT_TRUE(server.wait_packets(0, kCount + 1));
  EXPECT_EQ(server.packets(0).back(), last);
  EXPECT_FALSE(c.tcp->connected());
}

TEST(TcpClient, LogLinesCarryNoBodyBytes) {
  LoopbackServer server;
  Client c(manual());
  ASSERT_TRUE(c.tcp->Connect(loopback(), server.port()));
  const std::string secret = "0123456789abcdef0123456789abcdef";  // a password hash
  std::vector<uint8_t> body(secret.begin(), secret.end());
  auto p = packet(static_cast<uint32_t>(body.size()), 0, 0);
  // The body is appended by hand, so the packet carries this exact text. It is both sent and
  // received below, which covers the log lines of both directions.
  p.insert(p.end(), body.begin(), body.end());
  c.tcp->SendData(p.data(), static_cast<uint16_t>(p.size()));
  server.send(0, p);
  ASSERT_TRUE(c.sink->wait_count(SinkEvent::kRead, 1));
  ASSERT_TRUE(server.wait_packets(0, 1));
  c.tcp->DisConnect(false);
  // Without this check an empty log would pass the loop below without testing anything.
  ASSERT_FALSE(c.log->lines().empty());
  for (const auto& l : c.log->lines()) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

#ifndef NDEBUG
// Connect blocks until the I/O threads finish it, so it must never run on one.
TEST(TcpClientDeathTest, ConnectOnAnIoThreadAsserts) {
  // This style starts the test program afresh for the child process instead of only forking it. A
  // fork copies just the calling thread, and this process may already have I/O threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        LoopbackServer server;
        Client c(manual());
        c.sink->set_on_read([&](engine::IClientSocket*) { c.tcp->Connect(loopback(), server.port()); });
        c.tcp->Connect(loopback(), server.port());
        server.send(0, packet(0));
        c.sink->wait_count(SinkEvent::kClose, 1);  // never: the process ends first
      },
      "never call it on an I/O thread");
}
#endif

TEST(TcpClientOptions, PeriodsComeFromTheSettings) {
  const TcpClientOptions d = TcpClientOptions::from_settings(kClientProfile);
  EXPECT_EQ(d.heartbeat_period, 15000ms);
  EXPECT_EQ(d.connect_timeout, 5000ms);
  EXPECT_EQ(d.stall, 100000ms);
  EXPECT_EQ(d.profile.send_queue_limit, 10u);
  // The settings belong to the whole process, so they are put back right after the options are
  // read and before the checks, and other tests do not see these values.
  const auto saved = platform::settings();
  platform::replace_settings(platform::Settings()
                                 .with("Timing", "HeartbeatPeriodMs", "1500")
                                 .with("Timing", "ConnectTimeoutMs", "700")
                                 .with("Timing", "StallMs", "9000"));
  const TcpClientOptions o = TcpClientOptions::from_settings(kEngineProfile);
  platform::replace_settings(*saved);
  EXPECT_EQ(o.heartbeat_period, 1500ms);
  EXPECT_EQ(o.connect_timeout, 700ms);
  EXPECT_EQ(o.stall, 9000ms);
  EXPECT_TRUE(o.profile.stall_rule);
}

// Periods outside a sane range would flood the service (a heartbeat of 0),
// spin the heartbeat wait (a huge one) or ask for a reconnect on every pass
// (a stall not above the heartbeat): they fall back to the default, with one
// line on standard error that names the key.
struct TimingCase {
  const char* key;
  const char* value;
  std::chrono::milliseconds heartbeat, connect, stall;  // what the options get
  // True when the value is refused and one line on standard error is expected; false when it is
  // accepted and nothing may be printed.
  bool reported;
};
void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.key << "=" << c.value;
}

// The options read from `s`, and what was written to standard error meanwhile.
std::pair<TcpClientOptions, std::string> options_from(platform::Settings s) {
  const auto saved = platform::settings();
  platform::replace_settings(std::move(s));
  ::testing::internal::CaptureStderr();
  // Only this call runs while standard error is captured, so the text returned comes from reading
  // the options.
  TcpClientOptions o = TcpClientOptions::from_settings(kEngineProfile);
  std::string err = ::testing::internal::GetCapturedStderr();
  platform::replace_settings(*saved);
  return {std::move(o), std::move(err)};
}

class TimingSettings : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingSettings, OutOfRangeFallsBackToTheDefaultWithOneLine) {
  const TimingCase& k = GetParam();
  const auto [o, err] = options_from(platform::Settings().with("Timing", k.key, k.value));
  // All three periods are compared in each case, so a bad value under one key must also leave the
  // other two at their defaults.
  EXPECT_EQ(o.heartbeat_period, k.heartbeat);
  EXPECT_EQ(o.connect_timeout, k.connect);
  EXPECT_EQ(o.stall, k.stall);
  if (k.reported) {
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(std::string("Timing/") + k.key), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
}

// The defaults, as PeriodsComeFromTheSettings checks them. The table tries values on both sides of
// a bound: a heartbeat of 999 is refused and 1000 taken, a connect timeout of 60000 is taken and
// 60001 refused, and a stall of 15000 is refused while 15001 is one above the default heartbeat.
// Text that is not wholly a number, such as "5 s", is refused too.
constexpr auto kHb = 15000ms, kConn = 5000ms, kStall = 100000ms;
// Test names must be unique and the keys repeat, so the index is added to the key.
INSTANTIATE_TEST_SUITE_P(
    Table, TimingSettings,
    ::testing::Values(
        TimingCase{"HeartbeatPeriodMs", "0", kHb, kConn, kStall, true},
        TimingCase{"HeartbeatPeriodMs", "-15000", kHb, kConn, kStall, true},
        TimingCase{"HeartbeatPeriodMs", "999", kHb, kConn, kStall, true},
        TimingCase{"HeartbeatPeriodMs", "3600001", kHb, kConn, kStall, true},
        TimingCase{"HeartbeatPeriodMs", "9223372036854775807", kHb, kConn, kStall, true},
        TimingCase{"HeartbeatPeriodMs", "fast", kHb, kConn, kStall, true},
        TimingCase{"HeartbeatPeriodMs", "1000", 1000ms, kConn, kStall, false},
        TimingCase{"HeartbeatPeriodMs", "60000", 60000ms, kConn, kStall, false},
        TimingCase{"ConnectTimeoutMs", "0", kHb, kConn, kStall, true},
        TimingCase{"ConnectTimeoutMs", "-5000", kHb, kConn, kStall, true},
        TimingCase{"ConnectTimeoutMs", "99", kHb, kConn, kStall, true},
        TimingCase{"ConnectTimeoutMs", "60001", kHb, kConn, kStall, true},
        TimingCase{"ConnectTimeoutMs", "99999999999", kHb, kConn, kStall, true},
        TimingCase{"ConnectTimeoutMs", "5 s", kHb, kConn, kStall, true},
        TimingCase{"ConnectTimeoutMs", "100", kHb, 100ms, kStall, false},
        TimingCase{"ConnectTimeoutMs", "60000", kHb, 60000ms, kStall, false},
        TimingCase{"StallMs", "0", kHb, kConn, kStall, true},
        TimingCase{"StallMs", "-100000", kHb, kConn, kStall, true},
        TimingCase{"StallMs", "15000", kHb, kConn, kStall, true},  // not above the heartbeat
        TimingCase{"StallMs", "3600001", kHb, kConn, kStall, true},
        TimingCase{"StallMs", "99999999999", kHb, kConn, kStall, true},
        TimingCase{"StallMs", "never", kHb, kConn, kStall, true},
        TimingCase{"StallMs", "15001", kHb, kConn, 15001ms, false},
        TimingCase{"StallMs", "3600000", kHb, kConn, 3600000ms, false}),
    [](const auto& info) { return std::string(info.param.key) + "_" + std::to_string(info.index); });

// With a heartbeat period of 100 s or more the default stall is not above it:
// the stall becomes twice the period, and says so.
TEST(TcpClientOptions, LongHeartbeatMovesTheStallAboveIt) {
  // 120000 is a valid heartbeat and is kept, but the default stall of 100000 is not above it, so
  // the stall becomes 2 * 120000 = 240000. The line names StallMs, the value that was changed,
  // although only the heartbeat was set.
  const auto [o, err] = options_from(platform::Settings().with("Timing", "HeartbeatPeriodMs", "120000"));
  EXPECT_EQ(o.heartbeat_period, 120000ms);
  EXPECT_EQ(o.stall, 240000ms);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Timing/StallMs"), std::string::npos) << err;
}

}  // namespace
}  // namespace transport
