#pragma once

// Another program run as a child (argv vector, no shell) whose standard
// output and error come back through one pipe, read line by line; waited
// for with a limit. The destructor kills the child by its pid when it is
// still running; a test killed before its destructors run takes the child
// with it (a death signal from the thread that started it, so start
// children from the test's own thread, not from one that ends first).
//
// The programs a test starts are built like the test itself, with the same
// sanitizer in a sanitizer build, and inherit its options. A report in the
// child fails the test that started it, with the report, even when the test
// only ends the child (a service) or reads none of what it printed. A
// program that is no test (a benchmark) defines
// TESTSUPPORT_CHILD_PROGRAM_WITHOUT_GTEST and gets the report on its
// standard error instead.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TESTSUPPORT_CHILD_PROGRAM_WITHOUT_GTEST
#include <gtest/gtest.h>
#else
#include <cstdio>
#endif

extern char** environ;

namespace testsupport {

class ChildProgram {
 public:
  using Clock = std::chrono::steady_clock;

  // `env` adds or replaces variables of this process's environment; a
  // variable mapped to nullopt is removed. With `stderr_path` the child's
  // standard error goes to that file instead of the pipe.
  explicit ChildProgram(const std::vector<std::string>& args,
                        const std::map<std::string, std::optional<std::string>>& env = {},
                        const std::optional<std::string>& stderr_path = std::nullopt) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
    }
    for (const auto& [name, value] : env) {
      if (value) env_strings.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The exec's outcome: nothing when it worked, else its errno.
    int exec_fds[2];
    if (::pipe2(exec_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    program_ = args.empty() ? std::string() : args.front();
    stderr_path_ = stderr_path;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to the exec. The child gets
      // SIGKILL when the test's thread that started it ends, however the
      // test ends (a time-out, a kill): no destructor needs to run for it.
      int err = 0;
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
      if (::dup2(pipe_fds[1], 1) < 0) err = errno;
      if (err == 0 && stderr_path) {
        const int fd = ::open(stderr_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) err = errno;
      } else if (err == 0 && ::dup2(pipe_fds[1], 2) < 0) {
        err = errno;
      }
      if (err == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        err = errno;
      }
      (void)!::write(exec_fds[1], &err, sizeof err);
      ::_exit(127);
    }
    const int fork_errno = errno;
    ::close(pipe_fds[1]);
    ::close(exec_fds[1]);
    out_ = pipe_fds[0];
    if (pid_ < 0) {
      ::close(exec_fds[0]);
      throw std::runtime_error(std::string("fork: ") + std::strerror(fork_errno));
    }
    int exec_errno = 0;
    ssize_t n = 0;
    while ((n = ::read(exec_fds[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
    }
    ::close(exec_fds[0]);
    if (n > 0) {
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("exec " + program_ + ": " + std::strerror(exec_errno));
    }
    pidfd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
  }

  ~ChildProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);  // our own child, by its pid
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    // What the child wrote before it went; a program it started may still
    // hold the pipe, so only what is there already is read.
    for (size_t taken = 0; taken < kMaxDrain && fill(Clock::now() + std::chrono::milliseconds(10));) {
      taken += kReadSize;
    }
    std::string printed = all_;
    if (stderr_path_) {
      std::ifstream err(*stderr_path_);
      printed.append(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    if (const auto report = sanitizer_report(printed)) {
#ifndef TESTSUPPORT_CHILD_PROGRAM_WITHOUT_GTEST
      ADD_FAILURE() << program_ << " printed a sanitizer report:\n" << *report;
#else
      std::fprintf(stderr, "%s printed a sanitizer report:\n%s\n", program_.c_str(), report->c_str());
#endif
    }
    if (out_ >= 0) ::close(out_);
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  // The end of the first sanitizer report in `text`, up to its summary line
  // ("SUMMARY: ThreadSanitizer: data race ...", "SUMMARY: AddressSanitizer:
  // ...", "SUMMARY: UndefinedBehaviorSanitizer: ..."), or nothing.
  static std::optional<std::string> sanitizer_report(const std::string& text) {
    static const std::string kSummary = "SUMMARY: ";
    static const std::string kSanitizer = "Sanitizer:";
    for (size_t at = text.find(kSummary); at != std::string::npos; at = text.find(kSummary, at + 1)) {
      const size_t name = at + kSummary.size();
      const size_t colon = text.find(':', name);
      if (colon == std::string::npos) break;
      const size_t name_end = colon + 1;
      if (name_end - name <= kSanitizer.size() ||
          text.compare(name_end - kSanitizer.size(), kSanitizer.size(), kSanitizer) != 0 ||
          text.find_first_of(" \n", name) < colon) {
        continue;
      }
      const size_t line_end = std::min(text.find('\n', at), text.size());
      const size_t from = at > kReportContext ? at - kReportContext : 0;
      return text.substr(from, line_end - from);
    }
    return std::nullopt;
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The next line of output, or nothing when the limit passes or output ends.
  std::optional<std::string> read_line(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // Reads lines until one starts with `prefix`; that line, or nothing.
  std::optional<std::string> read_line_starting(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
      if (!line || line->rfind(prefix, 0) == 0) return line;
    }
  }

  // Reads the rest of the output and waits for the exit; the exit code
  // (128 + the signal when one ended it), or nothing when the limit passes.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (fill(deadline)) {
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{pidfd_, POLLIN, 0};
    if (pidfd_ < 0 || ::poll(&p, 1, int(std::max<int64_t>(0, left.count()))) != 1) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void terminate() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }

  pid_t pid() const { return pid_; }
  // Everything read so far.
  const std::string& output() const { return all_; }

 private:
  bool fill(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) != 1) return false;
    char buffer[kReadSize];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    pending_.append(buffer, size_t(n));
    all_.append(buffer, size_t(n));
    return true;
  }

  static constexpr size_t kReadSize = 4096;
  static constexpr size_t kMaxDrain = 4 * 1024 * 1024;
  // How much of what came before a report's summary line a failure shows.
  static constexpr size_t kReportContext = 16 * 1024;

  std::string program_;
  std::optional<std::string> stderr_path_;
  pid_t pid_ = -1;
  int out_ = -1;
  int pidfd_ = -1;
  std::string pending_;
  std::string all_;
};

}  // namespace testsupport
