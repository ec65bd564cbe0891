#pragma once

// Window handles and messages: how work crosses from engine, transport and
// download threads to the thread that owns a window.
//
// A target (a window, or a test stand-in) registers a handler with the
// dispatcher of its thread and gets a 32-bit handle. The handle table is one
// per process (it lives in libplatform.so), so the program and every library
// it loads talk to the same windows. Handles are never reused while the
// process lives; 0 is never a handle.
//
// All messages to the targets of one dispatcher, posted or sent, numbered or
// closures, run on its thread in one FIFO, in the order they were queued. A
// send from the dispatcher's own thread does not queue: it runs at once.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/Export.h"

namespace platform {

using WindowHandle = uint32_t;

// Window message numbers of the program start here.
inline constexpr uint32_t WM_USER = 1024;

// A target's handler: (message, wParam, lParam) -> result.
using Handler = std::function<intptr_t(uint32_t msg, uintptr_t w, intptr_t l)>;

namespace detail {
struct Queue;
}

// The message queue of one thread. Whatever drives the thread (the Qt event
// loop, a test's fake UI thread) creates it on that thread, gives it a wake
// callback, and calls pump() on that thread whenever it was woken.
class PLATFORM_API Dispatcher {
 public:
  // Binds the queue to the calling thread, which must not have one already
  // (std::logic_error). `wake` is called from any thread, outside the
  // queue's lock, when messages are waiting and pump() should run soon on
  // the owner thread: it must only schedule that (post an event, signal a
  // condition), never run messages or wait. The destructor waits for a call
  // under way to return, and none starts after it.
  explicit Dispatcher(std::function<void()> wake);
  // Unregisters every target still registered here (their blocked senders
  // get 0). Destroy it on its own thread.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  std::thread::id thread_id() const;
  bool on_thread() const { return std::this_thread::get_id() == thread_id(); }

  // Runs the messages that are waiting now, oldest first; messages that come
  // in meanwhile wake the thread again. Owner thread only. Answers how many
  // ran. An exception from a posted message's handler leaves pump() after
  // that message (the rest stay queued, a new wake is scheduled); from a sent
  // message's handler it goes to the sender instead.
  size_t pump();

  // Messages queued and not yet run.
  size_t pending() const;
  // Blocks, without running anything, until at least `count` messages are
  // queued or `timeout` passed; answers whether they were. For tests that
  // must know senders are blocked before they act.
  bool wait_pending(size_t count, std::chrono::milliseconds timeout) const;

  // The dispatcher of the calling thread, or null.
  static Dispatcher* current();

