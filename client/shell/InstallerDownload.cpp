#include "client/shell/InstallerDownload.h"

#include <cstdio>

#include "client/base/DailyLog.h"
#include "client/shell/HallRooms.h"
#include "platform/Text.h"
#include "updater/core/HttpDownloader.h"

namespace client {

namespace {

constexpr int64_t kMegabyte = 1048576;

// Two decimals, thousands separated.
std::string Grouped(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string text(buf);
  const size_t dot = text.find('.');
  size_t start = text[0] == '-' ? 1 : 0;
  for (size_t i = dot; i > start + 3; i -= 3) text.insert(i - 3, ",");
  return text;
}

std::string Amount(int64_t bytes) {
  if (bytes <= kMegabyte) return Grouped(static_cast<double>(bytes) / 1024.0) + "KB";
  return Grouped(static_cast<double>(bytes) / static_cast<double>(kMegabyte)) + "MB";
}

}  // namespace

bool InstallerAddressAllowed(std::u16string_view address) {
  std::u16string low(address.substr(0, 8));
  for (auto& c : low) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return low == u"https://" && IsServiceAddress(address);
}

std::u16string InstallerProgressText(int64_t done, int64_t total) {
  return platform::from_utf8(Amount(done) + " / " + Amount(total));
}

InstallerDownload::InstallerDownload(std::string address, std::filesystem::path target, Events events)
    : address_(std::move(address)),
      target_(std::move(target)),
      events_(std::move(events)),
      downloader_(std::make_unique<updater::HttpDownloader>()) {
  auto& d = *downloader_;
  d.SetDownUrl(address_);
  d.SetDestFilename(target_);
  // A stale installer is never continued: the whole file comes again.
  d.SetBreakpoint(false);
  d.SetMinBytes(1);
  // A server that stops sending is given up after the configured stall, as
  // any other failure, rather than held until the user cancels.
  d.SetReadTimeout(updater::UpdaterLimits::current().read_timeout_ms);
  d.SetAllowHook([this](const std::string& a) {
    const bool ok = InstallerAddressAllowed(platform::from_utf8(a));
    if (!ok) refused_.store(true);
    return ok;
  });
}

InstallerDownload::~InstallerDownload() {
  Cancel();
  if (worker_.joinable()) worker_.join();
}

void InstallerDownload::Start() {
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { Run(); });
}

void InstallerDownload::Cancel() { downloader_->Cancel(); }

void InstallerDownload::Run() {
  auto& d = *downloader_;
  int64_t total = 0;
  d.SetOnWorkBegin([&](updater::WorkMode, int64_t expected) { total = expected; });
  d.SetOnWork([&](updater::WorkMode, int64_t count) {
    if (events_.progress && total > 0) events_.progress(count, total);
  });
  bool ok = false;
  try {
    ok = d.GetFile(target_);
  } catch (const std::exception& e) {
    WriteDailyLog(std::string("the installer download failed: ") + e.what());
  }
  if (!ok && !d.Cancelled()) WriteDailyLog(refused_.load() ? "the installer's address was refused" : "the installer download failed");
  if (events_.finished) events_.finished(ok && !d.Cancelled());
}

}  // namespace client
