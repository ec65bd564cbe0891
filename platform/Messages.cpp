#include "platform/Messages.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace platform {
namespace detail {

// What a blocked thread waits on. A thread that serves a queue waits on its
// queue's waker (whose mutex also guards the queue), so that incoming
// messages wake it too; any other thread has one of its own.
struct Waker {
  std::mutex m;
  std::condition_variable cv;
};

// The reply of a cross-thread send; lives on the sender's stack. Written
// under waker->m, then the sender may return at once.
struct SendState {
  std::shared_ptr<Waker> waker;
  bool done = false;
  bool ran = false;
  intptr_t result = 0;
  std::exception_ptr error;
};

// An off-thread unregister waiting for the target's running handler.
struct IdleWait {
  std::shared_ptr<Waker> waker;
  bool idle = false;
};

struct Target;

struct Entry {
  std::shared_ptr<Target> target;
  uint32_t msg = 0;
  uintptr_t w = 0;
  intptr_t l = 0;
  std::unique_ptr<Task> task;       // a posted closure
  void (*invoke)(void*) = nullptr;  // a sent closure
  void* context = nullptr;
  SendState* reply = nullptr;  // null for posts
};

struct Queue {
  std::shared_ptr<Waker> waker = std::make_shared<Waker>();
  std::thread::id owner = std::this_thread::get_id();
  // Everything below is guarded by waker->m.
  std::function<void()> wake;
  bool alive = true;
  bool wake_pending = false;
  int owner_waiting = 0;     // the owner thread is blocked on waker->cv
  int pending_watchers = 0;  // threads in wait_pending()
  std::deque<Entry> items;
  std::vector<WindowHandle> targets;

  static std::shared_ptr<Queue> of(Dispatcher& d) { return d.queue_; }

