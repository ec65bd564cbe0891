#pragma once

// Helpers of the socket tests: a small TCP server on 127.0.0.1 with its own
// io_context and thread, a sink that records every callback with its thread,
// a log that keeps its lines, and waits on predicates with a limit.

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/include/ClientSocketInf.h"
#include "engine/transport/TcpClient.h"
#include "engine/transport/TransportLog.h"

namespace transport::testing {

inline constexpr std::chrono::seconds kLimit{10};

// A mutex and condition variable for "wait until this holds, at most kLimit".
class Signal {
 public:
  // Notifies under the lock, so a waiter that then destroys the Signal
  // cannot do so while the notifier still touches it.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(m_);
    change();
    cv_.notify_all();
  }
  template <class Pred>
  bool wait(Pred&& pred, std::chrono::milliseconds limit = kLimit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, pred);
  }
  template <class F>
  auto read(F&& f) {
    std::lock_guard lock(m_);
    return f();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
};

// ---------------------------------------------------------------------- sink

struct SinkEvent {
  enum Kind { kConnect, kRead, kClose, kReconnect } kind;
  int32_t code = 0;
  std::u16string text;
  std::vector<uint8_t> data;
  bool by_server = false;
  uint8_t type = 0;
  engine::IClientSocket* socket = nullptr;
  std::thread::id thread;
  bool on_io_thread = false;
};

class RecordingSink final : public platform::RefCounted<engine::IClientSocketSink> {
 public:
  static platform::RefPtr<RecordingSink> create() { return platform::make_ref<RecordingSink>(); }

  // Actions run inside OnSocketRead and OnSocketClose (after recording),
  // given the socket pointer the call was handed.
  void set_on_read(std::function<void(engine::IClientSocket*)> fn) {
    signal_.update([&] { on_read_ = std::move(fn); });
  }
  void set_on_close(std::function<void(engine::IClientSocket*)> fn) {
    signal_.update([&] { on_close_ = std::move(fn); });
  }
  // An action run inside OnReConnectRoom (after recording); any thread may set it.
  void set_on_reconnect(std::function<void(uint8_t)> fn) {
    signal_.update([&] { on_reconnect_ = std::move(fn); });
  }

  bool OnSocketConnect(int32_t code, const char16_t* text, engine::IClientSocket* socket) override {
    record({SinkEvent::kConnect, code, text ? std::u16string(text) : u"", {}, false, 0, socket});
    return true;
  }
  bool OnSocketRead(const void* buffer, uint16_t size, engine::IClientSocket* socket) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    record({SinkEvent::kRead, 0, {}, std::vector<uint8_t>(p, p + size), false, 0, socket});
    auto fn = signal_.read([&] { return on_read_; });
    if (fn) fn(socket);
    return true;
  }
  bool OnSocketClose(engine::IClientSocket* socket, bool by_server) override {
    record({SinkEvent::kClose, 0, {}, {}, by_server, 0, socket});
    auto fn = signal_.read([&] { return on_close_; });
    if (fn) fn(socket);
    return true;
  }
  void OnReConnectRoom(uint8_t type) override {
    record({SinkEvent::kReconnect, 0, {}, {}, false, type, nullptr});
    auto fn = signal_.read([&] { return on_reconnect_; });
    if (fn) fn(type);
  }

  std::vector<SinkEvent> events() {
    return signal_.read([&] { return events_; });
  }
  size_t count(SinkEvent::Kind kind) {
    return signal_.read([&] { return count_locked(kind); });
  }
  bool wait_count(SinkEvent::Kind kind, size_t n) {
    return signal_.wait([&] { return count_locked(kind) >= n; });
  }
  std::vector<SinkEvent> of(SinkEvent::Kind kind) {
    std::vector<SinkEvent> out;
    for (auto& e : events())
      if (e.kind == kind) out.push_back(e);
    return out;
  }

 private:
  size_t count_locked(SinkEvent::Kind kind) const {
    size_t n = 0;
    for (const auto& e : events_) n += e.kind == kind;
    return n;
  }
  void record(SinkEvent e) {
    e.thread = std::this_thread::get_id();
    e.on_io_thread = TcpClient::is_io_thread();
    signal_.update([&] { events_.push_back(std::move(e)); });
  }

  Signal signal_;
  std::vector<SinkEvent> events_;
  std::function<void(uint8_t)> on_reconnect_;
  std::function<void(engine::IClientSocket*)> on_read_;
  std::function<void(engine::IClientSocket*)> on_close_;
};

// A counted object that is not a sink.
class NotASink final : public platform::RefCounted<platform::IUnknown> {};

// ----------------------------------------------------------------------- log

class RecordingLog final : public TransportLog {
 public:
  void Write(LogLevel, std::string_view text) override {
    signal_.update([&] { lines_.emplace_back(text); });
  }
  std::vector<std::string> lines() {
    return signal_.read([&] { return lines_; });
  }
  bool wait_line(const std::string& part) {
    return signal_.wait([&] {
      for (const auto& l : lines_)
        if (l.find(part) != std::string::npos) return true;
      return false;
    });
  }

 private:
  Signal signal_;
  std::vector<std::string> lines_;
};

// -------------------------------------------------------------------- server

class LoopbackServer {
 public:
  struct Options {
    bool read = true;        // false: a peer that never reads
    int receive_buffer = 0;  // SO_RCVBUF of accepted sockets; 0 = default
  };

