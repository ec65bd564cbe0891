#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "updater/core/UpdaterLimits.h"

namespace updater {

// Appends "HH:NN:SS text" and a line end to `file` (UTF-8), creating its
// folder when missing. A file that cannot be written loses the line.
void WriteLog(const std::filesystem::path& file, std::string_view text);

// The default log file: <program folder>/Update/UpdateLog_YY-MM-DD.log.
std::filesystem::path DefaultLogFileName();

// Called often while a request blocks (at least every IdlePeriodMs): the
// window lets its events run here.
using IdleHook = std::function<void()>;

enum class WorkMode { Read, Write };

// Fetches one file over http or https: asks for its size first, then GETs
// it with ranges, continuing up to Retries times after a broken transfer
// from where the data stopped. The data held lives in "<target>.part" and
// replaces the target only when complete, so a failed download never
// leaves a shortened target. Blocks the calling thread.
class HttpDownloader {
 public:
  using WorkBeginEvent = std::function<void(WorkMode, int64_t expected)>;
  using WorkEvent = std::function<void(WorkMode, int64_t count)>;
  using WorkEndEvent = std::function<void(WorkMode)>;
  // Asked about the first address and every redirect's target before it is
  // requested; false stops the download there (nothing more is fetched).
  using AllowHook = std::function<bool(const std::string& address)>;

  explicit HttpDownloader(UpdaterLimits limits = UpdaterLimits::current());
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // Downloads DownUrl into `file`. True when the data met the announced size
  // (or, with CheckSize, FileSize) and the file was replaced.
  bool GetFile(const std::filesystem::path& file);
  bool GetFile() { return GetFile(dest_filename_); }
  // The size the server announces for DownUrl, or -1.
  int64_t GetUrlFileSize();

  const std::string& DownUrl() const { return down_url_; }
  void SetDownUrl(std::string v) { down_url_ = std::move(v); }
  const std::filesystem::path& DestFilename() const { return dest_filename_; }
  void SetDestFilename(std::filesystem::path v) { dest_filename_ = std::move(v); }
  int64_t FileSize() const { return file_size_; }
  void SetFileSize(int64_t v) { file_size_ = v; }
  bool CheckSize() const { return check_size_; }
  void SetCheckSize(bool v) { check_size_ = v; }
  bool Breakpoint() const { return breakpoint_; }
  void SetBreakpoint(bool v) { breakpoint_ = v; }
  bool DownOk() const { return down_ok_; }
  const std::filesystem::path& LogFileName() const { return log_file_; }
  void SetLogFileName(std::filesystem::path v) { log_file_ = std::move(v); }
  // Milliseconds without a byte after which a request fails; -1 for none.
  int64_t ReadTimeout() const { return read_timeout_ms_; }
  void SetReadTimeout(int64_t ms) { read_timeout_ms_ = ms; }
  // No download may hold more than this (MaxFileBytes unless changed).
  int64_t MaxBytes() const { return max_bytes_; }
  void SetMaxBytes(int64_t v) { max_bytes_ = v; }

  void SetOnWorkBegin(WorkBeginEvent e) { on_work_begin_ = std::move(e); }
  void SetOnWork(WorkEvent e) { on_work_ = std::move(e); }
  void SetOnWorkEnd(WorkEndEvent e) { on_work_end_ = std::move(e); }
  void SetIdleHook(IdleHook h) { idle_hook_ = std::move(h); }
  // With a hook, redirects are followed one at a time, each asked first.
  void SetAllowHook(AllowHook h) { allow_hook_ = std::move(h); }
  // The smallest size the server may announce (0: any).
  void SetMinBytes(int64_t v) { min_bytes_ = v; }
  // From any thread: the request in progress stops, no retry follows, and
  // GetFile answers false without a part file left behind.
  void Cancel() { cancelled_.store(true); }
  bool Cancelled() const { return cancelled_.load(); }
  // True when the allow hook refused an address.
  bool Refused() const { return refused_; }

  struct Transfer;  // one request's state (libcurl callbacks reach it)

 private:
  // Fetches the rest of the data into the open part file; its size, or -1.
  int64_t GetFileStream(int fd, int64_t held);
  // One request, its redirects followed (each asked of the allow hook when
  // there is one); fills `t` and returns the libcurl result.
  int Perform(Transfer& t, bool head);
  int PerformOnce(Transfer& t, bool head, bool follow);
  // A block of body bytes; false stops the request.
  bool OnData(Transfer& t, const char* data, size_t size);
  void Log(std::string_view text) const;

  UpdaterLimits limits_;
  std::string down_url_;
  std::filesystem::path dest_filename_;
  std::filesystem::path log_file_;
  int64_t file_size_ = 0;
  int64_t read_timeout_ms_ = -1;
  int64_t max_bytes_;
  bool check_size_ = false;
  bool breakpoint_ = true;
  bool down_ok_ = false;
  bool download_again_ = false;
  WorkBeginEvent on_work_begin_;
  WorkEvent on_work_;
  WorkEndEvent on_work_end_;
  IdleHook idle_hook_;
  AllowHook allow_hook_;
  int64_t min_bytes_ = 0;
  std::atomic<bool> cancelled_{false};
  bool refused_ = false;
};

// One-shot download of a small file (the update list): no resume, read
// time-out ListReadTimeoutMs, at most MaxListBytes, the default log file.
bool DownloadFile(const std::string& address, const std::filesystem::path& file,
                  const UpdaterLimits& limits = UpdaterLimits::current(), const IdleHook& idle = {});

}  // namespace updater
