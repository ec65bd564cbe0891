/*
 * Each received body becomes a pool block in the queue, and the loop takes it off and calls the
 * handler stored under its first four bytes. Every tick goes through flood reports, bodies, pool
 * trimming, room timers and IM shake-hands in that order, then the gift step. State is copied or
 * changed under its mutex and the callbacks run after the lock is released, so a hook may call
 * back into the handler. Client code run in a tick can stop the engine, which is why
 * stop_requested() is asked again between the steps.
 */
#include "engine/core/MessageHandler.h"

#include <cstdio>
#include <cstring>
#include <string.h>
#include <algorithm>
#include <exception>
#include <optional>

#include "common/CommonFunctions.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Commands.h"
#include "engine/wire/Packet.h"
#include "platform/Messages.h"
#include "platform/Settings.h"

namespace engine {

namespace {

// The last field of the shake-hands sets this: 12 two-byte units from offset 73 end at 73 + 24 =
// 97.
constexpr size_t kIMShakeSize = 97;
// The nick ends the body: 21 two-byte units from offset 12 end at 12 + 42 = 54.
constexpr size_t kUpdateNickAndHeadSize = 54;

// Clears a copy of a login body so its passwords do not linger in memory.
void wipe(common::TLoginRoom& body) { explicit_bzero(&body, sizeof body); }

uint32_t first_field(std::span<const uint8_t> body) {
  uint32_t id = 0;
  // The id is little-endian: bytes 13 01 00 00 (hex) give 0x113 = 275. The casts come before the
  // shifts so that a top byte of 0x80 or more is not shifted into the sign of an int.
  if (body.size() >= 4) id = uint32_t{body[0]} | uint32_t{body[1]} << 8 | uint32_t{body[2]} << 16 | uint32_t{body[3]} << 24;
  return id;
}

// Dispatch threads started and not yet ended, in this process.
std::atomic<uint32_t> g_running_loops{0};

// A count setting within [min, max]; else `fallback`, with a line on stderr.
size_t count_within(const platform::Settings& s, const char* section, const char* key, int64_t min, int64_t max,
                    size_t fallback) {
  if (!s.find(section, key)) return fallback;
  // The default of -1 lies below the minimum of both callers, so whenever it comes back the range
  // check fails and the fallback is used.
  const int64_t v = s.integer(section, key, -1);
  if (v >= min && v <= max) return static_cast<size_t>(v);
  std::fprintf(stderr, "settings: %s/%s must lie within %lld and %lld; using %zu\n", section, key,
               static_cast<long long>(min), static_cast<long long>(max), fallback);
  return fallback;
}

}  // namespace

HandlerOptions HandlerOptions::from_settings() {
  // The member initialisers of a fresh object serve as the fallbacks, so each default is written
  // in one place only.
  HandlerOptions o;
  const auto s = platform::settings();
  o.tick_period = s->milliseconds_within("Timing", "DispatchTickMs", std::chrono::milliseconds(1),
                                         std::chrono::milliseconds(1000), o.tick_period);
  o.max_queued_bodies = count_within(*s, "Engine", "QueueMaxBodies", 1, 1000000, o.max_queued_bodies);
  o.max_queued_bytes = count_within(*s, "Engine", "QueueMaxBytes", 1024, int64_t{1} << 30, o.max_queued_bytes);
  return o;
}

MessageHandler::MessageHandler(std::shared_ptr<EngineContext> context, HandlerOptions options)
    : context_(std::move(context)), options_(options), pool_(EngineContext::kBlockSize) {
  // The members are all built by now, so the loop may start at once. Handlers can still be
  // installed later because table_ is read under hooks_mutex_, but a body dispatched before its
  // handler is set is dropped.
  if (options_.autostart_dispatch) start();
}

// The loop has to end before the queued blocks go back to the pool. When the last reference is
// dropped by the dispatch thread itself, an earlier stop() has already detached thread_, so this
// stop() finds nothing to join and returns.
MessageHandler::~MessageHandler() {
  stop();
  ClearMessageList();
}

void MessageHandler::start() {
  std::lock_guard lock(loop_mutex_);
  // stopping_ is never cleared, so a stopped handler cannot be started again.
  if (thread_.joinable() || stopping_) return;
  // Counted before the thread exists, so that WaitForEndedLoops() called right after start()
  // cannot miss it.
  g_running_loops.fetch_add(1);
  thread_ = std::thread([this] {
    loop();
    std::shared_ptr<MessageHandler> last;
    {
      std::lock_guard lock(loop_mutex_);
      // Moved to a local so that the release happens outside this block: ending the handler while
      // its own loop_mutex_ is locked would destroy a mutex in use.
      last = std::move(keep_alive_);
    }
    // When this was the last reference, the handler ends here, on its own
    // thread, after the loop; nothing of it is touched from here on.
    last.reset();
    // The counter lives outside the handler and can be changed after it is gone. Counting down
    // last means that a waiter also waits for a destructor run by the reset above.
    g_running_loops.fetch_sub(1);
    g_running_loops.notify_all();
  });
}

void MessageHandler::WaitForEndedLoops() {
  for (uint32_t n = g_running_loops.load(); n != 0; n = g_running_loops.load()) g_running_loops.wait(n);
}

void MessageHandler::stop() {
  const bool on_loop = thread_.joinable() && std::this_thread::get_id() == thread_.get_id();
  {
    std::lock_guard lock(loop_mutex_);
    stopping_ = true;
    // A sink on the dispatch thread tore the engine down: the loop holds
    // the handler until it has returned (empty when no shared_ptr owns it).
    if (on_loop && !keep_alive_) keep_alive_ = weak_from_this().lock();
  }
  // Cuts the loop's pause short instead of letting it run out.
  loop_cv_.notify_all();
  // Nothing to wait for if the thread was never started, was detached or has been joined, so a
  // later stop() returns here.
  if (!thread_.joinable()) return;
  if (on_loop) {
    // Nobody waits for it: the loop ends after this tick.
    thread_.detach();
    return;
  }
  // The hour only limits one wait; the outer loop repeats it until finished_ is set. join() serves
  // no messages, so it comes after the loop is known to have ended.
  while (!platform::wait_pumping([this] { return finished_.load(std::memory_order_acquire); },
                                 std::chrono::hours(1))) {
  }
  thread_.join();
}

bool MessageHandler::stop_requested() {
  std::lock_guard lock(loop_mutex_);
  return stopping_;
}

void MessageHandler::loop() {
  dispatch_id_.store(std::this_thread::get_id());
  for (;;) {
    if (stop_requested()) break;
    run_one_tick();
    std::unique_lock lock(loop_mutex_);
    // The predicate ignores stray wake-ups and sees a stop set before the wait began. The period
    // is a pause after the tick, so a 5 ms tick with the 20 ms default repeats about every 25 ms.
    loop_cv_.wait_for(lock, options_.tick_period, [this] { return stopping_; });
    if (stopping_) break;
  }
  // The flag is set before the wake-up; the other way round, the waiter in stop() could wake, find
  // it false and sleep again.
  finished_.store(true, std::memory_order_release);
  platform::notify_pumping();
}

std::thread::id MessageHandler::dispatch_thread_id() const { return dispatch_id_.load(); }

void MessageHandler::run_one_tick() {
  uint32_t gift = gift_tick_.load(std::memory_order_relaxed) + 1;
  // The count after 4294967293 is 0, which is divisible by 3, so the gift step also runs at the
  // wrap.
  if (gift >= kGiftTickWrap) gift = 0;
  gift_tick_.store(gift, std::memory_order_relaxed);
  try {
    on_timer();
  } catch (...) {
    // A failing timer ends only its own step of the tick.
  }
  // A sink that ended the engine in this tick: its client objects may be
  // gone, so the tick does nothing more.
  if (stop_requested()) return;
  if (gift % 3 == 0) {
    std::function<void()> step;
    {
      std::lock_guard lock(hooks_mutex_);
      step = gift_step_;
    }
    if (step) {
      // An exception that left the thread's function would end the process.
      try {
        step();
      } catch (...) {
      }
    }
  }
}

// ------------------------------------------------------------------ queue

bool MessageHandler::AddMessageToList(std::span<const uint8_t> body, BodySource source) {
  if (body.size() < 4) return false;
  Share& share = shares_[static_cast<size_t>(source)];
  {
    // A flooding source is refused before anything is copied.
    std::lock_guard lock(queue_mutex_);
    // Once flooded is set, the source stays refused even if pop() makes room, until
    // report_floods() clears the flag. With the default of 4096 bodies, the 4097th waiting one
    // sets it.
    if (share.flooded || share.bodies + 1 > options_.max_queued_bodies ||
        share.bytes + body.size() > options_.max_queued_bytes) {
      share.flooded = true;
      ++share.refused;
      return false;
    }
  }
  if (first_field(body) == wire::CMD_NET_DELAY) ComputeNetDelay();
  // The block is taken and filled without queue_mutex_, so a large copy holds up no other thread.
  // From here on the block must end up either in the queue or back in the pool.
  void* block = pool_.GetMemBlock(static_cast<uint32_t>(body.size()));
  if (block == nullptr) return false;
  std::memcpy(block, body.data(), body.size());
  {
    std::lock_guard lock(queue_mutex_);
    // Another thread of the same source may have filled the share meanwhile.
    if (share.bodies + 1 <= options_.max_queued_bodies && share.bytes + body.size() <= options_.max_queued_bytes) {
      ++share.bodies;
      share.bytes += body.size();
      queue_.push_back(Queued{block, static_cast<uint32_t>(body.size()), source});
      return true;
    }
    share.flooded = true;
    ++share.refused;
  }
  // The block never entered the queue, so nobody else will release it.
  pool_.DecRef(block);
  return false;
}

bool MessageHandler::AddPacketToList(std::span<const uint8_t> packet, BodySource source) {
  return AddMessageToList(wire::ReceivedPacket::parse(packet).body, source);
}

void MessageHandler::ClearMessageList() {
  queue_clears_.fetch_add(1);
  std::deque<Queued> taken;
  {
    std::lock_guard lock(queue_mutex_);
    // Swapped out so that the blocks are released without the lock. A body being dispatched has
    // already left the queue and is not affected.
    taken.swap(queue_);
    // This also drops the flood marks and refusal counts, so a flood not yet reported stays
    // unreported.
    shares_ = {};
  }
  for (const Queued& q : taken) pool_.DecRef(q.block);
  // ---- room users and chat: a new list starts with the next room.
  std::lock_guard lock(user_list_mutex_);
  user_list_ = UserListState{};
}

size_t MessageHandler::queued() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

bool MessageHandler::pop(Queued& out) {
  std::lock_guard lock(queue_mutex_);
  if (queue_.empty()) return false;
  // The block's reference passes to the caller, who must release it with DecRef.
  out = queue_.front();
  queue_.pop_front();
  Share& share = shares_[static_cast<size_t>(out.source)];
  --share.bodies;
  share.bytes -= out.length;
  return true;
}

bool MessageHandler::SetHandler(uint32_t id, BodyHandler handler) {
  if (id >= kTableSize || !wire::is_handled(id)) return false;
  std::lock_guard lock(hooks_mutex_);
  // Copied rather than moved, because the chat pair below may still need the handler.
  table_[id] = handler;
  // Chat and welcome lines share one body and one handler.
  if (id == wire::CMD_CHAT_MESSAGE) table_[wire::CMD_WELCOME_MESSAGE] = handler;
  if (id == wire::CMD_WELCOME_MESSAGE) table_[wire::CMD_CHAT_MESSAGE] = std::move(handler);
  return true;
}

void MessageHandler::dispatch(std::span<const uint8_t> body) {
  const uint32_t id = first_field(body);
  if (id == wire::CMD_NET_DELAY) ComputeNetDelay();
  if (id >= kTableSize) return;
  BodyHandler handler;
  {
    std::lock_guard lock(hooks_mutex_);
    // The copy lets a handler call SetHandler() without deadlock. An empty entry means that the
    // body is dropped.
    handler = table_[id];
  }
  if (handler) handler(body);
}

// ------------------------------------------------------------------ timers

void MessageHandler::report_floods() {
  std::array<std::optional<uint64_t>, kBodySources> floods{};
  {
    std::lock_guard lock(queue_mutex_);
    for (size_t i = 0; i < kBodySources; ++i) {
      if (!shares_[i].flooded) continue;
      floods[i] = shares_[i].refused;
      // Cleared before the event runs and even when no event is set, so the source is accepted
      // again at once and a new flood starts its own count.
      shares_[i].flooded = false;
      shares_[i].refused = 0;
    }
  }
  FloodEvent event;
  {
    std::lock_guard lock(hooks_mutex_);
    event = on_flood_;
  }
  for (size_t i = 0; i < kBodySources; ++i) {
    if (!floods[i] || !event) continue;
    try {
      event(static_cast<BodySource>(i), *floods[i]);
    } catch (...) {
    }
    if (stop_requested()) return;
  }
}

void MessageHandler::on_timer() {
  report_floods();
  if (stop_requested()) return;
  // A backlog is taken in bounded bursts; ordinary traffic at the set pace.
  uint32_t take = options_.bodies_per_tick;
  // With the defaults, 50 waiting bodies still give one per tick, while 51 give a burst of 50.
  if (queued() > options_.backlog_bodies) take = std::max(take, options_.burst_bodies);
  for (uint32_t i = 0; i < take; ++i) {
    Queued q{};
    // The queue may have been emptied since it was measured, by another thread or by the handler
    // just run.
    if (!pop(q)) break;
    try {
      dispatch(std::span<const uint8_t>(static_cast<const uint8_t*>(q.block), q.length));
    } catch (...) {
      // A failing handler loses the rest of its packet, nothing more.
    }
    // Reached after a normal return and after a throw, and placed before the stop check, so the
    // block is released on each path.
    pool_.DecRef(q.block);
    if (stop_requested()) return;
  }
  // What a burst made the pool grow to goes back once it is over.
  if (pool_.Length() > options_.pool_high_water_blocks && queued() == 0) {
    pool_.Trim(options_.pool_high_water_blocks);
  }

  uint32_t tick = timer_tick_.load(std::memory_order_relaxed) + 1;
  // The wrap goes to 1 because 0 is a multiple of kIMShakeTicks and would bring an extra
  // shake-hands.
  if (tick > kTimerTickWrap) tick = 1;
  timer_tick_.store(tick, std::memory_order_relaxed);

  bool room_info_timed_out = false;
  {
    std::lock_guard lock(room_mx_);
    if (state_.room_info_getting) {
      ++state_.logining_tick;
      // With the default 20 ms pause, 200 ticks are at least 4 seconds. Flag and count are reset
      // under the lock, so the time-out is reported once.
      if (state_.logining_tick % kRoomInfoTimeoutTicks == 0) {
        state_.room_info_getting = false;
        state_.logining_tick = 0;
        room_info_timed_out = true;
      }
    }
  }
  if (room_info_timed_out) hall_login_failed(u"获取房间信息超时！");
  if (stop_requested()) return;

  // Stays false if room_timers() throws, and the shake-hands below still gets its turn.
  bool walked_in = false;
  try {
    walked_in = room_timers();
  } catch (...) {
  }
  // A successful walk ends the tick: the connect has run its own steps.
  if (walked_in || stop_requested()) return;

  bool shake = false;
  {
    std::lock_guard lock(room_mx_);
    // 3000 ticks are at least a minute at the default pause. If the tick ended early above, this
    // turn is lost and the next comes 3000 ticks later.
    shake = tick % kIMShakeTicks == 0 && !state_.stop_im_shake_hands;
  }
  if (shake) SendIMShakeHands();
}

// Picks the next step of an unanswered room login under the lock and carries it out without it.
// Counting from BeginRoomLogin() with servers left to try, ticks 150, 300, 450 and 600 resend the
// login and tick 750 walks to the next server.
bool MessageHandler::room_timers() {
  enum class Step { kGiveUp, kResend, kWalk } step;
  uint32_t from = 0;
  std::array<RoomProxyEntry, kProxyEntries> proxies;
  {
    std::lock_guard lock(room_mx_);
    if (!state_.room_logining || state_.is_in_room) return false;
    ++state_.log_room_tick;
    if (state_.log_room_tick % kRoomLoginStepTicks != 0) return false;
    // Index 20 is the last table entry, and 21 is what a walk without success leaves behind; both
    // end the login here.
    if (state_.proxy_index >= kProxyEntries - 1) {
      state_.room_logining = false;
      state_.log_room_tick = 0;
      step = Step::kGiveUp;
    } else if (state_.login_room_time < kLoginResends) {
      ++state_.login_room_time;
      step = Step::kResend;
    } else {
      step = Step::kWalk;
      from = state_.proxy_index + 1;
      // Connect runs without the lock, and other threads may change the table meanwhile, so the
      // walk uses a copy.
      proxies = state_.proxies;
    }
  }

  switch (step) {
    case Step::kGiveUp:
      if (auto socket = context_->room_socket.load()) socket->DisConnect(false);
      hall_login_failed(u"连接房间服务器超时！");
      return false;
    case Step::kResend:
      LoginRoomWithPwd();
      return false;
    case Step::kWalk:
      break;
  }

  for (uint32_t i = from; i < kProxyEntries; ++i) {
    const RoomProxyEntry& entry = proxies[i];
    // Unused table entries are skipped without touching the current connection.
    if (entry.ip == 0 || entry.port == 0) continue;
    auto socket = context_->room_socket.load();
    if (!socket) break;
    socket->DisConnect(false);
    if (!socket->Connect(entry.ip, entry.port)) continue;
    SetRoomInfoEvent event;
    {
      std::lock_guard lock(hooks_mutex_);
      event = on_set_room_info_;
    }
    if (event) event(entry.ip, entry.port);
    std::lock_guard lock(room_mx_);
    state_.proxy_index = i;
    // The new server gets its own four resends. The tick count runs on, so the first comes at the
    // next multiple of 150.
    state_.login_room_time = 0;
    return true;
  }
  std::lock_guard lock(room_mx_);
  // No server was left, so the next step, 150 ticks from now, gives up.
  state_.proxy_index = kProxyEntries;
  return false;
}

void MessageHandler::hall_login_failed(const char16_t* text) {
  context_->hall_sink.call([&](IClientHallViewSink& sink) { sink.RoomLoginFailed(text); });
}

// ------------------------------------------------------------------ sends

bool MessageHandler::SendRoomPack(std::span<const uint8_t> body) {
  return context_->send_room(body, context_->current_room_id());
}

bool MessageHandler::SendIMPack(std::span<const uint8_t> body) { return context_->send_im(body, 0); }

void MessageHandler::LoginRoomWithPwd() {
  common::TLoginRoom login;
  {
    std::lock_guard lock(room_mx_);
    // The send works on a copy because room_mx_ may not be held across it. The struct's bytes go
    // out as they lie in memory, so its layout is the wire format.
    login = state_.login_room;
  }
  SendRoomPack(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&login), sizeof login));
  wipe(login);
}

