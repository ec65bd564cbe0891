// A large room's entry: the engine logs in to a room of the fake service on
// loopback TCP and takes 20,000 users in order, eight to a body; the room
// sink hands every call to a user-interface thread (sent and waited for, as
// the room window does; ClearView and ClearGiftViewMessage posted) and
// records it there.
//
// Reported: users per second from the handled login answer to the 20,000th
// recorded UserEnterRoom; heap bytes per user (in use after the list minus
// before the login answer); with the faster pacing also chat lines per
// second for 10,000 public lines from one listed user.
//
// The dispatch loop takes one body per 20 ms tick by default: 2,500 bodies
// take at least 50 s there, whatever the engine's own cost. The second case
// takes every queued body each tick, which leaves the engine's own cost.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/ClientEngine.h"
#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "tests/peer/Builders.h"
#include "tests/peer/FakeService.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kOwn = 1001;
constexpr uint32_t kRoom = 7001;
constexpr uint32_t kX = 5000;
constexpr size_t kUsers = 20000;
constexpr size_t kPerBody = 8;  // 10 + 113 x 8 = 914 bytes: the most a body holds
constexpr size_t kLines = 10000;
const std::string kR = fakepeer::room("R");

// What the user-interface thread recorded.
struct Seen {
  std::mutex m;
  std::condition_variable cv;
  size_t entered = 0;
  size_t lines = 0;
  Clock::time_point last_enter;
  Clock::time_point last_line;
  uint64_t id_sum = 0;
};

// The room sink of a window: every call is sent to the user-interface
// thread and recorded there; the rest of the calls are of no interest here.
class WindowSink final : public platform::RefCounted<engine::IClientRoomViewSink> {
 public:
  WindowSink(platform::WindowHandle window, Seen& seen) : window_(window), seen_(seen) {}

  void UserEnterRoom(int32_t id, bool) override {
    platform::send(window_, [&] {
      std::lock_guard lock(seen_.m);
      ++seen_.entered;
      seen_.id_sum += static_cast<uint32_t>(id);
      seen_.last_enter = Clock::now();
      seen_.cv.notify_all();
    });
  }
  void AddInfoToView(const char16_t* info, uint8_t kind) override {
    platform::send(window_, [&] {
      if (kind != 2 || info == nullptr) return;
      std::lock_guard lock(seen_.m);
      ++seen_.lines;
      seen_.last_line = Clock::now();
      seen_.cv.notify_all();
    });
  }
  void ClearView(common::TMicState) override {
    platform::post(window_, [] {});
  }
  void ClearGiftViewMessage() override {
    platform::post(window_, [] {});
  }
  void UserListFinished() override {
    platform::send(window_, [] {});
  }
  bool CheckUserOA(uint32_t, uint8_t) override {
    return platform::send(window_, [] { return true; }).value_or(false);
  }

