// Loaded by the message tests: registers a target and posts from inside a
// library, through the one handle table of libplatform.so.
#include <atomic>

#include "platform/Messages.h"

namespace {
std::atomic<int> g_count{0};
std::atomic<intptr_t> g_last{0};
}  // namespace

extern "C" __attribute__((visibility("default"))) platform::WindowHandle probe_register(
    platform::Dispatcher* dispatcher) {
  return platform::register_target(*dispatcher, [](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    ++g_count;
    g_last = msg;
    return static_cast<intptr_t>(msg) + 1;
  });
}

extern "C" __attribute__((visibility("default"))) int probe_count() {
  return g_count;
}
extern "C" __attribute__((visibility("default"))) intptr_t probe_last() {
  return g_last;
}

extern "C" __attribute__((visibility("default"))) bool probe_post(platform::WindowHandle h, uint32_t msg) {
  return platform::PostMessage(h, msg, 0, 0);
}
