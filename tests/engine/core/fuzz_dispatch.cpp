// Feeds hostile bodies through the engine's queue and handler table, as the
// hall hands the IM connection's packets in. The input is one body (its first
// four bytes the command id). Besides not crashing or reading past the body,
// every text a sink receives must be terminated, a system message arrives
// trimmed, no empty line reaches the room view, a chat line to all from a
// listed user always reaches it (whatever its text), and only a login answer
// may change the own user id.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/BitSet.h"
#include "engine/core/ClientEngine.h"
#include "engine/wire/Commands.h"
#include "tests/engine/support/EngineFakes.h"

namespace {

using namespace engine;
using namespace engine::testing;

void check(bool condition) {
  if (!condition) std::abort();
}

// A connection that takes every send and keeps nothing.
platform::RefPtr<IClientSocket> null_socket() {
  auto socket = FakeSocket::create();
  socket->set_keep_sent(false);
  return socket;
}

constexpr uint32_t kOwnId = 1001;
constexpr uint32_t kListedId = 2002;

struct World {
  World() {
    EngineOptions options;
    options.handler.autostart_dispatch = false;
    options.clock = &clock;
    options.load_udp = false;
    options.make_room_socket = [] { return null_socket(); };
    engine = ClientEngine::create(std::move(options));
    hall_slot.store(hall);
    room_slot.store(room);
    im_slot.store(null_socket());
    engine->SetClientHallViewSink(&hall_slot);
    engine->SetClientRoomViewSink(&room_slot);
    engine->SetClientSocketInf(&im_slot);
  }

  platform::ManualClock clock{1000};
  platform::RefPtr<RecordingHallSink> hall = RecordingHallSink::create();
  platform::RefPtr<RecordingRoomSink> room = RecordingRoomSink::create();
  platform::Slot<IClientHallViewSink> hall_slot;
  platform::Slot<IClientRoomViewSink> room_slot;
  platform::Slot<IClientSocket> im_slot;
  platform::RefPtr<ClientEngine> engine;
};

World& world() {
  static World* w = new World();
  return *w;
}

bool blank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  auto& context = *w.engine->context();
  auto handler = w.engine->handler();
  // Each input starts in the same room: the own user, one listed user that
  // accepts chat, no list groups or held lines.
  handler->ClearMessageList();
  context.records.write([](EngineRecords& r) {
    r.my_hall = common::TUserInHallInfo{};
    r.my_hall.UserID = kOwnId;
    r.my_room = common::TUserInRoomInfo{};
    r.my_room.UserID = kOwnId;
    r.my_profile = common::TUserPerfile{};
    r.my_profile.UserID = kOwnId;
    r.users.DeleteAll();
    common::TUserInRoomInfo listed{};
    listed.UserID = kListedId;
    common::set_bit(listed.State.StateData, common::TUserStateType::usRecvChatMsg);
    r.users.AddUser(listed);
  });
  handler->with_state([&](MessageHandler::RoomState& s) {
    s.stop_im_shake_hands = false;
    s.is_in_room = size % 2 == 1;
  });
  w.hall->record.clear();
  w.room->record.clear();

  const std::span<const uint8_t> body(data, size);
  handler->AddMessageToList(body);
  handler->run_one_tick();
  check(handler->queued() == 0);

  const uint32_t id = size >= 4 ? uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                                      uint32_t{data[3]} << 24
                                : 0;
  // The sinks' texts were read to their zero by the recorders (ASan watches).
  for (const auto& call : w.hall->record.named("ShowSysteMsg")) {
    check(call.args.empty() || (!blank(call.args.front()) && !blank(call.args.back())));
  }
  for (const auto& call : w.room->record.named("AddInfoToView")) check(call.args.rfind(',') != 0);
  // The formatter path takes every text: a line that throws on its way is
  // lost for every receiver.
  const bool chat = id == wire::CMD_CHAT_MESSAGE || id == wire::CMD_WELCOME_MESSAGE;
  const uint32_t sender = size >= 9 ? uint32_t{data[5]} | uint32_t{data[6]} << 8 | uint32_t{data[7]} << 16 |
                                          uint32_t{data[8]} << 24
                                    : 0;
  if (chat && size >= 9 && data[4] == 2 && sender == kListedId) {
    check(w.room->record.named("AddInfoToView").size() == 1);
  }
  // No more users than the body has records for (a list's after its 10-byte
  // head, else one), plus the one listed user.
  const size_t records = std::max<size_t>(1, size > 10 ? (size - 10) / sizeof(common::TUserInRoomInfo) : 0);
  check(static_cast<size_t>(context.records.read([](const EngineRecords& r) { return r.users.GetUserCount(); })) <=
        records + 1);
  const uint32_t own =
      context.records.read([](const EngineRecords& r) { return uint32_t{r.my_hall.UserID}; });
  if (id != wire::CMD_LOGIN_IM_ANS) check(own == kOwnId);
  if (!w.hall->record.named("ReLoginIM").empty()) check(handler->state().stop_im_shake_hands);
  return 0;
}
