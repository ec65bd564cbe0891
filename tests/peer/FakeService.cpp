/*
 * Runs a scriptable TCP peer on the loopback interface for tests. Each role has an accept thread;
 * an accepted connection gets a reader thread that turns bytes into records and, when a script
 * applies, a second thread that plays the script's steps against those records. mutex_ guards the
 * role, connection, result and thread tables, while each connection's write_mutex guards its
 * socket against a concurrent send, shutdown or close. Only the reader closes a connection's
 * socket; the others shut it down and let the reader notice. A role must be added before it can be
 * given scripts or a responder.
 */
#include "tests/peer/FakeService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fakepeer {
namespace {

// A send that the client does not read for this long fails instead of hanging.
constexpr int kSendTimeoutSeconds = 5;

// Reads errno when called, so a caller that cleans up first has to save errno before close() and
// put it back.
[[noreturn]] void fail_errno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Asks the kernel for the port, which is the only way to learn it after binding to port 0.
uint16_t bound_port(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) fail_errno("getsockname");
  return ntohs(a.sin_port);
}

// Returns a socket that is bound but not listening, and the caller owns it. SO_REUSEADDR lets
// listen_again take the same port while old connections on it linger in TIME_WAIT.
int bound_socket(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail_errno("socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in a = loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    // close() may overwrite errno, and fail_errno needs the value from bind().
    const int e = errno;
    ::close(fd);
    errno = e;
    fail_errno("bind 127.0.0.1:" + std::to_string(port));
  }
  return fd;
}

// Splits size bytes into (offset, length) parts, the last one taking the remainder: 10 bytes in 3
// pieces give (0,3), (3,3), (6,4). The count is held between 1 and size, so 2 bytes in 5 pieces
// give two parts of one byte, and 0 bytes give the single part (0,0).
std::vector<std::pair<size_t, size_t>> cut(size_t size, int pieces) {
  size_t n = std::max<size_t>(1, std::min<size_t>(size_t(pieces), size));
  std::vector<std::pair<size_t, size_t>> parts;
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t len = i + 1 == n ? size - at : size / n;
    parts.emplace_back(at, len);
    at += len;
  }
  return parts;
}

}  // namespace

// Shared by the reader, the script thread and connections_, so the object outlives its socket. id
// and role are set before any thread sees it; fd changes once more, to -1, when the reader closes
// it under write_mutex.
struct FakeService::Connection {
  uint64_t id = 0;
  std::string role;
  int fd = -1;
  std::mutex write_mutex;
  bool closed = false;      // guarded by write_mutex; the fd is gone
  bool shut_by_us = false;  // guarded by write_mutex
};

struct FakeService::Listener {
  int fd = -1;
  // A pipe polled next to the listening socket; a byte written to wake[1] ends the accept thread,
  // which otherwise waits without a timeout.
  int wake[2] = {-1, -1};
  std::thread thread;
};

// All of it is read and written under mutex_. A null listener means the role is not accepting now,
// while port is kept so that listen_again can reuse it.
struct FakeService::RoleState {
  uint16_t port = 0;
  std::unique_ptr<Listener> listener;
  std::vector<Script> in_order;
  std::map<uint32_t, Script> by_command;
  Millis choice_limit = kDefaultLimit;
  std::shared_ptr<const Responder> responder;
  // Connections accepted so far; it does not go down when one ends, so it gives the index into
  // in_order.
  size_t accepted = 0;
  // Ids in accept order, ended connections included.
  std::vector<uint64_t> connections;
};

FakeService::FakeService() = default;

