#pragma once

// The administration lookups over HTTP on one worker thread of their own, so
// that a slow service never holds the room's window: the location of an
// address (chat line and profile card), the relay rooms of a live room, one
// relay room's state, and the room's managers. Each answer is posted to the
// user-interface thread with the generation of its kind; an answer whose
// kind was asked again or cancelled since (another target, a closed dialog)
// or whose lookups object is gone is dropped. A lookup already superseded
// when the worker comes to it is skipped, and asking a kind again (or
// cancelling it) stops that kind's transfer under way, so that quick repeats
// against a silent service never queue up behind each other.
//
// Requests, Cancel and the answers' callbacks: user-interface thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/room/admin/AdminActions.h"

namespace client::room::admin {

// The manager lookup's body: an array of {"Type", "UserName", "UserID"};
// anything else (an empty body, another JSON value) gives no entries.
std::vector<OwnerEntry> ParseOwnerEntries(std::string_view body);

// The manager lookup's GET: the settings' connect time-out and a read
// time-out of 5000 ms (the list can be long).
std::function<std::optional<std::string>(const std::string& url)> ManagersHttpGet();

class AdminLookups final : public AdminLookupPort {
 public:
  struct Deps {
    // Blocking lookups, run on the worker (the global settings' ones).
    std::function<std::u16string(std::u16string_view ip)> ip_to_address;
    std::function<std::vector<common::TLiveTransRoomInfo>(uint32_t room_id)> relay_rooms;
    std::function<std::optional<common::TGetTransRoomInfo>(uint32_t room_id)> relay_room;
    // The body of a GET (no cache), nothing on failure; the manager lookup's
    // address is the endpoint followed by the room id.
    std::function<std::optional<std::string>(const std::string& url)> http_get;
    std::u16string managers_endpoint;
    // Runs work on the user-interface thread (the room window's `later`).
    std::function<void(std::function<void()>)> post;
  };

  explicit AdminLookups(Deps deps);
  // Stops the worker's HTTP transfer under way, if any (a stalled service
  // is not waited for), and joins the worker.
  ~AdminLookups();
  AdminLookups(const AdminLookups&) = delete;
  AdminLookups& operator=(const AdminLookups&) = delete;

  void Address(Kind kind, std::u16string ip, std::function<void(std::u16string location)> done) override;
  void RelayRooms(uint32_t room_id, std::function<void(std::vector<common::TLiveTransRoomInfo>)> done) override;
  void RelayRoom(uint32_t room_id, std::function<void(std::optional<common::TGetTransRoomInfo>)> done) override;
  void Managers(uint32_t room_id, std::function<void(std::vector<OwnerEntry>)> done) override;
  void Cancel(Kind kind) override;

 private:
  static constexpr std::size_t kKinds = 5;
  // What the posted answers check: whether the lookups still exist and the
  // newest generation of each kind (user-interface thread only).
  // The generations are also read by the worker, before it starts a job.
  struct Shared {
    bool alive = true;
    std::atomic<uint64_t> generation[kKinds] = {};
  };
  struct Job {
    std::size_t kind = 0;
    uint64_t generation = 0;
    std::function<void()> work;
  };

  // Queues `lookup` (worker) whose result goes to `done` (user-interface
  // thread) unless dropped.
  template <class Result>
  void Run(Kind kind, std::function<Result()> lookup, std::function<void(Result)> done);
  void Worker();
  // Stops the transfer under way when it is of `kind` (any kind: kKinds).
  // Under m_.
  void StopInFlight(std::size_t kind);

  Deps deps_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  // The job the worker runs now: its kind and its transfer's stop flag.
  std::size_t in_flight_kind_ = kKinds;
  std::shared_ptr<std::atomic<bool>> in_flight_stop_;
  // Set when the lookups go: ends the worker's HTTP transfer under way.
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace client::room::admin
