/*
 * Finds and ends processes by the executable they run. Both public functions resolve the program
 * path once and hand a callback to one shared walk over the process list; the callback returns
 * true to go on and false to stop, so finding and killing differ only in that callback.
 */
#include "updater/core/Processes.h"

#include <unistd.h>

#include "platform/Machine.h"
#include "platform/Process.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// An empty result, for an empty program or a path that cannot be resolved, makes each_match visit
// nothing.
std::string wanted_path(const fs::path& program) {
  if (program.empty()) return {};
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(program, ec), ec);
  return ec ? std::string() : p.string();
}

// Calls `fn(pid, exe)` for each process of this user running `wanted`.
template <typename Fn>
void each_match(const std::string& wanted, Fn fn) {
  if (wanted.empty()) return;
  for (const platform::ProcessInfo& p : platform::process_list()) {
    if (p.pid <= 1 || p.pid == ::getpid()) continue;
    // process_list may fall back to argv[0]; only /proc/<pid>/exe counts.
    const std::string exe = platform::process_executable(p.pid);
    if (exe.empty() || exe != wanted) continue;
    if (!fn(pid_t(p.pid), exe)) return;
  }
}

}  // namespace

std::string FindProcessPath(const fs::path& program, pid_t pid) {
  if (pid < 0) return {};
  std::string found;
  each_match(wanted_path(program), [&](pid_t p, const std::string& exe) {
    if (pid != 0 && p != pid) return true;
    found = exe;
    return false;
  });
  return found;
}

bool KillProcessByName(const fs::path& program, pid_t pid) {
  if (pid < 0 || pid == 1 || pid == ::getpid()) return false;
  bool result = false;
  each_match(wanted_path(program), [&](pid_t p, const std::string& exe) {
    if (pid != 0 && p != pid) return true;
    result = platform::end_process(p, exe);
    // With pid 0 the walk goes on to the next match; a given pid ends it here.
    return pid == 0;
  });
  return result;
}

}  // namespace updater
