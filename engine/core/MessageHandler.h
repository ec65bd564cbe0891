#pragma once

// The engine's receiving half: one queue for every received body (room
// packets, IM packets the hall passes in, datagrams), a dispatch thread that
// takes bodies off it at a steady pace and hands each to the handler of its
// command id, and the engine's timers (room-information time-out, room-login
// resends and server walk, IM shake-hands, the gift-roll step).
//
// Handlers and timers run only on the dispatch thread, one at a time. The
// queue takes bodies from any thread. The room-entry flags below are shared
// with the client's threads and the heartbeat thread: they sit behind one
// mutex, which is never held across a sink call, a Connect or a send.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Records.h"
#include "engine/core/EngineContext.h"
#include "engine/transport/BlockPool.h"

namespace engine {

// Where a queued body came from. Each source has a share of the queue of its
// own, so that one flooding connection cannot crowd out the others.
enum class BodySource : uint8_t { kRoom, kIM, kDatagram };
inline constexpr size_t kBodySources = 3;

struct HandlerOptions {
  // The pause between two ticks.
  std::chrono::milliseconds tick_period{20};
  // Bodies taken off the queue per tick.
  uint32_t bodies_per_tick = 1;
  // Tests drive run_one_tick() themselves instead.
  bool autostart_dispatch = true;
  // Each source's share of the queue, in bodies and in body bytes. Past it
  // the source's bodies are refused until the next tick has dealt with the
  // flood (the flood event below).
  size_t max_queued_bodies = 4096;
  size_t max_queued_bytes = size_t{8} << 20;
  // A queue longer than this is a backlog: while it lasts each tick takes up
  // to burst_bodies, so a burst catches up and ordinary traffic keeps the
  // pace of bodies_per_tick.
  size_t backlog_bodies = 50;
  uint32_t burst_bodies = 50;
  // Idle pool blocks above this many are given back once the queue is empty.
  int32_t pool_high_water_blocks = 512;

  // Timing/DispatchTickMs (1-1000 ms), Engine/QueueMaxBodies (1-1000000) and
  // Engine/QueueMaxBytes (1024-1073741824); a value outside gives the
  // default, with a line on stderr.
  static HandlerOptions from_settings();
};

// One entry of the room-server table of a room-information answer.
struct RoomProxyEntry {
  uint32_t ip = 0;
  uint16_t port = 0;
  std::array<uint8_t, 6> rest{};
};

class MessageHandler : public std::enable_shared_from_this<MessageHandler> {
 public:
  static constexpr uint32_t kTableSize = 288;
  static constexpr int kProxyEntries = 21;
  static constexpr uint32_t kTimerTickWrap = 100000000;
  static constexpr uint32_t kGiftTickWrap = 0xFFFFFFFE;
  static constexpr uint32_t kRoomInfoTimeoutTicks = 200;
  static constexpr uint32_t kRoomLoginStepTicks = 150;
  static constexpr uint32_t kLoginResends = 4;
  static constexpr uint32_t kIMShakeTicks = 3000;

  using BodyHandler = std::function<void(std::span<const uint8_t> body)>;
  // A source went past its share of the queue; `refused` bodies were dropped
  // since. Runs on the dispatch thread at the start of the next tick; the
  // source's bodies are taken again from then on.
  using FloodEvent = std::function<void(BodySource source, uint64_t refused)>;
  // Told which server the room socket connected to.
  using SetRoomInfoEvent = std::function<void(uint32_t ip, uint16_t port)>;

  MessageHandler(std::shared_ptr<EngineContext> context, HandlerOptions options);
  // Stops the dispatch thread if stop() was not called.
  ~MessageHandler();
  MessageHandler(const MessageHandler&) = delete;
  MessageHandler& operator=(const MessageHandler&) = delete;

  // Starts the dispatch thread (once; the constructor does it unless the
  // options say otherwise).
  void start();
  // Ends the dispatch thread and waits for it, serving the calling thread's
  // messages meanwhile, so a dispatch thread blocked in a send to this
  // thread can finish. Called on the dispatch thread itself (a sink that
  // tears the engine down), it only asks the loop to end: the rest of the
  // tick reaches no client object, and when the handler is held by
  // shared_ptr the loop keeps a reference until its last step, so whoever
  // drops the last other one cannot free the loop under itself.
  void stop();

  // Queues a copy of one body; a body under 4 bytes is dropped, and so is
  // one past its source's share of the queue. True when queued.
  bool AddMessageToList(std::span<const uint8_t> body, BodySource source = BodySource::kRoom);
  // Queues the body of a whole received packet (header and body): at most
  // DataLen bytes, never past what arrived.
  bool AddPacketToList(std::span<const uint8_t> packet, BodySource source = BodySource::kRoom);
  // Empties the queue.
  void ClearMessageList();
  size_t queued() const;

  // The handler of a command id (ids the command table marks as received);
  // 166 and 242 share one. False for any other id.
  bool SetHandler(uint32_t id, BodyHandler handler);

  // One tick of the loop on the calling thread (tests, with the thread off).
  void run_one_tick();
  std::thread::id dispatch_thread_id() const;
  // Returns once no dispatch thread of this process is running any more
  // (a loop ended from inside finishes on its own; tests wait for it).
  static void WaitForEndedLoops();

  // The gift-roll step, run every third tick.
  void SetGiftStep(std::function<void()> step);
  void SetOnSetRoomInfo(SetRoomInfoEvent event);
  void SetOnFlood(FloodEvent event);

