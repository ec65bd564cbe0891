#include "engine/transport/TcpClient.h"

#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/transport/FrameSplitter.h"
#include "engine/transport/IoPool.h"
#include "engine/transport/SendQueue.h"
#include "engine/wire/Ipv4.h"
#include "engine/wire/Packet.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace transport {

using engine::IClientSocket;
using engine::IClientSocketSink;
using platform::RefPtr;

namespace {

// Every wait of the transport (for a close notice, a connect, the heartbeat
// thread's end) keeps serving the waiting thread's window messages: the
// callbacks being waited for may send to that very thread (a window that
// disconnects while the heartbeat thread reports to it).
void wait_pumping_until(const std::function<bool()>& done) {
  while (!platform::wait_pumping(done, std::chrono::hours(24))) {
  }
}

// A one-shot flag one thread waits for.
class Latch {
 public:
  void set() {
    done_ = true;
    platform::notify_pumping();
  }
  void wait() const {
    wait_pumping_until([this] { return done_.load(); });
  }

 private:
  std::atomic<bool> done_{false};
};

std::string endpoint_text(const std::string& host, uint16_t port) {
  return host + ":" + std::to_string(port);
}

}  // namespace

HostLookupResult system_lookup(const std::string& host) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  std::error_code ec;
  const auto results = resolver.resolve(asio::ip::tcp::v4(), host, "", ec);
  HostLookupResult found;
  if (ec) {
    found.error = ec.message();
    return found;
  }
  for (const auto& r : results) found.addresses.push_back(r.endpoint().address().to_string());
  if (found.addresses.empty()) found.error = "no IPv4 address";
  return found;
}

// What the callbacks of one instance need: the sink, the instance's own
// interface and the log. Shared with the connections and the heartbeat thread
// so that none of them outlives what it reads.
class ClientCore : public std::enable_shared_from_this<ClientCore> {
 public:
  ClientCore(TcpClientOptions options, TcpClient* self);

  bool SetSocketSink(platform::IUnknown* unknown);
  bool Connect(const std::string& host, uint16_t port);
  bool Send(std::vector<uint8_t> bytes);
  void DisConnect();
  void DropAsLost();
  void Destroy();
  void run_heartbeat_pass();
  std::thread::id runner_thread_id() const;
  bool connected() const;

  // Called by connections, on their strand.
  void deliver_read(const RefPtr<IClientSocketSink>& sink, IClientSocket* self, const uint8_t* packet,
                    size_t size);
  void notify_close();
  // The sink and a counted reference to the instance, for one callback (or
  // one received chunk): the owner may drop its last reference on another
  // thread while the sink still uses the pointer it was handed. Both are
  // empty once the instance is being destroyed.
  struct Callee {
    RefPtr<IClientSocketSink> sink;
    RefPtr<IClientSocket> self;
  };
  Callee snapshot() const;
  void log(LogLevel level, const std::string& text) const {
    if (options_.log) options_.log->Write(level, text);
  }

 private:
  struct Runner {
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    const ClientCore* core = nullptr;
  };
  static thread_local const Runner* t_runner;

  bool on_stopped_runner_locked() const {
    return t_runner != nullptr && t_runner->core == this && t_runner->stop.load();
  }
  void start_runner_locked();
  std::shared_ptr<Runner> stop_runner_locked();
  static void finish_runner(const std::shared_ptr<Runner>& runner);
  void notify_connect(int32_t code, const std::string& message);
  void do_heart();
  uint32_t heart_delay() const;

  const TcpClientOptions options_;
  const platform::Clock& clock_;
  IoPool& io_;

  mutable std::mutex mu_;  // never held across a callback, a connect or a join
  RefPtr<IClientSocketSink> sink_;
  TcpClient* self_;  // withdrawn by Destroy, under mu_
  std::shared_ptr<class Connection> current_;
  std::vector<std::shared_ptr<Connection>> connecting_;  // connects in progress
  uint64_t stop_generation_ = 0;
  bool runner_active_ = false;
  std::shared_ptr<Runner> runner_;
  bool destroyed_ = false;

  std::atomic<uint32_t> last_heart_tick_;
  std::atomic<bool> heart_started_{false};
};

thread_local const ClientCore::Runner* ClientCore::t_runner = nullptr;

