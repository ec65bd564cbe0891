#pragma once

// The registration with the media centre that the sending and the receiving
// client share: the thread each runs (while its gate is open, one pass a
// period, a second; the owner's tick runs every `TickTimer` passes; RunPass()
// is the body of one pass, public so tests can drive it), and the state,
// connect and attempts around it (CentreRegistration).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "client/av/net/MemoryPoolUdp.h"

namespace avnet {

class MediaLog;

enum class TConnectState : uint8_t { csNone = 0, csConnectting = 1, csSuccess = 2, csFaild = 3, csTimeOut = 4 };

inline constexpr uint32_t kRegistrationAttempts = 20;

// Opens a registration client's socket towards the media centre on a free
// port. False when the socket cannot open; the reason goes to the daily log
// as "<who>.Connect:<reason>".
bool OpenCentreSocket(TMemoryPoolUDP& udp, uint32_t ip, uint16_t port, MediaLog& log, const char* who);

class RegistrationThread {
 public:
  // `tick` runs the owner's tick; `tick_timer` reads the owner's passes per tick.
  RegistrationThread(std::function<void()> tick, std::function<uint32_t()> tick_timer, uint32_t period_ms,
                     bool start_thread);
  ~RegistrationThread();
  RegistrationThread(const RegistrationThread&) = delete;
  RegistrationThread& operator=(const RegistrationThread&) = delete;

  // Ends the thread (joined); later passes do nothing.
  void Stop();
  void Open();   // the thread takes over
  void Close();  // the thread sleeps at its next wait
  bool IsOpen() const;

  // One pass of the loop (nothing while closed).
  void RunPass();

 private:
  void run();

  const std::function<void()> tick_;
  const std::function<uint32_t()> tick_timer_;
  const uint32_t period_ms_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  bool stop_ = false;
  uint32_t ftick_ = 1;
  std::mutex pass_mutex_;  // one pass at a time (thread and tests)
  std::thread thread_;
};

// The base of both registration clients: the centre, the token and the
// state under mutex_ (where each client keeps its own fields too), Connect's
// common course, the thread's tick and the count of attempts. Socket
// operations (Connect, DisConnect, ticks) run outside mutex_, in order under
// ops_, which no receive thread takes.
class CentreRegistration {
 public:
  TConnectState ConnectState() const;
  bool Connected() const;
  uint32_t DSCenterIP() const;
  uint16_t DSCenterPort() const;

  // One pass of the registration thread (tests).
  void RunTick() { thread_.RunPass(); }

 protected:
  // `tick_timer`: passes per tick until Connect sets one.
  CentreRegistration(uint32_t period_ms, bool start_thread, uint32_t tick_timer);
  virtual ~CentreRegistration() = default;
  CentreRegistration(const CentreRegistration&) = delete;
  CentreRegistration& operator=(const CentreRegistration&) = delete;

  // Connect after the owner's DisConnect, under ops_: records the centre and
  // token (and what `record` sets, under mutex_ too), opens `udp` towards the
  // centre on a free port (failing: csFaild, the reason logged as
  // "<who>.Connect:"), sends the first registration and opens the thread.
  void Register(TMemoryPoolUDP& udp, uint32_t ip, uint16_t port, uint32_t token, MediaLog& log, const char* who,
                const std::function<void()>& record);

  enum class Step { Idle, Register, TimedOut };
  // The registration part of a tick, under ops_. Outside a registration
  // under way: Idle, nothing sent. Else the attempt is counted and the
  // message `fill` writes (under mutex_, from the owner's fields) goes to the
  // centre; past the last attempt the state turns to csTimeOut and the owner
  // gives up instead.
  template <class Message, class Fill>
  Step attempt(TMemoryPoolUDP& udp, Fill fill) {
    Step step = Step::Idle;
    uint32_t ip = 0;
    uint16_t port = 0;
    Message msg;
    {
      std::lock_guard lock(mutex_);
      step = step_locked();
      if (step == Step::Register) {
        ip = center_ip_;
        port = center_port_;
        fill(msg);
      }
    }
    if (step == Step::TimedOut) {
      give_up(udp);
    } else if (step == Step::Register) {
      udp.Send(ip, port, sizeof msg, reinterpret_cast<const uint8_t*>(&msg));
    }
    return step;
  }
  // After a time-out or a refusal, outside mutex_: the thread sleeps and
  // `udp` stops.
  void give_up(TMemoryPoolUDP& udp);

  mutable std::mutex mutex_;  // the fields below and the owner's own
  TConnectState state_ = TConnectState::csNone;
  bool connected_ = false;
  uint32_t center_ip_ = 0;
  uint16_t center_port_ = 0;
  uint32_t token_ = 0;
  uint32_t attempts_ = 0;  // FTimerTag
  uint32_t tick_timer_;

  std::mutex ops_;  // Connect, DisConnect and ticks: socket operations in order
  RegistrationThread thread_;

 private:
  // The owner's tick, under ops_: the thread's and Connect's first.
  virtual void tick_locked() = 0;
  // Under mutex_: outside a registration under way, Idle; else counts the
  // attempt, and past the last one the state turns to csTimeOut.
  Step step_locked();
};

}  // namespace avnet