  // The calls this bench does not look at still cross to the window.
  void InitPublicMicInfo(uint8_t) override { cross(); }
  void UserUpMic(uint32_t, common::TMicState, int32_t) override { cross(); }
  void UserDownMic(uint32_t, common::TMicState) override { cross(); }
  void SetMyWawaCount(int32_t, common::TMicState) override { cross(); }
  void DisplaySendGift(const char16_t*) override { cross(); }
  void SetTransSateList(std::span<const engine::TTransStateItem>) override { cross(); }
  void SetTransView(uint8_t, uint32_t) override { cross(); }
  void UpdateUserMicOrder(uint32_t, int32_t) override { cross(); }
  void UserSwitchMic(uint8_t, bool) override { cross(); }
  void UserManageMic(uint8_t, bool, bool) override { cross(); }
  void UserAddMicTime(uint8_t, int32_t, bool) override { cross(); }
  void StarRecvPrivateMic(const common::TUserMicInfo&) override { cross(); }
  void UserExitRoom(uint32_t, uint8_t) override { cross(); }
  void UpdateNickAndHead(int32_t, const char16_t*) override { cross(); }
  void ShowSelfInfo(int32_t, int32_t, const char16_t*, uint8_t, uint8_t, uint8_t, int64_t, int64_t) override {
    cross();
  }
  void UpdateUserMoney(int64_t, int64_t) override { cross(); }
  void ShowUserIPInfo(const char16_t*) override { cross(); }
  void SetRoomText(const char16_t*, uint8_t) override { cross(); }
  void ShowRunway(const char16_t*) override { cross(); }
  void ClearViewBySelf(common::TMicState) override { cross(); }
  void ClearGiftView() override { cross(); }
  void ShowRoomTitle(const char16_t*) override { cross(); }
  void AddBounInfo(uint32_t, const char16_t*, int32_t, int32_t, int32_t, int32_t, bool, const char16_t*,
                   int32_t) override {
    cross();
  }
  void ShowCollectRoomTip(bool) override { cross(); }
  void UpdateUserState(uint32_t) override { cross(); }
  void ShowFireWorks(const char16_t*, uint8_t, int32_t) override { cross(); }
  void CheckAutoReply(uint32_t) override { cross(); }
  void CloseAllAV(common::TMicState) override { cross(); }
  void SetVoiceCount(int32_t) override { cross(); }
  void SetMoneyWawaCount(int32_t) override { cross(); }
  void FlashMyWindow() override { cross(); }
  void ShowRewordEffict(int32_t, const char16_t*, int32_t) override { cross(); }
  void ShowUserInfo(const common::TUserPerfile&, common::TUserLevel, common::TConsumeStar) override { cross(); }
  void SetMicManage(bool) override { cross(); }
  void ChangeUserAVSendState(uint32_t, common::TMicState, uint8_t, bool, bool) override { cross(); }
  void RefreshRoomMng(common::TMngLevel) override { cross(); }
  void ResetNewMicOrder(std::span<const uint32_t>) override { cross(); }
  void ReSendAV(const common::TUserMicInfo&, common::TMicState) override { cross(); }
  void ReReceiveAV(const common::TUserMicInfo&, common::TMicState, uint32_t) override { cross(); }

 private:
  void cross() { platform::send(window_, [] {}); }

  platform::WindowHandle window_;
  Seen& seen_;
};

// The hall: answers the password question with a login at once.
class Hall final : public platform::RefCounted<engine::IClientHallViewSink> {
 public:
  explicit Hall(engine::IClientEngine& engine) : engine_(engine) {}
  std::atomic<bool> in_room{false};
  Clock::time_point in_at;

