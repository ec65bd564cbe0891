/*
 * Decides what the options and clear menus do, without touching widgets. Click finds the item and
 * its new mark and passes both to Apply, which acts in one of four ways: it sets the public view's
 * automatic flags, clears a view, tells the engine, or writes the configuration. The marks shown
 * come from marks_ and the two automatic flags, so LoadMarks has to run before the menu is shown
 * if they are to match the store. A missing port skips its effect, though the mark still changes.
 */
#include "client/room/options/RoomOptionRules.h"

#include <array>

#include "common/UserConfigStore.h"

namespace client::room {

namespace {

using R = RoomOption;

// The flags after the caption are visible, checkable and separator_before, by default true, true
// and false. ClearPublic with true, false, true is thus shown, has no check mark and starts a new
// group. The array size must follow the rows: one row too few would leave a visible AutoScroll
// item with an empty caption.
constexpr std::array<RoomOptionItem, 17> kItems = {{
    {R::AutoScroll, u"  自动滚屏"},
    {R::AutoClear, u"  自动清屏"},
    {R::ClearPublic, u"  清除公聊屏", true, false, true},
    {R::ClearPrivate, u"  清除私聊屏", true, false},
    {R::ClearHorn, u"  清除喇叭跑道", true, false},
    {R::HidePublicChat, u"  屏蔽公聊", true, true, true},
    {R::HidePrivateChat, u"  屏蔽私聊"},
    {R::HideAccliam, u"  屏蔽喝彩"},
    {R::HideGiftRoll, u"  屏蔽礼物消息"},
    {R::HideGiftMsg, u"  彻底屏蔽礼物消息"},
    {R::HideBouns, u"  屏蔽礼物震动", false},
    {R::HideSound, u"  屏蔽道具声音", false},
    {R::HideUserInOut, u"  屏蔽用户进出消息"},
    {R::HideFlash, u"  屏蔽连中特效", false},
    {R::HideFirework, u"  屏蔽烟花特效"},
    {R::PrivateChatShowID, u"  私聊显示对方账号", true, true, true},
    {R::PublicChatShowID, u"  公聊显示对方账号"},
}};

constexpr std::array<ClearItemText, 4> kClearItems = {{
    {ClearItem::Public, u"清除公聊"},
    {ClearItem::Private, u"清除私聊"},
    {ClearItem::Horn, u"清除喇叭"},
    {ClearItem::All, u"清除全部"},
}};

void ClearPort(IChatViewPort* view) {
  if (view != nullptr) view->ClearView();
}

}  // namespace

std::span<const RoomOptionItem> RoomOptionItems() { return kItems; }
std::span<const ClearItemText> ClearItems() { return kClearItems; }

// The result names a field without an object, so the same answer works on marks_ and on a copy
// taken from the store.
ConfigFlag MarkField(RoomOption option) {
  using C = common::TRoomConfig;
  switch (option) {
    case R::HidePublicChat: return &C::HidePublicChat;
    case R::HidePrivateChat: return &C::HidePrivateChat;
    case R::HideAccliam: return &C::HideAccliam;
    case R::HideGiftRoll: return &C::HideGiftRoll;
    case R::HideGiftMsg: return &C::HideGiftMsg;
    case R::HideBouns: return &C::HideBouns;
    case R::HideSound: return &C::HideSound;
    case R::HideUserInOut: return &C::HideUserInOut;
    case R::HideFlash: return &C::HideFlash;
    case R::HideFirework: return &C::HideFirework;
    case R::PrivateChatShowID: return &C::PrivateChatShowID;
    case R::PublicChatShowID: return &C::PublicChatShowID;
    default: return nullptr;
  }
}

ConfigFlag StoredField(RoomOption option) {
  if (option == R::HidePublicChat || option == R::HidePrivateChat) return nullptr;
  return MarkField(option);
}

// Without a store the automatic flags still return to checked, while marks_ keeps its earlier
// values.
void RoomOptionRules::LoadMarks() {
  auto_scroll_ = true;
  auto_clear_ = true;
  if (ports_.config == nullptr) return;
  if (const auto store = ports_.config->load()) marks_ = store->RoomConfig();
}

bool RoomOptionRules::Checked(RoomOption option) const {
  if (option == R::AutoScroll) return auto_scroll_;
  if (option == R::AutoClear) return auto_clear_;
  const auto field = MarkField(option);
  return field != nullptr && marks_.*field;
}

void RoomOptionRules::Click(RoomOption option) {
  for (const RoomOptionItem& item : kItems) {
    if (item.option != option) continue;
    if (!item.visible) return;  // hidden items cannot change
    // An unchecked HideGiftMsg gives true here, and the next click false. Clearing items pass
    // false, which Apply does not read for them.
    Apply(option, item.checkable ? !Checked(option) : false);
    return;
  }
}

void RoomOptionRules::Apply(RoomOption option, bool checked) {
  switch (option) {
    case R::AutoScroll:
    case R::AutoClear:
      (option == R::AutoScroll ? auto_scroll_ : auto_clear_) = checked;
      // The port sets both flags together, so the unchanged one is sent along.
      if (ports_.public_auto) ports_.public_auto(auto_scroll_, auto_clear_);
      return;
    case R::ClearPublic:
      if (ports_.centre != nullptr) ports_.centre->PublicView().ClearView();
      return;
    case R::ClearPrivate:
      if (ports_.centre != nullptr) ports_.centre->PrivateView().ClearView();
      return;
    case R::ClearHorn:
      ClearPort(ports_.horn);
      return;
    case R::HidePublicChat:
    case R::HidePrivateChat: {
      marks_.*MarkField(option) = checked;
      const auto e = ports_.engine != nullptr ? ports_.engine->load() : platform::RefPtr<engine::IClientEngine>{};
      // The engine takes both switches in one call: with both marks off, a click on HidePublicChat
      // sends (true, false), and one on HidePrivateChat after it sends (true, true).
      if (e) e->DisableRecvChat(marks_.HidePublicChat, marks_.HidePrivateChat);
      return;
    }
    default:
      break;
  }
  const auto field = StoredField(option);
  if (field == nullptr) return;
  marks_.*field = checked;
  if (ports_.config == nullptr) return;
  if (const auto store = ports_.config->load()) {
    // Changes one field in a fresh copy instead of storing marks_, which would also write the two
    // receiving switches and overwrite fields changed elsewhere since LoadMarks.
    common::TRoomConfig copy = store->RoomConfig();
    copy.*field = checked;
    store->SetRoomConfig(copy);
  }
}

void RoomOptionRules::Clear(ClearItem item) {
  ChatCentre* centre = ports_.centre;
  switch (item) {
    case ClearItem::Public:
      if (centre != nullptr) centre->PublicView().ClearView();
      break;
    case ClearItem::Private:
      if (centre != nullptr) {
        // The to-me button decides which of the two views is cleared; without that port it is the
        // private one.
        const bool to_me = ports_.to_me_down && ports_.to_me_down();
        (to_me ? centre->ToMeView() : centre->PrivateView()).ClearView();
      }
      break;
    case ClearItem::Horn:
      ClearPort(ports_.horn);
      break;
    case ClearItem::All:
      if (centre != nullptr) {
        centre->PublicView().ClearView();
        centre->PrivateView().ClearView();
      }
      ClearPort(ports_.horn);
      break;
  }
}

}  // namespace client::room
