#pragma once

// The arguments of the demo's small tools: DATA_FOLDER [ACCOUNT], the
// account 1001 unless named.

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace testsupport {

// The account, or nothing when the arguments are not DATA_FOLDER [ACCOUNT]
// with a decimal account of 1 to 4294967295.
inline std::optional<uint32_t> DemoToolAccount(int argc, char** argv) {
  if (argc == 2) return 1001;
  if (argc != 3) return std::nullopt;
  char* end = nullptr;
  const unsigned long account = std::strtoul(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || account == 0 || account > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(account);
}

}  // namespace testsupport
