#pragma once

// What the engine object and its message handler share: the client's slots,
// the engine's own room connection and user list, the records both read and
// write, and the send paths.
//
// Threads: the client's threads, the dispatch thread, the transport's I/O and
// heartbeat threads all reach this. The records sit behind one shared_mutex
// (the dispatch thread writes under the exclusive lock, readers take copies);
// no lock here is held across a sink call, a Connect or a send.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "common/UserConfigStore.h"
#include "engine/include/ClientHallViewSinkInf.h"
#include "engine/include/ClientRoomViewSinkInf.h"
#include "engine/include/ClientSocketInf.h"
#include "engine/include/UserManagerInf.h"
#include "engine/UserManager.h"
#include "engine/transport/BlockPool.h"
#include "platform/Clock.h"
#include "platform/Slot.h"

namespace engine {

// The engine's own records, and the users of the current room: one lock
// covers them, so a handler that reads the own record and a user together
// sees one state.
struct EngineRecords {
  common::TUserInHallInfo my_hall{};
  common::TUserInRoomInfo my_room{};
  common::TRoomInfo base_room{};
  common::TRoomRtmpInfo rtmp;
  common::TUserPerfile my_profile;
  common::TUserPerfile new_profile;
  common::TNetType net_type = common::TNetType::TYPE_CT;
  TUserManager users;
};

class SharedRecords {
 public:
  // fn(const EngineRecords&) under the shared lock; fn must not keep a
  // pointer into the records past the call, nor call a sink or send.
  template <class Fn>
  auto read(Fn&& fn) const {
    std::shared_lock lock(mutex_);
    return fn(static_cast<const EngineRecords&>(records_));
  }
  // fn(EngineRecords&) under the exclusive lock; the same rules.
  template <class Fn>
  auto write(Fn&& fn) {
    std::unique_lock lock(mutex_);
    return fn(records_);
  }

  // A copy of one room user's record; nothing when not listed.
  std::optional<common::TUserInRoomInfo> find_user(uint32_t user_id) const;
  // Copies of the room users, in list order.
  std::vector<common::TUserInRoomInfo> snapshot_users() const;
  // Deletes every room user.
  void clear_users();

 private:
  mutable std::shared_mutex mutex_;
  EngineRecords records_;
};

// A client variable the engine was given the address of. Null until set;
// an empty slot or a null address makes every call through it a no-op.
template <class T>
class ClientSlot {
 public:
  void set(platform::Slot<T>* slot) { slot_.store(slot, std::memory_order_release); }
  typename platform::Slot<T>::Ref load() const {
    platform::Slot<T>* slot = slot_.load(std::memory_order_acquire);
    if (slot == nullptr) return nullptr;
    return slot->load();
  }
  // Calls fn(T&) on the current value; answers whether it ran.
  template <class Fn>
  bool call(Fn&& fn) const {
    auto held = load();
    if (!held) return false;
    fn(*held);
    return true;
  }

 private:
  std::atomic<platform::Slot<T>*> slot_{nullptr};
};

class EngineContext {
 public:
  explicit EngineContext(const platform::Clock& clock);
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  static constexpr uint32_t kBlockSize = 2048;

  const platform::Clock& clock() const { return clock_; }

  ClientSlot<IClientHallViewSink> hall_sink;
  ClientSlot<IClientRoomViewSink> room_sink;
  ClientSlot<IClientSocket> im_socket;
  ClientSlot<common::TUserConfigManager> config;

  // The room connection (replaced for every room entry).
  platform::Slot<IClientSocket> room_socket;

  // The own records and the room users (records.users).
  SharedRecords records;
  // The room users through their interface: copies taken under the records'
  // lock. Holds a view of `records` from construction until tear-down.
  platform::Slot<IUserManager> users;

  // The current room's id, as the headers of both connections carry it.
  uint32_t current_room_id() const {
    return records.read([](const EngineRecords& r) { return uint32_t{r.base_room.RoomID}; });
  }

  // Wraps the body in a header carrying `room_id` and sends it; false when
  // there is no connection, the body does not fit a packet, or the send was
  // refused.
  bool send_packet(IClientSocket* socket, std::span<const uint8_t> body, uint32_t room_id);
  bool send_room(std::span<const uint8_t> body, uint32_t room_id);
  bool send_im(std::span<const uint8_t> body, uint32_t room_id);

 private:
  const platform::Clock& clock_;
  transport::BlockPool pool_;
};

}  // namespace engine