// One TCP connection: its socket, strand, framing and send queue. Everything
// but the atomic `down_` is touched only on the strand.
class Connection final : public std::enable_shared_from_this<Connection>, private SendQueue::Writer {
 public:
  Connection(IoPool& io, std::weak_ptr<ClientCore> core, const TcpClientOptions& options)
      : strand_(asio::make_strand(io.context())),
        socket_(strand_),
        timer_(strand_),
        queue_(options.profile.send_queue_limit, *this),
        core_(std::move(core)),
        send_buffer_bytes_(options.send_buffer_bytes),
        drain_limit_(options.connect_timeout),
        lookup_(options.lookup ? options.lookup : HostLookup(system_lookup)) {}

  // Looks the host up (IPv4 only) and connects under one deadline, blocking the
  // calling thread (never an I/O thread). The message is empty on success.
  std::pair<bool, std::string> connect(const std::string& host, uint16_t port,
                                       std::chrono::milliseconds timeout);
  // Starts receiving on a connection that now stands.
  void start();
  // Stops a connect in progress.
  void cancel();
  // Closes once what was sent before has been written (at most as long as a
  // connect may take); waits for the close (and any callback running on this
  // connection) to finish unless called on an I/O thread, where it only posts.
  void shutdown();
  // Closes the connection as a loss (the owner hears OnSocketClose); never
  // waits.
  void drop(const char* reason);
  void post_send(std::vector<uint8_t> bytes);

  bool down() const { return down_.load(); }
  const std::string& peer() const { return peer_; }

 private:
  struct ConnectWait {
    Latch done;
    bool ok = false;  // written before done is set
    std::string message;
  };

  // Decides the connect in progress: the first of deadline, cancel, failed
  // lookup and connect completion does; later ones find nothing to decide.
  void finish_connect(bool ok, std::string message);
  void start_lookup(const std::string& host, uint16_t port);
  void connect_to(std::vector<asio::ip::tcp::endpoint> endpoints);
  void read_more();
  void on_read(const std::error_code& ec, size_t n);
  // Closes now; an owner's close waiting for the sends is let go.
  void close_on_strand(const char* reason);
  void close_now(const char* reason);
  void start_write(std::span<const uint8_t> bytes) override;
  void close_for_overflow() override;

  asio::strand<asio::io_context::executor_type> strand_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  FrameSplitter splitter_;
  SendQueue queue_;
  std::array<uint8_t, 8192> read_buffer_{};
  std::weak_ptr<ClientCore> core_;
  const int send_buffer_bytes_;
  const std::chrono::milliseconds drain_limit_;
  const HostLookup lookup_;
  std::string peer_;
  std::atomic<bool> down_{false};  // closed or closing: no more deliveries
  bool closed_ = false;
  bool stood_ = false;  // reported as connected: its close is reported too
  bool cancelled_ = false;
  std::shared_ptr<ConnectWait> wait_;  // the connect not yet decided
  std::shared_ptr<Latch> drained_;     // the owner's close, waiting for the sends
};

// ---------------------------------------------------------------- Connection

std::pair<bool, std::string> Connection::connect(const std::string& host, uint16_t port,
                                                 std::chrono::milliseconds timeout) {
  peer_ = endpoint_text(host, port);
  auto wait = std::make_shared<ConnectWait>();
  asio::post(strand_, [self = shared_from_this(), wait, host, port, timeout] {
    self->wait_ = wait;
    if (self->cancelled_) return self->finish_connect(false, "stopped");
    // The deadline ends the wait by itself: a lookup that hangs in the
    // system resolver cannot be interrupted, only left behind.
    self->timer_.expires_after(timeout);
    self->timer_.async_wait([self, timeout](const std::error_code& ec) {
      if (ec) return;
      self->finish_connect(false, "connect to " + self->peer_ + " timed out after " +
                                      std::to_string(timeout.count()) + " ms");
    });
    std::error_code not_dotted;
    const auto address = asio::ip::make_address_v4(host, not_dotted);
    if (!not_dotted) return self->connect_to({asio::ip::tcp::endpoint(address, port)});
    self->start_lookup(host, port);
  });
  wait->done.wait();
  return {wait->ok, wait->message};
}