  // After a push, with waker->m held.
  void signal_locked() {
    if (owner_waiting > 0 || pending_watchers > 0) waker->cv.notify_all();
    request_wake_locked();
  }
  void request_wake_locked() {
    if (!wake_pending && wake && !items.empty()) {
      wake_pending = true;
      wake();
    }
  }
};

struct Target {
  WindowHandle handle = 0;
  std::shared_ptr<Queue> queue;
  Handler handler;
  // Guarded by queue->waker->m.
  bool closed = false;
  int running = 0;
  std::vector<IdleWait*> idle_waiters;
};

namespace {

// The one handle table of the process. Never destroyed, so that handles
// may still be used while statics are torn down.
struct Table {
  std::shared_mutex m;
  std::unordered_map<WindowHandle, std::shared_ptr<Target>> targets;
  WindowHandle next = 1;
  bool exhausted = false;
  // Threads in wait_pumping(), woken by notify_pumping().
  std::mutex pump_mutex;
  std::vector<std::shared_ptr<Waker>> pump_waiters;
  std::atomic<uint64_t> pump_generation{0};
};
Table& table() {
  static Table* t = new Table;
  return *t;
}

// Waits longer than this are treated as this long, so that a caller's
// milliseconds::max() cannot overflow a deadline.
std::chrono::milliseconds bounded(std::chrono::milliseconds timeout) {
  constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365);
  return std::clamp(timeout, std::chrono::milliseconds(0), kLongest);
}

thread_local Queue* t_queue = nullptr;
thread_local Dispatcher* t_dispatcher = nullptr;
thread_local std::shared_ptr<Waker> t_waker;

std::shared_ptr<Waker> own_waker() {
  if (t_queue != nullptr) return t_queue->waker;
  if (!t_waker) t_waker = std::make_shared<Waker>();
  return t_waker;
}

std::shared_ptr<Target> find(WindowHandle handle) {
  Table& tb = table();
  std::shared_lock lock(tb.m);
  auto it = tb.targets.find(handle);
  return it == tb.targets.end() ? nullptr : it->second;
}

void complete(SendState& st, bool ran, intptr_t result, std::exception_ptr error) {
  std::shared_ptr<Waker> w = st.waker;
  std::lock_guard lock(w->m);
  st.result = result;
  st.ran = ran;
  st.error = std::move(error);
  st.done = true;
  // Notified under the lock: once it is released the sender may be gone.
  w->cv.notify_all();
}

// Marks a handler of `t` as running for its lifetime; the last one to end
// releases any off-thread unregister waiting for it.
class Running {
 public:
  explicit Running(Target& t) : t_(t) {}
  ~Running() {
    std::vector<IdleWait*> waiters;
    {
      std::lock_guard lock(t_.queue->waker->m);
      if (--t_.running == 0) waiters.swap(t_.idle_waiters);
    }
    for (IdleWait* iw : waiters) {
      std::shared_ptr<Waker> w = iw->waker;
      std::lock_guard lock(w->m);
      iw->idle = true;
      w->cv.notify_all();
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  Target& t_;
};

intptr_t call_handler(Target& t, const Entry& e) {
  return t.handler ? t.handler(e.msg, e.w, e.l) : 0;
}

// How deep the calling thread is in handlers of cross-thread sends.
thread_local int t_serving_sends = 0;

struct ServingSend {
  explicit ServingSend(bool cross_thread) : counted(cross_thread) { t_serving_sends += counted ? 1 : 0; }
  ~ServingSend() { t_serving_sends -= counted ? 1 : 0; }
  ServingSend(const ServingSend&) = delete;
  ServingSend& operator=(const ServingSend&) = delete;
  bool counted;
};

void execute(Entry& e) {
  Target& t = *e.target;
  Running running(t);
  // Only queued sends carry a reply; a send on the target's own thread runs
  // inline and never gets here.
  ServingSend serving(e.reply != nullptr);
  if (e.reply != nullptr) {
    intptr_t result = 0;
    std::exception_ptr error;
    try {
      if (e.invoke != nullptr) {
        e.invoke(e.context);
      } else {
        result = call_handler(t, e);
      }
    } catch (...) {
      error = std::current_exception();
    }
    complete(*e.reply, true, result, std::move(error));
  } else if (e.task) {
    e.task->run();
  } else {
    call_handler(t, e);
  }
}

// Runs the messages queued now (at most that many), oldest first.
size_t run_queued(Queue& q) {
  size_t limit = 0;
  {
    std::lock_guard lock(q.waker->m);
    limit = q.items.size();
  }
  size_t ran = 0;
  try {
    while (ran < limit) {
      Entry e;
      {
        std::lock_guard lock(q.waker->m);
        if (q.items.empty()) break;
        e = std::move(q.items.front());
        q.items.pop_front();
        ++e.target->running;
      }
      ++ran;
      execute(e);
    }
  } catch (...) {
    // The rest stays queued; make sure someone comes back for it.
    std::lock_guard lock(q.waker->m);
    q.request_wake_locked();
    throw;
  }
  return ran;
}

// Blocks until `flag` (guarded by w.m) is set, running the caller's own
// queue meanwhile. An exception from a message run here is held until the
// wait is over, because someone will still write to what we wait for.
void block_serving(Queue* own, Waker& w, const bool& flag) {
  std::exception_ptr deferred;
  for (;;) {
    {
      std::unique_lock lock(w.m);
      if (own != nullptr) ++own->owner_waiting;
      w.cv.wait(lock, [&] { return flag || (own != nullptr && !own->items.empty()); });
      if (own != nullptr) --own->owner_waiting;
      if (flag) break;
    }
    try {
      run_queued(*own);
    } catch (...) {
      if (!deferred) deferred = std::current_exception();
    }
  }
  if (deferred) std::rethrow_exception(deferred);
}

// Queues `e` for `t` unless it is unregistered. `e` is left untouched when
// refused, so its closure is destroyed by the caller, outside the lock.
bool push(const std::shared_ptr<Target>& t, Entry& e) {
  Queue& q = *t->queue;
  std::lock_guard lock(q.waker->m);
  if (t->closed) return false;
  e.target = t;
  q.items.push_back(std::move(e));
  q.signal_locked();
  return true;
}

// Runs fn on the owner thread, now. False when the target is unregistered.
template <class Fn>
bool run_inline(Target& t, Fn&& fn) {
  {
    std::lock_guard lock(t.queue->waker->m);
    if (t.closed) return false;
    ++t.running;
  }
  Running running(t);
  fn();
  return true;
}

// A cross-thread send: queue and wait for the reply.
SendState send_queued(const std::shared_ptr<Target>& t, Entry& e) {
  SendState st;
  st.waker = own_waker();
  e.reply = &st;
  if (!push(t, e)) return st;
  block_serving(t_queue, *st.waker, st.done);
  if (st.error) std::rethrow_exception(st.error);
  return st;
}

}  // namespace

bool post_task(WindowHandle handle, std::unique_ptr<Task> task) {
  std::shared_ptr<Target> t = find(handle);
  if (!t) return false;
  Entry e;
  e.task = std::move(task);
  return push(t, e);
}

bool send_call(WindowHandle handle, void (*invoke)(void*), void* context) {
  std::shared_ptr<Target> t = find(handle);
  if (!t) return false;
  if (t->queue->owner == std::this_thread::get_id()) return run_inline(*t, [&] { invoke(context); });
  Entry e;
  e.invoke = invoke;
  e.context = context;
  return send_queued(t, e).ran;
}

}  // namespace detail

using detail::Entry;
using detail::Queue;
using detail::Target;

Dispatcher::Dispatcher(std::function<void()> wake) {
  if (detail::t_queue != nullptr) throw std::logic_error("this thread already has a message dispatcher");
  queue_ = std::make_shared<Queue>();
  queue_->wake = std::move(wake);
  detail::t_queue = queue_.get();
  detail::t_dispatcher = this;
}

Dispatcher::~Dispatcher() {
  std::vector<WindowHandle> handles;
  {
    std::lock_guard lock(queue_->waker->m);
    handles = queue_->targets;
  }
  for (WindowHandle h : handles) unregister_target(h);
  std::deque<Entry> left;
  {
    std::lock_guard lock(queue_->waker->m);
    queue_->alive = false;
    queue_->wake = nullptr;
    left.swap(queue_->items);
  }
  for (Entry& e : left) {
    if (e.reply != nullptr) detail::complete(*e.reply, false, 0, nullptr);
  }
  if (detail::t_queue == queue_.get()) {
    detail::t_queue = nullptr;
    detail::t_dispatcher = nullptr;
  }
}

std::thread::id Dispatcher::thread_id() const {
  return queue_->owner;
}

size_t Dispatcher::pump() {
  if (!on_thread()) throw std::logic_error("Dispatcher::pump called off its thread");
  {
    std::lock_guard lock(queue_->waker->m);
    queue_->wake_pending = false;
  }
  return detail::run_queued(*queue_);
}

size_t Dispatcher::pending() const {
  std::lock_guard lock(queue_->waker->m);
  return queue_->items.size();
}

bool Dispatcher::wait_pending(size_t count, std::chrono::milliseconds timeout) const {
  Queue& q = *queue_;
  std::unique_lock lock(q.waker->m);
  ++q.pending_watchers;
  const bool reached = q.waker->cv.wait_for(lock, detail::bounded(timeout), [&] { return q.items.size() >= count; });
  --q.pending_watchers;
  return reached;
}

Dispatcher* Dispatcher::current() {
  return detail::t_dispatcher;
}

WindowHandle register_target(Dispatcher& dispatcher, Handler handler) {
  std::shared_ptr<Queue> q = Queue::of(dispatcher);
  auto t = std::make_shared<Target>();
  t->queue = q;
  t->handler = std::move(handler);
  detail::Table& tb = detail::table();
  std::unique_lock lock(tb.m);
  if (tb.exhausted) return 0;
  const WindowHandle h = tb.next;
  if (h == std::numeric_limits<WindowHandle>::max()) {
    tb.exhausted = true;
  } else {
    ++tb.next;
  }
  {
    std::lock_guard qlock(q->waker->m);
    if (!q->alive) return 0;
    q->targets.push_back(h);
  }
  t->handle = h;
  tb.targets.emplace(h, std::move(t));
  return h;
}

void unregister_target(WindowHandle handle) {
  std::shared_ptr<Target> t;
  {
    detail::Table& tb = detail::table();
    std::unique_lock lock(tb.m);
    auto it = tb.targets.find(handle);
    if (it == tb.targets.end()) return;
    t = std::move(it->second);
    tb.targets.erase(it);
  }
  Queue& q = *t->queue;
  std::deque<Entry> dropped;
  detail::IdleWait idle;
  bool wait_idle = false;
  {
    std::lock_guard lock(q.waker->m);
    t->closed = true;
    std::erase(q.targets, handle);
    std::deque<Entry> kept;
    for (Entry& e : q.items) (e.target == t ? dropped : kept).push_back(std::move(e));
    q.items.swap(kept);
    if (t->running > 0 && q.owner != std::this_thread::get_id()) {
      idle.waker = detail::own_waker();
      t->idle_waiters.push_back(&idle);
      wait_idle = true;
    }
  }
  // Outside the lock: release the senders, drop the closures.
  for (Entry& e : dropped) {
    if (e.reply != nullptr) detail::complete(*e.reply, false, 0, nullptr);
  }
  dropped.clear();
  if (wait_idle) detail::block_serving(detail::t_queue, *idle.waker, idle.idle);
}

bool is_target(WindowHandle handle) {
  return detail::find(handle) != nullptr;
}

bool PostMessage(WindowHandle handle, uint32_t msg, uintptr_t w, intptr_t l) {
  std::shared_ptr<Target> t = detail::find(handle);
  if (!t) return false;
  Entry e;
  e.msg = msg;
  e.w = w;
  e.l = l;
  return detail::push(t, e);
}

intptr_t SendMessage(WindowHandle handle, uint32_t msg, uintptr_t w, intptr_t l) {
  std::shared_ptr<Target> t = detail::find(handle);
  if (!t) return 0;
  if (t->queue->owner == std::this_thread::get_id()) {
    intptr_t result = 0;
    detail::run_inline(*t, [&] { result = t->handler ? t->handler(msg, w, l) : 0; });
    return result;
  }
  Entry e;
  e.msg = msg;
  e.w = w;
  e.l = l;
  return detail::send_queued(t, e).result;
}

bool wait_pumping(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + detail::bounded(timeout);
  detail::Table& tb = detail::table();
  Queue* own = detail::t_queue;
  std::shared_ptr<detail::Waker> w = detail::own_waker();
  {
    std::lock_guard lock(tb.pump_mutex);
    tb.pump_waiters.push_back(w);
  }
  struct Deregister {
    detail::Table& tb;
    detail::Waker* w;
    ~Deregister() {
      std::lock_guard lock(tb.pump_mutex);
      auto& v = tb.pump_waiters;
      auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == w; });
      if (it != v.end()) v.erase(it);
    }
  } deregister{tb, w.get()};

  for (;;) {
    const uint64_t seen = tb.pump_generation.load(std::memory_order_acquire);
    if (pred()) return true;
    if (own != nullptr && detail::run_queued(*own) > 0) continue;
    std::unique_lock lock(w->m);
    if (own != nullptr) ++own->owner_waiting;
    const bool woken = w->cv.wait_until(lock, deadline, [&] {
      return tb.pump_generation.load(std::memory_order_acquire) != seen ||
             (own != nullptr && !own->items.empty());
    });
    if (own != nullptr) --own->owner_waiting;
    if (!woken) {
      lock.unlock();
      return pred();
    }
  }
}

size_t broadcast_post(uint32_t msg, uintptr_t w, intptr_t l) {
  std::vector<std::shared_ptr<Target>> targets;
  {
    detail::Table& tb = detail::table();
    std::shared_lock lock(tb.m);
    targets.reserve(tb.targets.size());
    for (const auto& [handle, t] : tb.targets) targets.push_back(t);
  }
  // In handle order, so that the older windows hear it first.
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a->handle < b->handle; });
  size_t reached = 0;
  for (const auto& t : targets) {
    Entry e;
    e.msg = msg;
    e.w = w;
    e.l = l;
    if (detail::push(t, e)) ++reached;
  }
  return reached;
}

bool serving_cross_thread_send() {
  return detail::t_serving_sends > 0;
}

void notify_pumping() {
  detail::Table& tb = detail::table();
  tb.pump_generation.fetch_add(1, std::memory_order_acq_rel);
  std::vector<std::shared_ptr<detail::Waker>> waiters;
  {
    std::lock_guard lock(tb.pump_mutex);
    waiters = tb.pump_waiters;
  }
  for (const auto& w : waiters) {
    std::lock_guard lock(w->m);
    w->cv.notify_all();
  }
}

}  // namespace platform
