/*
 * Picks the gifts the runway window offers, decides what it sends, and reads the exchange dialog's
 * points. The functions work on their arguments alone and report bad input by nullopt or a
 * fallback, not by a tip.
 */
#include "client/room/gifts/RunwayGiftRules.h"

#include "client/room/chat/EmoticonCodec.h"
#include "client/room/gifts/GiftRules.h"
#include "common/XmlHelper.h"

namespace client::room {

std::vector<int32_t> RunwayGiftIndexes(std::span<const common::TGiftInfo> gifts) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < gifts.size(); ++i) {
    const common::TGiftInfo& g = gifts[i];
    // The position is stored, not GiftID, so it is valid only for this same catalogue: if just the
    // second and third gifts qualify, the result is 1 and 2.
    if (g.CanFly && g.GiftID != kRoomFireGift && g.GiftID != kManagerFireGift) out.push_back(static_cast<int32_t>(i));
  }
  return out;
}

int32_t QuantityOr(std::u16string_view text, int32_t fallback) {
  return TXmlHelper::ParseInt32(TrimBlanks(text)).value_or(fallback);
}

std::optional<RunwaySend> DecideRunwaySend(const common::TGiftInfo* gift, const std::vector<uint32_t>& receivers,
                                           int32_t receiver_index, std::u16string_view quantity_text,
                                           std::u16string_view word, bool is_hide) {
  if (gift == nullptr || receivers.empty()) return std::nullopt;
  // The fallback -1 makes unreadable text fail the same test as a zero or negative count.
  const int32_t count = QuantityOr(quantity_text, -1);
  if (count <= 0) return std::nullopt;
  if (receiver_index < 0 || static_cast<size_t>(receiver_index) >= receivers.size()) return std::nullopt;
  return RunwaySend{receivers[static_cast<size_t>(receiver_index)], gift->GiftID, count,
                    std::u16string(TrimBlanks(word)), is_hide};
}

std::optional<int64_t> ExchangeTicks(std::u16string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  // One sign is taken off first, so it does not count towards the 18 digits; "+500" gives 500 and
  // "-5" gives nothing.
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 18) return std::nullopt;  // 18 digits always fit in 63 bits
  int64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (negative || value <= 0) return std::nullopt;
  return value;
}

}  // namespace client::room
