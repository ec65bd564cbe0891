#include "client/room/admin/KickChoice.h"

#include <string>

namespace client::room::admin {

using common::TKickType;

std::u16string_view Trimmed(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

KickBoxes BoxesFor(KickMode mode, KickBox checked) {
  KickBoxes b;
  b.checked = checked;
  switch (mode) {
    case KickMode::Account:
      break;
    case KickMode::Address:
      b.normal_enabled = false;
      if (checked == KickBox::Normal) b.checked = KickBox::Permanent;
      break;
    case KickMode::Machine:
      b.normal_enabled = b.permanent_enabled = b.timed_enabled = false;
      break;
  }
  return b;
}

KickKind KindFor(KickMode mode, KickBox checked) {
  switch (mode) {
    case KickMode::Account:
      if (checked == KickBox::Permanent) return {TKickType::ktDropDisable, false};
      if (checked == KickBox::Timed) return {TKickType::ktDropTime, true};
      return {TKickType::ktDropOnly, false};
    case KickMode::Address:
      // A plain kick is not offered here; a checked one counts as permanent.
      if (checked == KickBox::Timed) return {TKickType::ktDropDisableIPTime, true};
      return {TKickType::ktDropDisableIP, false};
    case KickMode::Machine:
      break;
  }
  return {TKickType::ktDropDisableMac, false};
}

std::optional<uint64_t> ParseDigits(std::u16string_view text, std::size_t max_units) {
  if (text.empty() || text.size() > max_units) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
  }
  return value;
}

std::optional<uint32_t> ParseAccount(std::u16string_view text) {
  auto value = ParseDigits(Trimmed(text), 10);
  if (!value || *value == 0 || *value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

int KickHours(std::u16string_view text) {
  auto value = ParseDigits(Trimmed(text), 9);
  return !value || *value < 1 ? 1 : static_cast<int>(*value);
}

std::variant<std::monostate, KickRequest, const char*> DialogKick(std::u16string_view account, KickMode mode,
                                                                  KickBox checked, std::u16string_view hours,
                                                                  std::u16string reason) {
  if (Trimmed(account).empty()) return std::monostate{};
  auto receiver = ParseAccount(account);
  if (!receiver) return kBadAccount;
  const KickKind kind = KindFor(mode, checked);
  return KickRequest{*receiver, kind.type, kind.timed ? KickHours(hours) : 0, std::move(reason)};
}

std::variant<uint32_t, const char*> DialogMute(std::u16string_view account) {
  auto id = ParseAccount(account);
  if (!id) return kBadAccount;
  return *id;
}

KickKind MenuKickKind(MenuKick item) {
  switch (item) {
    case MenuKick::KickOnly:
      return {TKickType::ktDropOnly, false};
    case MenuKick::KickTime:
      return {TKickType::ktDropTime, true};
    case MenuKick::KickIPTime:
      return {TKickType::ktDropDisableIPTime, true};
    case MenuKick::KickMac:
      break;
  }
  return {TKickType::ktDropDisableMac, false};
}

std::vector<ReasonItem> ReasonItems(const std::vector<common::TMsgEditInfo>& templates) {
  std::vector<ReasonItem> out;
  out.push_back(ReasonItem{kDefaultReason, u"-"});
  for (const auto& t : templates) {
    const std::string id = std::to_string(t.MsgEditID);
    out.push_back(ReasonItem{t.MsgEditName, std::u16string(id.begin(), id.end())});
  }
  return out;
}

std::size_t ReasonSelection(const std::vector<ReasonItem>& items, std::u16string_view remembered) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].text == remembered) return i;
  }
  return 0;
}

}  // namespace client::room::admin
