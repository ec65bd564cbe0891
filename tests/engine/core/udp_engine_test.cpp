// Datagrams reach the engine's queue and its handlers like received bodies,
// from the listed hosts only; without the UDP library the engine works on.

#include <gtest/gtest.h>

#include <asio.hpp>

#include "engine/wire/Commands.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/EngineFixture.h"

namespace engine::testing {
namespace {

// The source socket is bound to `from` with port 0, so the receiver sees the address the test
// chose and any free source port. The send is synchronous, so successive calls send their
// datagrams in call order.
void send_from(const char* from, uint16_t port, const std::vector<uint8_t>& bytes) {
  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::make_address_v4(from), 0));
  s.send_to(asio::buffer(bytes), asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port));
}

uint16_t pick_free_port() {
  asio::io_context io;
  // Binding to port 0 lets the system choose a free number; the socket closes on return, which
  // frees the port for the engine's own bind.
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
  return s.local_endpoint().port();
}

class UdpEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Members are destroyed in reverse order, so chat and signal go before engine. The engine has
    // to stop here, while the handlers that write to them still have valid targets. The pointer is
    // null if a test ended before start().
    if (engine) engine->SetSinkNil();
    platform::replace_settings(platform::Settings());
  }
  void start(platform::Settings settings) {
    // The settings have to be in place before create(), which builds the engine from them. Unlike
    // the end-to-end fixtures, load_udp is left alone here.
    platform::replace_settings(std::move(settings));
    EngineOptions options;
    options.handler.tick_period = std::chrono::milliseconds(1);
    options.make_room_socket = [] { return platform::RefPtr<IClientSocket>(FakeSocket::create()); };
    engine = ClientEngine::create(std::move(options));
  }
  platform::RefPtr<ClientEngine> engine;
  Signal signal;
  std::vector<std::vector<uint8_t>> chat;
};

TEST_F(UdpEngineTest, AChatDatagramFromAListedHostIsHandledOthersAreNot) {
  const uint16_t port = pick_free_port();
  start(platform::Settings().with("Udp", "Hosts", "127.0.0.1").with("Udp", "Port", std::to_string(port)));
  ASSERT_TRUE(engine->handler()->SetHandler(wire::CMD_CHAT_MESSAGE, [&](std::span<const uint8_t> b) {
    signal.update([&] { chat.emplace_back(b.begin(), b.end()); });
  }));
  auto datagram = [](uint8_t tag, size_t size) {
    std::vector<uint8_t> d(size, tag);
    // The first four bytes are fixed and the rest repeat the tag, so comparing a whole body tells
    // which datagram arrived.
    d[0] = 166;
    d[1] = d[2] = d[3] = 0;
    return d;
  };
  send_from("127.0.0.2", port, datagram(1, 40));    // a host not listed
  send_from("127.0.0.1", port, datagram(2, 1025));  // too large
  // The acceptable datagram goes last: once it has been handled, a count of one shows that the two
  // before it were dropped.
  send_from("127.0.0.1", port, datagram(3, 40));
  ASSERT_TRUE(signal.wait([&] { return !chat.empty(); }));
  signal.read([&] {
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], datagram(3, 40));
  });
}

TEST_F(UdpEngineTest, WithoutTheLibraryTheEngineWorksOn) {
  testing_support::TempDir empty;
  // The program folder is an empty directory, so there is no UDP library in it to load.
  start(platform::Settings().with("Paths", "ProgramFolder", empty.path().string()));
  bool handled = false;
  ASSERT_TRUE(engine->handler()->SetHandler(1, [&](auto) { signal.update([&] { handled = true; }); }));
  const std::vector<uint8_t> packet = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};
  engine->AddMessageToList(packet.data(), static_cast<uint16_t>(packet.size()));
  EXPECT_TRUE(signal.wait([&] { return handled; }));
  EXPECT_TRUE(engine->GetLineDelay().LineA.empty());
  EXPECT_TRUE(engine->GetLineDelay().LineB.empty());
}

}  // namespace
}  // namespace engine::testing
