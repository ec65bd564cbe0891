#pragma once

// The gift panel's rules, without widgets: what a typed quantity means, what
// the "赠送" button gives, whether the quantity goes back to "1", the
// quantity presets, the hover hint's texts, the bands of the gift view where
// the hint looks for an icon, and where the hint goes on the screen.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/MemoryRecords.h"

namespace client::room {

// The special gifts: fireworks shared by everybody in the room, and by the
// room's managers.
inline constexpr int32_t kRoomFireGift = 401;
inline constexpr int32_t kManagerFireGift = 413;

inline constexpr std::u16string_view kReceiverPlaceholder = u"选择赠送人";

// The quantity box's text as a count: trimmed; empty or not a number gives 1;
// below 1 gives 0 (the "at least one" tip); past 32 bits gives 10000, which
// the room refuses with its "at most 9999" tip.
int32_t GiftQuantity(std::u16string_view text);

// What the "赠送" button asks for.
struct GiftTip {
  std::u16string text;
  bool operator==(const GiftTip&) const = default;
};
struct GiftFire {
  uint8_t type = 0;  // 1 large (401), 0 small (413)
  bool is_hide = false;
  int32_t count = 0;
  int32_t gift_id = 0;
  bool operator==(const GiftFire&) const = default;
};
struct GiftGive {
  uint32_t receiver_id = 0;
  int32_t gift_id = 0;
  int32_t count = 0;
  std::u16string word;
  bool is_hide = false;
  bool operator==(const GiftGive&) const = default;
};
using GiveDecision = std::variant<GiftTip, GiftFire, GiftGive>;

// `gift` is the selected icon's gift (null: none); `receiver_id` the id at
// the receiver combo's selection (0 for the placeholder or none).
GiveDecision DecideGive(const common::TGiftInfo* gift, std::u16string_view quantity_text, uint32_t receiver_id,
                        bool is_hide);

// After a give the quantity goes back to "1" unless the lock button is shown
// and down.
bool ResetQuantityAfterGive(bool lock_visible, bool lock_down);

struct QuantityPreset {
  std::u16string_view text;
  int32_t quantity = 0;
};
// The fourteen presets in list order.
std::span<const QuantityPreset> QuantityPresets();

// How many gifts at `price` the own money buys: none when short; a price of
// 0 or less is affordable without limit.
int64_t GiftBuyCount(int64_t money, int64_t price);

struct GiftHintTexts {
  std::u16string name;
  std::u16string price;
  std::u16string share;
  std::u16string count;
  std::u16string description;
};
// The hint's labels. Price and share are 64-bit; the count is clamped to
// 32 bits.
GiftHintTexts MakeGiftHintTexts(const common::TGiftInfo& gift, int64_t buy_count);

// The hint looks for an icon only in these bands of the view's x (8..123,
// 132..186); the icon probed is the one at x - 4.
bool InGiftHintBand(int32_t x);
inline constexpr int32_t kGiftHintProbeShift = 4;

struct HintRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const HintRect&) const = default;
};
inline constexpr int32_t kGiftHintWidth = 200;
inline constexpr int32_t kGiftHintHeight = 148;

// The hint's rectangle: at the icon's left edge, 50 pixels below the pointer;
// kept 10 pixels inside the right edge of the pointer's screen, and above the
// pointer when it would reach that screen's bottom.
HintRect PlaceGiftHint(int32_t icon_left, int32_t pointer_y, const HintRect& work_area);

}  // namespace client::room
