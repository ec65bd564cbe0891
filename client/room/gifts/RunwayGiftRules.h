#pragma once

// The runway ("赠言礼物") window's rules without widgets: which gifts it
// offers, what a typed quantity means and what "确定" sends. No Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/MemoryRecords.h"

namespace client::room {

// The catalogue positions (picture indexes) of the gifts that may fly,
// fireworks left out, in catalogue order.
std::vector<int32_t> RunwayGiftIndexes(std::span<const common::TGiftInfo> gifts);

// A whole decimal number in 32 bits (blanks around it allowed), else
// `fallback`.
int32_t QuantityOr(std::u16string_view text, int32_t fallback);

struct RunwaySend {
  uint32_t receiver_id = 0;
  int32_t gift_id = 0;
  int32_t count = 0;
  std::u16string word;
  bool is_hide = false;
  bool operator==(const RunwaySend&) const = default;
};

// `gift`: the selected icon's gift (null: none); `receivers`: the listed ids;
// `receiver_index`: the combo's selection (-1: none). Nothing when a
// condition fails (the window then stays open).
std::optional<RunwaySend> DecideRunwaySend(const common::TGiftInfo* gift, const std::vector<uint32_t>& receivers,
                                           int32_t receiver_index, std::u16string_view quantity_text,
                                           std::u16string_view word, bool is_hide);

// The exchange dialog's points: a 64-bit whole number above 0, else nothing.
std::optional<int64_t> ExchangeTicks(std::u16string_view text);

}  // namespace client::room