// The order matters: stopping_ first turns new connections away, then the waits are interrupted,
// the accept threads joined and the live sockets shut down. Only then can the workers be joined,
// since a reader sits in recv() until its socket is shut down.
FakeService::~FakeService() {
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The listeners are moved out and closed after the lock is released, because an accept thread
    // may be waiting for mutex_ in on_accepted and has to get it before it can be joined.
    for (auto& [name, state] : roles_) {
      if (state->listener) listeners.push_back(std::move(state->listener));
    }
    for (auto& [id, c] : connections_) live.push_back(c);
  }
  recorder_.interrupt();
  for (auto& l : listeners) close_listener(std::move(l));
  for (auto& c : live) shut(c);
  for (;;) {
    // The threads are swapped out and joined without the lock, since a worker takes mutex_ in
    // finish() or at the end of read_loop. The loop ends once a pass finds none.
    std::vector<Worker> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    if (threads.empty()) break;
    for (auto& w : threads) w.thread.join();
  }
  if (closed_fd_ >= 0) ::close(closed_fd_);
  if (silent_filler_fd_ >= 0) ::close(silent_filler_fd_);
  if (silent_fd_ >= 0) ::close(silent_fd_);
}

// The caller holds mutex_, and the reference is to be used only while it does. An unknown role
// throws instead of being created.
FakeService::RoleState& FakeService::role_state(const std::string& role) {
  auto it = roles_.find(role);
  if (it == roles_.end()) throw std::invalid_argument("no role '" + role + "'");
  return *it->second;
}

const FakeService::RoleState& FakeService::role_state(const std::string& role) const {
  auto it = roles_.find(role);
  if (it == roles_.end()) throw std::invalid_argument("no role '" + role + "'");
  return *it->second;
}

// The callers hold mutex_ until the listener is stored in its role, so a client that connects at
// once waits in on_accepted and then finds the role complete.
std::unique_ptr<FakeService::Listener> FakeService::open_listener(const std::string& role, uint16_t port) {
  auto l = std::make_unique<Listener>();
  l->fd = bound_socket(port);
  if (::listen(l->fd, 16) != 0 || ::pipe2(l->wake, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(l->fd);
    errno = e;
    fail_errno("listen for " + role);
  }
  // The thread keeps a plain pointer. Moving the unique_ptr does not move the object, and
  // close_listener joins the thread before the Listener is destroyed.
  Listener* raw = l.get();
  l->thread = std::thread([this, raw, role] { accept_loop(raw, role); });
  return l;
}

// Call it without mutex_, which the accept thread may need to finish its current connection. The
// descriptors are closed only after the join, so the thread cannot poll a number that has been
// reused. Null is accepted, which makes a second stop_listening harmless.
void FakeService::close_listener(std::unique_ptr<Listener> l) {
  if (!l) return;
  const char one = 1;
  (void)!::write(l->wake[1], &one, 1);
  if (l->thread.joinable()) l->thread.join();
  ::close(l->fd);
  ::close(l->wake[0]);
  ::close(l->wake[1]);
}

uint16_t FakeService::add_role(const std::string& role, uint16_t port) {
  std::lock_guard lock(mutex_);
  if (stopping_) throw std::logic_error("the service is stopping");
  if (roles_.count(role)) throw std::invalid_argument("role '" + role + "' exists already");
  auto state = std::make_unique<RoleState>();
  state->listener = open_listener(role, port);
  // Read back from the socket because the requested port may be 0.
  state->port = bound_port(state->listener->fd);
  const uint16_t p = state->port;
  roles_[role] = std::move(state);
  return p;
}

uint16_t FakeService::port(const std::string& role) const {
  std::lock_guard lock(mutex_);
  return role_state(role).port;
}

std::vector<std::string> FakeService::roles() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, state] : roles_) out.push_back(name);
  return out;
}

// Replaces the role's list. Connections accepted earlier do not get a script, so they are not
// counted as pending: with one already accepted, three scripts add only "connection 2" and
// "connection 3". on_accepted builds the same 1-based key, and finish() erases by it.
void FakeService::scripts_in_order(const std::string& role, std::vector<Script> scripts) {
  std::lock_guard lock(mutex_);
  auto& state = role_state(role);
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (i >= state.accepted) {
      pending_.insert(role + " connection " + std::to_string(i + 1));
    }
  }
  state.in_order = std::move(scripts);
}

