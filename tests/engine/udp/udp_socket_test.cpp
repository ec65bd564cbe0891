// The stand-in UDP library, loaded from the program folder as the engine
// loads it: who may send, what size gets through, when a socket is bound,
// and switching off.

#include <gtest/gtest.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/udp/UdpSocketHelper.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/engine/transport/TransportFixtures.h"

namespace fs = std::filesystem;
using engine::IUdpSocket;
using engine::UdpSocketHelper;
using transport::testing::Signal;
using Bytes = std::vector<uint8_t>;

namespace {

// What the receiver got, with the threads it ran on.
class Received {
 public:
  static void on_datagram(void* self, int32_t length, const void* bytes) {
    auto* r = static_cast<Received*>(self);
    const auto* p = static_cast<const uint8_t*>(bytes);
    r->signal_.update([&] {
      r->datagrams_.emplace_back(p, p + length);
      r->threads_.insert(std::this_thread::get_id());
    });
  }
  bool wait_count(size_t n) {
    return signal_.wait([&] { return datagrams_.size() >= n; });
  }
  std::vector<Bytes> datagrams() {
    return signal_.read([&] { return datagrams_; });
  }
  std::set<std::thread::id> threads() {
    return signal_.read([&] { return threads_; });
  }

 private:
  Signal signal_;
  std::vector<Bytes> datagrams_;
  std::set<std::thread::id> threads_;
};

// A body as the service sends it over UDP: a u32 command id, then bytes.
Bytes body(uint32_t command, size_t size, uint8_t fill) {
  Bytes b(size, fill);
  for (size_t i = 0; i < 4 && i < size; ++i) b[i] = static_cast<uint8_t>(command >> (8 * i));
  return b;
}

// Sends `bytes` to 127.0.0.1:port from a socket bound to `from` (loopback
// answers for the whole of 127/8, so 127.0.0.2 is a second local host).
void send_from(const char* from, uint16_t port, const Bytes& bytes) {
  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::make_address_v4(from), 0));
  s.send_to(asio::buffer(bytes), asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port));
}

// True when nobody holds the port: we can bind it ourselves.
bool port_free(uint16_t port) {
  asio::io_context io;
  asio::ip::udp::socket s(io);
  std::error_code ec;
  s.open(asio::ip::udp::v4(), ec);
  s.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port), ec);
  return !ec;
}

uint16_t pick_free_port() {
  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
  return s.local_endpoint().port();
}

bool library_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(UdpSocketHelper::kLibraryFile) != std::string::npos) return true;
  return false;
}

class UdpSocketTest : public ::testing::Test {
 protected:
  void TearDown() override {
    helper_.CloseInstance();
    platform::replace_settings(platform::Settings());
  }

  // Loads the library with these settings and switches the socket on.
  platform::RefPtr<IUdpSocket> activate(std::string_view hosts, std::string_view port) {
    platform::replace_settings(platform::Settings().with("Udp", "Hosts", hosts).with("Udp", "Port", port));
    EXPECT_TRUE(helper_.CreateInstance());
    auto socket = helper_.GetInterface().load();
    if (!socket) return socket;
    socket->SetRecvEvent(&Received::on_datagram, &received_);
    socket->SetActive(1);
    return socket;
  }
  platform::RefPtr<IUdpSocket> activate(std::string_view hosts) {
    return activate(hosts, std::to_string(port_));
  }

  const uint16_t port_ = pick_free_port();
  UdpSocketHelper helper_;
  Received received_;
};

}  // namespace

TEST_F(UdpSocketTest, DatagramsFromAListedHostArriveWholeInOrderOnOneThread) {
  auto socket = activate("127.0.0.1");
  ASSERT_TRUE(socket);
  EXPECT_FALSE(port_free(port_));

  const Bytes chat = body(166, 300, 0x41);
  const Bytes largest = body(166, 1024, 0x42);
  const Bytes tiny = {1, 2};
  send_from("127.0.0.1", port_, chat);
  send_from("127.0.0.1", port_, largest);
  send_from("127.0.0.1", port_, tiny);
  ASSERT_TRUE(received_.wait_count(3));
  EXPECT_EQ(received_.datagrams(), (std::vector<Bytes>{chat, largest, tiny}));
  const auto threads = received_.threads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// Each row sends first from a host that must be dropped, then from one that
// must get through: only the second may arrive.
TEST_F(UdpSocketTest, DatagramsFromOtherHostsAreDropped) {
  struct Case {
    std::string_view hosts;
    const char* accepted;
    const char* refused;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.2"},
      {"localhost", "127.0.0.1", "127.0.0.2"},
      {" nosuch.invalid , 127.0.0.2 ,", "127.0.0.2", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hosts));
    Received received;
    platform::replace_settings(
        platform::Settings().with("Udp", "Hosts", c.hosts).with("Udp", "Port", std::to_string(port_)));
    ASSERT_TRUE(helper_.CreateInstance());
    auto socket = helper_.GetInterface().load();
    socket->SetRecvEvent(&Received::on_datagram, &received);
    socket->SetActive(1);
    const Bytes stranger = body(166, 64, 0x66);
    const Bytes friendly = body(166, 64, 0x77);
    send_from(c.refused, port_, stranger);
    send_from(c.accepted, port_, friendly);
    ASSERT_TRUE(received.wait_count(1));
    socket->SetActive(0);
    EXPECT_EQ(received.datagrams(), std::vector<Bytes>{friendly});
  }
}

