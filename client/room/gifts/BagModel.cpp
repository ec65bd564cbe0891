/*
 * Holds the gift receivers and the selected one, and works out the texts to show and the gift to
 * send. The methods that change the list or the selection keep selected_ at -1 or at a valid index
 * of users_, and ReceiverText and DecideSend index with it on that promise. DecideSend changes
 * nothing; it only returns the decision.
 */
#include "client/room/gifts/BagModel.h"

#include <algorithm>
#include <array>

#include "client/room/chat/EmoticonCodec.h"
#include "client/room/gifts/RunwayGiftRules.h"
#include "common/GiftList.h"

namespace client::room {

namespace {

// Paired with kPresetNumbers by position: an entry added or moved here must be added or moved
// there too.
constexpr std::array<std::u16string_view, 12> kPresetCaptions = {
    u"9(长久)",       u"13(一生)",       u"14(一世)",     u"21(爱你)",
    u"66(一切顺利)",  u"88(发发)",       u"99(爱你久久)", u"521(我爱你)",
    u"666(六六大顺)", u"888(发大财)",    u"999(天长地久)", u"1314(一生一世)",
};
constexpr std::array<int32_t, 12> kPresetNumbers = {9, 13, 14, 21, 66, 88, 99, 521, 666, 888, 999, 1314};

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  // Digits and a minus sign are ASCII, so widening char by char is exact.
  return {digits.begin(), digits.end()};
}

int64_t PriceOf(const common::TGiftList* gifts, int32_t id) {
  const common::TGiftInfo* g = gifts != nullptr ? gifts->Find(id) : nullptr;
  // A missing catalogue and a missing gift both give 0.
  return g != nullptr ? g->Price : 0;
}

}  // namespace

BagModel::BagModel(const common::TGiftList* gifts)
    : voice_price_(PriceOf(gifts, kVoiceGift)), wawa_price_(PriceOf(gifts, kCashWawaGift)) {}

void BagModel::AddUser(uint32_t id, std::u16string_view nick, bool is_add) {
  // Looking the id up first keeps each id in the list once.
  const auto it = std::find_if(users_.begin(), users_.end(), [id](const User& u) { return u.id == id; });
  if (it != users_.end()) {
    it->nick = nick;
    // A state change of a listed user must not move the paid receiver.
    if (is_add) selected_ = static_cast<int32_t>(it - users_.begin());
    return;
  }
  users_.push_back({id, std::u16string(nick)});
  if (is_add) selected_ = static_cast<int32_t>(users_.size()) - 1;
}

void BagModel::DeleteUser(uint32_t id) {
  const auto it = std::find_if(users_.begin(), users_.end(), [id](const User& u) { return u.id == id; });
  if (it == users_.end()) return;
  const auto index = static_cast<int32_t>(it - users_.begin());
  users_.erase(it);
  // Removing the selected user selects nobody rather than the next in line. With index 2 selected,
  // deleting index 0 moves the selection to 1, still the same person.
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
}

void BagModel::ClearView() {
  users_.clear();
  selected_ = -1;
}

void BagModel::Select(int32_t index) {
  selected_ = index >= 0 && static_cast<size_t>(index) < users_.size() ? index : -1;
}

std::u16string BagModel::ReceiverText() const {
  return selected_ >= 0 ? users_[static_cast<size_t>(selected_)].nick : std::u16string(kBagNoReceiver);
}

void BagModel::SetInfo(uint8_t kind) {
  kind_ = kind;
  if (kind == 0) {
    texts_ = {u"名称：Zelmo道具", u"价格：" + Decimal(voice_price_) + u"金币/个", Decimal(voice_count_)};
  } else if (kind == 1) {
    texts_ = {u"名称：兑现娃娃", u"价格：" + Decimal(wawa_price_) + u"金币/个", Decimal(wawa_count_)};
  }
}

void BagModel::SetVoiceInfo(int32_t count) {
  voice_count_ = count;
  texts_.count = Decimal(count);
}

std::span<const std::u16string_view> BagModel::PresetCaptions() { return kPresetCaptions; }

std::optional<int32_t> BagModel::PresetNumber(std::u16string_view caption) {
  for (size_t i = 0; i < kPresetCaptions.size(); ++i)
    if (kPresetCaptions[i] == caption) return kPresetNumbers[i];
  return std::nullopt;
}

std::optional<BagModel::Send> BagModel::DecideSend(std::u16string_view quantity_text) const {
  if (selected_ < 0 || TrimBlanks(quantity_text).empty()) return std::nullopt;
  const uint32_t receiver = users_[static_cast<size_t>(selected_)].id;
  // " 12 " sends 12; "abc" becomes 0 and is refused below.
  const int32_t count = QuantityOr(quantity_text, 0);
  if (count <= 0 || receiver == 0) return std::nullopt;
  return Send{kind_, receiver, count};
}

}  // namespace client::room
