#include "client/av/net/RegistrationThread.h"

#include "client/av/net/ThreadNames.h"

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
      thread_ = std::thread([this, tag = CurrentMediaThreadTag()] {
        NameMediaThread(tag, "register");
        run();
      });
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

CentreRegistration::CentreRegistration(uint32_t period_ms, bool start_thread, uint32_t tick_timer)
    : tick_timer_(tick_timer),
      thread_(
          [this] {
            std::lock_guard ops(ops_);
            tick_locked();
          },
          [this] {
            std::lock_guard lock(mutex_);
            return tick_timer_;
          },
          period_ms, start_thread) {}

void CentreRegistration::Register(TMemoryPoolUDP& udp, uint32_t ip, uint16_t port, uint32_t token, MediaLog& log,
                                  const char* who, const std::function<void()>& record) {
  std::lock_guard ops(ops_);
  {
    std::lock_guard lock(mutex_);
    state_ = TConnectState::csConnectting;
    center_ip_ = ip;
    center_port_ = port;
    token_ = token;
    attempts_ = 0;
    tick_timer_ = 1;
    if (record) record();
  }
  if (!OpenCentreSocket(udp, ip, port, log, who)) {
    std::lock_guard lock(mutex_);
    state_ = TConnectState::csFaild;
    return;
  }
  tick_locked();
  thread_.Open();
}

CentreRegistration::Step CentreRegistration::step_locked() {
  if (state_ != TConnectState::csConnectting) return Step::Idle;
  ++attempts_;
  if (attempts_ <= kRegistrationAttempts) return Step::Register;
  state_ = TConnectState::csTimeOut;
  return Step::TimedOut;
}

void CentreRegistration::give_up(TMemoryPoolUDP& udp) {
  thread_.Close();
  udp.SetActive(false);
}

TConnectState CentreRegistration::ConnectState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool CentreRegistration::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

uint32_t CentreRegistration::DSCenterIP() const {
  std::lock_guard lock(mutex_);
  return center_ip_;
}

uint16_t CentreRegistration::DSCenterPort() const {
  std::lock_guard lock(mutex_);
  return center_port_;
}

}  // namespace avnet
