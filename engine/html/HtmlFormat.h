#pragma once

// THtmlFormat turns room events into the HTML fragments the chat view shows:
// one line of UTF-16 markup with inline styles, pictures and pseudo links
// (engine/html/ChatLink.h). Every operation returns the fragment and touches
// nothing else; the empty text means "nothing to show" (a required user
// record or list is missing).
//
// Text from peers and lists comes in as Plain and is escaped here; chat and
// notice texts come in as SafeHtml, already written with entities and with
// their emoticon pictures. User records are the caller's copies, read only
// during the call (nullptr: no record).
//
// Threads: operations run concurrently on the dispatch and UI threads. The
// setters publish a new immutable snapshot of the sources; an operation takes
// the current snapshot once (a locked pointer copy) and holds no lock while
// formatting.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Records.h"
#include "engine/html/HtmlFormatArgs.h"
#include "engine/html/HtmlSanitizer.h"
#include "engine/html/HtmlSources.h"
#include "engine/html/HtmlText.h"
#include "engine/html/LinkIdSource.h"
#include "platform/Clock.h"

namespace html {

using common::TSysFontStyle;
using common::TUserInRoomInfo;

// The inputs of a system notice; a room link is added when room_id is not 0.
struct SysNoticeArgs {
  SafeHtml text;
  TSysFontStyle font;
  std::int32_t room_id = 0;
  std::uint32_t room_ip = 0;  // IPv4, first octet in the low byte
  std::uint16_t room_port = 0;
};

class THtmlFormat {
 public:
  explicit THtmlFormat(const platform::Clock& clock = platform::system_clock(),
                       LinkIdSource& link_ids = process_link_ids());
  THtmlFormat(const THtmlFormat&) = delete;
  THtmlFormat& operator=(const THtmlFormat&) = delete;

  // Set-up. Any source may stay unset; operations that need it then give the
  // empty text.
  void SetImgPath(const ImageFolders& folders);
  void SetUserManager(std::shared_ptr<const ILevelNames> levels);
  void SetUserConfigManager(std::shared_ptr<const IChatDisplayOptions> options);
  void SetCarManager(std::shared_ptr<const ICarCatalog> cars);
  void SetGiftManager(std::shared_ptr<const IGiftCatalog> gifts);
  // The address the week-star banners are found under (ends with "/").
  void SetWeekStarBase(Plain base);
  // The acclaim list; acclaim lines need it.
  void SetAccalimManager(std::shared_ptr<const IAcclaimList> acclaims);
  // The hosts whose pictures service markup may show (lower case, no port).
  void SetServiceHosts(std::vector<std::string> hosts);

  // Repeated gift pictures in one line, at most: peer counts decide the
  // repetition, and the line must stay small.
  static constexpr std::int64_t kMaxPicturesPerLine = 99;
  // Lines of one roll step, at most.
  static constexpr std::int64_t kMaxRollLines = 5;

  // The link colour of most user links.
  static SafeHtml LinkColor();
  // The local time "hh:mm:ss" of the formatter's clock (texts the engine
  // builds for the formatter carry it too).
  Plain NowText() const;

  // A user link with the level picture always shown and the name as
  // "name(id)"; empty for no record.
  SafeHtml GetUserLinkWithIDHtml(const TUserInRoomInfo* user, const SafeHtml& color) const;

  // Chat lines. kind: 1 between two other users, 2 sent by the local user,
  // 3 received by the local user.
  SafeHtml FormatPublicChat(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                            const SafeHtml& message, const TSysFontStyle& font, int kind) const;
  SafeHtml FormatPrivateChat(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                             const SafeHtml& message, const TSysFontStyle& font, int kind) const;
  SafeHtml FonrmatPublicToAllChat(const TUserInRoomInfo* user, const SafeHtml& message,
                                  const TSysFontStyle& font, int kind) const;
  SafeHtml FormatAutoReplyChat(const TUserInRoomInfo* user, const SafeHtml& message,
                               const TSysFontStyle& font, int kind) const;
  SafeHtml FormatWelcomeChat(const SafeHtml& message, const TSysFontStyle& font) const;
  SafeHtml FormatTransPublicChat(const TUserInRoomInfo* receiver, const Plain& room_name,
                                 const Plain& sender_name, std::int32_t sender_id, const SafeHtml& message,
                                 const TSysFontStyle& font, int kind) const;
  SafeHtml FormatAccliamHtml(const AcclaimArgs& args) const;
  SafeHtml FormatTransPrivateChat(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                                  const Plain& room_name, const Plain& sender_name, std::int32_t sender_id,
                                  const SafeHtml& message, const TSysFontStyle& font, int kind) const;

