#pragma once

// The room connection's sink. Every room connection the engine makes gets a
// sink of its own that carries the connection's generation number; the
// engine ignores the callbacks of a generation it has replaced, so a read
// still in delivery, a late connect result or an old heartbeat thread
// cannot act on the room entry that followed.
//
// A connection may outlive the engine (an I/O thread holds it a little
// longer), so the sinks never hold the engine: they share one link, which
// tear-down cuts, waiting for a delivery in progress on another thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "engine/core/MessageHandler.h"
#include "engine/include/ClientSocketInf.h"
#include "platform/Interface.h"

namespace engine {

class ClientEngine;

class RoomSocketLink {
 public:
  explicit RoomSocketLink(ClientEngine* owner) : owner_(owner) {}

  // Detaches the engine; later deliveries do nothing. Waits for deliveries
  // on other threads (they end soon: a queue append, or a Connect with its
  // deadline), serving this thread's messages meanwhile.
  void cut();

  // Holds the engine for the length of one callback.
  class Delivery {
   public:
    explicit Delivery(RoomSocketLink& link);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ClientEngine* owner() const { return owner_; }

   private:
    RoomSocketLink& link_;
    ClientEngine* owner_ = nullptr;
  };

 private:
  static std::map<const RoomSocketLink*, int>& depth();
  int own_depth() const;

  std::mutex m_;
  ClientEngine* owner_;
  int active_ = 0;
};

class RoomSocketSink final : public platform::RefCounted<IClientSocketSink> {
 public:
  RoomSocketSink(std::shared_ptr<RoomSocketLink> link, uint64_t generation)
      : link_(std::move(link)), generation_(generation) {}

  bool OnSocketConnect(int32_t err_code, const char16_t* err_desc, IClientSocket* socket) override;
  bool OnSocketRead(const void* buffer, uint16_t data_size, IClientSocket* socket) override;
  bool OnSocketClose(IClientSocket* socket, bool is_close_by_server) override;
  void OnReConnectRoom(uint8_t type) override;

 private:
  std::shared_ptr<RoomSocketLink> link_;
  const uint64_t generation_;
};

// Texts of the room login refusals, by result code; "" for codes without one.
std::u16string_view RoomLoginErrorText(uint8_t code);

}  // namespace engine