  // Sends of the handler: the room id on room packets, 0 on IM packets.
  bool SendRoomPack(std::span<const uint8_t> body);
  bool SendIMPack(std::span<const uint8_t> body);

  // Sends the kept room login again.
  void LoginRoomWithPwd();
  // The 97-byte keep-alive on the IM connection; nothing without one.
  void SendIMShakeHands();
  // The own profile's face and nick to the room (after a saved profile
  // changed them).
  void SendUpdateNickAndHead();
  // A room login goes out: the resend count and its tick count start again.
  void BeginRoomLogin();
  // The kept room login body: written by a login, rewritten when the account
  // password changes, zeroed at logout. It holds the password hash and the
  // room password: it is never logged.
  void KeepLoginBody(const common::TLoginRoom& body, uint32_t send_tick);
  void RewriteLoginPassword(std::u16string_view password);
  void ZeroLoginBody();

  // The net delay: the current tick minus the tick of the last room login.
  void ComputeNetDelay();
  uint32_t net_delay() const;

  // The room-entry state, read and changed as one (room entry, tests).
  struct RoomState {
    bool room_info_getting = false;
    uint32_t logining_tick = 0;
    bool room_logining = false;
    bool is_in_room = false;
    uint32_t log_room_tick = 0;
    uint32_t login_room_time = 0;
    uint32_t proxy_index = 0;
    std::array<RoomProxyEntry, kProxyEntries> proxies{};
    bool stop_im_shake_hands = false;
    bool user_list_finished = false;
    bool with_pwd = false;
    bool is_time_out = false;
    bool room_need_pwd = false;
    common::TLoginRoom login_room{};
    uint32_t send_shake_time = 0;
  };
  template <class Fn>
  auto with_state(Fn&& fn) {
    std::lock_guard lock(room_mx_);
    return fn(state_);
  }
  RoomState state() const;

  // Tick counters (tests set them near their wrap).
  uint32_t timer_tick() const;
  void set_timer_tick(uint32_t tick);
  uint32_t gift_tick() const;
  void set_gift_tick(uint32_t tick);

  // Blocks the handler's pool holds now (a leak shows as growth).
  int32_t pool_length() const { return pool_.Length(); }

  // ---- room users and chat
  // A private welcome line from a sender not yet listed, held until the
  // user list is complete; the text is the finished markup.
  struct WelcomeLine {
    uint32_t sender = 0;
    common::TSysFontStyle font{};
    uint8_t chat_type = 0;
    std::u16string text;
  };
  static constexpr size_t kMaxWelcomeLines = 500;
  // The user list of the current room as it arrives: one flag per group
  // (empty before the first group), which missing groups were asked for, and
  // the welcome lines waiting for the list. Emptied with the queue, so the
  // next room starts a new list and shows none of this room's lines.
  struct UserListState {
    std::vector<uint8_t> groups;
    std::vector<uint8_t> asked;
    std::vector<WelcomeLine> welcome;
  };
  template <class Fn>
  auto with_user_list(Fn&& fn) {
    std::lock_guard lock(user_list_mutex_);
    return fn(user_list_);
  }

  // ---- gifts and money
  // How often the queue was emptied: the next runway gift after an emptying
  // is shown as the first.
  uint32_t queue_clears() const { return queue_clears_.load(); }

 private:
  struct Queued {
    void* block;
    uint32_t length;
    BodySource source;
  };
  // One source's part of the queue.
  struct Share {
    size_t bodies = 0;
    size_t bytes = 0;
    bool flooded = false;   // refusing until the next tick
    uint64_t refused = 0;   // since the flood began
  };

  void loop();
  bool stop_requested();
  void on_timer();
  // Runs the flood event for each source that went past its share.
  void report_floods();
  void dispatch(std::span<const uint8_t> body);
  bool pop(Queued& out);
  // Answers true when a walk connected to a new server.
  bool room_timers();
  void hall_login_failed(const char16_t* text);

  std::shared_ptr<EngineContext> context_;
  const HandlerOptions options_;
  transport::BlockPool pool_;

  mutable std::mutex queue_mutex_;
  std::deque<Queued> queue_;
  std::array<Share, kBodySources> shares_{};

  // Written before the thread starts, read by it afterwards.
  std::array<BodyHandler, kTableSize> table_{};
  mutable std::mutex hooks_mutex_;
  std::function<void()> gift_step_;
  SetRoomInfoEvent on_set_room_info_;
  FloodEvent on_flood_;

  mutable std::mutex room_mx_;
  RoomState state_;
  std::atomic<uint32_t> timer_tick_{0};
  std::atomic<uint32_t> gift_tick_{0};
  std::atomic<uint32_t> net_delay_{0};
  // ---- gifts and money
  std::atomic<uint32_t> queue_clears_{0};

  // ---- room users and chat
  std::mutex user_list_mutex_;
  UserListState user_list_;

  std::mutex loop_mutex_;
  std::condition_variable loop_cv_;
  bool stopping_ = false;
  // Set when the loop was asked to end from its own thread: released by the
  // thread after the loop's last step.
  std::shared_ptr<MessageHandler> keep_alive_;
  std::atomic<bool> finished_{false};
  std::atomic<std::thread::id> dispatch_id_{};
  std::thread thread_;
};

}  // namespace engine
