#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "updater/core/HttpDownloader.h"
#include "updater/core/UpdaterLimits.h"

namespace updater {

class RedirectedConsole;

// Text the archiver wrote to its error stream: the run failed with it.
class ArchiverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tool's path in `zlib_path`: the 32-bit name when `user_zlib32` is set,
// else the 64-bit one unless only the 32-bit tool is there.
std::filesystem::path ToolPath(const std::filesystem::path& zlib_path, bool user_zlib32, const char* name32,
                               const char* name64);

// Runs the outside archiver tool that lies beside the updater and turns its
// output into progress. Archive items are extracted with it.
class ArchiverComponent {
 public:
  using TextEvent = std::function<void(ArchiverComponent&, const std::string& text)>;
  using ProgressEvent = std::function<void(ArchiverComponent&, int percent)>;

  explicit ArchiverComponent(UpdaterLimits limits = UpdaterLimits::current());
  ~ArchiverComponent();

  // Extracts RARFileName into UnPath, overwriting. False with GetlastError()
  // when the tool is missing, cannot start, or ends with a non-zero code or
  // a signal; throws ArchiverError when it writes to its error stream.
  bool UNCompress();
  // Packs SourceFiles into RARFileName (the updater itself never packs).
  bool Compress();
  // Asks the running tool to end; true when nothing runs.
  bool Stop();
  const std::string& GetlastError() const { return error_; }
  bool BeOk() const { return be_ok_; }
  bool IsRuning() const;

  // The command lines as text (logs, tests); the password is passed on the
  // tool's standard input, never in its arguments.
  std::string UNCompressCommandLine() const;
  std::string CompressCommandLine() const;
  std::vector<std::string> UNCompressArguments() const;
  std::vector<std::string> CompressArguments() const;

  std::filesystem::path ZlibDllFile() const;
  std::filesystem::path UnZlibDllFile() const;

  // A percentage from one output chunk: after the first run of four
  // backspaces (else from "完成" on), the number before the first '%'
  // (0 when it is none); nullopt without '%'.
  static std::optional<int> ParseProgress(std::string_view chunk);

  int CompressLevel = 3;
  std::string RARFileName;
  std::string UnPath;
  std::string Password;
  std::vector<std::string> SourceFiles;
  std::filesystem::path ZLibPath;  // default: the program folder
  bool UserZlib32 = true;

  void SetOnCompressing(ProgressEvent e) { on_compressing_ = std::move(e); }
  void SetOnBegin(TextEvent e) { on_begin_ = std::move(e); }
  void SetOnEnd(TextEvent e) { on_end_ = std::move(e); }
  void SetIdleHook(IdleHook h) { idle_ = std::move(h); }

 private:
  bool Execute(const std::filesystem::path& tool, std::vector<std::string> arguments);

  UpdaterLimits limits_;
  std::string error_;
  bool be_ok_ = false;
  RedirectedConsole* con_ = nullptr;
  ProgressEvent on_compressing_;
  TextEvent on_begin_;
  TextEvent on_end_;
  IdleHook idle_;
};

}  // namespace updater
