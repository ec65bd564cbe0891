#pragma once

// One QApplication for a gtest program of offscreen widget tests.

#include <QApplication>

namespace client::room::testing {

inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "room_input_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace client::room::testing
