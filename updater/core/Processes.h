#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace updater {

// The client's running processes, by program path. Only processes whose
// executable can be read from /proc count; the path is compared exactly
// with the program path made canonical (a program replaced on disk while
// running is still found). Never this process, pid <= 1, or another user's.

// The executable path of a process of `program` (pid 0: any, else exactly
// that pid), as found; empty when none.
std::string FindProcessPath(const std::filesystem::path& program, pid_t pid);

// Ends the processes of `program` (pid 0: all of them, else only that pid
// when it runs `program`). The result of the last attempt; false when none.
bool KillProcessByName(const std::filesystem::path& program, pid_t pid);

}  // namespace updater
