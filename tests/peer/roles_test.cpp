#include "tests/peer/Builders.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/RawClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace fakepeer {
namespace {

using test::kWait;
using test::RawClient;

TEST(Roles, EachRoleListensOnItsOwnPort) {
  FakeService service;
  const std::vector<std::string> names = {kBalancer, kIm, room("silent"), room("live")};
  std::set<uint16_t> ports;
  for (const auto& name : names) ports.insert(service.add_role(name));
  EXPECT_EQ(ports.size(), names.size());
  EXPECT_EQ(ports.count(0), 0u);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RawClient::try_connect(service.port(name)), 0);
    EXPECT_TRUE(service.wait_connections(name, 1, kWait));
  }
  EXPECT_EQ(service.roles().size(), names.size());
  EXPECT_THROW(service.add_role(kIm), std::invalid_argument);
  EXPECT_THROW(service.port("media"), std::invalid_argument);
}

TEST(Roles, TheProxyAnswerNamesTheImListener) {
  FakeService service;
  service.add_role(kBalancer);
  const uint16_t im_port = service.add_role(kIm);
  service.scripts_in_order(kBalancer,
                           {Script().expect(286).send(im_proxy_ans({.first = {"127.0.0.1", im_port}}))});
  service.scripts_in_order(kIm, {Script().expect(5)});

  RawClient balancer(service.port(kBalancer));
  Body ask(4);
  ask.u32(0, 286);
  ASSERT_TRUE(balancer.send(ask.packet()));
  const auto frame = balancer.read_frame(kWait);
  ASSERT_TRUE(frame);
  const BodyView v(frame->body);
  EXPECT_EQ(v.ip(4), "127.0.0.1");
  ASSERT_EQ(v.port(8), im_port);

  RawClient im(v.port(8));
  Body login(284);
  login.u32(0, 5);
  ASSERT_TRUE(im.send(login.packet()));
  ASSERT_TRUE(service.wait_results(2, kWait));
  for (const auto& r : service.results()) EXPECT_TRUE(r.ok) << r;
}

TEST(Roles, StopListeningThenListenAgainOnTheSamePort) {
  FakeService service;
  const uint16_t port = service.add_role(room("live"));
  RawClient before(port);  // a live connection survives the stop
  ASSERT_TRUE(service.wait_connections(room("live"), 1, kWait));
  service.stop_listening(room("live"));
  EXPECT_EQ(RawClient::try_connect(port), ECONNREFUSED);
  EXPECT_EQ(service.listen_again(room("live")), port);
  EXPECT_EQ(RawClient::try_connect(port), 0);
  EXPECT_TRUE(service.wait_connections(room("live"), 2, kWait));
  EXPECT_TRUE(before.send(heart_packet()));
}

TEST(Roles, DropClosesEveryConnectionOfTheRoleNow) {
  FakeService service;
  service.add_role(room("live"));
  service.add_role(room("silent"));
  RawClient a(service.port(room("live")));
  RawClient b(service.port(room("live")));
  RawClient other(service.port(room("silent")));
  ASSERT_TRUE(service.wait_connections(room("live"), 2, kWait));
  ASSERT_TRUE(service.wait_connections(room("silent"), 1, kWait));
  service.drop(room("live"));
  EXPECT_TRUE(a.wait_closed(kWait));
  EXPECT_TRUE(b.wait_closed(kWait));
  EXPECT_FALSE(other.wait_closed(std::chrono::milliseconds(50)));
  // The listener stays: the room is reachable again.
  EXPECT_EQ(RawClient::try_connect(service.port(room("live"))), 0);
}

TEST(Roles, ClosedPortRefuses) {
  FakeService service;
  const uint16_t port = service.closed_port();
  EXPECT_NE(port, 0);
  EXPECT_EQ(service.closed_port(), port);
  EXPECT_EQ(RawClient::try_connect(port), ECONNREFUSED);
}

TEST(Roles, SilentPortNeitherAcceptsNorRefuses) {
  FakeService service;
  const uint16_t port = service.silent_port();
  EXPECT_NE(port, 0);
  EXPECT_EQ(service.silent_port(), port);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    EXPECT_TRUE(rc != 0 && errno == EINPROGRESS) << std::strerror(errno);
    // A loopback connect ends in microseconds either way; this one does not.
    pollfd p{fd, POLLOUT, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "the connect ended (revents " << p.revents << ")";
    ::close(fd);
  }
}

TEST(Roles, AGivenPortIsUsed) {
  uint16_t port = 0;
  {
    FakeService probe;  // find a port that is free now
    port = probe.add_role("probe");
  }
  FakeService service;
  EXPECT_EQ(service.add_role(kIm, port), port);
  EXPECT_EQ(RawClient::try_connect(port), 0);
}

}  // namespace
}  // namespace fakepeer