// The script is kept for every connection that opens with this command, but there is one pending
// entry per command, cleared by the first such run to finish. The key must match the one built in
// choose_and_run.
void FakeService::script_for_command(const std::string& role, uint32_t first_command, Script script) {
  std::lock_guard lock(mutex_);
  role_state(role).by_command[first_command] = std::move(script);
  pending_.insert(role + " first command " + std::to_string(first_command));
}

void FakeService::set_choice_limit(const std::string& role, Millis limit) {
  if (limit < Millis(0) || limit > kLongestWait) throw std::invalid_argument("choice limit out of bounds");
  std::lock_guard lock(mutex_);
  role_state(role).choice_limit = limit;
}

void FakeService::set_responder(const std::string& role, Responder responder) {
  std::lock_guard lock(mutex_);
  // Each reader takes its own shared pointer at accept time, so a replacement reaches only later
  // connections and the old responder lives until its last reader ends.
  role_state(role).responder = std::make_shared<const Responder>(std::move(responder));
}

// Only accepting stops; connections already open keep their threads and scripts.
void FakeService::stop_listening(const std::string& role) {
  std::unique_ptr<Listener> l;
  {
    std::lock_guard lock(mutex_);
    l = std::move(role_state(role).listener);
  }
  close_listener(std::move(l));
}

uint16_t FakeService::listen_again(const std::string& role) {
  std::lock_guard lock(mutex_);
  if (stopping_) throw std::logic_error("the service is stopping");
  auto& state = role_state(role);
  if (!state.listener) state.listener = open_listener(role, state.port);
  return state.port;
}

// The sockets are shut down after mutex_ is released, because shut() may wait for write_mutex
// while another thread is blocked in a send.
void FakeService::drop(const std::string& role) {
  std::vector<std::shared_ptr<Connection>> victims;
  {
    std::lock_guard lock(mutex_);
    for (uint64_t id : role_state(role).connections) {
      // The role's list also holds ended connections, which are no longer in connections_ and are
      // skipped.
      auto it = connections_.find(id);
      if (it != connections_.end()) victims.push_back(it->second);
    }
  }
  for (auto& c : victims) shut(c);
}

uint16_t FakeService::closed_port() {
  std::lock_guard lock(mutex_);
  if (closed_fd_ < 0) {
    // Bound but never listening: a connect is refused, and no one else can
    // take the port while we hold it.
    closed_fd_ = bound_socket(0);
    closed_port_ = bound_port(closed_fd_);
  }
  return closed_port_;
}

uint16_t FakeService::silent_port() {
  std::lock_guard lock(mutex_);
  if (silent_fd_ < 0) {
    const int fd = bound_socket(0);
    if (::listen(fd, 0) != 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      fail_errno("listen for the silent port");
    }
    const uint16_t port = bound_port(fd);
    // Backlog 0 leaves one place in the accept queue: this connection takes it.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    if (filler < 0 || ::connect(filler, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      const int e = errno;
      if (filler >= 0) ::close(filler);
      ::close(fd);
      errno = e;
      fail_errno("filling the silent port's queue");
    }
    // The members are set only once every step has worked, so after a failure the next call starts
    // afresh.
    silent_fd_ = fd;
    silent_filler_fd_ = filler;
    silent_port_ = port;
  }
  return silent_port_;
}

std::vector<uint64_t> FakeService::connections(const std::string& role) const {
  std::lock_guard lock(mutex_);
  return role_state(role).connections;
}

// Counts the Accepted records of the role, so count is a total since the start and includes
// connections that have closed.
bool FakeService::wait_connections(const std::string& role, size_t count, Millis limit) const {
  return recorder_.wait_for(
      [&](const std::vector<Record>& records) {
        return size_t(std::count_if(records.begin(), records.end(), [&](const Record& r) {
                 return r.kind == Record::Kind::Accepted && r.role == role;
               })) >= count;
      },
      limit);
}

bool FakeService::inject(uint64_t connection, const Bytes& packet, int pieces) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return false;
    // The shared pointer keeps the Connection valid if the reader ends it meanwhile; write() then
    // sees closed and returns false.
    c = it->second;
  }
  return write(c, packet, pieces);
}

std::vector<ScriptResult> FakeService::results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

