// Registered message numbers: one per name for the whole process, so that
// the program and the libraries it loads agree on them.

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/Messages.h"

namespace platform {

namespace {

constexpr uint32_t kFirstRegistered = 0xC000;
constexpr uint32_t kLastRegistered = 0xFFFF;

struct Names {
  std::mutex m;
  std::unordered_map<std::string, uint32_t> ids;
  uint32_t next = kFirstRegistered;
};

// Never destroyed: numbers may still be asked for while statics go.
Names& names() {
  static Names* n = new Names;
  return *n;
}

}  // namespace

uint32_t register_message(std::string_view name) {
  if (name.empty()) return 0;
  Names& n = names();
  std::lock_guard lock(n.m);
  const auto it = n.ids.find(std::string(name));
  if (it != n.ids.end()) return it->second;
  if (n.next > kLastRegistered) return 0;
  const uint32_t id = n.next++;
  n.ids.emplace(std::string(name), id);
  return id;
}

}  // namespace platform
