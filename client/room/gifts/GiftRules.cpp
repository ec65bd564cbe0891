/*
 * Turns what the user typed, picked and owns into values for the caller to act on, keeping no
 * state between calls. DecideGive reads the quantity through GiftQuantity and hands back a tip, a
 * firework or an ordinary give. GiftBuyCount's result, even its unlimited one, suits
 * MakeGiftHintTexts, which clamps it for display.
 */
#include "client/room/gifts/GiftRules.h"

#include <algorithm>
#include <array>
#include <limits>

namespace client::room {

namespace {

constexpr int32_t kQuantityPastRange = 10000;
constexpr int32_t kBandFirst = 8;
constexpr int32_t kBandFirstEnd = 123;
constexpr int32_t kBandSecond = 132;
constexpr int32_t kBandSecondEnd = 186;
constexpr int32_t kHintBelowPointer = 50;
constexpr int32_t kHintInsideEdge = 10;

bool Space(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000';
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

// The labels are not for parsing: "9(长久)" stops GiftQuantity at the bracket and gives 1, so the
// number must come from the second field.
constexpr std::array<QuantityPreset, 14> kPresets{{
    {u"1", 1},
    {u"9(长久)", 9},
    {u"13(一生)", 13},
    {u"14(一世)", 14},
    {u"21(爱你)", 21},
    {u"66(一切顺利)", 66},
    {u"88(发发)", 88},
    {u"99(爱你久久)", 99},
    {u"521(我爱你)", 521},
    {u"666(六六大顺)", 666},
    {u"888(发大财)", 888},
    {u"999(天长地久)", 999},
    {u"1314(一生一世)", 1314},
    {u"3344(生生世世)", 3344},
}};

}  // namespace

int32_t GiftQuantity(std::u16string_view text) {
  while (!text.empty() && Space(text.front())) text.remove_prefix(1);
  while (!text.empty() && Space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  // A lone sign ends here too and counts as 1.
  if (text.empty()) return 1;
  // Counted past 32 bits without overflowing: anything that long is "too many".
  uint64_t value = 0;
  bool past = false;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return 1;
    // Past the limit digits are still checked but no longer added, so a letter after a very long
    // number still gives 1.
    if (!past) {
      value = value * 10 + static_cast<uint64_t>(c - u'0');
      past = value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    }
  }
  if (negative && value != 0) return 0;
  if (value < 1) return 0;
  // 2147483647 is returned as it stands; 2147483648 becomes 10000.
  if (past) return kQuantityPastRange;
  return static_cast<int32_t>(value);
}

GiveDecision DecideGive(const common::TGiftInfo* gift, std::u16string_view quantity_text, uint32_t receiver_id,
                        bool is_hide) {
  if (gift == nullptr) return GiftTip{u"请选择赠送礼物！"};
  const int32_t count = GiftQuantity(quantity_text);
  // Checked before the gift's kind, so fireworks need a count of at least 1 too.
  if (count < 1) return GiftTip{u"赠送数量至少为1！"};
  if (gift->GiftID == kRoomFireGift) return GiftFire{1, is_hide, count, gift->GiftID};
  if (gift->GiftID == kManagerFireGift) return GiftFire{0, is_hide, count, gift->GiftID};
  return GiftGive{receiver_id, gift->GiftID, count, u"", is_hide};
}

bool ResetQuantityAfterGive(bool lock_visible, bool lock_down) {
  // A lock that is down but hidden does not hold the quantity.
  return !(lock_visible && lock_down);
}

std::span<const QuantityPreset> QuantityPresets() {
  return kPresets;
}

int64_t GiftBuyCount(int64_t money, int64_t price) {
  if (price <= 0) return std::numeric_limits<int64_t>::max();
  // Covers negative money too, which the division could turn into a negative count.
  if (money < price) return 0;
  return money / price;
}

GiftHintTexts MakeGiftHintTexts(const common::TGiftInfo& gift, int64_t buy_count) {
  GiftHintTexts t;
  t.name = u"名称：" + gift.GiftName;
  t.price = u"价格：" + Decimal(gift.Price) + u"点";
  if (gift.GiftID == kRoomFireGift) {
    t.share = u"平均分配给房间所有人";
  } else if (gift.GiftID == kManagerFireGift) {
    t.share = u"平均分配给所有管理员";
  } else {
    // 64 bits: a price of 30,000,000 at 80 % overflows 32.
    const int64_t share = gift.Price * static_cast<int64_t>(gift.ExchangePercent) / 100;
    // The division drops the fraction: a price of 33 at 50 % shows 16.
    t.share = u"对方可得：" + Decimal(share) + (gift.NoTick ? u"点" : u"豆");
  }
  if (buy_count > 0) {
    const int64_t shown = std::min<int64_t>(buy_count, std::numeric_limits<int32_t>::max());
    t.count = u"可送出" + Decimal(shown) + gift.GiftUnit;
  } else {
    t.count = u"买不起，请充值";
  }
  t.description = gift.GiftIntro;
  return t;
}

bool InGiftHintBand(int32_t x) {
  // Both ends belong to their band; 124 to 131 match neither.
  return (x >= kBandFirst && x <= kBandFirstEnd) || (x >= kBandSecond && x <= kBandSecondEnd);
}

HintRect PlaceGiftHint(int32_t icon_left, int32_t pointer_y, const HintRect& work_area) {
  HintRect r{icon_left, pointer_y + kHintBelowPointer, kGiftHintWidth, kGiftHintHeight};
  const int32_t right = work_area.x + work_area.width;
  const int32_t bottom = work_area.y + work_area.height;
  // With the right edge at 1920, an icon at 1800 would end at 2000, so the hint starts at 1710.
  if (r.x + r.width >= right) r.x = right - kGiftHintWidth - kHintInsideEdge;
  // With the bottom at 1080 and the pointer at 1000, 1050 + 148 reaches past it, so the hint
  // starts at 802.
  if (r.y + r.height >= bottom) r.y = pointer_y - kGiftHintHeight - kHintBelowPointer;
  return r;
}

}  // namespace client::room
