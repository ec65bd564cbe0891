#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {

struct StartOptions {
  bool pipe_stdin = false;   // else /dev/null
  bool pipe_stdout = false;  // else inherited
  bool pipe_stderr = false;  // else inherited
  bool want_pidfd = false;
  // A session of its own (it outlives the starter's terminal and process
  // group), with only the standard descriptors inherited: every other one
  // is closed in the child, close-on-exec or not.
  bool detach = false;
};

// A started child. The parent's pipe ends are close-on-exec; -1 where not asked for.
struct StartedProcess {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  int pidfd = -1;
  int error = 0;  // errno value when the start failed (pid -1)
};

// Starts argv[0] (a path, never looked up on PATH) with the arguments as
// given: no shell ever sees them.
PLATFORM_API StartedProcess start_process(const std::vector<std::string>& argv, const StartOptions& options = {});

// Starts a program the caller does not wait for: detached (as `detach`),
// and reaped whenever it ends by a thread of its own, so that it never
// lingers as a zombie of ours. The pid is for the caller's report only.
PLATFORM_API StartedProcess start_reaped(const std::vector<std::string>& argv);

// The executable of a running process of this user: the target of
// /proc/<pid>/exe without a " (deleted)" suffix; empty when unreadable,
// for pid <= 1, and for processes of another user.
PLATFORM_API std::string process_executable(pid_t pid);

// Ends (SIGKILL) the process `pid` when it still runs `expected_exe`: the
// process is pinned with a pidfd first, then its executable and user are
// checked again, so a pid reused in between is never hit. Never this
// process, pid <= 1 or another user's. True when the signal was sent.
PLATFORM_API bool end_process(pid_t pid, const std::filesystem::path& expected_exe);

}  // namespace platform
