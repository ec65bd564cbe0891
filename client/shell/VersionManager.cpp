#include "client/shell/VersionManager.h"

#include <utility>

#include "platform/Settings.h"
#include "platform/Text.h"

namespace client {

namespace {

// Each text of a request keeps 255 units and a terminator.
constexpr size_t kRequestUnits = 255;
constexpr int64_t kDefaultMaxParallel = 8;
constexpr int64_t kDefaultMaxQueued = 4000;

int32_t setting_or(int32_t given, const char* key, int64_t fallback) {
  if (given > 0) return given;
  const int64_t v = platform::settings()->integer("Download", key, fallback);
  return v > 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : static_cast<int32_t>(fallback);
}

}  // namespace

VersionManager::VersionManager(Options options) : options_(std::move(options)) {
  options_.max_parallel = setting_or(options_.max_parallel, "MaxParallel", kDefaultMaxParallel);
  options_.max_queued = setting_or(options_.max_queued, "MaxQueued", kDefaultMaxQueued);
}

void VersionManager::SetMsgHandle(platform::WindowHandle handle) {
  std::lock_guard lock(mutex_);
  handle_ = handle;
}

void VersionManager::DownServerFile(const std::filesystem::path& local_path, const std::filesystem::path& file_name,
                                    const std::string& url, TResType kind) {
  Pending p{platform::from_utf8(local_path.string()), platform::from_utf8(file_name.string()),
            platform::from_utf8(url), kind};
  // A cut text would name another file or address: refused whole.
  if (p.local_path.size() > kRequestUnits || p.file_name.size() > kRequestUnits || p.url.size() > kRequestUnits) {
    if (options_.log) options_.log("download refused: a name or address is longer than 255 characters");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= static_cast<size_t>(options_.max_queued)) {
      if (options_.log) options_.log("download dropped: " + std::to_string(queue_.size()) + " are waiting");
      return;
    }
    queue_.push_back(std::move(p));
  }
  schedule_pump();
}

void VersionManager::schedule_pump() {
  {
    std::lock_guard lock(mutex_);
    if (pump_posted_) return;
    pump_posted_ = true;
  }
  if (!options_.post || !options_.post([this] { pump(); })) {
    std::lock_guard lock(mutex_);
    pump_posted_ = false;
  }
}

void VersionManager::pump() {
  for (;;) {
    Pending next;
    platform::WindowHandle handle = 0;
    {
      std::lock_guard lock(mutex_);
      pump_posted_ = false;
      if (queue_.empty() || running_.size() >= static_cast<size_t>(options_.max_parallel)) return;
      next = std::move(queue_.front());
      queue_.pop_front();
      handle = handle_;
    }
    const auto service = options_.service != nullptr ? options_.service->load() : nullptr;
    if (!service) {
      size_t dropped = 1;
      {
        std::lock_guard lock(mutex_);
        dropped += queue_.size();
        queue_.clear();
      }
      if (options_.log) options_.log("downloads not started: no download service (" + std::to_string(dropped) + ")");
      return;
    }
    common::TDownloadRequest request{};
    request.Handle = static_cast<uint32_t>(handle);
    request.FileName = next.file_name;
    request.LocalPath = next.local_path;
    request.DownloadURL = next.url;
    // Without the lock: the service may post or fail at once.
    const auto id = static_cast<uint32_t>(service->AddDownLoadRequest(request));
    std::lock_guard lock(mutex_);
    kinds_.emplace(id, next.kind);  // a repeated id keeps its first kind
    // Without a window no end message comes: such a mission never holds a place.
    if (handle != 0) running_.insert(id);  // an id handed back again counts once
  }
}

TResType VersionManager::GetResTypeByID(uint32_t mission_id) const {
  std::lock_guard lock(mutex_);
  const auto it = kinds_.find(mission_id);
  return it == kinds_.end() ? TResType::rtNone : it->second;
}

void VersionManager::OnMissionEnded(uint32_t mission_id) {
  {
    std::lock_guard lock(mutex_);
    if (running_.erase(mission_id) == 0) return;
  }
  schedule_pump();
}

size_t VersionManager::running() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

size_t VersionManager::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace client
