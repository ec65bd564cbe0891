#include "client/shell/StartUp.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace client {

namespace {

// When the running StartUp began (one per process), for the marks.
std::atomic<int64_t> g_start_ns{0};

void write_ms(std::ostream& out, std::chrono::duration<double, std::milli> took) {
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.3f", took.count());
  out << ms;
}

// Runs one step, timing it for the trace.
template <class Fn>
auto timed(std::ostream* trace, int step, Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  auto report = [&] {
    if (!trace) return;
    *trace << "startup: " << step << ' ';
    write_ms(*trace, std::chrono::steady_clock::now() - start);
    *trace << std::endl;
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

void TraceMark(std::ostream* trace, std::string_view name) {
  if (!trace) return;
  const std::chrono::steady_clock::time_point start{std::chrono::nanoseconds(g_start_ns.load())};
  *trace << "startup: mark " << name << ' ';
  write_ms(*trace, std::chrono::steady_clock::now() - start);
  *trace << std::endl;
}

int StartUp(const StartUpSteps& steps, std::ostream* trace) {
  g_start_ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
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
