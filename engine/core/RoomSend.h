#pragma once

// Building and sending one room body from a ClientEngine slot.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/core/ClientEngine.h"
#include "engine/wire/BodyWriter.h"

namespace engine {

// A body of `size` bytes with its id, filled in by `fill`, on the room
// connection; false when nothing was sent.
template <class Fill>
bool send_room_body(ClientEngine& engine, size_t size, uint32_t id, Fill&& fill) {
  wire::BodyWriter b(size);
  b.u32(0, id);
  fill(b);
  auto bytes = b.finish();
  return bytes && engine.SendRoomPack(*bytes);
}

// A body that begins, as most room bodies do, with the own room user id at
// +4 and the own session at +8; `fill` writes the rest.
template <class Fill>
bool send_own_body(ClientEngine& engine, size_t size, uint32_t id, Fill&& fill) {
  const std::pair<uint32_t, uint32_t> own = engine.context()->records.read([](const EngineRecords& r) {
    return std::pair{uint32_t{r.my_room.UserID}, uint32_t{r.my_room.SessionID}};
  });
  return send_room_body(engine, size, id, [&](wire::BodyWriter& b) {
    b.u32(4, own.first);
    b.u32(8, own.second);
    fill(b);
  });
}

// The own header and one other user's id at +12, the whole of many bodies.
inline bool send_own_with_user(ClientEngine& engine, size_t size, uint32_t id, uint32_t user_id) {
  return send_own_body(engine, size, id, [&](wire::BodyWriter& b) { b.u32(12, user_id); });
}

}  // namespace engine
