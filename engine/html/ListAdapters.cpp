#include "engine/html/ListAdapters.h"

#include <stdexcept>
#include <utility>

#include "common/CarList.h"
#include "common/Endpoints.h"
#include "common/GiftList.h"
#include "common/UserConfigStore.h"
#include "common/LevelList.h"
#include "engine/html/HtmlFormat.h"

namespace html {

namespace {

// Endpoint 7: the folder of the week-star banner pictures.
constexpr std::uint8_t kWeekStarEndpoint = 7;

}  // namespace

LevelListNames::LevelListNames(std::shared_ptr<const common::TUserLevelManager> list)
    : list_(Required(std::move(list))) {}

std::u16string LevelListNames::UserLevelName(int level) const {
  return list_->GetUserLevelName(level);
}

GiftListCatalog::GiftListCatalog(std::shared_ptr<const common::TGiftManager> list)
    : list_(Required(std::move(list))) {}

std::optional<GiftEntry> GiftListCatalog::Gift(int gift_id) const {
  // The gift holds its own snapshot alive while it is copied out.
  const std::shared_ptr<const common::TGiftInfo> gift = list_->GetGiftInfo(gift_id);
  if (!gift) return std::nullopt;
  return GiftEntry{gift->GiftName, gift->GiftUnit, gift->Price};
}

CarListCatalog::CarListCatalog(std::shared_ptr<const common::TCarManager> list)
    : list_(Required(std::move(list))) {}

std::u16string CarListCatalog::CarName(int car_id) const {
  return list_->GetCarName(car_id);
}

std::u16string CarListCatalog::CarURL(int car_id) const {
  return common::TCarManager::GetCarURL(car_id);
}

RoomConfigDisplayOptions::RoomConfigDisplayOptions(std::shared_ptr<const common::TUserConfigManager> store)
    : store_(Required(std::move(store))) {}

bool RoomConfigDisplayOptions::PublicChatShowID() const {
  return store_->RoomConfig().PublicChatShowID;
}

bool RoomConfigDisplayOptions::PrivateChatShowID() const {
  return store_->RoomConfig().PrivateChatShowID;
}

std::u16string CurrentLevelNames::UserLevelName(int level) const {
  const auto list = current_ ? current_() : nullptr;
  return list ? list->GetUserLevelName(level) : std::u16string();
}

bool CurrentDisplayOptions::PublicChatShowID() const {
  const auto store = current_ ? current_() : nullptr;
  return store && store->RoomConfig().PublicChatShowID;
}

bool CurrentDisplayOptions::PrivateChatShowID() const {
  const auto store = current_ ? current_() : nullptr;
  return store && store->RoomConfig().PrivateChatShowID;
}

void ApplyWeekStarBase(THtmlFormat& format) {
  format.SetWeekStarBase(Plain(common::GetWebURL(kWeekStarEndpoint)));
}

}  // namespace html
