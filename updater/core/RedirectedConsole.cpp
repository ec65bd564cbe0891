/*
 * Runs a child with its streams on pipes and drives it from one poll loop on the calling thread. A
 * pass waits for output, the child's end or the timeout, collects the exit status if there is one,
 * sends a requested kill, then reads one chunk per pipe, decodes it and raises the handlers. Once
 * the child has ended, the pipes are drained, the descriptors closed and the end handler raised. A
 * pid_ of -1 means that there is no child left to signal or wait for.
 */
#include "updater/core/RedirectedConsole.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Process.h"
#include "platform/Settings.h"

namespace updater {

namespace {

constexpr size_t kChunk = 1024;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Bytes of the system code page to UTF-8, keeping an incomplete character
// for the next chunk.
class RedirectedConsole::Decoder {
 public:
  Decoder() : cd_(iconv_open("UTF-8", platform::settings()->system_codepage().c_str())) {}
  ~Decoder() {
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  std::string Feed(std::string_view bytes, bool last) {
    carry_.append(bytes);
    // Without a converter the bytes are passed on as they came.
    if (cd_ == iconv_t(-1)) return std::exchange(carry_, {});
    std::string out;
    char* in = carry_.data();
    size_t in_left = carry_.size();
    char buf[4 * kChunk];
    while (in_left > 0) {
      char* o = buf;
      size_t o_left = sizeof buf;
      const size_t rc = iconv(cd_, &in, &in_left, &o, &o_left);
      out.append(buf, size_t(o - buf));
      if (rc != size_t(-1)) break;
      // The output buffer is full; iconv has already moved `in` and `in_left`, so the next round
      // goes on from there with an empty buffer.
      if (errno == E2BIG) continue;
      if (errno == EINVAL && !last) break;  // a character split between reads
      out.push_back('?');                   // not in the code page
      ++in;
      --in_left;
    }
    // What is left unconverted is the tail of carry_; it stays in front of the next chunk.
    carry_.erase(0, carry_.size() - in_left);
    return out;
  }

 private:
  iconv_t cd_;
  std::string carry_;
};

RedirectedConsole::RedirectedConsole(std::filesystem::path program, std::vector<std::string> arguments,
                                     UpdaterLimits limits)
    : program_(std::move(program)), arguments_(std::move(arguments)), limits_(limits) {}

RedirectedConsole::~RedirectedConsole() {
  if (running_) Reap(true);
}

std::string RedirectedConsole::CommandLine() const {
  const auto quoted = [](const std::string& s) {
    return s.find(' ') == std::string::npos && !s.empty() ? s : "\"" + s + "\"";
  };
  std::string line = quoted(program_.string());
  for (const auto& a : arguments_) line += " " + quoted(a);
  return line;
}

// Only sets a flag, so a handler may call it; Run sends the signal and goes on looping until
// waitpid reports the end.
bool RedirectedConsole::Terminate() {
  if (running_) terminated_ = true;
  return true;
}

bool RedirectedConsole::ReadPipe(int& fd, Decoder& decoder, const DataEvent& event) {
  if (fd < 0) return false;
  char buf[kChunk];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  // Nothing to read yet, but the pipe is open. Other read errors count as end of file below.
  if (n < 0 && errno == EAGAIN) return true;
  const bool at_end = n <= 0;
  const std::string text = decoder.Feed(std::string_view(buf, at_end ? 0 : size_t(n)), at_end);
  // Closing sets the member to -1: later calls return false at once, and poll skips negative
  // descriptors.
  if (at_end) close_fd(fd);
  if (!text.empty() && event) event(*this, text);
  return !at_end;
}

// When the loop in Run has already collected the status, pid_ is -1, so only the descriptors are
// closed and the stored exit code and signal stay.
void RedirectedConsole::Reap(bool kill) {
  if (pid_ > 0) {
    if (kill) {
      if (pidfd_ >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
      } else {
        ::kill(pid_, SIGKILL);
      }
    }
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      exit_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
  }
  pid_ = -1;
  close_fd(pidfd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
  running_ = false;
}

void RedirectedConsole::Run() {
  terminated_ = false;
  exit_code_ = 0;
  exit_signal_ = 0;
  std::vector<std::string> argv{program_.string()};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  platform::StartOptions options;
  options.pipe_stdin = options.pipe_stdout = options.pipe_stderr = options.want_pidfd = true;
  platform::StartedProcess p = platform::start_process(argv, options);
  started_ = p.pid > 0;
  if (!started_) return;
  pid_ = p.pid;
  pidfd_ = p.pidfd;
  out_fd_ = p.stdout_fd;
  err_fd_ = p.stderr_fd;
  running_ = true;
  if (!input_.empty()) {
    // Small (a password line): fits the pipe; a child that never reads it
    // cannot block us.
    ::fcntl(p.stdin_fd, F_SETFL, O_NONBLOCK);
    [[maybe_unused]] const ssize_t ignored = ::write(p.stdin_fd, input_.data(), input_.size());
  }
  ::close(p.stdin_fd);
  ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
  Decoder out_decoder, err_decoder;
  try {
    if (on_begin_) on_begin_(*this);
    for (;;) {
      // The pidfd becomes readable when the child ends, which wakes the poll before its timeout.
      pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
      ::poll(fds, 3, int(limits_.console_poll_ms));
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        exit_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        pid_ = -1;
        break;
      }
      if (terminated_) {
        if (pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
        terminated_ = false;
      }
      ReadPipe(out_fd_, out_decoder, on_stdout_);
      ReadPipe(err_fd_, err_decoder, on_stderr_);
      if (on_run_) on_run_(*this);
    }
    // Everything the child wrote before it ended, to the end of each pipe.
    // A pipe that a grandchild still holds open would block: non-blocking
    // reads stop at what is there.
    while (ReadPipe(out_fd_, out_decoder, on_stdout_) && out_fd_ >= 0) {
      pollfd f{out_fd_, POLLIN, 0};
      // A zero timeout only asks whether more is there: nothing ready ends the drain, while data
      // or a hang-up leads to another read.
      if (::poll(&f, 1, 0) <= 0) break;
    }
    while (ReadPipe(err_fd_, err_decoder, on_stderr_) && err_fd_ >= 0) {
      pollfd f{err_fd_, POLLIN, 0};
      if (::poll(&f, 1, 0) <= 0) break;
    }
    // Comes before the end handler, which therefore sees IsRunning() false and the final exit
    // code.
    Reap(false);
    if (on_end_) on_end_(*this);
  } catch (...) {
    // A handler may throw during the drain, when the child is already reaped; then there is
    // nothing to kill.
    Reap(pid_ > 0);
    throw;
  }
}

}  // namespace updater
