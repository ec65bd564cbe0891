#pragma once

// A stand-in for the hall's IM side, for end-to-end tests against the fake
// service: it owns the IM connection (a real TCP client in a slot whose
// address the engine holds), hands every packet it receives to the engine,
// and drives the login in the hall's two stages: a short connection to the
// login balancer for the IM addresses, then the IM connection, on which the
// engine sends the login. After the login, a lost connection is made again
// to the balancer by host name, and the logged-in state moves to it.
//
// Threads: the balancer connect and the stage-2 connect run on the driver's
// own user-interface thread (a FakeUiThread); hall callbacks come on the
// engine's dispatch thread; a reconnect runs on the connection's heartbeat
// thread. Every call is recorded (name, arguments, thread) in record().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/include/ClientEngineInf.h"
#include "engine/transport/TcpClient.h"
#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "platform/Slot.h"
#include "tests/engine/support/EngineFakes.h"

namespace engine::testing {

// The 32-character upper-case MD5 text of a password, as the hall sends it.
std::u16string PasswordHash(std::u16string_view password);

struct HallDriverOptions {
  int32_t user_id = 0;
  std::u16string password;
  std::u16string mac = u"000000000000";
  std::chrono::milliseconds heartbeat{200};
  std::chrono::milliseconds connect_timeout{300};
  // The room password the hall's form answers with.
  std::u16string room_password;
};

class HallDriver {
 public:
  HallDriver(IClientEngine& engine, HallDriverOptions options);
  // Closes the IM connection and ends the user-interface thread. Call the
  // engine's SetSinkNil first, so no dispatch callback comes meanwhile.
  ~HallDriver();
  HallDriver(const HallDriver&) = delete;
  HallDriver& operator=(const HallDriver&) = delete;

  // Stage 1 from the user-interface thread: a new connection to the
  // balancer at 127.0.0.1:port; answers whether it connected.
  bool ConnectBalancer(uint16_t port);
  // The same with the balancer's host (a name or a dotted address).
  bool ConnectBalancer(const std::string& host, uint16_t port);

  // The driver's own hall sink: a caller that puts a sink of its own in the
  // engine passes every hall call on to this one, so the login goes on.
  IClientHallViewSink& hall_sink() { return *hall_; }

  // Asks where the room is served, from the user-interface thread; every
  // password question that follows is answered with LoginRoom from there.
  void EnterRoom(uint32_t room_id);

  // Hall callbacks and the driver's own socket events ("OnSocketConnect",
  // "OnSocketClose", "OnReConnectRoom").
  CallRecord& record() { return hall_->record; }
  std::thread::id ui_thread_id() const { return ui_.id(); }
  bool in_hall() const { return in_hall_.load(); }

 private:
  class SocketSink;

  // A fresh connection in the slot, made known to the engine again.
  void replace_socket();
  void on_proxy_answer(const SinkCall& call);
  void on_pass_form();
  bool on_connect(int generation, int32_t err_code);
  void on_read(const void* buffer, uint16_t size);
  void on_reconnect(int generation, uint8_t type);

  IClientEngine& engine_;
  const HallDriverOptions options_;
  platform::RefPtr<RecordingHallSink> hall_ = RecordingHallSink::create();
  platform::Slot<IClientHallViewSink> hall_slot_;
  platform::Slot<IClientSocket> im_slot_;
  std::atomic<int> generation_{0};
  std::atomic<bool> connect_im_{false};
  std::atomic<bool> in_hall_{false};
  std::mutex proxy_mutex_;
  uint32_t im_ip_ = 0;
  uint16_t im_port_ = 0;
  platform::FakeUiThread ui_;
  std::unique_ptr<platform::MessageTarget> target_;
};

}  // namespace engine::testing
