#pragma once

// The room's economy and its administration on the engine side: gifts and
// money, mics, manager operations and relay rooms, red envelopes. Each family
// has its handlers (installed into the handler's table) and its client slots
// (ClientEngine members, defined in the family's source file: RoomGifts.cpp,
// RoomMics.cpp, RoomAdmin.cpp, RedEnvelopes.cpp).
//
// Handlers run on the dispatch thread. Each one changes records under the
// records' exclusive lock, copies what its lines and sink calls need, and
// lets the lock go before the first sink call or send.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/GiftList.h"
#include "common/MemoryRecords.h"
#include "common/Records.h"
#include "engine/core/EngineContext.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/RoomUsers.h"
#include "engine/html/HtmlText.h"
#include "engine/wire/BodyReader.h"

namespace html {
class THtmlFormat;
}  // namespace html

namespace engine {

class TPublicMicManager;

// Handler state of these families. The runway record and the relay-state
// list are touched by the dispatch thread only; the relay room id is also
// read by the client.
struct EconomyState {
  struct Runway {
    bool shown = false;           // a runway gift was shown since the queue was last emptied
    uint32_t queue_clears = 0;    // the handler's count of emptied queues at that show
    double last_give_time = 0;    // its time given
    int64_t gift_money = 0;       // its value (price × count)
  };
  static constexpr size_t kMaxTransStates = 10000;

  std::mutex mutex;
  Runway runway;
  std::vector<TTransStateItem> trans_states;
  uint32_t trans_room_id = 0;
};

// What the handlers of these families work with.
struct EconomyServices {
  std::shared_ptr<EngineContext> context;
  std::shared_ptr<html::THtmlFormat> format;
  std::shared_ptr<common::TGiftManager> gifts;
  std::shared_ptr<TPublicMicManager> mics;
  std::shared_ptr<EconomyState> state;
};

void InstallGiftHandlers(MessageHandler& handler, const EconomyServices& services);
void InstallMicHandlers(MessageHandler& handler, const EconomyServices& services);
void InstallAdminHandlers(MessageHandler& handler, const EconomyServices& services);
void InstallRedEnvelopeHandlers(MessageHandler& handler, const EconomyServices& services);

// The gift roll's line formatter: one roll text from the gift list's
// arguments (the links are the engine's own markup).
std::u16string DoFormatGiveHtml(const html::THtmlFormat& format, const common::TGiveHtmlArgs& args);
// One step of the gift roll (the gift timer, every third dispatch tick).
void GiftRollStep(const EngineContext& context, common::TGiftManager& gifts);

// ---- shared by the families' sources (besides RoomUsers.h's own_user,
// room_config, show_line and show_tip)

// The own user, copied under one lock.
inline OwnUser own_of(const EngineContext& context) { return context.records.read(own_user); }

// A tip line around one of the engine's own texts that carries markup of
// its own (a line break).
void show_markup_tip(const EngineContext& context, const html::THtmlFormat& format, std::u16string_view text,
                     uint8_t kind);
// One of the engine's own texts as a line, without the tip frame.
void show_text(const EngineContext& context, std::u16string_view text, uint8_t kind);

// A copy of an optional record's value, or null.
template <class T>
const T* ptr(const std::optional<T>& v) {
  return v ? &*v : nullptr;
}

// An answer to one of the own sends: it names the own user at `user_at` and
// carries a failure byte at `failure_at`. True when it is the own user's and
// went through; a failure first shows `failure` as a tip of `kind`.
struct OwnAnswer {
  size_t user_at = 4;
  size_t failure_at = 0;
  std::u16string_view failure;
  uint8_t kind = 19;  // a tip line
};
bool own_answer_went(const EconomyServices& s, wire::BodyReader r, const OwnAnswer& answer);

// Crediting the own money: the own room record and, when listed, the own
// user's stored record take the money (and the tick, when given) under the
// records' lock; then UpdateUserMoney(money, tick or 0) outside it.
void credit_own_money(EngineContext& context, int64_t money, std::optional<int64_t> tick);

}  // namespace engine
