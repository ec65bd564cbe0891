#pragma once

// The thread each registration client runs: while its gate is open, one pass
// a period (a second); the owner's tick runs every `TickTimer` passes.
// RunPass() is the body of one pass, public so tests can drive it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace avnet {

class MediaLog;
class TMemoryPoolUDP;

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

}  // namespace avnet
