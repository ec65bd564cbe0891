// The gift list arrives over HTTP: any bytes must give a catalogue whose
// lookup agrees with its order (the first gift of an id wins) or no catalogue,
// in both load modes, and the engine's load never keeps more than the client's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/GiftList.h"

using common::TGiftList;
using common::TGiftListParse;
using common::TGiftLoadMode;
using common::TGiftManager;

namespace {

void check(const TGiftList& list) {
  for (const auto& [id, index] : list.ByID) {
    if (index >= list.Gifts.size() || list.Gifts[index].GiftID != id) std::abort();
    for (std::size_t i = 0; i < index; ++i) {
      if (list.Gifts[i].GiftID == id) std::abort();
    }
  }
  for (const auto& g : list.Gifts) {
    if (list.Find(g.GiftID) == nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<TGiftListParse> engine =
      TGiftManager::ParseGiftList(text, TGiftLoadMode::StopAtBadItem);
  const std::optional<TGiftListParse> client = TGiftManager::ParseGiftList(text, TGiftLoadMode::SkipBadItems);
  if (engine.has_value() != client.has_value()) std::abort();
  if (!engine) return 0;
  check(*engine->List);
  check(*client->List);
  if (engine->List->Gifts.size() > client->List->Gifts.size()) std::abort();
  if (engine->Complete != client->Complete) std::abort();
  if (engine->Complete && engine->List->Gifts.size() != client->List->Gifts.size()) std::abort();
  return 0;
}