void MessageHandler::KeepLoginBody(const common::TLoginRoom& body, uint32_t send_tick) {
  std::lock_guard lock(room_mx_);
  state_.login_room = body;
  // ComputeNetDelay() subtracts this from the context's clock, so the caller must pass a tick of
  // that same clock.
  state_.send_shake_time = send_tick;
}

void MessageHandler::RewriteLoginPassword(std::u16string_view password) {
  std::lock_guard lock(room_mx_);
  // Later resends carry the new password; the other fields of the kept body stay as they are.
  state_.login_room.Password = password;
}

void MessageHandler::ZeroLoginBody() {
  std::lock_guard lock(room_mx_);
  wipe(state_.login_room);
}

void MessageHandler::SendIMShakeHands() {
  if (!context_->im_socket.load()) return;
  // One read takes all three values, so they come from the same state of the records.
  const auto [user_id, password, level] = context_->records.read([](const EngineRecords& r) {
    return std::tuple{uint32_t{r.my_hall.UserID}, r.my_hall.szPassword.str(), r.my_hall.UserLevel.raw()};
  });
  wire::BodyWriter body(kIMShakeSize);
  body.u32(0, wire::CMD_IM_SHAKE_HANDS);
  body.u32(4, user_id);
  body.fixed_text(8, 32, password);
  body.u8(72, level);
  body.fixed_text(73, 12, TCommonFun::GetAdapterAddress());
  if (auto bytes = body.finish()) SendIMPack(*bytes);
}