  void ShowRoomPassForm(bool) override {
    engine_.LoginRoom(kOwn, u"0123456789ABCDEF0123456789ABCDEF", u"000000000000", u"", 0, false,
                      common::TOnlineState::osOnline, false, false);
  }
  void RoomLoginSuccess() override {
    in_at = Clock::now();
    in_room.store(true);
  }
  void GetIMProxyAns(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override {}
  void QQBindSuccess(uint32_t, const char16_t*) override {}
  void IMLoginSuccess(uint8_t, uint32_t, const char16_t*, uint8_t) override {}
  void ReLoginIM() override {}
  void IMLoginFailed(const char16_t*) override {}
  void RoomLoginFailed(const char16_t*) override {}
  void SetIsInRoom(bool) override {}
  void ShowMyUserPerfile() override {}
  void ShowChangeUserperfileTip(bool) override {}
  void CloseRoomByKick(common::TKickType) override {}
  void ShowSetUserPassResult(bool) override {}
  void ShowNetDelay(uint32_t) override {}
  void ShowIMUserCount(int32_t) override {}
  void ShowSysteMsg(const char16_t*) override {}

 private:
  engine::IClientEngine& engine_;
};

std::vector<fakepeer::Bytes> user_bodies() {
  std::vector<fakepeer::Bytes> out;
  const auto groups = static_cast<uint16_t>(kUsers / kPerBody);
  for (uint16_t g = 0; g < groups; ++g) {
    std::vector<fakepeer::RoomUser> users;
    for (size_t k = 0; k < kPerBody; ++k) {
      const auto n = static_cast<uint32_t>(g * kPerBody + k);
      const uint32_t id = n == 0 ? kOwn : kX + n;
      users.push_back({.user_id = id, .session = id, .level = 2, .nick = u"member",
                       .state_data = fakepeer::state_bits({0, 8})});
    }
    out.push_back(fakepeer::user_list({.group_count = groups, .group_index = g, .users = users}).packet(kRoom));
  }
  return out;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

void RoomEntry(benchmark::State& state, uint32_t bodies_per_tick, bool chat) {
  const auto bodies = user_bodies();
  double users_per_s = 0, bytes_per_user = 0, lines_per_s = 0;
  for (auto _ : state) {
    fakepeer::FakeService service;
    const uint16_t port = service.add_role(kR);
    platform::FakeUiThread ui;
    platform::MessageTarget window(ui.dispatcher(), [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    Seen seen;

    engine::EngineOptions options;
    options.handler.bodies_per_tick = bodies_per_tick;
    options.load_udp = false;
    auto engine = engine::ClientEngine::create(std::move(options));
    auto hall = platform::make_ref<Hall>(*engine);
    auto room = platform::make_ref<WindowSink>(window.handle(), seen);
    platform::Slot<engine::IClientHallViewSink> hall_slot;
    platform::Slot<engine::IClientRoomViewSink> room_slot;
    hall_slot.store(hall);
    room_slot.store(room);
    engine->SetClientHallViewSink(&hall_slot);
    engine->SetClientRoomViewSink(&room_slot);

    // No IM connection: the answer goes in as the hall would pass it.
    engine->GetRoomInfo(kRoom);
    const auto answer = fakepeer::room_info_ans({.room_id = kRoom, .servers = {{"127.0.0.1", port}}}).packet();
    engine->AddMessageToList(answer.data(), static_cast<uint16_t>(answer.size()));
    if (!service.wait_connections(kR, 1, 30s)) {
      state.SkipWithError("no room connection");
      break;
    }
    const uint64_t r = service.connections(kR)[0];
    service.recorder().wait_for(
        [&](const std::vector<fakepeer::Record>& all) {
          for (const auto& rec : all) {
            if (rec.connection == r && rec.is_command() && rec.command() == fakepeer::cmd::kLoginRoom) return true;
          }
          return false;
        },
        30s);

    const size_t heap_before = heap_in_use();
    service.inject(r, fakepeer::login_room_ans({.user = {.user_id = kOwn, .session = 1, .level = 2, .nick = u"me",
                                                         .state_data = fakepeer::state_bits({0})},
                                                .room = {.room_id = kRoom}})
                          .packet(kRoom));
    for (const auto& b : bodies) service.inject(r, b);
    {
      std::unique_lock lock(seen.m);
      seen.cv.wait_for(lock, 600s, [&] { return seen.entered >= kUsers; });
    }
    const size_t heap_after = heap_in_use();
    const double entry_s = std::chrono::duration<double>(seen.last_enter - hall->in_at).count();
    state.SetIterationTime(entry_s);
    users_per_s = double(kUsers) / entry_s;
    bytes_per_user = (double(heap_after) - double(heap_before)) / double(kUsers);

    if (chat) {
      const auto start = Clock::now();
      for (size_t i = 0; i < kLines; ++i) {
        service.inject(r, fakepeer::chat_line({.sender = kX + 1, .text = u"a line of chat"}).packet(kRoom));
      }
      std::unique_lock lock(seen.m);
      seen.cv.wait_for(lock, 600s, [&] { return seen.lines >= kLines; });
      lines_per_s = double(seen.lines) / std::chrono::duration<double>(seen.last_line - start).count();
    }
    engine->SetSinkNil();
  }
  state.counters["users_per_s"] = users_per_s;
  state.counters["bytes_per_user"] = bytes_per_user;
  if (chat) state.counters["chat_lines_per_s"] = lines_per_s;
}

// (a) The default pacing: one body per tick.
void BM_RoomEntryDefaultPacing(benchmark::State& state) { RoomEntry(state, 1, false); }
BENCHMARK(BM_RoomEntryDefaultPacing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// (b) Every queued body each tick: the engine's own cost.
void BM_RoomEntryAllBodiesPerTick(benchmark::State& state) { RoomEntry(state, 4096, true); }
BENCHMARK(BM_RoomEntryAllBodiesPerTick)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
