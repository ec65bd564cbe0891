#include "tests/peer/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fakepeer::test {
namespace {

int open_connection(uint16_t port, int& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  error = 0;
  return fd;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

RawClient::RawClient(uint16_t port) {
  int error = 0;
  fd_ = open_connection(port, error);
  if (fd_ < 0)
    throw std::runtime_error("connect to port " + std::to_string(port) + ": " + std::strerror(error));
}

RawClient::~RawClient() {
  close();
}

int RawClient::try_connect(uint16_t port) {
  int error = 0;
  const int fd = open_connection(port, error);
  if (fd >= 0) ::close(fd);
  return error;
}

void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawClient::send(const Bytes& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

bool RawClient::dribble(const Bytes& bytes) {
  for (uint8_t b : bytes) {
    if (!send(Bytes{b})) return false;
  }
  return true;
}

bool RawClient::fill(std::chrono::steady_clock::time_point deadline) {
  if (eof_) return false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    uint8_t chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.insert(buffer_.end(), chunk, chunk + n);
    return true;
  }
}

std::optional<RawFrame> RawClient::read_frame(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (buffer_.size() >= kHeaderSize) {
      const uint32_t len = le32(buffer_.data() + 24);
      if (buffer_.size() >= kHeaderSize + len) {
        RawFrame f;
        const uint8_t* h = buffer_.data();
        f.header = Header{le32(h), le32(h + 4), le32(h + 8), le32(h + 12), le32(h + 16), le32(h + 20), len};
        f.body.assign(buffer_.begin() + kHeaderSize, buffer_.begin() + std::ptrdiff_t(kHeaderSize + len));
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(kHeaderSize + len));
        return f;
      }
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

bool RawClient::wait_closed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!eof_) {
    if (!fill(deadline) && !eof_) return false;
    buffer_.clear();
  }
  return true;
}

}  // namespace fakepeer::test
