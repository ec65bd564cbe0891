#pragma once

// The client program's start-up block, in its fixed order. Each step is a
// port so that the program, later windows and tests fill them:
//   1 the application (title "Ovra直播"), 2 the instance registry,
//   3 the global settings, 4 the data module, 5 the hall window,
//   6 the updater, 7 the login window (modal; 1 = OK),
//   then the message loop only after OK, and 8 the registry closed, also
//   when a step throws (the exception then goes on to the caller).

#include <functional>
#include <iosfwd>
#include <string_view>

namespace client {

struct StartUpSteps {
  std::function<void()> init_application;       // 1
  std::function<void()> create_registry;        // 2
  std::function<void()> create_global_setting;  // 3
  std::function<void()> create_data_module;     // 4
  std::function<void()> create_hall;            // 5 (a later window fills it)
  std::function<void()> start_updater;          // 6 (a later window fills it)
  std::function<int()> show_login;              // 7: the modal result; empty answers Cancel
  std::function<int()> run_message_loop;        // after OK only; its result is the program's
  std::function<void()> close_registry;         // 8
};

inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

// Runs the steps; answers the message loop's result, or 0 when it never ran.
// With `trace`, each step writes "startup: <step> <milliseconds>" to it.
int StartUp(const StartUpSteps& steps, std::ostream* trace = nullptr);

// A moment inside a step (the login window shown): with `trace`, writes
// "startup: mark <name> <milliseconds since StartUp began>".
void TraceMark(std::ostream* trace, std::string_view name);

}  // namespace client
