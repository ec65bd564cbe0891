#include "client/shell/StartUp.h"

#include <chrono>
#include <cstdio>
#include <ostream>

namespace client {

namespace {

// Runs one step, timing it for the trace.
template <class Fn>
auto timed(std::ostream* trace, int step, Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  auto report = [&] {
    if (!trace) return;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", took.count());
    *trace << "startup: " << step << ' ' << ms << std::endl;
  };
  if constexpr (std::is_void_v<decltype(fn())>) {
    fn();
    report();
  } else {
    auto r = fn();
    report();
    return r;
  }
}

template <class Fn>
void run(std::ostream* trace, int step, const Fn& fn) {
  if (fn) timed(trace, step, fn);
}

}  // namespace

int StartUp(const StartUpSteps& steps, std::ostream* trace) {
  run(trace, 1, steps.init_application);
  run(trace, 2, steps.create_registry);
  struct CloseRegistry {
    const StartUpSteps& steps;
    std::ostream* trace;
    ~CloseRegistry() {
      try {
        run(trace, 8, steps.close_registry);
      } catch (...) {
        // Closing must not replace the exception that is leaving.
      }
    }
  } close_registry{steps, trace};
  run(trace, 3, steps.create_global_setting);
  run(trace, 4, steps.create_data_module);
  run(trace, 5, steps.create_hall);
  run(trace, 6, steps.start_updater);
  const int login = steps.show_login ? timed(trace, 7, steps.show_login) : kModalCancel;
  if (login != kModalOk || !steps.run_message_loop) return 0;
  return steps.run_message_loop();
}

}  // namespace client