bool FakeService::wait_results(size_t count, Millis limit) const {
  std::unique_lock lock(mutex_);
  return results_changed_.wait_for(lock, limit, [&] { return results_.size() >= count; });
}

std::vector<std::string> FakeService::pending_scripts() const {
  std::lock_guard lock(mutex_);
  return {pending_.begin(), pending_.end()};
}

// True does not mean success: it also returns true as soon as some result has failed, even with
// scripts still pending, so look at results() afterwards. False means the limit passed first.
bool FakeService::wait_settled(Millis limit) const {
  std::unique_lock lock(mutex_);
  return results_changed_.wait_for(lock, limit, [&] {
    return pending_.empty() ||
           std::any_of(results_.begin(), results_.end(), [](const auto& r) { return !r.ok; });
  });
}

void FakeService::accept_loop(Listener* l, std::string role) {
  for (;;) {
    pollfd fds[2] = {{l->fd, POLLIN, 0}, {l->wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so a stop wins over a connection that is waiting to be
    // accepted.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(l->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    on_accepted(role, fd);
  }
}

void FakeService::on_accepted(const std::string& role, int fd) {
  // Without TCP_NODELAY the kernel could hold back a small piece and merge it with the next,
  // undoing the split made by cut().
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  timeval tv{kSendTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  std::lock_guard lock(mutex_);
  // The destructor has already gathered the connections to shut down. One added now would be
  // missed, and joining its reader could wait forever.
  if (stopping_) {
    ::close(fd);
    return;
  }
  auto c = std::make_shared<Connection>();
  c->id = next_connection_++;
  c->role = role;
  c->fd = fd;
  auto& state = role_state(role);
  // Taken under mutex_, so each connection gets its own index; the first has index 0 and the key
  // "connection 1".
  const size_t index = state.accepted++;
  state.connections.push_back(c->id);
  connections_[c->id] = c;

  Record r;
  r.kind = Record::Kind::Accepted;
  r.connection = c->id;
  r.role = role;
  r.time = SteadyClock::now();
  // Recorded before the reader starts, so Accepted comes ahead of the connection's frames.
  recorder_.add(std::move(r));

  spawn([this, c, responder = state.responder] { read_loop(c, responder); });
  if (index < state.in_order.size()) {
    spawn([this, c, key = role + " connection " + std::to_string(index + 1), script = state.in_order[index]] {
      run_script(c, key, script);
    });
  } else if (!state.by_command.empty()) {
    // The ordered list comes first: with two scripts in order and some by command, the third
    // connection is the first to choose by command.
    spawn([this, c] { choose_and_run(c); });
  }
}

void FakeService::spawn(std::function<void()> body) {
  // Joining under mutex_ does not deadlock, because done is set after the body has returned and so
  // no longer needs the lock.
  std::erase_if(threads_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();  // it has nothing left to do but return
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(Worker{std::thread([body = std::move(body), done] {
                              body();
                              done->store(true);
                            }),
                            done});
}

// The only thread that receives on the socket and the only one that closes it. It runs until end
// of stream, an error or an oversized frame, then marks the connection closed, removes it from
// connections_, calls on_close and adds the Closed record.
void FakeService::read_loop(std::shared_ptr<Connection> c, std::shared_ptr<const Responder> responder) {
  FrameReader reader;
  uint8_t buffer[4096];
  std::string close_note;
  for (;;) {
    const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // recv() returns 0 after our own shutdown as well as after the client's, so shut_by_us
      // decides which side is named.
      std::lock_guard lock(c->write_mutex);
      close_note = c->shut_by_us ? "closed by the service"
                   : n == 0      ? "closed by the client"
                                 : std::strerror(errno);
      break;
    }
    const auto status = reader.feed(buffer, size_t(n), [&](FrameReader::Frame&& f) {
      Record r;
      r.kind = Record::Kind::Frame;
      r.connection = c->id;
      r.role = c->role;
      r.time = SteadyClock::now();
      r.header = f.header;
      r.body = std::move(f.body);
      if (responder && responder->on_frame) {
        // Recorded as a copy before the callback, so the frame is in the recording before any
        // answer to it goes out.
        recorder_.add(r);
        responder->on_frame(r);
      } else {
        recorder_.add(std::move(r));
      }
    });
    if (status == FrameReader::Status::Oversized) {
      Record r;
      r.kind = Record::Kind::ProtocolError;
      r.connection = c->id;
      r.role = c->role;
      r.time = SteadyClock::now();
      r.note = "DataLen " + std::to_string(reader.oversized_length()) + " over " + std::to_string(kMaxBody);
      recorder_.add(std::move(r));
      close_note = "closed by the service after a protocol error";
      break;
    }
  }
  {
    // Holding write_mutex keeps a send or shutdown from reaching a descriptor number that the
    // kernel may already have given to another socket.
    std::lock_guard lock(c->write_mutex);
    c->closed = true;
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
    c->fd = -1;
  }
  Record r;
  r.kind = Record::Kind::Closed;
  r.connection = c->id;
  r.role = c->role;
  r.time = SteadyClock::now();
  r.note = close_note;
  {
    std::lock_guard lock(mutex_);
    connections_.erase(c->id);
  }
  // Before the record, so that whoever sees the close sees its effects too.
  if (responder && responder->on_close) responder->on_close(c->id);
  recorder_.add(std::move(r));
}

// Returns true once every byte is handed to the kernel. The lock is taken anew for each piece, so
// the pause between pieces does not hold up shut(); a packet sent as one piece goes out under a
// single hold.
bool FakeService::write(const std::shared_ptr<Connection>& c, const Bytes& bytes, int pieces) {
  const auto parts = cut(bytes.size(), pieces);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && !recorder_.pause_until(SteadyClock::now() + kPieceGap)) return false;
    std::lock_guard lock(c->write_mutex);
    if (c->closed) return false;
    size_t at = parts[i].first;
    const size_t end = at + parts[i].second;
    while (at < end) {
      // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
      // client into an error instead of a SIGPIPE that would kill the process, and an expired send
      // timeout also ends up as false.
      const ssize_t n = ::send(c->fd, bytes.data() + at, end - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += size_t(n);
    }
  }
  return true;
}

// Does not close the descriptor: the shutdown makes the reader's recv() return, and the reader
// closes it. Repeated calls do nothing.
void FakeService::shut(const std::shared_ptr<Connection>& c) {
  std::lock_guard lock(c->write_mutex);
  if (c->closed || c->shut_by_us) return;
  c->shut_by_us = true;
  ::shutdown(c->fd, SHUT_RDWR);
}

// The pending entry goes and the result arrives under one lock, so wait_settled cannot see an
// empty pending set before the last script's failure is listed. An empty key matches no entry and
// only adds a result.
void FakeService::finish(std::string key, ScriptResult result) {
  {
    std::lock_guard lock(mutex_);
    pending_.erase(key);
    results_.push_back(std::move(result));
  }
  results_changed_.notify_all();
}

void FakeService::run_script(std::shared_ptr<Connection> c, std::string key, Script script) {
  finish(std::move(key), execute(c, script));
}

void FakeService::choose_and_run(std::shared_ptr<Connection> c) {
  Millis limit;
  {
    std::lock_guard lock(mutex_);
    limit = role_state(c->role).choice_limit;
  }
  // This cursor is separate from the one in execute(), which starts again at 0, so the script's
  // first expect gets the command that was only looked at here.
  size_t cursor = 0;
  const auto first = recorder_.next_event(c->id, cursor, SteadyClock::now() + limit);
  ScriptResult failed;
  failed.role = c->role;
  failed.connection = c->id;
  if (!first) {
    // A wait cut short by the service stopping is not a failure of the client, so no result is
    // added.
    if (recorder_.interrupted()) return;
    failed.failure = "no command within " + std::to_string(limit.count()) + " ms to choose a script by";
    finish("", failed);
    return;
  }
  if (!first->is_command()) return;  // closed before saying anything: nothing to answer
  Script script;
  {
    std::lock_guard lock(mutex_);
    const auto& state = role_state(c->role);
    auto it = state.by_command.find(first->command());
    if (it == state.by_command.end()) {
      failed.failure = "no script for a first " + first->describe();
    } else {
      // Copied, since the entry may be replaced as soon as the lock is released.
      script = it->second;
    }
  }
  // Left until after the block because finish() locks mutex_, which is not recursive.
  if (!failed.failure.empty()) {
    finish("", failed);
    return;
  }
  run_script(c, c->role + " first command " + std::to_string(first->command()), std::move(script));
}

// Plays the steps in order and stops at the first failure. cursor carries the position in the
// connection's events from one expect to the next, and last holds the latest command that passed
// its expect, for Reply to build on. Finishing the steps does not close the connection; the reader
// goes on recording.
ScriptResult FakeService::execute(const std::shared_ptr<Connection>& c, const Script& script) {
  ScriptResult result;
  result.role = c->role;
  result.connection = c->id;
  result.script = script.name();
  size_t cursor = 0;
  Record last;
  const auto fail = [&](size_t index, std::string why) {
    // Steps are reported from 1, so a failure at index 0 is step 1.
    result.step = index + 1;
    result.step_text = script.steps()[index].describe();
    result.failure = std::move(why);
    return result;
  };
  // An empty answer from the recorder means either a timeout or a stopping service, and the text
  // has to tell them apart.
  const auto nothing = [&](Millis limit) {
    return recorder_.interrupted() ? std::string("the service stopped")
                                   : "nothing arrived within " + std::to_string(limit.count()) + " ms";
  };
  for (size_t i = 0; i < script.steps().size(); ++i) {
    const Step& step = script.steps()[i];
    switch (step.kind) {
      case Step::Kind::Expect: {
        const auto r = recorder_.next_event(c->id, cursor, SteadyClock::now() + step.limit);
        if (!r) return fail(i, nothing(step.limit));
        if (!r->is_command()) return fail(i, "got " + r->describe() + " instead");
        if (r->command() != step.command) {
          return fail(
              i, "expected command " + std::to_string(step.command) + ", got " + r->describe() + " instead");
        }
        if (step.check) {
          std::string why;
          // An empty string means the check passed. An exception counts as a failed check; let out
          // of the thread, it would end the whole process.
          try {
            why = step.check(*r);
          } catch (const std::exception& e) {
            why = e.what();
          }
          if (!why.empty()) return fail(i, "check of " + r->describe() + " failed: " + why);
        }
        last = *r;
        break;
      }
      case Step::Kind::ExpectClosed: {
        const auto r = recorder_.next_event(c->id, cursor, SteadyClock::now() + step.limit);
        if (!r) return fail(i, nothing(step.limit));
        if (r->kind != Record::Kind::Closed) return fail(i, "got " + r->describe() + " instead");
        break;
      }
      case Step::Kind::Send:
        if (step.delay.count() > 0 && !recorder_.pause_until(SteadyClock::now() + step.delay)) {
          return fail(i, "the service stopped");
        }
        if (!write(c, step.bytes, step.pieces)) return fail(i, "the connection was gone");
        break;
      case Step::Kind::Reply: {
        Bytes bytes;
        try {
          // Before any Expect has passed, last is a default Record, so a maker that reads the
          // request needs an Expect ahead of it.
          bytes = step.maker(last);
        } catch (const std::exception& e) {
          return fail(i, std::string("building the reply failed: ") + e.what());
        }
        if (!write(c, bytes, step.pieces)) return fail(i, "the connection was gone");
        break;
      }
      case Step::Kind::Close:
        // Returns without waiting for the reader; an ExpectClosed step after it waits for the
        // Closed record.
        shut(c);
        break;
      case Step::Kind::Delay:
        if (!recorder_.pause_until(SteadyClock::now() + step.delay)) return fail(i, "the service stopped");
        break;
    }
  }
  // Reached only when no step failed, which includes a script without steps.
  result.ok = true;
  return result;
}

}  // namespace fakepeer