void MessageHandler::SendUpdateNickAndHead() {
  const auto [room_user_id, face, nick] = context_->records.read([](const EngineRecords& r) {
    return std::tuple{uint32_t{r.my_room.UserID}, r.my_profile.FaceIndex, r.my_profile.NickName};
  });
  wire::BodyWriter body(kUpdateNickAndHeadSize);
  body.u32(0, wire::CMD_UPDATE_NICK_AND_HEAD);
  body.u32(4, room_user_id);
  body.u32(8, face);
  body.fixed_text(12, 21, nick);
  if (auto bytes = body.finish()) SendRoomPack(*bytes);
}

void MessageHandler::BeginRoomLogin() {
  // proxy_index is left alone, so a later walk goes on from the entry after the recorded one.
  std::lock_guard lock(room_mx_);
  state_.room_logining = true;
  state_.log_room_tick = 0;
  state_.login_room_time = 0;
}

void MessageHandler::ComputeNetDelay() {
  uint32_t sent = 0;
  {
    std::lock_guard lock(room_mx_);
    sent = state_.send_shake_time;
  }
  // Unsigned subtraction stays right across a 32-bit wrap: sent at 4294967290 and read at 10 gives
  // 16.
  net_delay_.store(context_->clock().tick_ms() - sent, std::memory_order_relaxed);
}

