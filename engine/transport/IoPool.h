#pragma once

// The I/O threads of this module: one io_context run by a few threads (2 by
// default), shared by every TCP client of the module. Handlers that run here
// never block; each connection serialises its own work on a strand.

#include <asio.hpp>
#include <thread>
#include <vector>

namespace transport {

class IoPool {
 public:
  static constexpr int kDefaultThreads = 2;

  explicit IoPool(int threads = kDefaultThreads);
  IoPool(const IoPool&) = delete;
  IoPool& operator=(const IoPool&) = delete;
  ~IoPool();

  asio::io_context& context() { return io_; }

  // The module's pool, started on first use. It lives until the process
  // ends, so no handler can ever outlive its io_context.
  static IoPool& shared();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

// True on a thread of an IoPool of this module.
bool is_io_thread();

}  // namespace transport
