// The fake service: one TCP listener on 127.0.0.1 per role (the login
// balancer, the IM service, any number of named rooms; the set is open),
// a recording of everything received, and per-connection scripts.
#pragma once

#include "tests/peer/Recorder.h"
#include "tests/peer/Script.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakepeer {

inline const std::string kBalancer = "balancer";
inline const std::string kIm = "im";
inline std::string room(std::string_view name) {
  return "room:" + std::string(name);
}

class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Starts listening for a role on `port` (0: an ephemeral one); returns the port.
  uint16_t add_role(const std::string& role, uint16_t port = 0);
  uint16_t port(const std::string& role) const;
  std::vector<std::string> roles() const;

  // Connection k of the role (from 0, in accept order) runs scripts[k];
  // connections past the list only record.
  void scripts_in_order(const std::string& role, std::vector<Script> scripts);
  // The script is chosen by the first command the connection sends; its
  // first expect sees that same command.
  void script_for_command(const std::string& role, uint32_t first_command, Script script);
  // How long a connection of the role may stay silent before its first
  // command when the role chooses scripts by command.
  void set_choice_limit(const std::string& role, Millis limit);

  // A role that answers what arrives instead of following scripts, for any
  // number of connections (the demo service). on_frame runs on the
  // connection's reader thread for every recorded frame, header-only ones
  // included, in arrival order; on_close once when the connection ends.
  // Answers go out with inject(). Set before the first connection comes.
  struct Responder {
    std::function<void(const Record&)> on_frame;
    std::function<void(uint64_t connection)> on_close;
  };
  void set_responder(const std::string& role, Responder responder);

  void stop_listening(const std::string& role);
  uint16_t listen_again(const std::string& role);  // on the same port
  // Closes every live connection of the role now (the client sees EOF).
  void drop(const std::string& role);
  // A port on 127.0.0.1 that refuses connections while the service lives.
  uint16_t closed_port();
  // A port on 127.0.0.1 whose connects neither succeed nor fail while the
  // service lives (a host that does not answer): its one-place accept queue
  // is taken and never served, so the kernel drops every further SYN.
  uint16_t silent_port();

  std::vector<uint64_t> connections(const std::string& role) const;
  bool wait_connections(const std::string& role, size_t count, Millis limit) const;
  // Sends on a live connection at any moment; false when it is gone.
  bool inject(uint64_t connection, const Bytes& packet, int pieces = 1);

  Recorder& recorder() { return recorder_; }
  const Recorder& recorder() const { return recorder_; }

  std::vector<ScriptResult> results() const;
  bool wait_results(size_t count, Millis limit) const;
  // Declared scripts that have not run to their end yet.
  std::vector<std::string> pending_scripts() const;
  // Waits until no declared script is pending or one has failed.
  bool wait_settled(Millis limit) const;

 private:
  struct Connection;
  struct Listener;
  struct RoleState;

  std::unique_ptr<Listener> open_listener(const std::string& role, uint16_t port);
  void accept_loop(Listener* listener, std::string role);
  void on_accepted(const std::string& role, int fd);
  void read_loop(std::shared_ptr<Connection> c, std::shared_ptr<const Responder> responder);
  void run_script(std::shared_ptr<Connection> c, std::string key, Script script);
  void choose_and_run(std::shared_ptr<Connection> c);
  ScriptResult execute(const std::shared_ptr<Connection>& c, const Script& script);
  bool write(const std::shared_ptr<Connection>& c, const Bytes& bytes, int pieces);
  void shut(const std::shared_ptr<Connection>& c);
  void finish(std::string key, ScriptResult result);
  void close_listener(std::unique_ptr<Listener> listener);
  RoleState& role_state(const std::string& role);
  const RoleState& role_state(const std::string& role) const;

  Recorder recorder_;
  mutable std::mutex mutex_;
  mutable std::condition_variable results_changed_;
  std::map<std::string, std::unique_ptr<RoleState>> roles_;
  std::map<uint64_t, std::shared_ptr<Connection>> connections_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Starts a connection thread; the caller holds mutex_. Threads that have
  // ended are joined here, so a long run does not pile them up.
  void spawn(std::function<void()> body);

  std::vector<Worker> threads_;
  std::vector<ScriptResult> results_;
  std::set<std::string> pending_;
  uint64_t next_connection_ = 1;
  bool stopping_ = false;
  int closed_fd_ = -1;
  uint16_t closed_port_ = 0;
  int silent_fd_ = -1;
  int silent_filler_fd_ = -1;
  uint16_t silent_port_ = 0;
};

}  // namespace fakepeer