void Connection::start_lookup(const std::string& host, uint16_t port) {
  // The thread holds no strong reference: when the connect has been decided
  // without it, its late answer finds the connection gone or decided.
  auto work = [weak = weak_from_this(), strand = strand_, lookup = lookup_, host, port] {
    HostLookupResult found;
    try {
      found = lookup(host);
    } catch (const std::exception& e) {
      found.error = e.what();
    }
    asio::post(strand, [weak, port, found = std::move(found)] {
      const auto self = weak.lock();
      if (!self || !self->wait_) return;
      std::vector<asio::ip::tcp::endpoint> endpoints;
      for (const auto& text : found.addresses) {
        std::error_code bad;
        const auto address = asio::ip::make_address_v4(text, bad);
        if (!bad) endpoints.emplace_back(address, port);
      }
      if (endpoints.empty())
        return self->finish_connect(false, "connect to " + self->peer_ + " failed: " +
                                               (found.error.empty() ? "no IPv4 address" : found.error));
      self->connect_to(std::move(endpoints));
    });
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    finish_connect(false, "connect to " + peer_ + " failed: " + e.what());
  }
}

void Connection::connect_to(std::vector<asio::ip::tcp::endpoint> endpoints) {
  asio::async_connect(socket_, std::move(endpoints),
                      [self = shared_from_this()](const std::error_code& ec, const asio::ip::tcp::endpoint&) {
                        self->finish_connect(!ec, ec ? "connect to " + self->peer_ + " failed: " + ec.message()
                                                     : std::string());
                      });
}

void Connection::finish_connect(bool ok, std::string message) {
  if (!wait_) return;  // decided already: a later completion only lets go
  const auto wait = std::move(wait_);
  timer_.cancel();
  if (ok && send_buffer_bytes_ > 0) {
    std::error_code ignored;
    socket_.set_option(asio::socket_base::send_buffer_size(send_buffer_bytes_), ignored);
  }
  if (!ok) {
    closed_ = true;
    down_ = true;
    std::error_code ignored;
    socket_.close(ignored);  // a connect in flight completes as aborted
  }
  wait->ok = ok;
  wait->message = std::move(message);
  wait->done.set();
}

void Connection::start() {
  asio::post(strand_, [self = shared_from_this()] {
    if (self->closed_) return;
    self->stood_ = true;
    self->read_more();
  });
}

void Connection::cancel() {
  asio::post(strand_, [self = shared_from_this()] {
    self->cancelled_ = true;
    self->finish_connect(false, "stopped");  // when connected already, shutdown() closes it
  });
}

void Connection::shutdown() {
  down_ = true;
  auto done = std::make_shared<Latch>();
  asio::post(strand_, [self = shared_from_this(), done] {
    // A logout sent just before the close still goes out: a write in flight
    // (a heartbeat) must not take the queue behind it down with the socket.
    if (!self->closed_ && self->stood_ && self->queue_.in_flight()) {
      self->drained_ = done;
      self->timer_.expires_after(self->drain_limit_);
      self->timer_.async_wait([self](const std::error_code& ec) {
        if (!ec) self->close_on_strand("closed by the owner");
      });
      return;
    }
    self->close_on_strand("closed by the owner");
    done->set();
  });
  // On an I/O thread (a callback of this or another connection) the close
  // runs once the current handler returns; waiting there could deadlock.
  if (!is_io_thread()) done->wait();
}

void Connection::drop(const char* reason) {
  down_ = true;
  asio::post(strand_, [self = shared_from_this(), reason] { self->close_on_strand(reason); });
}

void Connection::post_send(std::vector<uint8_t> bytes) {
  asio::post(strand_, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
    if (self->closed_) return;
    self->queue_.send(std::move(bytes));
  });
}

void Connection::read_more() {
  socket_.async_read_some(
      asio::buffer(read_buffer_),
      [self = shared_from_this()](const std::error_code& ec, size_t n) { self->on_read(ec, n); });
}

void Connection::on_read(const std::error_code& ec, size_t n) {
  if (closed_) return;
  if (ec) {
    close_on_strand(ec == asio::error::eof ? "closed by the peer" : "receive failed");
    return;
  }
  auto core = core_.lock();
  if (!core) return close_on_strand("client gone");
  const auto callee = core->snapshot();  // once per chunk, held until it is delivered
  const auto result = splitter_.Feed(std::span<const uint8_t>(read_buffer_.data(), n),
                                     [&](const uint8_t* packet, size_t size) {
                                       if (!down_)
                                         core->deliver_read(callee.sink, callee.self.get(), packet, size);
                                     });
  if (result == FrameSplitter::Result::kOversize) {
    core->log(LogLevel::kMessage, FrameSplitter::oversize_message(splitter_.bad_length()));
    close_on_strand("oversized packet");
    return;
  }
  if (!closed_) read_more();
}

