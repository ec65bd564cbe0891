/*
 * Checks a gift, firework, app or envelope request and passes it to the client engine, answering
 * some refusals with a tip line. The engine is loaded afresh through engine() in each call, and an
 * engine call is skipped when it is null. DoGiveGift hands fireworks to DoSendFire, DoSendWawa
 * ends in DoGiveGift, and OnLink routes chat links to DoGoHongBao and DoOpenApp. The windows, the
 * effect and the question dialog are plain pointers in deps_, not owned here, so they must outlive
 * this object.
 */
#include "client/room/gifts/RoomGiftActions.h"

#include "client/room/gifts/GiftRules.h"

#include <algorithm>

namespace client::room {

namespace {

constexpr uint8_t kHidden = 3;
constexpr int32_t kMaxFireworks = 100;  // below it
constexpr int32_t kMaxGifts = 10000;    // below it
constexpr int32_t kSlideInterval = 90;
constexpr int32_t kSlidePlays = 4;
constexpr int32_t kSlideAddPlays = 2;
constexpr int32_t kSlideMaxPlays = 100;

constexpr std::u16string_view kFireTooMany = u"烟花最多不能超过99个！";

bool OwnHidden(engine::IClientEngine& e) {
  return e.GetMyInRoomInfo().State.OnLineState.raw() == kHidden;
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool WebAppAddressAllowed(std::u16string_view url) {
  return StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://");
}

RoomGiftActions::RoomGiftActions(Deps deps) : deps_(std::move(deps)) {}

platform::RefPtr<engine::IClientEngine> RoomGiftActions::engine() const {
  // The caller holds the returned reference while its method runs, so the engine stays alive even
  // if the slot is emptied meanwhile.
  return deps_.engine != nullptr ? deps_.engine->load() : nullptr;
}

void RoomGiftActions::DoGiveGift(uint32_t receiver_id, int32_t gift_id, int32_t send_count,
                                 std::u16string_view send_word, bool is_hide) {
  auto e = engine();
  if (!e) return;
  // The own hidden state works one way: it can turn hiding on, never off.
  if (OwnHidden(*e)) is_hide = true;
  if (receiver_id == 0 && gift_id == 0) return e->ShowTips(u"礼物点击无效！");
  // A negative count would go out as is: the panel never makes one, others
  // may not either.
  if (send_count < 1) return e->ShowTips(u"赠送数量至少为1！");
  // Fireworks leave here before the receiver check, because SendFire takes no receiver. They have
  // the lower limit: 99 passes, 100 is refused. The type is 1 for kRoomFireGift and 0 for
  // kManagerFireGift.
  if (gift_id == kRoomFireGift || gift_id == kManagerFireGift) {
    if (send_count >= kMaxFireworks) return e->ShowTips(kFireTooMany);
    return DoSendFire(gift_id == kRoomFireGift ? 1 : 0, is_hide, send_count, gift_id);
  }
  if (send_count >= kMaxGifts) return e->ShowTips(u"礼物数量最多不能超过9999个！");
  if (receiver_id == 0) return e->ShowTips(u"请选择赠送人！");
  e->SendGift(receiver_id, gift_id, send_count, send_word, is_hide);
}

void RoomGiftActions::DoSendFire(uint8_t type, bool is_hide, int32_t count, int32_t index) {
  auto e = engine();
  if (!e) return;
  // Both limits are tested again because this method is public and can be called without
  // DoGiveGift.
  if (count < 1) return e->ShowTips(u"赠送数量至少为1！");
  if (count >= kMaxFireworks) return e->ShowTips(kFireTooMany);
  e->SendFire(type, OwnHidden(*e) || is_hide, u"", count, index);
}

int64_t RoomGiftActions::DoGetBuyCount(int64_t price) const {
  auto e = engine();
  if (!e) return 0;
  return GiftBuyCount(e->GetMyInRoomInfo().UserMoney, price);
}

void RoomGiftActions::DoOpenApp(int32_t app_id, int32_t item_id) {
  GiftWindows* windows = deps_.windows;
  if (windows == nullptr) return;
  // The three built-in apps return from the switch, so they need no entry in the app list; other
  // ids go on to the lookup below.
  switch (app_id) {
    case kBagApp:
      if (auto e = engine()) e->GetVoiceCount();
      return windows->ShowBag();
    case kClockApp:
      return windows->ShowClock();
    case kHongBaoApp: {
      auto e = engine();
      return windows->ShowHongBao(e ? static_cast<int64_t>(e->GetMyInRoomInfo().UserMoney) : 0);
    }
    default:
      break;
  }
  const AppList* apps = deps_.apps ? deps_.apps() : nullptr;
  const AppInfo* app = apps != nullptr ? apps->GetAppInfo(app_id) : nullptr;
  if (app == nullptr || !app->IsWeb || !WebAppAddressAllowed(app->URL)) return;
  auto e = engine();
  if (!e) return;
  const common::TUserInHallInfo me = e->GetMyInHallInfo();
  const common::TRoomInfo room = e->GetBaseRoomInfo();
  // The page needs the password hash to know the user: it goes in the
  // address, which is never logged.
  WebAppRequest request;
  request.caption = app->Name;
  request.width = app->Width;
  request.height = app->Height;
  request.scroll_bars = app->UseScrollBars;
  request.url = app->URL + u"?RoomId=" + Decimal(static_cast<uint32_t>(room.RoomID)) + u"&UserID=" +
                Decimal(static_cast<uint32_t>(me.UserID)) + u"&UserPass=" + me.szPassword.str() + u"&ItemId=" +
                Decimal(item_id);
  windows->ShowWebApp(request);
}

void RoomGiftActions::DoSendHongBao(uint8_t kind, int64_t total, int32_t count, std::u16string_view content) {
  auto e = engine();
  if (!e) return;
  const common::TUserInRoomInfo own = e->GetMyInRoomInfo();
  e->SendHongBao(kind, own.UserID, total, count, content, own.State.OnLineState.raw() == kHidden);
}

void RoomGiftActions::DoGoHongBao(int32_t hong_bao_id) {
  if (hong_bao_id <= 0) return;
  if (auto e = engine()) e->SendReciveHongBao(hong_bao_id);
}

void RoomGiftActions::DoSendWawa(uint32_t user_id) {
  auto e = engine();
  if (!e) return;
  const auto user = e->GetUserRoomInfo(user_id);
  // The question needs the nickname from the room's user record, so a user who is not found is
  // dropped without a tip.
  if (!user || deps_.tips == nullptr) return;
  if (!deps_.tips->AskYes(u"您是否送给" + user->NickName.str() + u"一个歌手娃娃？")) return;
  DoGiveGift(user_id, kWawaGift, 1, u"", OwnHidden(*e));
}

void RoomGiftActions::DoShowFireWorks(const ShowFireWorksMsg& m) {
  if (deps_.slide == nullptr || (deps_.in_hall && deps_.in_hall())) return;
  std::u16string text;
  // Other fire types still play the effect, with an empty text.
  if (m.fire_type == 0 || m.fire_type == 1) {
    text = std::u16string(m.sender) + u"放了" + Decimal(m.count) + (m.fire_type == 0 ? u"个小烟花" : u"个大烟花");
  }
  ISlideEffect& slide = *deps_.slide;
  // A running effect is prolonged, not restarted: AddTimes gets 2 more plays and the cap of 100,
  // and the text changes to the newest notice. InitSlidForm is kept for an idle effect.
  if (slide.GetActive()) {
    slide.AddTimes(kSlideAddPlays, kSlideMaxPlays);
    slide.SetBottomText(text);
    return;
  }
  slide.InitSlidForm(deps_.fireworks_folder, kSlideInterval);
  slide.SetBottomText(text);
  slide.ShowSlidForm(kSlidePlays);
}

void RoomGiftActions::DoSendVoice(uint32_t receiver_id, int32_t count) {
  if (auto e = engine()) e->SendVoice(receiver_id, count);
}

void RoomGiftActions::DoBatchSendGift(int32_t gift_id, int32_t count, int32_t user_count,
                                      std::span<const uint32_t> ids) {
  if (user_count <= 0) return;
  // The smaller of the two lengths wins, so first(n) cannot run past the span: user_count 5 with 3
  // ids sends 3. The test above also keeps a negative user_count from becoming a huge size_t.
  const size_t n = std::min(ids.size(), static_cast<size_t>(user_count));
  if (auto e = engine()) e->BatchSendGift(gift_id, count, ids.first(n));
}

void RoomGiftActions::DoSendRunwayGift(uint32_t receiver_id, int32_t gift_id, int32_t count,
                                       std::u16string_view word, bool is_hide) {
  auto e = engine();
  if (!e) return;
  if (receiver_id == static_cast<uint32_t>(e->GetMyInRoomInfo().UserID)) return e->ShowTips(u"不能给自己发送礼物！");
  e->SendGift(receiver_id, gift_id, count, word, is_hide);
}

void RoomGiftActions::DoExchangeTick(int64_t ticks) {
  if (ticks <= 0) return;
  if (auto e = engine()) e->SendTickToMoney(ticks);
}

void RoomGiftActions::OnLink(const LinkEvent& event) {
  // The number is an envelope id for GoHongBao and an app id for OpenApp; other kinds are ignored.
  switch (event.kind) {
    case LinkEvent::Kind::GoHongBao:
      return DoGoHongBao(event.number);
    case LinkEvent::Kind::OpenApp:
      return DoOpenApp(event.number, event.item_id);
    default:
      return;
  }
}

}  // namespace client::room
