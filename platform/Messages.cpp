#include "platform/Messages.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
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

// What a blocked thread waits for (a send's reply, the end of a running
// handler): set once, from another thread. The waiter may spin on `state`
// for a while first; only once it has said it sleeps (under waker->m) does
// setting it take the lock and a wake-up, so a quick answer costs neither
// side a system call.
struct Signal {
  enum : int { kWaiting, kSleeping, kDone };
  std::shared_ptr<Waker> waker;
  std::atomic<int> state{kWaiting};

  bool is_set() const { return state.load(std::memory_order_acquire) == kDone; }
};

// The reply of a cross-thread send; lives on the sender's stack, which the
// sender may leave as soon as the signal is set.
struct SendState {
  Signal signal;
  bool ran = false;
  intptr_t result = 0;
  std::exception_ptr error;
  std::chrono::steady_clock::time_point answered;  // when the reply was set
};

// An off-thread unregister waiting for the target's running handler.
struct IdleWait {
  Signal signal;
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
  // Set once, before the queue is shared.
  std::function<void()> wake;
  // Calls of wake() under way outside the lock; the dispatcher waits for
  // them to end before it goes, since wake() uses what drives the thread.
  std::atomic<int> waking{0};
  // Messages ever queued here, so that a blocked owner spinning for a reply
  // sees one come in without taking the lock.
  std::atomic<uint64_t> arrivals{0};
  // How long sends to this queue have taken lately to be answered (ns),
  // which tells a sender whether spinning for the reply is worth it.
  std::atomic<int64_t> typical_reply_ns{0};
  // Everything below is guarded by waker->m.
  bool alive = true;
  bool wake_pending = false;
  int owner_waiting = 0;     // the owner thread is blocked on waker->cv
  int pending_watchers = 0;  // threads in wait_pending()
  std::deque<Entry> items;
  std::vector<WindowHandle> targets;

  static std::shared_ptr<Queue> of(Dispatcher& d) { return d.queue_; }

