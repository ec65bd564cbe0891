#pragma once

// The full installer's download: the rules that decide whether an address
// may be fetched and run, the progress text, and the worker that fetches it
// on a thread of its own while the dialog stays responsive.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace updater {
class HttpDownloader;
}

namespace client {

// The installer's file in the program folder.
inline constexpr std::string_view kInstallerName = "ZelUpdate";

// Only an https address on one of the service's configured hosts is
// fetched and run; every redirect is held to the same rule.
bool InstallerAddressAllowed(std::u16string_view address);

// "512.00KB / 2.50MB": each count in KB up to 1,048,576 bytes, else in MB,
// with two decimals and thousands separated.
std::u16string InstallerProgressText(int64_t done, int64_t total);

class InstallerDownload {
 public:
  // Called on the worker's thread; the owner posts them on.
  struct Events {
    std::function<void(int64_t done, int64_t total)> progress;
    std::function<void(bool ok)> finished;  // once, after the last progress
  };

  InstallerDownload(std::string address, std::filesystem::path target, Events events);
  // Cancels and waits for the worker.
  ~InstallerDownload();
  InstallerDownload(const InstallerDownload&) = delete;
  InstallerDownload& operator=(const InstallerDownload&) = delete;

  void Start();
  // From any thread: the transfer stops, nothing is kept, `finished(false)`.
  void Cancel();
  bool Refused() const { return refused_.load(); }

 private:
  void Run();

  std::string address_;
  std::filesystem::path target_;
  Events events_;
  std::unique_ptr<updater::HttpDownloader> downloader_;
  std::atomic<bool> refused_{false};
  std::thread worker_;
};

}  // namespace client