 private:
  friend struct detail::Queue;
  std::shared_ptr<detail::Queue> queue_;
};

// Registers a target served by `dispatcher` (from any thread). Answers its
// new handle, or 0 when the dispatcher is gone or handles ran out.
PLATFORM_API WindowHandle register_target(Dispatcher& dispatcher, Handler handler);

// Unregisters a target: messages still queued for it are dropped, every
// sender blocked on it returns 0, later messages are refused. Called from
// another thread while the target's handler runs, it waits until that
// handler has returned (serving the caller's own queue meanwhile), so the
// caller may then free what the handler uses. Unknown handles are ignored.
PLATFORM_API void unregister_target(WindowHandle handle);

// True while `handle` is registered.
PLATFORM_API bool is_target(WindowHandle handle);

// Queues a numbered message; never blocks. False for an unknown or
// unregistered handle.
PLATFORM_API bool PostMessage(WindowHandle handle, uint32_t msg, uintptr_t w, intptr_t l);

// Runs the target's handler and answers its result: at once when called on
// the target's own thread, else queued behind the messages before it while
// the caller blocks (serving its own queue, if it has one). 0 for an unknown
// handle, and 0 when the target is unregistered before the message ran.
PLATFORM_API intptr_t SendMessage(WindowHandle handle, uint32_t msg, uintptr_t w, intptr_t l);

// Waits on the calling thread until pred() is true or `timeout` passed,
// running the calling thread's incoming messages meanwhile, so that a thread
// blocked in a send to this thread can finish (a window joining a worker,
// stopping a service). pred() is checked again whenever a message ran and
// whenever notify_pumping() is called: whoever makes pred() true must call
// notify_pumping() afterwards. Answers pred() at the end.
PLATFORM_API bool wait_pumping(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Wakes every thread waiting in wait_pumping() to check its predicate again.
PLATFORM_API void notify_pumping();

// The number of the message registered under `name`: the same for every
// caller of the process, a different one for every name, from 0xC000 up
// (as the system gave them). 0 for an empty name, or when they ran out.
PLATFORM_API uint32_t register_message(std::string_view name);

// Posts the message to every registered target of the process (what a
// broadcast to all top-level windows was). Answers how many took it.
PLATFORM_API size_t broadcast_post(uint32_t msg, uintptr_t w, intptr_t l);

// True while the calling thread runs a handler (or anything it calls) of a
// message sent from another thread, whose sender is blocked waiting for the
// result. Such a handler must not open a modal loop: that would hold the
// sender for as long as the loop runs.
PLATFORM_API bool serving_cross_thread_send();

namespace detail {
// A closure queued by post().
struct Task {
  virtual ~Task() = default;
  virtual void run() = 0;
};
template <class Fn>
struct TaskOf final : Task {
  explicit TaskOf(Fn f) : fn(std::move(f)) {}
  void run() override { fn(); }
  Fn fn;
};
PLATFORM_API bool post_task(WindowHandle handle, std::unique_ptr<Task> task);
// Runs invoke(context) on the target's thread as send() does; answers
// whether it ran.
PLATFORM_API bool send_call(WindowHandle handle, void (*invoke)(void*), void* context);
}  // namespace detail

// Queues fn() to run on the target's thread, in the same FIFO as numbered
// messages. False (and fn dropped unrun) for an unknown handle; fn is also
// dropped unrun when the target is unregistered before it ran.
template <class Fn>
bool post(WindowHandle handle, Fn&& fn) {
  return detail::post_task(handle, std::make_unique<detail::TaskOf<std::decay_t<Fn>>>(std::forward<Fn>(fn)));
}

// Runs fn() on the target's thread as SendMessage does and waits for it, so
// fn may use the caller's locals by reference. Answers whether fn ran (for
// a void fn) or its result (std::nullopt when it did not run). An exception
// thrown by fn reaches the caller.
template <class Fn>
auto send(WindowHandle handle, Fn&& fn) {
  using R = std::invoke_result_t<Fn&>;
  if constexpr (std::is_void_v<R>) {
    auto invoke = [](void* f) { (*static_cast<std::remove_reference_t<Fn>*>(f))(); };
    return detail::send_call(handle, invoke, const_cast<void*>(static_cast<const volatile void*>(&fn)));
  } else {
    struct Call {
      std::remove_reference_t<Fn>* fn;
      std::optional<R> result;
    } call{&fn, std::nullopt};
    auto invoke = [](void* c) {
      auto* call = static_cast<Call*>(c);
      call->result.emplace((*call->fn)());
    };
    detail::send_call(handle, invoke, &call);
    return std::move(call.result);
  }
}

// A registered target that unregisters itself when destroyed (declare it
// last in a window class, so it goes first).
class PLATFORM_API MessageTarget {
 public:
  MessageTarget(Dispatcher& dispatcher, Handler handler)
      : handle_(register_target(dispatcher, std::move(handler))) {}
  ~MessageTarget() { unregister_target(handle_); }
  MessageTarget(const MessageTarget&) = delete;
  MessageTarget& operator=(const MessageTarget&) = delete;

  WindowHandle handle() const { return handle_; }

 private:
  WindowHandle handle_;
};

}  // namespace platform
