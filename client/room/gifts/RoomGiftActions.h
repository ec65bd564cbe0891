#pragma once

// What the room does with the gift panel's gives, fireworks, apps, red
// envelopes and the firework notices: checks, then IClientEngine calls; every
// refusal is a tip line in the chat views (IClientEngine::ShowTips). No Qt.
// User-interface thread only; DoShowFireWorks runs in a sent handler, so it
// opens no dialog and starts no loop.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "client/base/AppList.h"
#include "client/room/RoomMessages.h"
#include "client/room/RoomPorts.h"
#include "client/room/gifts/GiftPorts.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace client::room {

// The singer doll sent from the receive views.
inline constexpr int32_t kWawaGift = 103;
// The apps the room opens itself.
inline constexpr int32_t kBagApp = 1;
inline constexpr int32_t kClockApp = 2;
inline constexpr int32_t kHongBaoApp = 100;

// An address a web app may open: http or https only.
bool WebAppAddressAllowed(std::u16string_view url);

class RoomGiftActions final : public LinkActions {
 public:
  struct Deps {
    platform::Slot<engine::IClientEngine>* engine = nullptr;
    GiftWindows* windows = nullptr;
    ISlideEffect* slide = nullptr;
    TipDialog* tips = nullptr;
    // The app list (null: no apps yet).
    std::function<const AppList*()> apps;
    // The hall page is shown: no firework effect then.
    std::function<bool()> in_hall;
    std::filesystem::path fireworks_folder;
  };

  explicit RoomGiftActions(Deps deps);

  // The gift panel.
  void DoGiveGift(uint32_t receiver_id, int32_t gift_id, int32_t send_count, std::u16string_view send_word,
                  bool is_hide);
  void DoSendFire(uint8_t type, bool is_hide, int32_t count, int32_t index);
  int64_t DoGetBuyCount(int64_t price) const;
  // The app list, the panel and the chat's app links.
  void DoOpenApp(int32_t app_id, int32_t item_id);
  // The red-envelope dialog and the envelope links.
  void DoSendHongBao(uint8_t kind, int64_t total, int32_t count, std::u16string_view content);
  void DoGoHongBao(int32_t hong_bao_id);
  // The receive views' singer doll.
  void DoSendWawa(uint32_t user_id);
  // Message 4046.
  void DoShowFireWorks(const ShowFireWorksMsg& m);
  // The bag's votes.
  void DoSendVoice(uint32_t receiver_id, int32_t count);
  // The batch window: the first `user_count` ids of its 200 slots.
  void DoBatchSendGift(int32_t gift_id, int32_t count, int32_t user_count, std::span<const uint32_t> ids);
  // The runway window: never to oneself.
  void DoSendRunwayGift(uint32_t receiver_id, int32_t gift_id, int32_t count, std::u16string_view word, bool is_hide);
  // The exchange dialog's points.
  void DoExchangeTick(int64_t ticks);

  // LinkActions: the envelope and app links of the chat views.
  void OnLink(const LinkEvent& event) override;

 private:
  platform::RefPtr<engine::IClientEngine> engine() const;

  Deps deps_;
};

}  // namespace client::room
