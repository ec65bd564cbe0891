/*
 * Starts child processes through posix_spawn, and finds or kills running ones through /proc and
 * pidfds. start_process builds the pipes, lists what the child does with its descriptors, spawns,
 * then keeps just the parent's pipe ends. start_reaped runs it detached and gives the waiting to a
 * background thread. end_process pins a pid before process_executable reads its path, and signals
 * through that same pin.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

int pidfd_open(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfd_send_signal(int pidfd, int sig) { return int(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

struct Pipe {
  int fds[2] = {-1, -1};
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // stdin's write end open and never read end of file.
  bool open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
  void close_all() {
    for (int& fd : fds) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
};

}  // namespace

StartedProcess start_process(const std::vector<std::string>& argv, const StartOptions& options) {
  StartedProcess out;
  if (argv.empty()) {
    out.error = EINVAL;
    return out;
  }
  Pipe in, o, e;
  // The first failure stops the chain; pipes not yet opened hold -1, which close_all skips.
  if ((options.pipe_stdin && !in.open()) || (options.pipe_stdout && !o.open()) ||
      (options.pipe_stderr && !e.open())) {
    out.error = errno;
    in.close_all();
    o.close_all();
    e.close_all();
    return out;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipe_stdin) {
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, o.fds[1], 1);
  if (options.pipe_stderr) posix_spawn_file_actions_adddup2(&actions, e.fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // File actions run in the order added, so this must follow the dup2 calls: the pipe ends are
  // closed once 0 to 2 hold their copies.
  if (options.detach) {
    // Libraries open sockets without close-on-exec; the child gets none of them.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // The error number is the return value, not errno.
  const int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends belong to the child alone.
  for (int* fd : {&in.fds[0], &o.fds[1], &e.fds[1]}) {
    // Were the parent to keep a write end, reading the child's output would never reach end of
    // file.
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (rc != 0) {
    out.error = rc;
    in.close_all();
    o.close_all();
    e.close_all();
    return out;
  }
  out.pid = pid;
  out.stdin_fd = in.fds[1];
  out.stdout_fd = o.fds[0];
  out.stderr_fd = e.fds[0];
  if (options.want_pidfd) out.pidfd = pidfd_open(pid);
  return out;
}

StartedProcess start_reaped(const std::vector<std::string>& argv) {
  StartOptions options;
  options.detach = true;
  const StartedProcess started = start_process(argv, options);
  if (started.pid > 0) {
    // Owns nothing but the pid: safe to outlive its starter.
    std::thread([pid = started.pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return started;
}

std::string process_executable(pid_t pid) {
  if (pid <= 1) return {};
  const fs::path dir = fs::path("/proc") / std::to_string(pid);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid()) return {};
  std::error_code ec;
  std::string exe = fs::read_symlink(dir / "exe", ec).string();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  // The kernel adds this once the file is unlinked: "/opt/a/tool (deleted)", 21 characters, is cut
  // by 10 to "/opt/a/tool".
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

bool end_process(pid_t pid, const fs::path& expected_exe) {
  // An empty expected path would equal the empty result process_executable gives for an unreadable
  // process.
  if (pid <= 1 || pid == ::getpid() || expected_exe.empty()) return false;
  const int pidfd = pidfd_open(pid);
  if (pidfd < 0) return false;
  // From here on the pid cannot be reused for another process.
  const bool same = process_executable(pid) == expected_exe.string();
  const bool sent = same && pidfd_send_signal(pidfd, SIGKILL) == 0;
  ::close(pidfd);
  return sent;
}

}  // namespace platform
