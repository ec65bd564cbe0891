#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"

namespace platform {

// Machine identifiers and the process list, read from sysfs and procfs under
// `root` ("/" on a live system; tests pass a fake tree). None of these texts
// may be logged: they identify the machine.

// The hardware address of the first network adapter, as 12 upper-case hex
// digits: among the interfaces of <root>/sys/class/net that have a `device`
// link (so not `lo`, bridges or tunnels) and a non-zero address, the one with
// the lowest ifindex. Empty when there is none.
PLATFORM_API std::string adapter_address(const std::filesystem::path& root = "/");

// Best effort: the serial number of the first fixed disk (name order) under
// <root>/sys/block that has a `device` link and `removable` 0, from
// device/serial, else from the unit serial number page device/vpd_pg80 after
// its 4-byte header; blanks trimmed. Empty when unreadable.
PLATFORM_API std::string disk_serial(const std::filesystem::path& root = "/");

struct ProcessInfo {
  int pid = 0;
  // The executable (the target of /proc/<pid>/exe), else argv[0] of the
  // command line, which may be a bare file name.
  std::string executable;
};

// Every process of <root>/proc whose executable can be told.
PLATFORM_API std::vector<ProcessInfo> process_list(const std::filesystem::path& root = "/");

// Whether a running process has that executable: a name holding '/' is
// compared with the full path, any other with the file name; case is ignored.
PLATFORM_API bool find_process(std::string_view file_name_or_path, const std::filesystem::path& root = "/");

// Whether process `pid` exists: <root>/proc/<pid> is there. A zombie still
// counts until it is reaped; a pid not above 0 never does.
PLATFORM_API bool process_running(int pid, const std::filesystem::path& root = "/");

}  // namespace platform
