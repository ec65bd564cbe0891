#pragma once

// One IPv4 datagram socket bound to a local port, with a receive thread that
// waits for the socket to become readable (or for its stop signal, or for
// the time-out) and then runs the data-read routine once per datagram.
// Errors surface as TUDPException with the system error number in the text.
//
// Threads: SetActive from any thread, including the socket's own receive
// thread (inside a handler): the thread is then not joined there but ends
// after the handler, and the next activation or the destructor joins it.
// SendBuf from any thread; sends hold the socket shared, closing takes it
// exclusively, so a send never reaches a descriptor reused after a close.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace avnet {

class TUDPException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TUDPErrorType { utInit, utSend, utRecv, utClose };

class UdpSocket {
 public:
  // (socket, kind, error code): set the code to 0 to suppress the exception.
  using TUDPErrorEvent = std::function<void(UdpSocket&, TUDPErrorType, int& ErrorCode)>;
  using DataReadFn = std::function<void()>;
  using TimeOutFn = std::function<void()>;

  static constexpr int32_t kMaxDatagram = 2048;

  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // True binds the socket and starts the receive thread; false stops and
  // closes. Writing the current value does nothing.
  void SetActive(bool on);
  bool Active() const;

  // The port to bind (0: any); after activation the port actually bound.
  uint16_t Port() const;
  void SetPort(uint16_t port);

  // 1 when sent. 0 at once for port 0 or more than 2048 bytes, and for a
  // full send buffer; TUDPException for the all-ones address and for other
  // send errors (unless the error handler cleared the code).
  int SendBuf(const void* buf, int32_t size, uint16_t port, uint32_t ip);

  // Reads one datagram into buf: its real size (larger than `size` when it
  // was cut), with the sender's address and port. 0 for nothing waiting or
  // a refused earlier send; TUDPException for other errors.
  int RecvBuf(void* buf, int32_t size, uint16_t& port, uint32_t& ip);

  int SendBufSize() const;
  void SetSendBufSize(int bytes);
  int RecvBufSize() const;
  void SetRecvBufSize(int bytes);
  // The receive thread's wait limit in ms; -1 waits without limit.
  int TimeOut() const { return timeout_.load(); }
  void SetTimeOut(int ms) { timeout_.store(ms); }
  bool EnableBroadcast() const { return broadcast_.load(); }
  void SetEnableBroadcast(bool on) { broadcast_.store(on); }

  // Set while inactive: the receive thread reads them without a lock.
  void SetOnDataRead(DataReadFn fn) { on_data_read_ = std::move(fn); }
  void SetOnSocketError(TUDPErrorEvent fn) { on_error_ = std::move(fn); }
  void SetOnTimeOut(TimeOutFn fn) { on_timeout_ = std::move(fn); }

  bool on_receive_thread() const;

 private:
  struct Session;
  void run(std::shared_ptr<Session> s);
  void activate_locked(std::error_code& ec);
  // Raises the error event; 0 when the handler cleared the code, else throws.
  int fail(TUDPErrorType type, int code, const char* text);
  static std::string format(const char* text, int code);

  mutable std::mutex mutex_;  // state; never held across a join or a system call that blocks
  std::shared_mutex io_;      // the descriptor: shared for sends, exclusive to close
  int fd_ = -1;               // under io_
  bool active_ = false;
  uint16_t port_ = 0;
  int send_buf_ = 8192;
  int recv_buf_ = 8192;
  std::atomic<int> timeout_{-1};
  std::atomic<bool> broadcast_{false};
  std::shared_ptr<Session> session_;
  std::thread thread_;
  std::atomic<std::thread::id> receive_thread_id_{};

  DataReadFn on_data_read_;
  TUDPErrorEvent on_error_;
  TimeOutFn on_timeout_;
};

}  // namespace avnet