uint32_t MessageHandler::net_delay() const { return net_delay_.load(std::memory_order_relaxed); }

// ------------------------------------------------------------------ hooks and state

void MessageHandler::SetGiftStep(std::function<void()> step) {
  std::lock_guard lock(hooks_mutex_);
  gift_step_ = std::move(step);
}

void MessageHandler::SetOnSetRoomInfo(SetRoomInfoEvent event) {
  std::lock_guard lock(hooks_mutex_);
  on_set_room_info_ = std::move(event);
}

void MessageHandler::SetOnFlood(FloodEvent event) {
  std::lock_guard lock(hooks_mutex_);
  on_flood_ = std::move(event);
}

MessageHandler::RoomState MessageHandler::state() const {
  std::lock_guard lock(room_mx_);
  // A copy of the whole state, whose fields therefore belong together; changing it has no effect
  // on the handler, which is what with_state() is for.
  return state_;
}

uint32_t MessageHandler::timer_tick() const { return timer_tick_.load(); }
// The next tick adds one before it tests, so a value of 2999 makes it a shake-hands tick.
void MessageHandler::set_timer_tick(uint32_t tick) { timer_tick_.store(tick); }
uint32_t MessageHandler::gift_tick() const { return gift_tick_.load(); }
// As with the timer, one is added first: a value of 2 makes the next tick run the gift step.
void MessageHandler::set_gift_tick(uint32_t tick) { gift_tick_.store(tick); }

}  // namespace engine
