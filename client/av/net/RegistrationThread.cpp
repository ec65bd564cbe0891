#include "client/av/net/RegistrationThread.h"

#include <chrono>
#include <exception>
#include <string>

#include "client/av/net/MediaLog.h"
#include "client/av/net/MemoryPoolUdp.h"

namespace avnet {

bool OpenCentreSocket(TMemoryPoolUDP& udp, uint32_t ip, uint16_t port, MediaLog& log, const char* who) {
  udp.SetPeer(ip, port);
  udp.SetPort(0);
  try {
    udp.SetActive(true);
    return true;
  } catch (const std::exception& e) {
    log.daily(std::string(who) + ".Connect:" + e.what());
    return false;
  }
}

RegistrationThread::RegistrationThread(std::function<void()> tick, std::function<uint32_t()> tick_timer,
                                       uint32_t period_ms, bool start_thread)
    : tick_(std::move(tick)), tick_timer_(std::move(tick_timer)), period_ms_(period_ms) {
  if (start_thread) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Without the thread only the tick of Connect goes out.
    }
  }
}

RegistrationThread::~RegistrationThread() { Stop(); }

void RegistrationThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    open_ = false;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RegistrationThread::Open() {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    open_ = true;
  }
  cv_.notify_all();
}

void RegistrationThread::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

bool RegistrationThread::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void RegistrationThread::RunPass() {
  std::lock_guard pass(pass_mutex_);
  if (!IsOpen()) return;
  if (ftick_ >= tick_timer_()) {
    ftick_ = 0;
    try {
      tick_();
    } catch (...) {
      // A tick that fails is abandoned; the next one runs normally.
    }
  }
  ++ftick_;
}

void RegistrationThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || open_; });
    if (stop_) return;
    lock.unlock();
    RunPass();
    lock.lock();
    cv_.wait_for(lock, std::chrono::milliseconds(period_ms_), [this] { return stop_; });
    if (stop_) return;
  }
}

}  // namespace avnet