TEST_F(UdpSocketTest, DatagramsOver1024BytesAreDropped) {
  auto socket = activate("127.0.0.1");
  ASSERT_TRUE(socket);
  const Bytes oversize = body(166, 1025, 0x55);
  const Bytes huge = body(166, 60000, 0x56);
  const Bytes fits = body(166, 1024, 0x57);
  send_from("127.0.0.1", port_, oversize);
  send_from("127.0.0.1", port_, huge);
  send_from("127.0.0.1", port_, fits);
  ASSERT_TRUE(received_.wait_count(1));
  socket->SetActive(0);
  EXPECT_EQ(received_.datagrams(), std::vector<Bytes>{fits});
}

TEST_F(UdpSocketTest, WithoutHostsOrPortNothingIsBound) {
  const std::string port = std::to_string(port_);
  struct Case {
    std::string_view hosts;
    std::string port;
  };
  const Case cases[] = {
      {"", port},                 // the default
      {"127.0.0.1", ""},          // the default
      {" , ", port},              // no entry
      {"nosuch.invalid", port},   // nothing resolves
      {"127.0.0.1", "0"},         // not a port
      {"127.0.0.1", "65536"},     //
      {"127.0.0.1", port + "x"},  //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hosts) + " / " + std::string(c.port));
    auto socket = activate(c.hosts, c.port);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(port_free(port_));
    socket->SetActive(0);
  }
  // The defaults table leaves both empty.
  platform::replace_settings(platform::Settings());
  ASSERT_TRUE(helper_.CreateInstance());
  helper_.GetInterface().load()->SetActive(1);
  EXPECT_TRUE(port_free(port_));
}

TEST_F(UdpSocketTest, SwitchingOffClosesTheSocketAndStopsTheReceiver) {
  auto socket = activate("127.0.0.1");
  ASSERT_TRUE(socket);
  socket->SetActive(1);  // already on: nothing changes
  send_from("127.0.0.1", port_, body(166, 16, 1));
  ASSERT_TRUE(received_.wait_count(1));

  socket->SetActive(0);
  socket->SetActive(0);
  {
    // The port is ours now; a datagram sent to it comes here, not to the receiver.
    asio::io_context io;
    asio::ip::udp::socket mine(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), port_));
    send_from("127.0.0.1", port_, body(166, 16, 2));
    Bytes got(64);
    size_t n = 0;
    mine.async_receive(asio::buffer(got), [&](const std::error_code& ec, size_t size) { n = ec ? 0 : size; });
    io.run_for(transport::testing::kLimit);
    EXPECT_EQ(n, 16u);
  }
  EXPECT_EQ(received_.datagrams().size(), 1u);

  // On again: a new receive thread.
  socket->SetActive(1);
  send_from("127.0.0.1", port_, body(166, 16, 3));
  ASSERT_TRUE(received_.wait_count(2));
  EXPECT_EQ(received_.datagrams().back(), body(166, 16, 3));
}

TEST_F(UdpSocketTest, AHeldSocketKeepsTheLibraryUntilItIsReleased) {
  auto socket = activate("127.0.0.1");
  ASSERT_TRUE(socket);
  EXPECT_TRUE(helper_.CloseInstance());
  EXPECT_TRUE(helper_.GetInterface().empty());
  // Another thread still holds the socket: its code must stay loaded.
  EXPECT_TRUE(library_mapped());
  send_from("127.0.0.1", port_, body(166, 16, 4));
  ASSERT_TRUE(received_.wait_count(1));
  socket->SetActive(0);
  socket.reset();
  EXPECT_FALSE(library_mapped());
}

TEST_F(UdpSocketTest, ReleasingAnActiveSocketStopsIt) {
  auto socket = activate("127.0.0.1");
  ASSERT_TRUE(socket);
  socket.reset();
  helper_.CloseInstance();
  EXPECT_TRUE(port_free(port_));
  EXPECT_FALSE(library_mapped());
}

TEST(UdpLibrary, TheExportReleasesWhatTheVariableHeld) {
  auto library = platform::Library::open(platform::program_folder(), UdpSocketHelper::kLibraryFile);
  ASSERT_TRUE(library);
  auto* create = library->function<engine::CreateUdpMsgSocketFn>(UdpSocketHelper::kExport);
  ASSERT_NE(create, nullptr);
  IUdpSocket* variable = nullptr;
  create(&variable);
  ASSERT_NE(variable, nullptr);
  IUdpSocket* first = variable;
  first->AddRef();  // ours, so it outlives the call
  create(&variable);
  EXPECT_NE(variable, first);
  EXPECT_EQ(first->Release(), 0u);  // the variable's reference was already given back
  EXPECT_EQ(variable->SendTo(0x0100007F, 1, "x", 1, 0), -1);
  create(nullptr);  // no variable: nothing happens
  variable->Release();
}

TEST(UdpLibrary, AMissingLibraryOrExportLeavesNoSocketAndIsNoError) {
  const fs::path bin = platform::program_folder();
  testing_support::TempDir folder;
  platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", folder.path().string()));
  UdpSocketHelper helper;
  EXPECT_FALSE(helper.CreateInstance());
  EXPECT_TRUE(helper.GetInterface().empty());

  // A library of that name without the export.
  fs::create_symlink(bin / "libplatform.so", folder.path() / UdpSocketHelper::kLibraryFile);
  EXPECT_FALSE(helper.CreateInstance());
  EXPECT_TRUE(helper.GetInterface().empty());
  EXPECT_TRUE(helper.CloseInstance());
  platform::replace_settings(platform::Settings());
}
