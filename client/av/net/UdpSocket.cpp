#include "client/av/net/UdpSocket.h"

#include "client/av/net/ThreadNames.h"

#include <asio.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace avnet {

namespace {

// The IP as the layer carries it: the bytes of the network-order address,
// first octet lowest.
uint32_t ip_from_addr(const in_addr& a) {
  const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

in_addr addr_from_ip(uint32_t ip) {
  in_addr a{};
  auto* b = reinterpret_cast<uint8_t*>(&a.s_addr);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(ip >> (8 * i));
  return a;
}

}  // namespace

struct UdpSocket::Session {
  int fd = -1;
  int event = -1;
  std::atomic<bool> stop{false};
  ~Session() {
    if (fd >= 0) ::close(fd);
    if (event >= 0) ::close(event);
  }
  void signal() const {
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(event, &one, sizeof one);
  }
};

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() {
  try {
    SetActive(false);
  } catch (...) {
  }
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

std::string UdpSocket::format(const char* text, int code) {
  char buf[256];
  std::snprintf(buf, sizeof buf, text, code);
  return buf;
}

int UdpSocket::fail(TUDPErrorType type, int code, const char* text) {
  int c = code;
  if (on_error_) on_error_(*this, type, c);
  if (c == 0) return 0;  // the handler took it
  throw TUDPException(format(text, c));
}

bool UdpSocket::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

uint16_t UdpSocket::Port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

void UdpSocket::SetPort(uint16_t port) {
  std::lock_guard lock(mutex_);
  port_ = port;
}

bool UdpSocket::on_receive_thread() const { return receive_thread_id_.load() == std::this_thread::get_id(); }

void UdpSocket::SetActive(bool on) {
  if (!on) {
    std::shared_ptr<Session> s;
    std::thread t;
    {
      std::lock_guard lock(mutex_);
      // On its own thread the loop ends after the handler and is joined
      // later: by the next activation, or by a deactivation from another
      // thread even when the socket is already closed.
      if (!on_receive_thread() && thread_.joinable()) t = std::move(thread_);
      if (active_) {
        active_ = false;
        s = std::move(session_);
      }
    }
    if (s) {
      std::unique_lock io(io_);
      fd_ = -1;
    }
    if (s) {
      s->stop = true;
      s->signal();
    }
    if (t.joinable()) t.join();
    return;
  }

  std::thread old;
  {
    std::lock_guard lock(mutex_);
    if (active_) return;
    old = std::move(thread_);
  }
  if (old.joinable()) {
    if (old.get_id() == std::this_thread::get_id()) {
      old.detach();  // its session is stopped; it ends when this handler returns
    } else {
      old.join();
    }
  }

  asio::error_code ec;
  {
    std::lock_guard lock(mutex_);
    if (active_) return;
    activate_locked(ec);
  }
  if (ec) fail(TUDPErrorType::utInit, ec.value(), "初始化套接字发生错误，错误码是%d");
}

void UdpSocket::activate_locked(std::error_code& ec) {
  auto s = std::make_shared<Session>();
  asio::io_context io;
  asio::ip::udp::socket sock(io);
  sock.open(asio::ip::udp::v4(), ec);
  if (!ec) sock.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) sock.set_option(asio::socket_base::broadcast(broadcast_.load()), ec);
  if (!ec) sock.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port_), ec);
  uint16_t bound = 0;
  if (!ec) bound = sock.local_endpoint(ec).port();
  if (!ec) s->fd = sock.release(ec);
  if (ec) return;
  port_ = bound;
  const int flags = ::fcntl(s->fd, F_GETFL);
  bool ok = flags >= 0 && ::fcntl(s->fd, F_SETFL, flags | O_NONBLOCK) == 0;
  ok = ok && ::setsockopt(s->fd, SOL_SOCKET, SO_SNDBUF, &send_buf_, sizeof send_buf_) == 0;
  ok = ok && ::setsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &recv_buf_, sizeof recv_buf_) == 0;
  if (ok) {
    s->event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ok = s->event >= 0;
  }
  if (!ok) throw TUDPException("建立监听线程发生错误!");  // the session closes what was opened
  try {
    thread_ = std::thread([this, s, tag = CurrentMediaThreadTag()] {
      NameMediaThread(tag, "udp");
      run(s);
    });
  } catch (const std::system_error&) {
    throw TUDPException("建立监听线程发生错误!");
  }
  {
    std::unique_lock io_lock(io_);
    fd_ = s->fd;
  }
  session_ = std::move(s);
  active_ = true;
}

void UdpSocket::run(std::shared_ptr<Session> s) {
  receive_thread_id_.store(std::this_thread::get_id());
  pollfd p[2] = {{s->fd, POLLIN, 0}, {s->event, POLLIN, 0}};
  while (!s->stop.load()) {
    p[0].revents = p[1].revents = 0;
    const int r = ::poll(p, 2, timeout_.load());
    if (s->stop.load()) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) {
      if (on_timeout_) {
        try {
          on_timeout_();
        } catch (...) {
        }
      }
      continue;
    }
    if (p[1].revents != 0) break;
    if (p[0].revents != 0 && on_data_read_) {
      try {
        on_data_read_();
      } catch (...) {
      }
    }
  }
}

int UdpSocket::SendBuf(const void* buf, int32_t size, uint16_t port, uint32_t ip) {
  if (port == 0 || size > kMaxDatagram || size < 0) return 0;
  if (ip == 0xFFFFFFFFu) throw TUDPException("无效的远程主机地址!");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = addr_from_ip(ip);
  int err = 0;
  {
    std::shared_lock io(io_);
    if (fd_ < 0) return 0;
    const ssize_t n = ::sendto(fd_, buf, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                               sizeof to);
    if (n >= 0) return 1;
    err = errno;
  }
  if (err == EAGAIN || err == EWOULDBLOCK) return 0;
  return fail(TUDPErrorType::utSend, err, "发送数据时出错。错误码是%d");
}

int UdpSocket::RecvBuf(void* buf, int32_t size, uint16_t& port, uint32_t& ip) {
  sockaddr_in from{};
  socklen_t len = sizeof from;
  int err = 0;
  {
    std::shared_lock io(io_);
    if (fd_ < 0) return 0;
    const ssize_t n = ::recvfrom(fd_, buf, static_cast<size_t>(size > 0 ? size : 0), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n >= 0) {
      port = ntohs(from.sin_port);
      ip = ip_from_addr(from.sin_addr);
      return static_cast<int>(n);
    }
    err = errno;
  }
  if (err == EAGAIN || err == EWOULDBLOCK || err == ECONNREFUSED) return 0;
  return fail(TUDPErrorType::utRecv, err, "接收数据出错。错误码是%d");
}

int UdpSocket::SendBufSize() const {
  std::lock_guard lock(mutex_);
  return send_buf_;
}

int UdpSocket::RecvBufSize() const {
  std::lock_guard lock(mutex_);
  return recv_buf_;
}

void UdpSocket::SetSendBufSize(int bytes) {
  std::lock_guard lock(mutex_);
  if (bytes == send_buf_) return;
  send_buf_ = bytes;
  std::shared_lock io(io_);
  if (fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) {
    throw TUDPException(format("设置发送缓冲区错误。错误码是%d", errno));
  }
}

void UdpSocket::SetRecvBufSize(int bytes) {
  std::lock_guard lock(mutex_);
  if (bytes == recv_buf_) return;
  recv_buf_ = bytes;
  std::shared_lock io(io_);
  if (fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
    throw TUDPException(format("设置接收缓冲区出错。错误码是%d", errno));
  }
}

}  // namespace avnet