  // With waker->m held: whether the owner thread must be scheduled to pump.
  // When it answers true, call wake_unlocked() once the lock is released, so
  // that the woken thread does not wake into the lock it needs first.
  bool claim_wake_locked() {
    if (wake_pending || !alive || !wake || items.empty()) return false;
    wake_pending = true;
    waking.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  void wake_unlocked() {
    wake();
    if (waking.fetch_sub(1, std::memory_order_release) == 1) waking.notify_all();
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

// Sets `s` and wakes its waiter if it sleeps. Everything written before is
// seen by the waiter once it sees the signal set, and from then on it may
// return, so `s` is not touched after that.
void raise(Signal& s) {
  int seen = Signal::kWaiting;
  if (s.state.compare_exchange_strong(seen, Signal::kDone, std::memory_order_acq_rel)) return;
  // It sleeps, and cannot leave before the signal is set: its waker may be
  // taken now, and is kept for the wake-up.
  std::shared_ptr<Waker> w = s.waker;
  s.state.store(Signal::kDone, std::memory_order_release);
  // The waiter said it sleeps under this lock and holds it until it waits;
  // once it is had, the notify cannot be missed. It is given up first, so
  // the waiter does not wake into a held lock.
  { std::lock_guard lock(w->m); }
  w->cv.notify_all();
}

void complete(SendState& st, bool ran, intptr_t result, std::exception_ptr error) {
  st.result = result;
  st.ran = ran;
  st.error = std::move(error);
  st.answered = std::chrono::steady_clock::now();
  raise(st.signal);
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
    for (IdleWait* iw : waiters) raise(iw->signal);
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

// Runs the messages queued now (at most that many), oldest first. A pump
// first clears the wake it answers, so later arrivals schedule another.
size_t run_queued(Queue& q, bool pumping = false) {
  size_t limit = 0;
  {
    std::lock_guard lock(q.waker->m);
    if (pumping) q.wake_pending = false;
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
    bool wake = false;
    {
      std::lock_guard lock(q.waker->m);
      wake = q.claim_wake_locked();
    }
    if (wake) q.wake_unlocked();
    throw;
  }
  return ran;
}

// The longest a sender spins for a reply before it sleeps. A reply from a
// sleeping thread comes after that thread's wake-up, some µs; sleeping
// instead costs the sender a wake-up of its own, which doubles the round
// trip. A longer spin only burns a core that another thread may need: on
// two cores it stays short, on one there is none.
std::chrono::nanoseconds longest_spin() {
  static const std::chrono::nanoseconds longest = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 1) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(cores == 2 ? 8'000 : 20'000);
  }();
  return longest;
}

// How long to spin for a reply from `q`: a little over what its replies have
// taken lately, and not at all when that is longer than the longest spin.
std::chrono::nanoseconds spin_for(const Queue& q) {
  const std::chrono::nanoseconds typical(q.typical_reply_ns.load(std::memory_order_relaxed));
  if (typical >= longest_spin()) return std::chrono::nanoseconds(0);
  return std::min(longest_spin(), 2 * typical + std::chrono::microseconds(2));
}

// Folds one reply time into q's running average (1/8 weight); racing
// senders may lose an update, which does not matter here.
void learn_reply_time(Queue& q, std::chrono::nanoseconds took) {
  const int64_t old = q.typical_reply_ns.load(std::memory_order_relaxed);
  q.typical_reply_ns.store(old + (std::max<int64_t>(took.count(), 0) - old) / 8, std::memory_order_relaxed);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins for at most `budget` until `s` is set; gives up early when a
// message comes in for the caller's own queue, which it must serve. Every
// few turns it offers its core: the scheduler often puts the thread it just
// woke on the waker's core, where it would wait out the whole spin.
bool spin_until_set(const Signal& s, const Queue* own, std::chrono::nanoseconds budget) {
  if (budget <= std::chrono::nanoseconds(0)) return s.is_set();
  const uint64_t arrivals = own != nullptr ? own->arrivals.load(std::memory_order_relaxed) : 0;
  const auto until = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (s.is_set()) return true;
      cpu_relax();
    }
    if (own != nullptr && own->arrivals.load(std::memory_order_relaxed) != arrivals) return s.is_set();
    if (std::chrono::steady_clock::now() >= until) return s.is_set();
    sched_yield();
  }
}

// Blocks until `s` is set, spinning for `spin` first, then sleeping while
// running the caller's own queue. An exception from a message run here is
// held until the wait is over, because someone will still write to what we
// wait for.
void block_serving(Queue* own, Signal& s, std::chrono::nanoseconds spin) {
  if (spin_until_set(s, own, spin)) return;
  Waker& w = *s.waker;
  std::exception_ptr deferred;
  for (;;) {
    {
      std::unique_lock lock(w.m);
      // From here on whoever sets the signal wakes us; if it is set already
      // the wait below returns at once.
      int waiting = Signal::kWaiting;
      s.state.compare_exchange_strong(waiting, Signal::kSleeping, std::memory_order_acq_rel);
      if (own != nullptr) ++own->owner_waiting;
      w.cv.wait(lock, [&] { return s.is_set() || (own != nullptr && !own->items.empty()); });
      if (own != nullptr) --own->owner_waiting;
      if (s.is_set()) break;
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
  bool notify = false;
  bool wake = false;
  {
    std::lock_guard lock(q.waker->m);
    if (t->closed) return false;
    e.target = t;
    q.items.push_back(std::move(e));
    q.arrivals.fetch_add(1, std::memory_order_relaxed);
    notify = q.owner_waiting > 0 || q.pending_watchers > 0;
    wake = q.claim_wake_locked();
  }
  // Outside the lock, which the woken thread takes first; `t` keeps the
  // queue alive meanwhile.
  if (notify) q.waker->cv.notify_all();
  if (wake) q.wake_unlocked();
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

struct Reply {
  bool ran = false;
  intptr_t result = 0;
};

// A cross-thread send: queue and wait for the reply.
Reply send_queued(const std::shared_ptr<Target>& t, Entry& e) {
  Queue& q = *t->queue;
  SendState st;
  st.signal.waker = own_waker();
  e.reply = &st;
  const auto sent = std::chrono::steady_clock::now();
  if (!push(t, e)) return {};
  block_serving(t_queue, st.signal, spin_for(q));
  if (st.ran) learn_reply_time(q, st.answered - sent);
  if (st.error) std::rethrow_exception(st.error);
  return {st.ran, st.result};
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
    left.swap(queue_->items);
  }
  // No wake starts now; one under way still uses what drives the thread.
  for (int n = queue_->waking.load(std::memory_order_acquire); n != 0;
       n = queue_->waking.load(std::memory_order_acquire)) {
    queue_->waking.wait(n, std::memory_order_acquire);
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
  return detail::run_queued(*queue_, true);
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
      idle.signal.waker = detail::own_waker();
      t->idle_waiters.push_back(&idle);
      wait_idle = true;
    }
  }
  // Outside the lock: release the senders, drop the closures.
  for (Entry& e : dropped) {
    if (e.reply != nullptr) detail::complete(*e.reply, false, 0, nullptr);
  }
  dropped.clear();
  // A handler may run long: no spin.
  if (wait_idle) detail::block_serving(detail::t_queue, idle.signal, std::chrono::nanoseconds(0));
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
