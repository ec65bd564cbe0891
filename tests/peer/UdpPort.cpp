/*
 * Opens a non-blocking UDP socket and an eventfd, then runs one thread that polls both: waiting
 * datagrams are drained into the handler, and a write to the eventfd ends the loop. Sending uses
 * the same socket from the caller's thread. sent_ rises before the system call and handled_ after
 * the handler returns or throws, so the two can be compared to see what is still in flight. The
 * constructor starts the thread last, and the destructor joins it before closing the descriptors.
 */
#include "tests/peer/UdpPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "tests/peer/Body.h"

namespace fakepeer {

namespace {

in_addr addr_of(uint32_t ip) {
  in_addr a{};
  auto* b = reinterpret_cast<uint8_t*>(&a.s_addr);
  // Written byte by byte because s_addr is in network order: 0x0100007F puts 127, 0, 0, 1 in
  // memory on any host.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(ip >> (8 * i));
  return a;
}

uint32_t ip_of(const in_addr& a) {
  const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

UdpPort::UdpPort(Handler handler, const std::string& ip) : handler_(std::move(handler)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0 || wake_ < 0) {
    if (fd_ >= 0) ::close(fd_);
    if (wake_ >= 0) ::close(wake_);
    throw std::runtime_error("UdpPort: socket");
  }
  // Room for bursts: a key frame's slices and the audio around them.
  const int buffer = 1 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = addr_of(ip_value(ip));
  socklen_t len = sizeof a;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd_);
    ::close(wake_);
    throw std::runtime_error("UdpPort: cannot bind " + ip);
  }
  // The bind asked for port 0, so the real port is known only after getsockname has overwritten a.
  local_ = {ip_of(a.sin_addr), ntohs(a.sin_port)};
  thread_ = std::thread([this] { run(); });
}

void UdpPort::stop() {
  // Lets the destructor call this again after an owner's own stop.
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  thread_.join();
}

UdpPort::~UdpPort() {
  stop();
  ::close(fd_);
  ::close(wake_);
}

bool UdpPort::send_to(const Endpoint& to, std::span<const uint8_t> datagram) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = addr_of(to.ip);
  a.sin_port = htons(to.port);
  // Counted before it can arrive, so a count of what is in flight is never low.
  ++sent_;
  const ssize_t n = ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (n < 0) {
    // Nothing left, so the count is taken back; otherwise handled_ could never catch up with it.
    --sent_;
    return false;
  }
  return true;
}

void UdpPort::run() {
  std::vector<uint8_t> buf(65536);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the socket, so datagrams still queued at a stop may go unhandled.
    if (fds[1].revents != 0) return;
    for (;;) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) break;  // EAGAIN: wait again
      try {
        handler_({ip_of(from.sin_addr), ntohs(from.sin_port)}, std::span<const uint8_t>(buf.data(), size_t(n)));
      } catch (...) {
        // A failing fake handler loses this datagram only.
      }
      ++handled_;
    }
  }
}

}  // namespace fakepeer
