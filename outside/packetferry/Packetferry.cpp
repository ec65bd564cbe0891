// A receive-only datagram socket. It listens on the port of the setting
// Udp/Port and hands every datagram of at most 1024 bytes that comes from a
// host named in Udp/Hosts (comma-separated IPv4 addresses or host names,
// resolved when the socket is switched on) to the receiver, on its one
// receive thread. Datagrams from anywhere else reach nobody: what arrives
// here is dispatched like a body from the room server. With either setting
// empty nothing is bound and switching on does nothing.

#include <array>
#include <asio.hpp>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/include/UdpSocketInf.h"
#include "platform/Settings.h"

namespace {

constexpr size_t kMaxDatagram = 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Every IPv4 address the entries of `hosts` name; entries that do not
// resolve add nothing.
std::set<asio::ip::address_v4> resolve_hosts(asio::io_context& io, std::string_view hosts) {
  std::set<asio::ip::address_v4> out;
  asio::ip::udp::resolver resolver(io);
  while (!hosts.empty()) {
    const size_t comma = hosts.find(',');
    const std::string_view entry = trim(hosts.substr(0, comma));
    hosts = comma == std::string_view::npos ? std::string_view{} : hosts.substr(comma + 1);
    if (entry.empty()) continue;
    std::error_code ec;
    const auto found = resolver.resolve(asio::ip::udp::v4(), std::string(entry), "", ec);
    if (ec) continue;
    for (const auto& e : found) {
      if (e.endpoint().address().is_v4()) out.insert(e.endpoint().address().to_v4());
    }
  }
  return out;
}

std::optional<uint16_t> parse_port(std::string_view text) {
  text = trim(text);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<uint16_t>(value);
}

class UdpMsgSocket final : public platform::RefCounted<engine::IUdpSocket> {
 public:
  ~UdpMsgSocket() override { stop(); }

  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}

  // Not to be called from the receiver: switching off joins its thread.
  void SetActive(int32_t active) override {
    std::lock_guard lock(control_);
    if (active != 0) {
      start();
    } else {
      stop();
    }
  }

  void SetRecvEvent(engine::UdpRecvFn receiver, void* context) override {
    std::lock_guard lock(receiver_mutex_);
    receiver_ = receiver;
    context_ = context;
  }

  // Receive-only: nothing is sent.
  int32_t SendTo(uint32_t, uint16_t, const void*, int32_t, int32_t) override { return -1; }

 private:
  // One switched-on period: the bound socket and its receive thread.
  struct Session {
    asio::io_context io;
    asio::ip::udp::socket socket{io};
    std::set<asio::ip::address_v4> hosts;
    asio::ip::udp::endpoint sender;
    // Large enough for any datagram, so an oversized one is seen whole and
    // dropped rather than cut to a plausible prefix.
    std::array<uint8_t, 65536> buffer{};
    std::thread thread;
  };

  void start() {
    if (session_) return;
    const auto settings = platform::settings();
    const std::optional<uint16_t> port = parse_port(settings->string("Udp", "Port"));
    if (!port) return;
    auto session = std::make_unique<Session>();
    session->hosts = resolve_hosts(session->io, settings->string("Udp", "Hosts"));
    if (session->hosts.empty()) return;
    std::error_code ec;
    session->socket.open(asio::ip::udp::v4(), ec);
    if (!ec) session->socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), *port), ec);
    if (ec) return;
    receive(*session);
    Session* s = session.get();
    session->thread = std::thread([s] { s->io.run(); });
    session_ = std::move(session);
  }

  void stop() {
    if (!session_) return;
    session_->io.stop();
    session_->thread.join();
    session_.reset();  // closes the socket
  }

  void receive(Session& s) {
    s.socket.async_receive_from(asio::buffer(s.buffer), s.sender,
                                [this, &s](const std::error_code& ec, size_t n) {
                                  if (ec == asio::error::operation_aborted) return;
                                  if (!ec && n <= kMaxDatagram && s.sender.address().is_v4() &&
                                      s.hosts.count(s.sender.address().to_v4()) != 0)
                                    deliver(s.buffer.data(), n);
                                  receive(s);
                                });
  }

  void deliver(const uint8_t* bytes, size_t length) {
    engine::UdpRecvFn receiver = nullptr;
    void* context = nullptr;
    {
      std::lock_guard lock(receiver_mutex_);
      receiver = receiver_;
      context = context_;
    }
    if (receiver != nullptr) receiver(context, static_cast<int32_t>(length), bytes);
  }

  std::mutex control_;  // SetActive against itself; never taken on the receive thread
  std::unique_ptr<Session> session_;
  std::mutex receiver_mutex_;  // held only to copy the receiver
  engine::UdpRecvFn receiver_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace

// Stores a new socket into *socket with one reference for the caller and
// releases what the variable held.
extern "C" __attribute__((visibility("default"))) void CreateUdpMsgSocket(engine::IUdpSocket** socket) {
  if (socket == nullptr) return;
  engine::IUdpSocket* old = std::exchange(*socket, platform::make_ref<UdpMsgSocket>().detach());
  if (old != nullptr) old->Release();
}
