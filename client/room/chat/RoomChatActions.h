#pragma once

// What the room does with what the user wrote and with the links clicked in
// its chat views: whether and how a text goes to the engine (chat, the
// automatic welcome and reply, horns, notices, the room texts, cheers), what
// each chat link asks for, the chat and gift targets, and the emoticon
// picker's placement and picks. No Qt.
//
// Everything runs on the user-interface thread except CheckAutoReply, which
// the engine calls on its dispatch thread: it reads only the engine and a copy
// of the room configuration taken under the store's lock.
//
// Every refusal is a tip line in the chat views (IClientEngine::ShowTips);
// nothing is sent then and nothing else changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/room/RoomActionPorts.h"
#include "client/room/RoomPorts.h"
#include "common/UserConfigStore.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace client::room {

// The emoticon picker's top-left corner for its anchor (the centre of the
// anchor control's client area, in screen coordinates): right of the centre,
// or ending at the anchor's right side when the anchor is narrower than the
// picker; above the centre (10 pixels more for the dialogs), or from the
// centre down when there is no room above.
ScreenPoint PlaceEmotionPicker(const PickerAnchor& anchor, ScreenSize picker, EmotionWindow type);

// The quick-reply window's top-left corner: its right edge 20 pixels right of
// the cursor, its bottom 20 pixels above it.
ScreenPoint PlaceQuickReply(ScreenPoint cursor, ScreenSize window);

// A user, room or mic-sender id of a link: decimal digits only, 1 to
// 4294967295; anything else is no id.
std::optional<uint32_t> LinkId(std::u16string_view text);

class RoomChatActions final : public ChatSender, public LinkActions, public ChatTargets {
 public:
  // Chat types of the engine's chat senders.
  static constexpr uint8_t kPublicToOne = 1;
  static constexpr uint8_t kPublicToAll = 2;
  static constexpr uint8_t kPrivate = 3;
  static constexpr uint8_t kAutoReply = 6;
  static constexpr uint8_t kWelcome = 24;
  // The operation right of a private mic request.
  static constexpr uint8_t kPrivateMicRight = 14;

  struct Deps {
    platform::Slot<engine::IClientEngine>* engine = nullptr;       // the hall's engine variable
    platform::Slot<common::TUserConfigManager>* config = nullptr;  // the room configuration
    RoomPorts room;          // chat_centre, member_list, room_windows, authority
    ChatActionPorts actions;
  };

  explicit RoomChatActions(Deps deps);

  // ---- sending
  // Sends a chat line unless a check refuses it; true when the text went out
  // (the input is emptied only then). The own line is shown before the
  // engine's rate and length checks, as the service always did.
  bool DoSendChat(uint32_t user_id_to, std::u16string_view nick_name_to, bool is_stealthily, bool is_auto_reply,
                  bool is_auto_welcome, std::u16string_view html);
  // A quick reply, unchanged, to the chat centre's current target.
  bool DoSendQuickMsg(std::u16string_view msg);
  // Shows the quick-reply window next to the cursor.
  void ShowQuickReply(ScreenPoint cursor);
  // ChatSender: the automatic welcome of a live arrival (private, stealthy).
  void SendAutoWelcome(uint32_t receiver_id, std::u16string_view text) override;
  // ChatSender, engine thread: the automatic reply, when configured.
  void CheckAutoReply(uint32_t receiver_id) override;
  void DoSendHorn(uint8_t info_type, bool b_room_id, std::u16string_view html);
  // Managers (level 2 and up) only, checked again here.
  void DoSendNotice(uint8_t info_type, std::u16string_view html, bool test);
  // The broadcast button: the notice dialog for managers, else a tip.
  void ShowRoomNotice();
  void DoSendSetRoomMsg(std::u16string_view msg, uint8_t type);
  bool DoCheckEditRoomMsg();
  void DoSendAccalim(uint32_t user_id_to);

  // ---- links (LinkActions: a view's event goes to its handler)
  void OnLink(const LinkEvent& event) override;
  void DoTransLogin(const LinkEvent& event);
  void DoTransBouns(const LinkEvent& event);
  void DoTransGift(const LinkEvent& event);
  void DoAnswerAskMic(const LinkEvent& event);
  void DoAnswerAskP2P(const LinkEvent& event);
  void DoRequestPrivateMic(const LinkEvent& event);
  void DoEnterRoomLink(const LinkEvent& event);
  void DoOpenSnapshotFolder();
  void DoSelectLink(const LinkEvent& event);
  void DoPopupUserMenu(uint32_t user_id, ScreenPoint at);
  // The member list's and the mic frames' choice of a user.
  void DoSelectUser(uint32_t user_id, std::u16string_view nick_name);
  // ChatTargets.
  void SetChatGiftTarget(uint32_t user_id, std::u16string_view nick, bool is_add) override;

  // ---- emoticons
  void ShowEmotionForm(EmotionWindow type);
  bool DoChatInsertEmotion(std::u16string_view file);
  bool DoHornInsertEmotion(std::u16string_view file);
  bool DoNoticeInsertEmotion(std::u16string_view file);
  // The picker's group: 1 (VIP) needs user level 4, 2 (noble) level 9.
  bool DoCheckEmotionLevel(int index);

 private:
  platform::RefPtr<engine::IClientEngine> engine() const;
  // Shows `tip` in the chat views; false, for `return Refuse(...)`.
  bool Refuse(engine::IClientEngine& e, std::u16string_view tip) const;
  // The forwarding links: a notice in the built-in font, for managers.
  void Forward(const LinkEvent& event, std::u16string_view refusal);
  void AnswerMic(const LinkEvent& event, bool p2p);

  Deps deps_;
};

}  // namespace client::room
