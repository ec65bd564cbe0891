#include "engine/core/DownloadService.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <string_view>

#include "common/HttpGet.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Each text of a mission keeps at most this many units (and a terminator in
// the request record).
constexpr size_t kTextUnits = 255;

// The largest file a mission keeps (setting Download/MaxFileBytes): a
// service address that answers without end must not fill the disk.
constexpr int64_t kDefaultMaxFileBytes = 32 * 1024 * 1024;

uint64_t max_file_bytes() {
  const int64_t v = platform::settings()->integer("Download", "MaxFileBytes", kDefaultMaxFileBytes);
  return v > 0 ? static_cast<uint64_t>(v) : static_cast<uint64_t>(kDefaultMaxFileBytes);
}

// Waits for mission threads are without limit; this only bounds each round.
constexpr std::chrono::hours kWaitRound{1};

// Mission ids rise across the process, so that two requests never share one
// (the caller keys its bookkeeping by id).
std::atomic<int32_t> g_last_mission_id{0};

std::u16string text_of(const common::FixedU16<256>& field) {
  std::u16string text = field.str();
  if (text.size() > kTextUnits) text.resize(kTextUnits);
  return text;
}

fs::path path_of(std::u16string_view text) {
  return fs::path(platform::to_utf8(text));
}

intptr_t low32(uint64_t value) {
  return static_cast<intptr_t>(static_cast<uint32_t>(value));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

enum class Outcome { Done, Failed, Cancelled };

}  // namespace

struct DownloadService::Mission {
  int32_t id = 0;
  platform::WindowHandle handle = 0;
  std::u16string file_name;
  std::u16string local_path;
  std::u16string url;
  fs::path target;  // file_name as a path, compared between missions
  uint64_t max_bytes = 0;

  // Orders the mission's messages against a cancel: a message is either
  // queued before the cancel or never.
  std::mutex notify_mutex;
  bool cancelled = false;                // under notify_mutex
  std::atomic<bool> cancel_requested{false};  // read by the HTTP transfer
  std::atomic<bool> ended{false};        // the thread has nothing left to do
  std::thread thread;

  void cancel() {
    std::lock_guard lock(notify_mutex);
    cancelled = true;
    cancel_requested = true;
  }
  void post(uint32_t msg, intptr_t l) {
    std::lock_guard lock(notify_mutex);
    if (!cancelled) platform::PostMessage(handle, msg, static_cast<uintptr_t>(id), l);
  }
  // Sent without a lock held: the window may take its time, and may stop
  // this very mission meanwhile.
  void send(uint32_t msg, intptr_t l) {
    {
      std::lock_guard lock(notify_mutex);
      if (cancelled) return;
    }
    platform::SendMessage(handle, msg, static_cast<uintptr_t>(id), l);
  }
};

namespace {

// The transfer of one mission into "<target>.part", renamed over the target
// when complete (the caller then sends the finish message). The old target stays as it was on any failure or cancel.
template <class MissionT>
Outcome download(MissionT& m) {
  std::error_code ec;
  if (m.target.empty()) return Outcome::Failed;  // no name: nothing to write
  if (!m.local_path.empty()) {
    const fs::path folder = path_of(m.local_path);
    if (!fs::is_directory(folder, ec)) fs::create_directory(folder, ec);  // one level, as callers expect
  }
  fs::path part = m.target;
  part += ".part";
  // A .part left behind by an earlier run is replaced.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Outcome::Failed;

  bool size_posted = false;
  uint64_t total = 0;
  common::HttpGetHandlers handlers;
  handlers.on_body = [&](std::string_view data, int64_t content_length) {
    // Counted here too: a body without an announced size (chunked) or one
    // longer than announced is only caught while it arrives.
    if (total + data.size() > m.max_bytes) return false;
    if (!write_all(fd, data)) return false;
    if (!size_posted) {
      m.post(WM_DownLoadMax, low32(content_length < 0 ? 0 : uint64_t(content_length)));
      size_posted = true;
    }
    total += data.size();
    m.post(WM_DownLoadPosition, low32(total));
    return true;
  };
  handlers.cancelled = [&m] { return m.cancel_requested.load(); };
  common::HttpGetOptions options;
  options.no_cache = true;
  options.max_body = m.max_bytes;
  const auto failure = common::http_get(platform::to_utf8(m.url), handlers, options);
  const bool stored = ::fdatasync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (failure || !stored || !closed || m.cancel_requested) {
    fs::remove(part, ec);
    return m.cancel_requested ? Outcome::Cancelled : Outcome::Failed;
  }
  if (!size_posted) m.post(WM_DownLoadMax, 0);  // an empty body
  if (::rename(part.c_str(), m.target.c_str()) != 0) {
    fs::remove(part, ec);
    return Outcome::Failed;
  }
  return Outcome::Done;
}

}  // namespace