void Connection::close_on_strand(const char* reason) {
  close_now(reason);
  if (auto drained = std::exchange(drained_, nullptr)) drained->set();
}

void Connection::close_now(const char* reason) {
  if (closed_) return;
  closed_ = true;
  down_ = true;
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  timer_.cancel();
  queue_.clear();
  splitter_.Reset();
  if (!stood_) return;
  auto core = core_.lock();
  if (!core) return;
  core->log(LogLevel::kMessage, "connection to " + peer_ + " " + reason);
  core->notify_close();
}

void Connection::start_write(std::span<const uint8_t> bytes) {
  asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                    [self = shared_from_this()](const std::error_code& ec, size_t) {
                      if (self->closed_) return;
                      if (ec) return self->close_on_strand("send failed");
                      self->queue_.written();
                      if (self->drained_ && !self->queue_.in_flight()) self->close_on_strand("closed by the owner");
                    });
}

void Connection::close_for_overflow() {
  if (auto core = core_.lock())
    core->log(LogLevel::kMessage,
              "send queue of " + peer_ + " full (" + std::to_string(queue_.limit()) + " waiting), closing");
  close_on_strand("closed: send queue full");
}

// ---------------------------------------------------------------- ClientCore

ClientCore::ClientCore(TcpClientOptions options, TcpClient* self)
    : options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : platform::system_clock()),
      io_(IoPool::shared()),
      self_(self),
      last_heart_tick_(clock_.tick_ms()) {}

ClientCore::Callee ClientCore::snapshot() const {
  std::lock_guard lock(mu_);
  // ~TcpClient withdraws self_ under mu_ before the object's memory goes, so
  // the count can be read here; zero means the destructor is under way.
  if (self_ == nullptr || !self_->try_add_ref()) return {};
  return {sink_, RefPtr<IClientSocket>::adopt(self_)};
}

bool ClientCore::SetSocketSink(platform::IUnknown* unknown) {
  RefPtr<IClientSocketSink> fresh = platform::query<IClientSocketSink>(unknown);
  RefPtr<IClientSocketSink> old;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return false;
    old = std::exchange(sink_, std::move(fresh));
  }
  return true;  // `old` is released here, outside the lock
}

bool ClientCore::connected() const {
  std::lock_guard lock(mu_);
  return current_ && !current_->down();
}

std::thread::id ClientCore::runner_thread_id() const {
  std::lock_guard lock(mu_);
  return runner_ ? runner_->thread.get_id() : std::thread::id{};
}

bool ClientCore::Connect(const std::string& host, uint16_t port) {
  assert(!is_io_thread() && "Connect blocks: never call it on an I/O thread");
  // The connect notice may drop the last reference to the instance (see
  // snapshot()), and with it the instance's share of this core.
  const auto keep = shared_from_this();
  bool ok = false;
  std::string message = "stopped";
  std::shared_ptr<Connection> old;
  {
    std::lock_guard lock(mu_);
    if (!on_stopped_runner_locked() && !destroyed_) old = std::move(current_);
  }
  if (old) old->shutdown();  // the old connection's close notice comes first

  auto conn = std::make_shared<Connection>(io_, weak_from_this(), options_);
  uint64_t generation = 0;
  bool go = false;
  {
    std::lock_guard lock(mu_);
    if (!on_stopped_runner_locked() && !destroyed_) {
      connecting_.push_back(conn);
      generation = stop_generation_;
      go = true;
    }
  }
  std::shared_ptr<Connection> replaced;  // by a Connect on another thread meanwhile
  if (go) {
    std::tie(ok, message) = conn->connect(host, port, options_.connect_timeout);
    std::lock_guard lock(mu_);
    std::erase(connecting_, conn);
    if (ok && (generation != stop_generation_ || destroyed_)) {
      ok = false;
      message = "stopped";
    }
    if (ok) {
      replaced = std::exchange(current_, conn);
      conn->start();
      start_runner_locked();
    }
  }
  if (replaced) replaced->shutdown();
  if (!ok && go) conn->shutdown();

  const std::string peer = endpoint_text(host, port);
  log(LogLevel::kMessage, ok                     ? "connected to " + peer
                          : message == "stopped" ? "connect to " + peer + " stopped"
                                                 : message);
  notify_connect(ok ? 0 : -1, ok ? std::string() : message);
  return ok;
}

