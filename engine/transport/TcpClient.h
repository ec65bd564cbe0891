#pragma once

// The TCP client behind the room connection (engine library) and the IM and
// login-balancer connections (client program). One instance carries one
// connection at a time: a synchronous Connect with a deadline, copying sends
// through a bounded queue, whole packets delivered to the sink from an I/O
// thread, and a heartbeat thread that sends a header-only packet every period
// and asks the owner to reconnect when the connection is gone.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/include/ClientSocketInf.h"
#include "engine/transport/Profile.h"
#include "engine/transport/TransportLog.h"
#include "platform/Clock.h"
#include "platform/Interface.h"

namespace transport {

// What a lookup of a host name found: its IPv4 addresses as dotted text, or
// why there are none.
struct HostLookupResult {
  std::vector<std::string> addresses;
  std::string error;  // set when `addresses` is empty
};
// A blocking lookup of a host name; it runs on a thread of its own.
using HostLookup = std::function<HostLookupResult(const std::string& host)>;
// The system's resolver (getaddrinfo, IPv4 only).
HostLookupResult system_lookup(const std::string& host);

struct TcpClientOptions {
  Profile profile = kEngineProfile;
  std::chrono::milliseconds heartbeat_period{15000};
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds stall{100000};
  // Tests turn the heartbeat thread off and drive run_heartbeat_pass().
  bool start_heartbeat_thread = true;
  // The clock of the stall rule; null means the system clock.
  const platform::Clock* clock = nullptr;
  // Where log lines go; null drops them.
  std::shared_ptr<TransportLog> log;
  // SO_SNDBUF of the socket in bytes; 0 keeps the system's default.
  int send_buffer_bytes = 0;
  // Looks up host names (dotted addresses need no lookup); null means
  // system_lookup. Tests put a lookup of their own here.
  HostLookup lookup;

  // The profile with the periods of the settings (section Timing).
  static TcpClientOptions from_settings(Profile profile);
};

class ClientCore;

class TcpClient final : public platform::RefCounted<engine::IClientSocket, engine::IClientSocketLoss> {
 public:
  static platform::RefPtr<TcpClient> create(TcpClientOptions options);

  // 3
  bool SetSocketSink(platform::IUnknown* unknown) override;
  // 4-8: placeholders that keep their slots.
  void* GetSocketSink(const platform::Guid& guid, uint32_t query_ver) override;
  uint32_t GetLastSendTick() override;
  uint32_t GetLastRecvTick() override;
  uint32_t GetSendPacketCount() override;
  uint32_t GetRecvPacketCount() override;
  // 9, 10: never on an I/O thread (asserted).
  bool Connect(std::u16string_view ip, uint16_t port) override;
  bool Connect(uint32_t ip, uint16_t port) override;
  // 11
  bool SendData(const void* data, uint16_t data_size) override;
  // 12
  bool DisConnect(bool is_notify) override;
  // IClientSocketLoss: the connection closed as by the peer; the heartbeat
  // stays.
  void DropAsLost() override;

  // One heartbeat pass on the calling thread (tests, with the thread off).
  void run_heartbeat_pass();
  // The heartbeat thread, or an empty id when none runs.
  std::thread::id runner_thread_id() const;
  // A connection stands and has not been closed.
  bool connected() const;
  // The current thread is an I/O thread of this module.
  static bool is_io_thread();

 private:
  explicit TcpClient(TcpClientOptions options);
  ~TcpClient() override;  // Destroy: stops the heartbeat, drops the sink, closes

  std::shared_ptr<ClientCore> core_;
};

}  // namespace transport
