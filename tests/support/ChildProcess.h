#pragma once

// A forked child process that the test drives over two pipes, one byte per
// command and per answer, for facilities shared between processes. The
// child leaves with _exit, so nothing of the test framework runs twice.
// Fork from a test before it starts threads.

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

namespace testsupport {

// The child's end.
class ChildSide {
 public:
  ChildSide(int in, int out) : in_(in), out_(out) {}
  // Blocks for the next command; 0 when the parent is gone.
  char receive() const {
    char c = 0;
    return ::read(in_, &c, 1) == 1 ? c : 0;
  }
  void send(char c) const { (void)!::write(out_, &c, 1); }

 private:
  int in_;
  int out_;
};

class ChildProcess {
 public:
  // Forks; the child runs body(ChildSide&) and exits with its result.
  template <class Fn>
  explicit ChildProcess(Fn&& body) {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      ChildSide side(down[0], up[1]);
      int code = 1;
      try {
        code = body(side);
      } catch (...) {
        code = 2;
      }
      ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_child_ = down[1];
    from_child_ = up[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(to_child_);
    ::close(from_child_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  void send(char c) const { (void)!::write(to_child_, &c, 1); }

  // The child's next answer, or nothing when it did not come in time or
  // the child is gone.
  std::optional<char> receive(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    pollfd p{from_child_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    char c = 0;
    if (::read(from_child_, &c, 1) != 1) return std::nullopt;
    return c;
  }

  // Kills the child with SIGKILL and reaps it.
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    wait();
  }

  // Reaps the child; its exit code, or -1 when it did not exit normally.
  int wait() {
    int status = 0;
    if (!reaped_) {
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace testsupport