void ClientCore::notify_connect(int32_t code, const std::string& message) {
  const Callee callee = snapshot();
  if (!callee.sink) return;
  const std::u16string text = platform::from_utf8(message);
  callee.sink->OnSocketConnect(code, text.c_str(), callee.self.get());
}

bool ClientCore::Send(std::vector<uint8_t> bytes) {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    conn = current_;
  }
  if (!conn || conn->down()) return false;  // not connected: dropped silently
  conn->post_send(std::move(bytes));
  return true;
}

void ClientCore::deliver_read(const RefPtr<IClientSocketSink>& sink, IClientSocket* self,
                              const uint8_t* packet, size_t size) {
  if (!sink) return;
  try {
    sink->OnSocketRead(packet, static_cast<uint16_t>(size), self);
  } catch (const std::exception& e) {
    log(LogLevel::kError, std::string("OnSocketRead failed: ") + e.what());
  } catch (...) {
    log(LogLevel::kError, "OnSocketRead failed");
  }
}

void ClientCore::notify_close() {
  const Callee callee = snapshot();
  if (!callee.sink) return;
  try {
    callee.sink->OnSocketClose(callee.self.get(), true);
  } catch (const std::exception& e) {
    log(LogLevel::kError, std::string("OnSocketClose failed: ") + e.what());
  } catch (...) {
    log(LogLevel::kError, "OnSocketClose failed");
  }
}

// ------------------------------------------------------------ heartbeat runner

void ClientCore::start_runner_locked() {
  if (runner_active_) return;
  runner_active_ = true;
  if (!options_.start_heartbeat_thread) return;
  auto runner = std::make_shared<Runner>();
  runner->core = this;
  // The thread keeps the core alive: a Destroy made on the thread itself
  // cannot join it, and the pass it is in still reads the core.
  runner->thread = std::thread([core = shared_from_this(), runner] {
    t_runner = runner.get();
    while (!runner->stop) {
      core->run_heartbeat_pass();
      std::unique_lock lock(runner->m);
      runner->cv.wait_for(lock, core->options_.heartbeat_period, [&] { return runner->stop.load(); });
    }
    runner->finished = true;
    platform::notify_pumping();
  });
  runner_ = std::move(runner);
}

std::shared_ptr<ClientCore::Runner> ClientCore::stop_runner_locked() {
  ++stop_generation_;
  runner_active_ = false;
  for (const auto& c : connecting_) c->cancel();
  if (runner_) runner_->stop = true;
  return std::move(runner_);
}

void ClientCore::finish_runner(const std::shared_ptr<Runner>& runner) {
  if (!runner) return;
  { std::lock_guard lock(runner->m); }
  runner->cv.notify_all();
  if (!runner->thread.joinable()) return;
  // Inside the owner's OnReConnectRoom the thread cannot wait for itself, and
  // an I/O thread must not block: the thread ends after the pass it is in.
  if (runner->thread.get_id() == std::this_thread::get_id() || is_io_thread()) {
    runner->thread.detach();
    return;
  }
  wait_pumping_until([&] { return runner->finished.load(); });
  runner->thread.join();
}

void ClientCore::DisConnect() {
  std::shared_ptr<Runner> runner;
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    runner = stop_runner_locked();
    conn = std::move(current_);
  }
  finish_runner(runner);
  if (conn) conn->shutdown();
}

void ClientCore::DropAsLost() {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    conn = current_;
  }
  if (!conn) return;
  log(LogLevel::kMessage, "dropping the connection: its owner cannot keep up with what it receives");
  conn->drop("dropped: the owner could not keep up");
}

void ClientCore::Destroy() {
  std::shared_ptr<Runner> runner;
  {
    std::lock_guard lock(mu_);
    runner = stop_runner_locked();
  }
  finish_runner(runner);
  RefPtr<IClientSocketSink> sink;
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    destroyed_ = true;
    sink = std::move(sink_);
    self_ = nullptr;
    conn = std::move(current_);
  }
  sink.reset();
  if (conn) conn->shutdown();
}

