#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updater/core/UpdaterLimits.h"

namespace updater {

// Runs a program with its standard streams on pipes and reports its output
// as it comes. Run() blocks; every ConsolePollMs it reads at most 1024 bytes
// from each pipe (decoded from the system code page, a character split
// between two reads carried over) and raises OnRun. An exception from a
// handler ends the child (killed and reaped) and leaves Run.
class RedirectedConsole {
 public:
  using DataEvent = std::function<void(RedirectedConsole&, const std::string& text)>;
  using StatEvent = std::function<void(RedirectedConsole&)>;

  RedirectedConsole(std::filesystem::path program, std::vector<std::string> arguments,
                    UpdaterLimits limits = UpdaterLimits::current());
  ~RedirectedConsole();
  RedirectedConsole(const RedirectedConsole&) = delete;
  RedirectedConsole& operator=(const RedirectedConsole&) = delete;

  // The command line as text, for logs and tests; nothing executes it.
  std::string CommandLine() const;

  // Starts the child and waits for its end. A program that cannot be
  // started raises no event (Started() is false).
  void Run();
  // Asks the running child to end (on the next pass of Run).
  bool Terminate();
  bool IsRunning() const { return running_; }
  bool Started() const { return started_; }
  // How the child ended: its exit code, or the signal that ended it (else 0).
  int ExitCode() const { return exit_code_; }
  int ExitSignal() const { return exit_signal_; }

  // Text written to the child's standard input before it is closed (by
  // default it is closed at once, so the child reads end of file).
  void SetInput(std::string text) { input_ = std::move(text); }

  void SetOnStdOut(DataEvent e) { on_stdout_ = std::move(e); }
  void SetOnStdErr(DataEvent e) { on_stderr_ = std::move(e); }
  void SetOnBegin(StatEvent e) { on_begin_ = std::move(e); }
  void SetOnRun(StatEvent e) { on_run_ = std::move(e); }
  void SetOnEnd(StatEvent e) { on_end_ = std::move(e); }

 private:
  class Decoder;
  // Reads at most one chunk from `fd` and raises the event; false at end of file.
  bool ReadPipe(int& fd, Decoder& decoder, const DataEvent& event);
  void Reap(bool kill);

  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  UpdaterLimits limits_;
  std::string input_;
  DataEvent on_stdout_;
  DataEvent on_stderr_;
  StatEvent on_begin_;
  StatEvent on_run_;
  StatEvent on_end_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool running_ = false;
  bool started_ = false;
  bool terminated_ = false;
  int exit_code_ = 0;
  int exit_signal_ = 0;
};

}  // namespace updater
