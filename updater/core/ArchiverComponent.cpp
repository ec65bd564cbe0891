/*
 * Chooses the archiver tool, builds its arguments and runs it as a child process with redirected
 * streams. The caller fills in the public fields first, then calls UNCompress() or Compress(),
 * which block in Execute() until the tool ends. Meanwhile output chunks become progress events and
 * the idle hook gets its turns, from where Stop() can reach the running tool. The outcome is left
 * in error_ and be_ok_ until the next run.
 */
#include "updater/core/ArchiverComponent.h"

#include <charconv>

#include "platform/Folders.h"
#include "updater/core/RedirectedConsole.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view s) {
  // The cast matters where char is signed: bytes of UTF-8 text would be negative there, pass as
  // control characters and be trimmed away.
  const auto skip = [](char c) { return c == ' ' || static_cast<unsigned char>(c) < 0x20; };
  while (!s.empty() && skip(s.front())) s.remove_prefix(1);
  while (!s.empty() && skip(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

fs::path ToolPath(const fs::path& zlib_path, bool user_zlib32, const char* name32, const char* name64) {
  // This system always reports an OS version of 6 or later.
  if (user_zlib32) return zlib_path / name32;
  // When neither tool exists the 64-bit path is returned, and Execute() reports that name as
  // missing.
  if (!is_file(zlib_path / name64) && is_file(zlib_path / name32)) return zlib_path / name32;
  return zlib_path / name64;
}

ArchiverComponent::ArchiverComponent(UpdaterLimits limits) : ZLibPath(platform::program_folder()), limits_(limits) {}

ArchiverComponent::~ArchiverComponent() = default;

fs::path ArchiverComponent::ZlibDllFile() const { return ToolPath(ZLibPath, UserZlib32, "zlib32.dll", "zlib64.dll"); }
fs::path ArchiverComponent::UnZlibDllFile() const {
  return ToolPath(ZLibPath, UserZlib32, "unzlib32.dll", "unzlib64.dll");
}

bool ArchiverComponent::IsRuning() const { return con_ && con_->IsRunning(); }

std::vector<std::string> ArchiverComponent::UNCompressArguments() const {
  std::vector<std::string> a{"x", "-y"};
  // A password of blanks counts as none. Execute() makes the same test before it writes the
  // password to the tool's input, and the two must agree so that the switch and the input go
  // together.
  if (!trimmed(Password).empty()) a.push_back("-p");
  a.push_back(RARFileName);
  a.push_back(UnPath);
  return a;
}

std::vector<std::string> ArchiverComponent::CompressArguments() const {
  std::vector<std::string> a{"a", "-y", "-m" + std::to_string(CompressLevel)};
  if (!trimmed(Password).empty()) a.push_back("-p");
  a.push_back("-ep1");
  a.push_back(RARFileName);
  a.insert(a.end(), SourceFiles.begin(), SourceFiles.end());
  return a;
}

std::string ArchiverComponent::UNCompressCommandLine() const {
  std::string line = UnZlibDllFile().string() + " x -y ";
  if (!trimmed(Password).empty()) line += "-p" + Password + " ";
  return line + "\"" + RARFileName + "\" \"" + UnPath + "\"";
}

std::string ArchiverComponent::CompressCommandLine() const {
  std::string line = ZlibDllFile().string() + " a -y" + "-m" + std::to_string(CompressLevel) + " ";
  if (!trimmed(Password).empty()) line += "-p" + Password + " ";
  line += "-ep1 " + RARFileName + " ";
  for (const auto& f : SourceFiles) line += "\"" + f + "\" ";
  return line;
}

std::optional<int> ArchiverComponent::ParseProgress(std::string_view chunk) {
  if (const size_t bs = chunk.find("\b\b\b\b"); bs != std::string_view::npos) {
    chunk.remove_prefix(bs);
  } else if (const size_t done = chunk.find("完成"); done != std::string_view::npos) {
    chunk.remove_prefix(done);
  }
  const size_t pct = chunk.find('%');
  if (pct == std::string_view::npos) return std::nullopt;
  // Trimming also drops the backspaces, which are control characters: "\b\b\b\b 42%" gives "42"
  // and so 42. When a chunk holds several updates, the first '%' decides. Text that is not wholly
  // a number, such as "file 42", gives 0.
  const std::string number = trimmed(chunk.substr(0, pct));
  int v = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc{} || end != number.data() + number.size()) return 0;
  return v;
}

bool ArchiverComponent::Execute(const fs::path& tool, std::vector<std::string> arguments) {
  error_.clear();
  be_ok_ = false;
  if (!is_file(tool)) {
    error_ = "在当前目录没找到“" + tool.string() + "”文件!";
    return false;
  }
  RedirectedConsole con(tool, std::move(arguments), limits_);
  if (!trimmed(Password).empty()) con.SetInput(Password + "\n");
  con.SetOnStdOut([this](RedirectedConsole&, const std::string& text) {
    if (const auto p = ParseProgress(text); p && on_compressing_) on_compressing_(*this, *p);
  });
  con.SetOnStdErr([this](RedirectedConsole&, const std::string& text) {
    be_ok_ = false;
    error_ = text;
    // The exception leaves Execute() through Run(), so the exit status is not looked at and error_
    // keeps the tool's own text.
    throw ArchiverError(text);
  });
  con.SetOnBegin([this](RedirectedConsole&) {
    error_.clear();
    be_ok_ = false;
    if (on_begin_) on_begin_(*this, error_);
  });
  con.SetOnEnd([this](RedirectedConsole&) {
    if (on_end_) on_end_(*this, error_);
  });
  con.SetOnRun([this](RedirectedConsole&) {
    if (idle_) idle_();
  });
  con_ = &con;
  // con_ points at a local object, so it must be cleared on every way out, also when ArchiverError
  // passes through. Being declared after con, this guard is destroyed first, and IsRuning() and
  // Stop() do not see a dead pointer.
  struct Detach {
    RedirectedConsole*& con;
    ~Detach() { con = nullptr; }
  } detach{con_};
  con.Run();
  if (!con.Started()) {
    error_ = "cannot start " + tool.string();
  } else if (con.ExitSignal() != 0) {
    // A signal is checked before the exit code, and a message already in error_ is kept. Success
    // means that error_ is still empty after these checks.
    if (error_.empty()) error_ = "archiver ended by signal " + std::to_string(con.ExitSignal());
  } else if (con.ExitCode() != 0) {
    if (error_.empty()) error_ = "archiver exit code " + std::to_string(con.ExitCode());
  }
  be_ok_ = error_.empty();
  return be_ok_;
}

bool ArchiverComponent::UNCompress() { return Execute(UnZlibDllFile(), UNCompressArguments()); }

bool ArchiverComponent::Compress() { return Execute(ZlibDllFile(), CompressArguments()); }

bool ArchiverComponent::Stop() {
  if (!con_) return true;
  return con_->Terminate();
}

}  // namespace updater
