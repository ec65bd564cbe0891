#include "client/room/admin/AdminLookups.h"

#include <nlohmann/json.hpp>

#include "client/shell/HttpJson.h"
#include "platform/Text.h"

namespace client::room::admin {

std::vector<OwnerEntry> ParseOwnerEntries(std::string_view body) {
  std::vector<OwnerEntry> entries;
  if (body.empty()) return entries;
  const auto items = parse_json_array(body);
  if (!items) return entries;
  for (const auto& item : *items) {
    if (!item.is_object()) continue;
    OwnerEntry entry;
    entry.type = json_integer<int64_t>(item, "Type");
    entry.user_name = json_text(item, "UserName");
    entry.user_id = json_integer<int64_t>(item, "UserID");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::function<std::optional<std::string>(const std::string&)> ManagersHttpGet() {
  return [](const std::string& url) {
    HttpLimits limits = http_limits_from_settings();
    limits.read_timeout = std::chrono::milliseconds(5000);
    return http_get(url, limits);
  };
}

AdminLookups::AdminLookups(Deps deps) : deps_(std::move(deps)), worker_([this] { Worker(); }) {}

AdminLookups::~AdminLookups() {
  shared_->alive = false;
  stopping_.store(true, std::memory_order_release);
  {
    std::lock_guard lock(m_);
    stop_ = true;
    jobs_.clear();
    StopInFlight(kKinds);
  }
  cv_.notify_all();
  worker_.join();
}

void AdminLookups::StopInFlight(std::size_t kind) {
  if (in_flight_stop_ && (kind == kKinds || kind == in_flight_kind_)) {
    in_flight_stop_->store(true, std::memory_order_release);
  }
}

void AdminLookups::Worker() {
  // The lookups' HTTP calls on this thread end once the lookups go.
  const HttpStopScope stop(stopping_);
  const std::shared_ptr<Shared> shared = shared_;
  for (;;) {
    Job job;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Asked again or cancelled while it waited: nobody wants its answer.
      if (shared->generation[job.kind].load(std::memory_order_acquire) != job.generation) continue;
      in_flight_kind_ = job.kind;
      in_flight_stop_ = stop;
    }
    {
      const HttpStopScope job_stop(*stop);
      job.work();
    }
    std::lock_guard lock(m_);
    in_flight_kind_ = kKinds;
    in_flight_stop_.reset();
  }
}

template <class Result>
void AdminLookups::Run(Kind kind, std::function<Result()> lookup, std::function<void(Result)> done) {
  const auto k = static_cast<std::size_t>(kind);
  const uint64_t generation = shared_->generation[k].fetch_add(1, std::memory_order_acq_rel) + 1;
  auto post = deps_.post;
  std::weak_ptr<Shared> weak = shared_;
  auto job = [lookup = std::move(lookup), done = std::move(done), post, weak, k, generation]() mutable {
    Result result{};
    try {
      if (lookup) result = lookup();
    } catch (...) {
      // A failed lookup is an empty answer.
      result = Result{};
    }
    if (!post) return;
    post([weak, k, generation, done = std::move(done), result = std::move(result)]() mutable {
      const auto shared = weak.lock();
      if (!shared || !shared->alive || shared->generation[k].load(std::memory_order_acquire) != generation) return;
      if (done) done(std::move(result));
    });
  };
  {
    std::lock_guard lock(m_);
    StopInFlight(k);
    jobs_.push_back(Job{k, generation, std::move(job)});
  }
  cv_.notify_one();
}

void AdminLookups::Address(Kind kind, std::u16string ip, std::function<void(std::u16string)> done) {
  auto lookup = deps_.ip_to_address;
  Run<std::u16string>(
      kind, [lookup, ip = std::move(ip)] { return lookup ? lookup(ip) : std::u16string(); }, std::move(done));
}

void AdminLookups::RelayRooms(uint32_t room_id, std::function<void(std::vector<common::TLiveTransRoomInfo>)> done) {
  auto lookup = deps_.relay_rooms;
  Run<std::vector<common::TLiveTransRoomInfo>>(
      Kind::RelayRooms,
      [lookup, room_id] { return lookup ? lookup(room_id) : std::vector<common::TLiveTransRoomInfo>{}; },
      std::move(done));
}

void AdminLookups::RelayRoom(uint32_t room_id, std::function<void(std::optional<common::TGetTransRoomInfo>)> done) {
  auto lookup = deps_.relay_room;
  Run<std::optional<common::TGetTransRoomInfo>>(
      Kind::RelayRoom,
      [lookup, room_id] { return lookup ? lookup(room_id) : std::optional<common::TGetTransRoomInfo>{}; },
      std::move(done));
}

void AdminLookups::Managers(uint32_t room_id, std::function<void(std::vector<OwnerEntry>)> done) {
  auto get = deps_.http_get;
  const std::string url = platform::to_utf8(deps_.managers_endpoint) + std::to_string(room_id);
  Run<std::vector<OwnerEntry>>(
      Kind::Managers,
      [get, url] {
        const auto body = get ? get(url) : std::nullopt;
        return body ? ParseOwnerEntries(*body) : std::vector<OwnerEntry>{};
      },
      std::move(done));
}

void AdminLookups::Cancel(Kind kind) {
  const auto k = static_cast<std::size_t>(kind);
  shared_->generation[k].fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard lock(m_);
  StopInFlight(k);
}

}  // namespace client::room::admin
