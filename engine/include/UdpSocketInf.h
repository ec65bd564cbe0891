#pragma once

// The datagram socket of the outside UDP message library, as the engine binds
// it. The engine only installs a receiver and switches the socket on and off;
// every datagram the library accepts reaches the receiver whole.

#include <cstdint>

#include "platform/Interface.h"

namespace engine {

using platform::literals::operator""_guid;

// Called on the library's receive thread with one whole datagram; the bytes
// are valid only during the call. `context` is what SetRecvEvent was given.
using UdpRecvFn = void (*)(void* context, int32_t length, const void* bytes);

class IUdpSocket : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{45B83B16-7E71-4A70-8F85-2A187FCF06C4}"_guid;

  // 3-5: kept for their slots; the engine does not call them.
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  // 6: 1 starts receiving, 0 stops; after SetActive(0) returns, the receiver
  // is not running and will not be called again until the next SetActive(1).
  virtual void SetActive(int32_t active) = 0;
  // 7: the receiver of every datagram (null: datagrams are dropped).
  virtual void SetRecvEvent(UdpRecvFn receiver, void* context) = 0;
  // 8: not used by the engine; answers the bytes sent, or -1.
  virtual int32_t SendTo(uint32_t ip, uint16_t port, const void* buffer, int32_t length, int32_t flag) = 0;

 protected:
  ~IUdpSocket() = default;
};

// The library's one export: stores a new socket into *socket with one
// reference for the caller, releasing what the variable held before.
using CreateUdpMsgSocketFn = void(IUdpSocket** socket);

}  // namespace engine