platform::RefPtr<DownloadService> DownloadService::create() {
  return platform::RefPtr<DownloadService>::adopt(new DownloadService());
}

DownloadService::~DownloadService() {
  std::vector<std::shared_ptr<Mission>> all;
  {
    std::lock_guard lock(mutex_);
    all.assign(running_.begin(), running_.end());
    all.insert(all.end(), leaving_.begin(), leaving_.end());
  }
  for (const auto& m : all) m->cancel();
  const auto all_ended = [&all] {
    return std::all_of(all.begin(), all.end(), [](const auto& m) { return m->ended.load(); });
  };
  while (!platform::wait_pumping(all_ended, kWaitRound)) {
  }
  reap();
}

int32_t DownloadService::GetDownLoadMissionCount() {
  return 0;
}

int32_t DownloadService::AddDownLoadRequest(common::TDownloadRequest request) {
  reap();
  auto m = std::make_shared<Mission>();
  m->handle = request.Handle.get();
  m->file_name = text_of(request.FileName);
  m->local_path = text_of(request.LocalPath);
  m->url = text_of(request.DownloadURL);
  m->target = path_of(m->file_name).lexically_normal();
  m->max_bytes = max_file_bytes();
  {
    std::lock_guard lock(mutex_);
    for (const auto& running : running_) {
      if (running->url == m->url) return running->id;
    }
    m->id = ++g_last_mission_id;
    const bool target_busy = std::any_of(running_.begin(), running_.end(),
                                         [&](const auto& running) { return running->target == m->target; });
    if (!target_busy) {
      running_.push_back(m);
      try {
        // Started under the lock: the thread's end, which needs the lock,
        // cannot come before the mission is listed.
        m->thread = std::thread([this, mission = m.get()] { run(*mission); });
        return m->id;
      } catch (const std::exception&) {
        running_.pop_back();
      }
    }
  }
  // Another mission writes this target, or no thread could be started.
  m->post(WM_DownLoadFail, 0);
  return m->id;
}

void DownloadService::StopDownLoad(int32_t mission_id) {
  std::shared_ptr<Mission> found;
  {
    std::lock_guard lock(mutex_);
    for (const auto& m : running_) {
      if (m->id == mission_id) {
        found = m;
        break;
      }
    }
  }
  if (found) cancel_and_wait(found);
  reap();
}

size_t DownloadService::live_missions() const {
  std::lock_guard lock(mutex_);
  return running_.size() +
         size_t(std::count_if(leaving_.begin(), leaving_.end(), [](const auto& m) { return !m->ended.load(); }));
}

void DownloadService::cancel_and_wait(const std::shared_ptr<Mission>& mission) {
  mission->cancel();
  // Serves this thread's messages meanwhile: the mission may be blocked in
  // its finish send to a window of this thread.
  while (!platform::wait_pumping([&mission] { return mission->ended.load(); }, kWaitRound)) {
  }
}

void DownloadService::run(Mission& mission) {
  Outcome outcome = Outcome::Failed;
  try {
    outcome = download(mission);
  } catch (const std::exception&) {
    outcome = Outcome::Failed;
  }
  // Out of the list before the last message: a window that asks for the URL
  // again on that message gets a new mission.
  unlist(mission);
  if (outcome == Outcome::Done) mission.send(WM_DownLoadFinish, 0);
  if (outcome == Outcome::Failed) mission.post(WM_DownLoadFail, 0);
  mission.ended = true;
  // The service may be gone from here on; only the platform is touched.
  platform::notify_pumping();
}

void DownloadService::unlist(Mission& mission) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& m) { return m.get() == &mission; });
  if (it != running_.end()) {
    leaving_.push_back(std::move(*it));
    running_.erase(it);
  }
}

void DownloadService::reap() {
  std::vector<std::shared_ptr<Mission>> ended;
  {
    std::lock_guard lock(mutex_);
    auto still = std::partition(leaving_.begin(), leaving_.end(), [](const auto& m) { return !m->ended.load(); });
    ended.assign(std::make_move_iterator(still), std::make_move_iterator(leaving_.end()));
    leaving_.erase(still, leaving_.end());
  }
  for (const auto& m : ended) {
    if (m->thread.joinable()) m->thread.join();
  }
}

}  // namespace engine