  LoopbackServer() : LoopbackServer(Options{}) {}
  explicit LoopbackServer(Options options) : options_(options), acceptor_(io_) {
    const asio::ip::tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(local.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    if (options_.receive_buffer > 0)
      acceptor_.set_option(asio::socket_base::receive_buffer_size(options_.receive_buffer));
    acceptor_.bind(local);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    accept_next();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackServer() {
    asio::post(io_, [this] {
      std::error_code ignored;
      acceptor_.close(ignored);
      for (auto& c : conns_) c->socket.close(ignored);
    });
    io_.stop();
    thread_.join();
  }

  uint16_t port() const { return port_; }

  bool wait_connections(size_t n) {
    return signal_.wait([&] { return conns_.size() >= n; });
  }
  size_t connections() {
    return signal_.read([&] { return conns_.size(); });
  }
  // The packets received on connection `index`, cut by their headers.
  std::vector<std::vector<uint8_t>> packets(size_t index) {
    return signal_.read(
        [&] { return index < conns_.size() ? conns_[index]->packets : decltype(conns_[0]->packets){}; });
  }
  bool wait_packets(size_t index, size_t n) {
    return signal_.wait([&] { return index < conns_.size() && conns_[index]->packets.size() >= n; });
  }
  // Waits until `marker` has arrived on connection `index` and answers the
  // packets that came before it (empty when it never came).
  std::vector<std::vector<uint8_t>> packets_before(size_t index, const std::vector<uint8_t>& marker) {
    std::vector<std::vector<uint8_t>> before;
    signal_.wait([&] {
      if (index >= conns_.size()) return false;
      const auto& got = conns_[index]->packets;
      for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == marker) {
          before.assign(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(i));
          return true;
        }
      }
      return false;
    });
    return before;
  }
  bool wait_closed(size_t index) {
    return signal_.wait([&] { return index < conns_.size() && conns_[index]->peer_closed; });
  }

  // Writes `bytes` on connection `index` (once accepted), in pieces of at
  // most `piece` bytes.
  void send(size_t index, std::vector<uint8_t> bytes, size_t piece = 0) {
    wait_connections(index + 1);
    asio::post(io_, [this, index, bytes = std::move(bytes), piece] {
      if (index >= conns_.size()) return;
      auto& s = conns_[index]->socket;
      std::error_code ec;
      s.set_option(asio::ip::tcp::no_delay(true), ec);
      const size_t step = piece ? piece : bytes.size();
      for (size_t at = 0; at < bytes.size() && !ec; at += step)
        asio::write(s, asio::buffer(bytes.data() + at, std::min(step, bytes.size() - at)), ec);
    });
  }
  void close(size_t index) {
    wait_connections(index + 1);
    asio::post(io_, [this, index] {
      std::error_code ignored;
      if (index < conns_.size()) conns_[index]->socket.close(ignored);
    });
  }

 private:
  struct Conn {
    explicit Conn(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    std::array<uint8_t, 4096> buffer{};
    std::vector<uint8_t> pending;
    std::vector<std::vector<uint8_t>> packets;
    bool peer_closed = false;
  };

  void accept_next() {
    auto conn = std::make_shared<Conn>(io_);
    acceptor_.async_accept(conn->socket, [this, conn](const std::error_code& ec) {
      if (ec) return;
      signal_.update([&] { conns_.push_back(conn); });
      if (options_.read) read(conn);
      accept_next();
    });
  }

  void read(const std::shared_ptr<Conn>& conn) {
    conn->socket.async_read_some(
        asio::buffer(conn->buffer), [this, conn](const std::error_code& ec, size_t n) {
          signal_.update([&] {
            if (ec) {
              conn->peer_closed = true;
              return;
            }
            conn->pending.insert(conn->pending.end(), conn->buffer.begin(), conn->buffer.begin() + n);
            // Header: seven little-endian u32, the last one the body length.
            while (conn->pending.size() >= 28) {
              const size_t len = conn->pending[24] | conn->pending[25] << 8 | conn->pending[26] << 16 |
                                 static_cast<size_t>(conn->pending[27]) << 24;
              if (conn->pending.size() < 28 + len) break;
              conn->packets.emplace_back(conn->pending.begin(), conn->pending.begin() + 28 + len);
              conn->pending.erase(conn->pending.begin(), conn->pending.begin() + 28 + len);
            }
          });
          if (!ec) read(conn);
        });
  }

  Options options_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
  Signal signal_;
  std::vector<std::shared_ptr<Conn>> conns_;  // touched on the server thread, read under signal_
};

// A listener that never accepts, with a backlog of 0: once one connection
// waits in its queue the kernel drops further SYNs, so a connect to it hangs
// until its deadline.
class FullListener {
 public:
  FullListener() : acceptor_(io_) {
    const asio::ip::tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(local.protocol());
    acceptor_.bind(local);
    acceptor_.listen(0);
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

  // Connects until one connect gets no answer: true when the queue is full.
  // A loopback handshake takes microseconds; the limit only bounds the test.
  bool fill() {
    for (int i = 0; i < 8; ++i) {
      auto s = std::make_unique<asio::ip::tcp::socket>(io_);
      bool answered = false;
      s->async_connect(acceptor_.local_endpoint(), [&](const std::error_code&) { answered = true; });
      io_.run_for(std::chrono::milliseconds(300));
      io_.restart();
      fillers_.push_back(std::move(s));
      if (!answered) return true;
    }
    return false;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers_;
};

// A heartbeat as it must look on the wire: 6 at offset 0, zeros elsewhere.
inline bool is_heartbeat(const std::vector<uint8_t>& p) {
  if (p.size() != 28 || p[0] != 6) return false;
  for (size_t i = 1; i < 28; ++i)
    if (p[i] != 0) return false;
  return true;
}

inline size_t count_heartbeats(const std::vector<std::vector<uint8_t>>& packets) {
  size_t n = 0;
  for (const auto& p : packets) n += is_heartbeat(p);
  return n;
}

}  // namespace transport::testing
