#pragma once

// The TCP client and its callbacks, as the engine library and the client
// program both see them. The slot order is the contract between the two
// deliverables: the engine calls the client program's own instance.

#include <cstdint>
#include <string_view>

#include "platform/Interface.h"

namespace engine {

using platform::literals::operator""_guid;

class IClientSocket;

// Implemented by the owner of a connection (the engine for the room, the hall
// for the IM connection). Texts and buffers are valid only during the call.
class IClientSocketSink : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{55FCF8AA-526A-44C2-9AD1-040E07D68A2A}"_guid;

  // 3: the result of Connect, on the thread that called Connect.
  virtual bool OnSocketConnect(int32_t err_code, const char16_t* err_desc, IClientSocket* client_socket) = 0;
  // 4: one whole packet (header and body), on an I/O thread.
  virtual bool OnSocketRead(const void* buffer, uint16_t data_size, IClientSocket* client_socket) = 0;
  // 5: a connection that stood is gone, on an I/O thread.
  virtual bool OnSocketClose(IClientSocket* client_socket, bool is_close_by_server) = 0;
  // 6: the heartbeat thread asks for a reconnection (0: not connected,
  // 1: the heartbeat thread itself was held up too long).
  virtual void OnReConnectRoom(uint8_t type) = 0;

 protected:
  ~IClientSocketSink() = default;
};

class IClientSocket : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{8B0E3918-5139-48DA-BF40-BA95ADCE5964}"_guid;

  // 3: keeps `unknown`'s IClientSocketSink (nothing when it has none).
  virtual bool SetSocketSink(platform::IUnknown* unknown) = 0;
  // 4-8: kept for their slots; they answer null or 0.
  virtual void* GetSocketSink(const platform::Guid& guid, uint32_t query_ver) = 0;
  virtual uint32_t GetLastSendTick() = 0;
  virtual uint32_t GetLastRecvTick() = 0;
  virtual uint32_t GetSendPacketCount() = 0;
  virtual uint32_t GetRecvPacketCount() = 0;
  // 9: host name or dotted address; blocks until connected or failed and
  // reports through OnSocketConnect before returning.
  virtual bool Connect(std::u16string_view ip, uint16_t port) = 0;
  // 10: the address as a Cardinal (first octet in the lowest byte).
  virtual bool Connect(uint32_t ip, uint16_t port) = 0;
  // 11: one whole packet; the bytes are copied before the call returns.
  virtual bool SendData(const void* data, uint16_t data_size) = 0;
  // 12: stops the heartbeat and closes the connection; the flag is ignored.
  virtual bool DisConnect(bool is_notify) = 0;

 protected:
  ~IClientSocket() = default;
};

// Offered by the TCP client besides IClientSocket (found by QueryInterface).
// An owner that cannot keep up with what a connection delivers drops it as
// lost, so that the connection's owner reconnects the way it does after any
// loss.
class IClientSocketLoss : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{0E3A9A4D-F757-4BCF-AF06-8F8DC4585822}"_guid;

  // Closes the current connection as a loss: OnSocketClose follows on an I/O
  // thread, the heartbeat thread keeps running and asks for a reconnection
  // (OnReConnectRoom(0)) at its next pass. Never blocks; nothing without a
  // connection.
  virtual void DropAsLost() = 0;

 protected:
  ~IClientSocketLoss() = default;
};

}  // namespace engine