  // Notices and system texts.
  SafeHtml FormatRoomNoticeHtml(const TUserInRoomInfo* sender, const SafeHtml& notice,
                                const TSysFontStyle& font, bool is_hide) const;
  SafeHtml FormatTransRoomNoticeHtml(const TUserInRoomInfo* sender, const SafeHtml& notice,
                                     const TSysFontStyle& font, bool is_hide,
                                     const SafeHtml& tran_room_info) const;
  SafeHtml FormatSysNoticeHtml(const SysNoticeArgs& args) const;
  SafeHtml FormatRoomGongGaoHtml(const SafeHtml& msg) const;
  SafeHtml FormatSysHtml(const SafeHtml& hint_info) const;
  SafeHtml FormatTipHtml(const SafeHtml& tip_info) const;
  SafeHtml FormatTipHtml(const SafeHtml& tip_info, const TUserInRoomInfo* user) const;

  // Presence.
  SafeHtml FormatUserExitRoomHtml(const TUserInRoomInfo* user, bool is_out_time) const;
  SafeHtml FormatUserInRoomHtml(const TUserInRoomInfo* user) const;
  SafeHtml FormatUserIPHtml(const TUserInRoomInfo* receiver, const Plain& ip, const Plain& local) const;
  SafeHtml FormatUserMoneyHtml(const TUserInRoomInfo* receiver, std::int64_t user_money) const;
  SafeHtml FormatUserEnterRoomHtml(const TUserInRoomInfo* user) const;

  // Gifts.
  SafeHtml FormatGiveHtml(const GiveRecordsArgs& args) const;
  SafeHtml FormatGiveHtml(const GiveRollArgs& args) const;
  SafeHtml FormatOnlyGiveHtml(const OnlyGiveArgs& args) const;
  SafeHtml FormatSendHtml(const SendArgs& args) const;
  SafeHtml FormatReceiveHtml(const ReceiveArgs& args) const;
  SafeHtml FormatTransReceiveHtml(const TransReceiveArgs& args) const;
  SafeHtml FormatUserBatchSendGiftHtml(const TUserInRoomInfo* sender, std::int32_t gift_id,
                                       std::int32_t gift_count, const Plain& gift_name, bool is_hide) const;
  // error: a TGiveError value; unknown values give the line with no text.
  SafeHtml FormatSendErrorHtml(int error) const;
  SafeHtml FormatGiveSealHtml(const TUserInRoomInfo* sender, std::int32_t seal_id, bool give) const;
  SafeHtml FormatGiveVoiceHtml(const TUserInRoomInfo* receiver, std::int32_t count, bool is_me) const;

  // Horns.
  SafeHtml FormatSmallHornHtml(const HornArgs& args) const;
  SafeHtml FormatLargeHornHtml(const HornArgs& args) const;
  SafeHtml FormatGiftHornHtml(const GiftHornArgs& args) const;
  SafeHtml FormatFireHornHtml(const FireHornArgs& args) const;
  SafeHtml FormatBounsHornHtml(const BonusHornArgs& args) const;
  SafeHtml FormatSysHornHtml(const ServiceHtml& content) const;
  SafeHtml FormatGameHornHtml(const ServiceHtml& content) const;

  // Effects.
  SafeHtml FormatFireworkMoneyHtml(const FireworkMoneyArgs& args) const;
  SafeHtml FormatBounsInfoHtml(const BonusInfoArgs& args) const;
  SafeHtml FormatRunwayHtml(const RunwayArgs& args) const;

  // Mics.
  SafeHtml FormatAskAcceptMicHtml(const TUserInRoomInfo* sender) const;
  SafeHtml FormatAskP2PMicHtml(const TUserInRoomInfo* sender) const;
  SafeHtml FormatWaitP2PMicHtml(const TUserInRoomInfo* receiver) const;
  SafeHtml FormatP2PMicReqAnsHtml(const TUserInRoomInfo* receiver, bool is_accept, int error) const;
  // mic_type: a TMicState value.
  SafeHtml FormatPrivateMicHtml(const TUserInRoomInfo* sender, int mic_type) const;
  SafeHtml FormatPublicMicTip(const TUserInRoomInfo* user) const;
  SafeHtml FormatUserUpPublicMicTip(const TUserInRoomInfo* user, std::int32_t mic_id) const;
  SafeHtml FormatPublicMicSetTip(const PublicMicSetArgs& args) const;
  SafeHtml FormatMicSetHtml(const MicSetArgs& args) const;
  // info: the queue text the mic handler built (nick names escaped).
  SafeHtml FormatMicOrderBroadHtml(const SafeHtml& info, const TUserInRoomInfo* sender) const;

  // Administration.
  SafeHtml FormatManageUserHtml(const ManageUserArgs& args) const;
  // kick_type: a TKickType value; 10 is a removal because the room is full.
  SafeHtml FormatKickUserHtml(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                              int kick_type) const;
  SafeHtml FormatSetUserSpeakHtml(const SetUserSpeakArgs& args) const;
  SafeHtml FormatChangeRoomStateHtml(const TUserInRoomInfo* sender) const;

