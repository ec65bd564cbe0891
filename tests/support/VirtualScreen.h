#pragma once

// A virtual X screen of the test's own: Xvfb on a free display number (it
// writes the number it took to a pipe), ended by its pid when the object
// goes. For what the offscreen platform cannot show: windows nested in
// windows, windows covering one another.

#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class VirtualScreen {
 public:
  explicit VirtualScreen(const char* size = "800x600x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // Its notes (display numbers it tried) are not the test's output.
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualScreen() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // ":n", or empty when Xvfb did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The test program's application on a virtual screen of its own (both
// made once, for the program's life).
inline ::testing::AssertionResult ApplicationOnVirtualScreen(const char* program_name) {
  static VirtualScreen screen;
  if (screen.display().empty()) {
    return ::testing::AssertionFailure() << "Xvfb did not start (scripts/install-deps.sh installs it)";
  }
  setenv("DISPLAY", screen.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static std::string name = program_name;
  static char* argv[] = {name.data(), nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
