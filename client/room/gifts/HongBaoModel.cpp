/*
 * Reads the typed money and count as plain digits and turns them into the hint text, the
 * greeting's counter and the send decision. The hint is lenient and takes a bad count field as 1,
 * while DecideHongBaoSend is strict and fills either request or focus. Nothing is kept between
 * calls.
 */
#include "client/room/gifts/HongBaoModel.h"

namespace client::room {

namespace {

// A decimal field of at most a few digits: nullopt when not a number.
std::optional<int64_t> Number(std::u16string_view text) {
  // Nine digits fit int32_t, to which HongBaoHintCount casts, and keep the product with
  // kHongBaoMoneyUnit far inside 64 bits.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

}  // namespace

int32_t HongBaoHintCount(std::u16string_view count_text) {
  const auto n = Number(count_text);
  if (!n || *n == 0) return 1;
  return static_cast<int32_t>(*n);
}

int64_t HongBaoPart(std::u16string_view money_text, std::u16string_view count_text) {
  const int64_t money = Number(money_text).value_or(0);
  // The divisor is at least 1, so an empty count field cannot divide by zero. Money 100 and count
  // 10 give 100 * 10000 / 10 = 100000; a remainder is dropped.
  return money * kHongBaoMoneyUnit / HongBaoHintCount(count_text);
}

std::optional<std::u16string> HongBaoHint(uint8_t kind, std::u16string_view money_text,
                                          std::u16string_view count_text) {
  const int64_t part = HongBaoPart(money_text, count_text);
  if (part == 0) return std::nullopt;
  const std::u16string head = u"您已经准备了" + std::u16string(count_text) + u"个红包，\r\n每个红包";
  if (kind == kHongBaoLucky) return head + u"点数不等。";
  return head + u"有" + Decimal(part) + u"点。";
}

std::u16string HongBaoWordCounter(std::u16string_view greeting) {
  return u"还可以输入" + Decimal(kHongBaoMaxWords - static_cast<int64_t>(greeting.size())) + u"个字。";
}

HongBaoSend DecideHongBaoSend(uint8_t kind, std::u16string_view money_text, std::u16string_view count_text,
                              std::u16string_view greeting) {
  HongBaoSend out;
  const auto money = Number(money_text);
  // Money is tested first, so when both fields are wrong the focus goes to Money.
  if (!money || *money < 1 || *money > kHongBaoMaxMoney) {
    out.focus = HongBaoField::Money;
    return out;
  }
  const auto count = Number(count_text);
  if (!count || *count < 1 || *count > kHongBaoMaxCount) {
    out.focus = HongBaoField::Count;
    return out;
  }
  out.request = HongBaoRequest{kind, *money * kHongBaoMoneyUnit, static_cast<int32_t>(*count),
                               std::u16string(greeting)};
  return out;
}

}  // namespace client::room