  // Red envelopes and room apps.
  SafeHtml FormatHongBaoHintHtml(const HongBaoHintArgs& args) const;
  SafeHtml FormatHongBaoRecvierHintHtml(const HongBaoReceiverHintArgs& args) const;
  SafeHtml FormatRooAppNotifyHtml(const RoomAppNotifyArgs& args) const;

 private:
  struct Sources {
    SafeHtml level_img;
    SafeHtml tip_img;
    SafeHtml gift_img;
    SafeHtml seal_img;
    SafeHtml emotion_img;
    std::shared_ptr<const ILevelNames> levels;
    std::shared_ptr<const IChatDisplayOptions> options;
    std::shared_ptr<const ICarCatalog> cars;
    std::shared_ptr<const IGiftCatalog> gifts;
    std::u16string week_star_base;
    std::shared_ptr<const IAcclaimList> acclaims;
    ImageFolders folders;
    std::vector<std::string> service_hosts;
    // Derived from the folders, the acclaim list and the hosts above at each
    // change, so service markup is not given a policy built per line.
    SanitizePolicy service_policy;
  };

  // The current snapshot; the lock covers the pointer copy only.
  std::shared_ptr<const Sources> sources() const {
    std::lock_guard<std::mutex> lock(sources_mutex_);
    return sources_;
  }
  template <typename Change>
  void update(Change change);

  // Building blocks.
  SafeHtml GetHtmlInfo(const SafeHtml& text, const TSysFontStyle& font) const;
  SafeHtml GetTimeHtml() const;
  // What service markup may keep here: our picture folders, the acclaim
  // folder and the service hosts.
  static SanitizePolicy ServicePolicy(const Sources& s);
  static SafeHtml GiftPictures(const Sources& s, std::int32_t gift_id, std::int64_t count);
  SafeHtml MicRequest(const TUserInRoomInfo* sender, bool p2p) const;
  // A small or large horn: tip picture kind and the horn word.
  SafeHtml HornLine(const HornArgs& a, int tip, const SafeHtml& kind) const;
  static SafeHtml GetImgHtml(const Sources& s, int kind);
  static SafeHtml GetUserLinkHtml(const Sources& s, const TUserInRoomInfo* user, const SafeHtml& color);
  static SafeHtml GetUserLinkWithIDHtml(const Sources& s, const TUserInRoomInfo* user, const SafeHtml& color);
  static SafeHtml GetUserLinkWithColorHtml(const Sources& s, const TUserInRoomInfo* user,
                                           const SafeHtml& color);
  static SafeHtml GetHornUserHtml(const Sources& s, std::int32_t user_id, const Plain& name, int level,
                                  int special_level);
  static SafeHtml GetHornFromRoom(std::int32_t room_id, const Plain& name, std::uint32_t address,
                                  std::uint16_t port);
  static SafeHtml GetFireFromRoom(std::int32_t room_id, std::uint32_t address, std::uint16_t port,
                                  const SafeHtml& caption);
  static SafeHtml GetNoticeFromRoom(std::int32_t room_id, const SafeHtml& caption, std::uint32_t address,
                                    std::uint16_t port);
  static SafeHtml GetNumTip(int count);
  static SafeHtml GetGuizuTip(const Sources& s, int level);
  static SafeHtml GetMicWord(int mic);
  // Public-chat user link: with the id when the room option says so.
  static SafeHtml ChatUserLink(const Sources& s, const TUserInRoomInfo* user, bool with_id);
  // "A 对 B", "您 对 B" or "A 对 您" for chat kinds 1, 2, 3; nothing for a
  // missing record or another kind.
  static std::optional<SafeHtml> ChatParties(const Sources& s, const TUserInRoomInfo* sender,
                                             const TUserInRoomInfo* receiver, int kind, bool sender_id,
                                             bool receiver_id);
  // The tip line around `tip_info`, from one snapshot of the sources.
  static SafeHtml TipLine(const Sources& s, const SafeHtml& tip_info);
  static std::optional<SafeHtml> PrivateChatParties(const Sources& s, const TUserInRoomInfo* sender,
                                                    const TUserInRoomInfo* receiver, int kind);
  // The welcome link of an entering user, in the given colour.
  SafeHtml WelcomeLink(const Sources& s, const TUserInRoomInfo& user, const SafeHtml& color) const;
  SafeHtml WeekStarBanner(const Sources& s, const TUserInRoomInfo& user) const;
  SafeHtml CarBanner(const Sources& s, const TUserInRoomInfo& user) const;

  friend struct HtmlFormatTestAccess;

  const platform::Clock& clock_;
  LinkIdSource& link_ids_;
  std::mutex set_mutex_;              // serialises the setters
  mutable std::mutex sources_mutex_;  // guards the pointer below, never held while formatting
  std::shared_ptr<const Sources> sources_;
};

}  // namespace html
