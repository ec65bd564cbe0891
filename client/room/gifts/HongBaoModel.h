#pragma once

// The red-envelope dialog's arithmetic and texts, without widgets: the hint
// for the chosen kind, the greeting's counter, and what "send" hands the room.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace client::room {

inline constexpr uint8_t kHongBaoEqual = 0;  // parts equal
inline constexpr uint8_t kHongBaoLucky = 1;  // parts differ
inline constexpr int64_t kHongBaoMoneyUnit = 10000;
inline constexpr int kHongBaoMaxMoney = 10000;
inline constexpr int kHongBaoMaxCount = 20;
inline constexpr int kHongBaoMaxWords = 100;

inline constexpr std::u16string_view kHongBaoInitialMoney = u"100";
inline constexpr std::u16string_view kHongBaoInitialCount = u"10";
inline constexpr std::u16string_view kHongBaoInitialWords = u"恭喜发财，大吉大利！";

// The count field as the hint counts it: 1 when not a number or 0.
int32_t HongBaoHintCount(std::u16string_view count_text);
// Points per envelope: money x 10000 / count, 64-bit.
int64_t HongBaoPart(std::u16string_view money_text, std::u16string_view count_text);
// The hint for the kind, or nullopt (unchanged) when the part comes to 0.
// "\r\n" is a line break.
std::optional<std::u16string> HongBaoHint(uint8_t kind, std::u16string_view money_text,
                                          std::u16string_view count_text);
// "还可以输入N个字。" for the greeting's length in UTF-16 units.
std::u16string HongBaoWordCounter(std::u16string_view greeting);

struct HongBaoRequest {
  uint8_t kind = kHongBaoEqual;
  int64_t total = 0;  // points
  int32_t count = 0;
  std::u16string content;
  bool operator==(const HongBaoRequest&) const = default;
};

enum class HongBaoField : uint8_t { None, Money, Count };

struct HongBaoSend {
  std::optional<HongBaoRequest> request;  // nothing goes out without one
  HongBaoField focus = HongBaoField::None;  // the field to fix
};
// "Send": money 1 to 10000 and count 1 to 20, else nothing goes out and the
// first wrong field gets the focus.
HongBaoSend DecideHongBaoSend(uint8_t kind, std::u16string_view money_text, std::u16string_view count_text,
                              std::u16string_view greeting);

}  // namespace client::room
