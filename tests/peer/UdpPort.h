// A loopback datagram socket for the fake media peers: bound to an
// ephemeral port on a 127.x address, with its own receive thread that hands
// every datagram to the handler given at construction. Counts what it sent
// and what its handler finished with, so a test can wait until nothing is
// in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

namespace fakepeer {

// An IPv4 address as the media messages carry it (first octet lowest) and a
// port in host order.
struct Endpoint {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
  auto operator<=>(const Endpoint&) const = default;
};

class UdpPort {
 public:
  using Handler = std::function<void(const Endpoint& from, std::span<const uint8_t> datagram)>;

  // Throws std::runtime_error when the address cannot be bound.
  explicit UdpPort(Handler handler, const std::string& ip = "127.0.0.1");
  ~UdpPort();
  UdpPort(const UdpPort&) = delete;
  UdpPort& operator=(const UdpPort&) = delete;

  Endpoint local() const { return local_; }
  // Stops the receive thread (joined); the handler is not called again.
  // Owners stop every port before freeing any, since handlers use them.
  void stop();
  // One datagram; false when the system refused it.
  bool send_to(const Endpoint& to, std::span<const uint8_t> datagram);

  uint64_t sent() const { return sent_.load(); }
  uint64_t handled() const { return handled_.load(); }

 private:
  void run();

  const Handler handler_;
  int fd_ = -1;
  int wake_ = -1;
  Endpoint local_;
  std::atomic<uint64_t> sent_{0};
  std::atomic<uint64_t> handled_{0};
  std::thread thread_;
};

}  // namespace fakepeer