uint32_t ClientCore::heart_delay() const {
  if (!heart_started_) return 0;
  return clock_.tick_ms() - last_heart_tick_.load();
}

void ClientCore::do_heart() {
  const auto header = wire::PacketBuilder::header_only(wire::PACK_TYPE_HEART);
  Send(std::vector<uint8_t>(header.begin(), header.end()));
  last_heart_tick_ = clock_.tick_ms();
  heart_started_ = true;
}

void ClientCore::run_heartbeat_pass() {
  try {
    if (!connected()) {
      if (const Callee callee = snapshot(); callee.sink) callee.sink->OnReConnectRoom(0);
    } else if (options_.profile.stall_rule &&
               heart_delay() >= static_cast<uint64_t>(options_.stall.count())) {
      do_heart();
      log(LogLevel::kMessage, "OnReConnectRoom(1)");
      if (const Callee callee = snapshot(); callee.sink) callee.sink->OnReConnectRoom(1);
    }
    do_heart();
  } catch (const std::exception& e) {
    log(LogLevel::kMessage, std::string("心跳重连时出现了异常:") + e.what());
  } catch (...) {
    log(LogLevel::kMessage, "心跳重连时出现了异常:unknown exception");
  }
}

// ----------------------------------------------------------------- TcpClient

TcpClientOptions TcpClientOptions::from_settings(Profile profile) {
  const auto s = platform::settings();
  TcpClientOptions o;
  o.profile = profile;
  using namespace std::chrono_literals;
  o.heartbeat_period = s->milliseconds_within("Timing", "HeartbeatPeriodMs", 1s, 1h, o.heartbeat_period);
  o.connect_timeout = s->milliseconds_within("Timing", "ConnectTimeoutMs", 100ms, 60s, o.connect_timeout);
  // A stall not above the heartbeat period would ask for a reconnect on every
  // pass; with a heartbeat period of 100 s or more, the default stall is not
  // above it either, and twice the period stands in.
  o.stall = s->milliseconds_within("Timing", "StallMs", o.heartbeat_period + 1ms, 1h, 2 * o.heartbeat_period);
  return o;
}

platform::RefPtr<TcpClient> TcpClient::create(TcpClientOptions options) {
  return platform::RefPtr<TcpClient>::adopt(new TcpClient(std::move(options)));
}

TcpClient::TcpClient(TcpClientOptions options)
    : core_(std::make_shared<ClientCore>(std::move(options), this)) {}

TcpClient::~TcpClient() {
  core_->Destroy();
}

bool TcpClient::SetSocketSink(platform::IUnknown* unknown) {
  return core_->SetSocketSink(unknown);
}

void* TcpClient::GetSocketSink(const platform::Guid&, uint32_t) {
  return nullptr;
}
uint32_t TcpClient::GetLastSendTick() {
  return 0;
}
uint32_t TcpClient::GetLastRecvTick() {
  return 0;
}
uint32_t TcpClient::GetSendPacketCount() {
  return 0;
}
uint32_t TcpClient::GetRecvPacketCount() {
  return 0;
}

bool TcpClient::Connect(std::u16string_view ip, uint16_t port) {
  return core_->Connect(platform::to_utf8(ip), port);
}

bool TcpClient::Connect(uint32_t ip, uint16_t port) {
  return core_->Connect(wire::ipv4_to_text(ip), port);
}

bool TcpClient::SendData(const void* data, uint16_t data_size) {
  if (data == nullptr || data_size == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return core_->Send(std::vector<uint8_t>(bytes, bytes + data_size));
}

bool TcpClient::DisConnect(bool) {
  core_->DisConnect();
  return true;
}

void TcpClient::DropAsLost() {
  core_->DropAsLost();
}

void TcpClient::run_heartbeat_pass() {
  core_->run_heartbeat_pass();
}
std::thread::id TcpClient::runner_thread_id() const {
  return core_->runner_thread_id();
}
bool TcpClient::connected() const {
  return core_->connected();
}
bool TcpClient::is_io_thread() {
  return transport::is_io_thread();
}

}  // namespace transport
