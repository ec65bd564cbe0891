#pragma once

// A plain blocking UDP socket for tests: the other end of the layer under
// test, written with the system calls directly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace avnet_test {

// "a.b.c.d" as the layer carries it: first octet lowest.
inline uint32_t ip_of(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

class RawUdp {
 public:
  explicit RawUdp(const char* bind_ip = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, bind_ip, &a.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RawUdp() { ::close(fd_); }
  RawUdp(const RawUdp&) = delete;
  RawUdp& operator=(const RawUdp&) = delete;

  uint16_t port() const { return port_; }

  void send_to(uint16_t port, const std::vector<uint8_t>& d, const char* ip = "127.0.0.1") const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

  // One datagram within `ms`, with its source port; nullopt on time-out.
  std::optional<std::vector<uint8_t>> receive(int ms = 10000, uint16_t* from_port = nullptr) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return std::nullopt;
    std::vector<uint8_t> buf(65536);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return std::nullopt;
    if (from_port) *from_port = ntohs(a.sin_port);
    buf.resize(static_cast<size_t>(n));
    return buf;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Datagrams collected on another thread, with a wait for a count.
struct Inbox {
  struct Item {
    uint32_t ip;
    uint16_t port;
    std::vector<uint8_t> bytes;
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<Item> items;

  void add(uint32_t ip, uint16_t port, const uint8_t* p, int32_t n) {
    std::lock_guard lock(m);
    items.push_back({ip, port, {p, p + n}});
    cv.notify_all();
  }
  bool wait_for(size_t count) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return items.size() >= count; });
  }
  std::vector<Item> snapshot() {
    std::lock_guard lock(m);
    return items;
  }
};

}  // namespace avnet_test
