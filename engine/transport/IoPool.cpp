#include "engine/transport/IoPool.h"

#include <cassert>
#include <cstdio>
#include <exception>

namespace transport {

namespace {
thread_local bool t_io_thread = false;
}

bool is_io_thread() {
  return t_io_thread;
}

IoPool::IoPool(int threads) : work_(asio::make_work_guard(io_)) {
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      t_io_thread = true;
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          // Handlers catch what the owners' callbacks throw; anything that
          // still gets here must not take the thread down with it.
          std::fprintf(stderr, "transport: I/O handler failed: %s\n", e.what());
        }
      }
    });
  }
}

IoPool::~IoPool() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    assert(t.get_id() != std::this_thread::get_id() && "an I/O pool cannot end on its own thread");
    t.join();
  }
}

IoPool& IoPool::shared() {
  static IoPool* pool = new IoPool(kDefaultThreads);  // never destroyed: see the header
  return *pool;
}

}  // namespace transport
