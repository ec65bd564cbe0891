/*
 * Turns chat, notice and presence events into HTML fragments by filling fixed templates with text
 * that is escaped or already safe. A typical operation rejects missing records, takes one snapshot
 * with sources(), and hands that snapshot to static helpers for pictures, user links and parties,
 * so the parts of one line come from the same set-up. The setters all go through update, which
 * copies the snapshot, changes the copy and publishes it. Integer kinds choose the wording and
 * decide which records are needed; a kind or record that does not fit gives the empty text.
 * Welcome links also draw a fresh id from the link id source.
 */
#include "engine/html/HtmlFormat.h"

#include "engine/html/HtmlPieces.h"

#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <utility>

namespace html {

using namespace pieces;  // NOLINT: the shared pieces read as plain names here

namespace {

using FontStyle = TSysFontStyle;

}  // namespace

// Both arguments are kept as references, so the clock and the id source must outlive the
// formatter. Starting with an empty Sources means sources() returns a usable object before any
// setter has run.
THtmlFormat::THtmlFormat(const platform::Clock& clock, LinkIdSource& link_ids)
    : clock_(clock), link_ids_(link_ids), sources_(std::make_shared<const Sources>()) {}

// Copy-on-write: an operation already formatting keeps the old snapshot alive through its own
// shared_ptr, and only calls that start later see the change.
template <typename Change>
void THtmlFormat::update(Change change) {
  // Held from the copy to the swap. Otherwise two setters, say for cars and gifts, could both copy
  // the same snapshot, and the second to publish would drop the first one's change.
  std::lock_guard<std::mutex> lock(set_mutex_);
  // sources() locks sources_mutex_ itself, and a std::mutex must not be locked twice by one
  // thread, so this call has to stay ahead of swap_lock.
  auto next = std::make_shared<Sources>(*sources());
  change(*next);
  // Must follow change(), because the policy is derived from the fields a setter may just have
  // replaced. Doing it for every setter spares each one from knowing whether it affects the
  // policy.
  next->service_policy = ServicePolicy(*next);
  std::shared_ptr<const Sources> published(std::move(next));
  std::lock_guard<std::mutex> swap_lock(sources_mutex_);
  // After the swap, published holds the old snapshot. It was declared before swap_lock and so is
  // destroyed after it: if this was the last reference, the sources are freed without readers
  // waiting on sources_mutex_, though set_mutex_ is still held.
  sources_.swap(published);
}

// Each folder is kept in two forms: the URL prefix that goes into img tags, and the path that
// ServicePolicy lists as a permitted picture folder. Both are replaced in one change so that they
// cannot disagree within a snapshot.
void THtmlFormat::SetImgPath(const ImageFolders& folders) {
  update([&](Sources& s) {
    s.level_img = FileUrlPrefix(folders.level);
    s.tip_img = FileUrlPrefix(folders.tip);
    s.gift_img = FileUrlPrefix(folders.gift);
    s.seal_img = FileUrlPrefix(folders.seal);
    s.emotion_img = FileUrlPrefix(folders.emotion);
    s.folders = folders;
  });
}

void THtmlFormat::SetUserManager(std::shared_ptr<const ILevelNames> levels) {
  // Moving out of the captured parameter works because update calls the change exactly once and
  // before it returns; the other setters that move rely on this too.
  update([&](Sources& s) { s.levels = std::move(levels); });
}

void THtmlFormat::SetUserConfigManager(std::shared_ptr<const IChatDisplayOptions> options) {
  update([&](Sources& s) { s.options = std::move(options); });
}

void THtmlFormat::SetCarManager(std::shared_ptr<const ICarCatalog> cars) {
  update([&](Sources& s) { s.cars = std::move(cars); });
}

void THtmlFormat::SetGiftManager(std::shared_ptr<const IGiftCatalog> gifts) {
  update([&](Sources& s) { s.gifts = std::move(gifts); });
}

// The base is stored as raw text and wrapped in Plain again where WeekStarBanner writes it. An
// empty base switches that banner off.
void THtmlFormat::SetWeekStarBase(Plain base) {
  update([&](Sources& s) { s.week_star_base = base.str(); });
}

void THtmlFormat::SetAccalimManager(std::shared_ptr<const IAcclaimList> acclaims) {
  update([&](Sources& s) { s.acclaims = std::move(acclaims); });
}

void THtmlFormat::SetServiceHosts(std::vector<std::string> hosts) {
  update([&](Sources& s) { s.service_hosts = std::move(hosts); });
}

// Works on the snapshot being built, not on the published one, so update can call it before the
// swap.
SanitizePolicy THtmlFormat::ServicePolicy(const Sources& s) {
  SanitizePolicy policy;
  for (const auto* folder :
       {&s.folders.level, &s.folders.tip, &s.folders.gift, &s.folders.seal, &s.folders.emotion}) {
    // A folder that was not set adds no entry, so the list holds only folders that were really
    // given.
    if (!folder->empty()) policy.picture_folders.push_back(*folder);
  }
  if (s.acclaims) {
    // The folder is asked for at this moment and stored in the policy. A list whose folder changed
    // afterwards would be noticed only at the next setter call.
    const std::filesystem::path folder = s.acclaims->Folder();
    if (!folder.empty()) policy.picture_folders.push_back(folder);
  }
  policy.service_hosts = s.service_hosts;
  return policy;
}

SafeHtml THtmlFormat::LinkColor() {
  return Literal<u"#0066cc">();
}

// ---------------------------------------------------------------------------
// Building blocks

SafeHtml THtmlFormat::GetHtmlInfo(const SafeHtml& text, const FontStyle& font) const {
  // The three optional declarations bring their own semicolons, so any of them can be empty
  // without breaking the style. Bold alone gives "font-weight:bold;font-family:...". The text is
  // SafeHtml and may hold markup such as emoticon pictures; the font name goes through FontFamily
  // before it enters the attribute.
  return Fill<
      u"<font style=\"font-size:%dpx; color:%s; %s%s%sfont-family:%s;word-break:break-all;\">%s</font>">(
      static_cast<int>(font.FontSize), ColorText(static_cast<std::uint32_t>(font.FontColor.get())),
      font.fsBold ? Literal<u"font-weight:bold;">() : SafeHtml(),
      font.fsItalic ? Literal<u"font-style:italic;">() : SafeHtml(),
      font.fsUnderline ? Literal<u"text-decoration:underline;">() : SafeHtml(),
      FontFamily(font.FontName.str()), text);
}

Plain THtmlFormat::NowText() const {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock_.now());
  std::tm local{};
  // localtime_r writes into the caller's own struct. Operations run on several threads, and
  // std::localtime may share one static buffer between them.
  localtime_r(&t, &local);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  const std::string hms(buf);
  // The text is only ASCII digits and colons, such as "09:05:07", so widening it char by char
  // gives correct UTF-16.
  return Plain(std::u16string(hms.begin(), hms.end()));
}

SafeHtml THtmlFormat::GetTimeHtml() const {
  return Fill<u"<font style=\"font-size:15px; color:#999; font-family:宋体;\">&nbsp(%s)</font>">(NowText());
}

// kind is an index into the file table, and the pictures come from the tip folder. This part of
// the formatter uses 1 for private and welcome lines, 2 for room announcements, 3 for system
// notices, 7 for tips and 13 for room notices.
SafeHtml THtmlFormat::GetImgHtml(const Sources& s, int kind) {
  // The position in the table is the kind, so entries must not be reordered or removed. Slot 0 is
  // a filler that keeps kind 1 at index 1, and kinds 6 and 10 share one file. The table is built
  // once, on first use.
  static const std::array<SafeHtml, 17> kFiles{
      SafeHtml(),
      Literal<u"private.png">(),
      Literal<u"roomnotice.png">(),
      Literal<u"xitong.gif">(),
      Literal<u"smalltrumpet.gif">(),
      Literal<u"bigtrumpet.gif">(),
      Literal<u"gold.gif">(),
      Literal<u"tipg.png">(),
      Literal<u"sendgift.png">(),
      Literal<u"give.gif">(),
      Literal<u"gold.gif">(),
      Literal<u"gonggao.png">(),
      Literal<u"500.png">(),
      Literal<u"roombroad.png">(),
      Literal<u"guan.gif">(),
      Literal<u"game.gif">(),
      Literal<u"AppTip.png">(),
  };
  // Checked while kind is still signed: cast first, a negative kind would become a huge index.
  // Kinds 0 and 17 both give the empty text, so the line simply has no picture.
  if (kind < 1 || kind >= static_cast<int>(kFiles.size())) return {};
  return Fill<u"<img src=\"%s%s\" align=\"absmiddle\"/>">(s.tip_img, kFiles[static_cast<std::size_t>(kind)]);
}

namespace {

// The pictures before a user link's name.
enum class LevelPicture { kExceptMicKeeper, kAlways };
enum class PictureGap { kNone, kBlank };  // the colour variant puts a blank after two of them

// Builds the pictures in a fixed order: special, level, manager. With special level 1, level 5 and
// manager level 2 the files are s_1.gif, u_5.gif and m_2.gif, all from the level folder. kBlank
// adds its blank after the special and manager pictures, not after the level one. The template is
// a compile-time argument, hence a separate literal for each form.
SafeHtml LinkPictures(const SafeHtml& level_img, const TUserInRoomInfo& user, LevelPicture level_rule,
                      PictureGap gap) {
  const bool blank = gap == PictureGap::kBlank;
  SafeHtml out;
  // Only the value 1 shows the special picture; other values add nothing.
  if (user.State.SpecialLevel.raw() == 1) {
    out +=
        blank
            ? Fill<u"<img src=\"%ss_%d.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/> ">(level_img, 1)
            : Fill<u"<img src=\"%ss_%d.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/>">(level_img, 1);
  }
  // Mic keepers (level 2) show no level picture in the plain link.
  if (level_rule == LevelPicture::kAlways || Level(user) != 2) {
    out += Fill<u"<img src=\"%su_%d.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/>">(level_img,
                                                                                             Level(user));
  }
  const int mng_level = user.State.MngLevel.raw();
  if (mng_level != 0) {
    out += blank ? Fill<u"<img src=\"%sm_%d.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/> ">(
                       level_img, mng_level)
                 : Fill<u"<img src=\"%sm_%d.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/>">(
                       level_img, mng_level);
  }
  return out;
}

SafeHtml LinkWithId(const SafeHtml& pictures, const TUserInRoomInfo& user, const SafeHtml& color) {
  return Fill<
      u"[%s<a href=\"http://paramuser/%d\" ><font style=\"font-size:14px; color:%s; "
      u"font-family:宋体;\">%s(%d)</font></a>]">(pictures, Id(user), color, Nick(user), Id(user));
}

}  // namespace

// The link without the id. A missing record gives the empty text and not an error, so a caller
// that needs the user must check for null itself or its line will have a gap.
SafeHtml THtmlFormat::GetUserLinkHtml(const Sources& s, const TUserInRoomInfo* user, const SafeHtml& color) {
  if (user == nullptr) return {};
  return Fill<
      u"[%s<a href=\"http://paramuser/%d\" ><font style=\"font-size:14px; color:%s; "
      u"font-family:宋体;\">%s</font></a>]">(
      LinkPictures(s.level_img, *user, LevelPicture::kExceptMicKeeper, PictureGap::kNone), Id(*user), color,
      Nick(*user));
}

SafeHtml THtmlFormat::GetUserLinkWithIDHtml(const Sources& s, const TUserInRoomInfo* user,
                                            const SafeHtml& color) {
  if (user == nullptr) return {};
  return LinkWithId(LinkPictures(s.level_img, *user, LevelPicture::kAlways, PictureGap::kNone), *user, color);
}

// Takes its own snapshot, for callers outside. Code that already holds one should use the static
// overload, or a setter running in between could mix two set-ups in one line.
SafeHtml THtmlFormat::GetUserLinkWithIDHtml(const TUserInRoomInfo* user, const SafeHtml& color) const {
  return GetUserLinkWithIDHtml(*sources(), user, color);
}

// Same content as the link with id, but with blanks between some pictures; the entrance banners
// use it with their own colour.
SafeHtml THtmlFormat::GetUserLinkWithColorHtml(const Sources& s, const TUserInRoomInfo* user,
                                               const SafeHtml& color) {
  if (user == nullptr) return {};
  return LinkWithId(LinkPictures(s.level_img, *user, LevelPicture::kAlways, PictureGap::kBlank), *user,
                    color);
}

// Works from separate values, so no user record is needed. The level picture is shown for every
// level, 2 included, and the pictures have no right margin here.
SafeHtml THtmlFormat::GetHornUserHtml(const Sources& s, std::int32_t user_id, const Plain& name, int level,
                                      int special_level) {
  const SafeHtml special = special_level == 1
                               ? Fill<u"<img src=\"%ss_%d.gif\" align=\"absmiddle\"/>">(s.level_img, 1)
                               : SafeHtml();
  const SafeHtml level_img = Fill<u"<img src=\"%su_%d.gif\" align=\"absmiddle\"/>">(s.level_img, level);
  return Fill<
      u"%s%s<font style=\"font-size:12px; color:#ff0000; font-family:宋体;font-weight:bold;\">%s(%d)</font>">(
      special, level_img, name, user_id);
}

// The link segments are room id, address and port, in that order. The address is written as a
// signed number, so values from 0x80000000 up come out negative: 0x80000001 becomes -2147483647.
// Whoever reads the link has to turn it back into 32 unsigned bits.
SafeHtml THtmlFormat::GetHornFromRoom(std::int32_t room_id, const Plain& name, std::uint32_t address,
                                      std::uint16_t port) {
  return Fill<
      u"%s<a href=\"http://param/RoomID/%d/%d/%d\" ><font style=\"font-size:12px; color:#0066cc; "
      u"font-family:宋体;font-weight:bold;\">%s(%d)</font></a>">(
      Literal<u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">来自</font>">(), room_id,
      static_cast<std::int32_t>(address), port, name, room_id);
}

// The caption is SafeHtml and goes in as markup, so any plain text in it must be escaped by the
// caller. The horn link above takes a Plain name instead.
SafeHtml THtmlFormat::GetFireFromRoom(std::int32_t room_id, std::uint32_t address, std::uint16_t port,
                                      const SafeHtml& caption) {
  return Fill<
      u"<a href=\"http://param/RoomID/%d/%d/%d\" ><font style=\"font-size:12px; color:#0066cc; "
      u"font-family:宋体;font-weight:bold;\">%s</font></a>">(room_id, static_cast<std::int32_t>(address),
                                                             port, caption);
}

// Same link as GetFireFromRoom in a larger font. Note the parameter order: here the caption comes
// second, there it comes last.
SafeHtml THtmlFormat::GetNoticeFromRoom(std::int32_t room_id, const SafeHtml& caption, std::uint32_t address,
                                        std::uint16_t port) {
  return Fill<
      u"<a href=\"http://param/RoomID/%d/%d/%d\" ><font style=\"font-size:14px; color:#0066cc; "
      u"font-family:宋体;font-weight:bold;\">%s</font></a>">(room_id, static_cast<std::int32_t>(address),
                                                             port, caption);
}

// Only exact counts have a phrase: 99 gives one, 100 gives the empty text. The result can
// therefore be appended without a check.
SafeHtml THtmlFormat::GetNumTip(int count) {
  switch (count) {
    case 9:
      return Literal<u"(长久)">();
    case 13:
      return Literal<u"(一生)">();
    case 14:
      return Literal<u"(一世)">();
    case 21:
      return Literal<u"(爱你)">();
    case 66:
      return Literal<u"(一切顺利)">();
    case 88:
      return Literal<u"(发发)">();
    case 99:
      return Literal<u"(爱你久久)">();
    case 521:
      return Literal<u"(我爱你)">();
    case 666:
      return Literal<u"(六六大顺)">();
    case 888:
      return Literal<u"(发大财)">();
    case 999:
      return Literal<u"(天长地久)">();
    case 1314:
      return Literal<u"(一生一世)">();
    default:
      return {};
  }
}

// The u_N.gif here comes from the tip folder, while user links take the same file name from the
// level folder. Without a level name list there is no title to print, so the picture is left out
// too.
SafeHtml THtmlFormat::GetGuizuTip(const Sources& s, int level) {
  if (!s.levels) return {};
  return Fill<
      u"<img src=\"%su_%d.gif\" align=\"absmiddle\"/>&nbsp;<font style=\"font-size:14px; "
      u"color:#296dcc;font-family:宋体 ;\">[%s]</font>">(s.tip_img, level,
                                                         Plain(s.levels->UserLevelName(level)));
}

// Any number outside 1 to 3, such as 0 or 4, gives the word for "empty", so the result always has
// text, unlike GetNumTip.
SafeHtml THtmlFormat::GetMicWord(int mic) {
  switch (mic) {
    case 1:
      return Literal<u"一">();
    case 2:
      return Literal<u"二">();
    case 3:
      return Literal<u"三">();
    default:
      return Literal<u"空">();
  }
}

// The flag changes more than the id: the form with id also shows the level picture of a level 2
// user, which the plain form hides.
SafeHtml THtmlFormat::ChatUserLink(const Sources& s, const TUserInRoomInfo* user, bool with_id) {
  return with_id ? GetUserLinkWithIDHtml(s, user, LinkColor()) : GetUserLinkHtml(s, user, LinkColor());
}

// Each kind checks only the records it prints, so kind 2 works without a sender and kind 3 without
// a receiver. nullopt tells the caller to drop the whole line, which an empty SafeHtml would not
// make clear.
std::optional<SafeHtml> THtmlFormat::ChatParties(const Sources& s, const TUserInRoomInfo* sender,
                                                 const TUserInRoomInfo* receiver, int kind, bool sender_id,
                                                 bool receiver_id) {
  switch (kind) {
    case 1:  // between two others
      if (sender == nullptr || receiver == nullptr) return std::nullopt;
      return ChatUserLink(s, sender, sender_id) + ToMark() + ChatUserLink(s, receiver, receiver_id);
    case 2:  // from me
      if (receiver == nullptr) return std::nullopt;
      return YouMark() + ToMark() + ChatUserLink(s, receiver, receiver_id);
    case 3:  // to me
      if (sender == nullptr) return std::nullopt;
      return ChatUserLink(s, sender, sender_id) + ToMark() + YouMark();
    default:
      return std::nullopt;
  }
}

// Private lines show ids, except on a line to me, where the user's setting decides.
std::optional<SafeHtml> THtmlFormat::PrivateChatParties(const Sources& s, const TUserInRoomInfo* sender,
                                                        const TUserInRoomInfo* receiver, int kind) {
  // Kinds 1 and 2 do not look at the options, so those private lines appear even before the
  // options are set.
  if (kind != 3) return ChatParties(s, sender, receiver, kind, true, true);
  if (!s.options) return std::nullopt;
  // Only the sender's flag matters here: for kind 3 the receiver is printed as the "you" mark, so
  // the last argument has no effect.
  return ChatParties(s, sender, receiver, kind, s.options->PrivateChatShowID(), true);
}

// ---------------------------------------------------------------------------
// Chat lines

SafeHtml THtmlFormat::FormatPublicChat(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                                       const SafeHtml& message, const FontStyle& font, int kind) const {
  const auto s = sources();
  // The id setting is read before the kind is looked at, so without the options no public line of
  // any kind appears.
  if (!s->options) return {};
  const bool with_id = s->options->PublicChatShowID();
  const auto who = ChatParties(*s, sender, receiver, kind, with_id, with_id);
  if (!who) return {};
  return Line(*who + SayMark() + GetHtmlInfo(message, font) + GetTimeHtml());
}

// Leaves the id rule to PrivateChatParties and puts the private picture in front, which a public
// line does not have.
SafeHtml THtmlFormat::FormatPrivateChat(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                                        const SafeHtml& message, const FontStyle& font, int kind) const {
  const auto s = sources();
  const auto who = PrivateChatParties(*s, sender, receiver, kind);
  if (!who) return {};
  return Line(GetImgHtml(*s, 1) + *who + SayMark() + GetHtmlInfo(message, font) + GetTimeHtml());
}

// Kind 1 is a line by another user and needs the record; kind 2 is by the local user and ignores
// it. Kind 3 gives the empty text, since the receiver is everybody. The id is not shown, so the
// options are not needed.
SafeHtml THtmlFormat::FonrmatPublicToAllChat(const TUserInRoomInfo* user, const SafeHtml& message,
                                             const FontStyle& font, int kind) const {
  const auto s = sources();
  SafeHtml who;
  switch (kind) {
    case 1:
      if (user == nullptr) return {};
      who = GetUserLinkHtml(*s, user, LinkColor());
      break;
    case 2:
      who = YouMark();
      break;
    default:
      return {};
  }
  return Line(who + ToMark() + EverybodyMark() + SayMark() + GetHtmlInfo(message, font) + GetTimeHtml());
}

SafeHtml THtmlFormat::FormatAutoReplyChat(const TUserInRoomInfo* user, const SafeHtml& message,
                                          const FontStyle& font, int kind) const {
  // An automatic reply is shown only as received by the local user, hence kind 3 alone.
  if (kind != 3 || user == nullptr) return {};
  const auto s = sources();
  return Line(Literal<u"[自动回复]">() + GetUserLinkHtml(*s, user, LinkColor()) + ToMark() + YouMark() +
              SayMark() + GetHtmlInfo(message, font) + GetTimeHtml());
}

SafeHtml THtmlFormat::FormatWelcomeChat(const SafeHtml& message, const FontStyle& font) const {
  const auto s = sources();
  return Line(GetImgHtml(*s, 1) + GetHtmlInfo(message, font) + GetTimeHtml());
}

namespace {

// A relayed message with its source: the message, a blank, then the room and
// the sender (plain names, escaped here).
SafeHtml RelayedText(const SafeHtml& message, const Plain& room_name, const Plain& sender_name,
                     std::int32_t sender_id) {
  // Room "R" and sender "a" with id 7 add "[转自转播间[R]的用户a(7)]". The callers pass the result through
  // GetHtmlInfo, so the source note takes the font of the message.
  return message + Blank() + Fill<u"[转自转播间[%s]的用户%s(%d)]">(room_name, sender_name, sender_id);
}

}  // namespace

// The sender comes only as a name and an id, with no record, so it cannot become a user link. Kind
// 1 links the receiver and leaves the sender to the source note; kind 3 writes the sender as plain
// text. Kind 2 falls to the default and gives nothing.
SafeHtml THtmlFormat::FormatTransPublicChat(const TUserInRoomInfo* receiver, const Plain& room_name,
                                            const Plain& sender_name, std::int32_t sender_id,
                                            const SafeHtml& message, const FontStyle& font, int kind) const {
  const auto s = sources();
  if (!s->options) return {};
  const bool with_id = s->options->PublicChatShowID();
  SafeHtml who;
  switch (kind) {
    case 1:
      if (receiver == nullptr) return {};
      who = Blank() + ToMark() + ChatUserLink(*s, receiver, with_id);
      break;
    case 3:
      // Both arms must be SafeHtml, so the bare name is escaped explicitly while Fill escapes it
      // in the other arm.
      who = (with_id ? Fill<u"%s(%d)">(sender_name, sender_id) : Escape(sender_name)) + ToMark() + YouMark();
      break;
    default:
      return {};
  }
  return Line(who + SayMark() + GetHtmlInfo(RelayedText(message, room_name, sender_name, sender_id), font) +
              GetTimeHtml());
}

SafeHtml THtmlFormat::FormatTransPrivateChat(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver,
                                             const Plain& room_name, const Plain& sender_name,
                                             std::int32_t sender_id, const SafeHtml& message,
                                             const FontStyle& font, int kind) const {
  // Needed before the call below, because PrivateChatParties would build a normal "from me" line
  // for kind 2.
  if (kind == 2) return {};  // a relayed line is never from me
  const auto s = sources();
  const auto who = PrivateChatParties(*s, sender, receiver, kind);
  if (!who) return {};
  return Line(GetImgHtml(*s, 1) + *who + SayMark() +
              GetHtmlInfo(RelayedText(message, room_name, sender_name, sender_id), font) + GetTimeHtml());
}

SafeHtml THtmlFormat::FormatAccliamHtml(const AcclaimArgs& args) const {
  // Both ends are valid: 0 and 100 pass, -1 and 101 give the empty text. The check runs before the
  // index reaches the list.
  if (args.acclaim_index < 0 || args.acclaim_index > 100) return {};
  const auto s = sources();
  if (!s->acclaims) return {};
  const auto who = ChatParties(*s, args.sender, args.receiver, args.kind, false, false);
  if (!who) return {};
  // The list supplies ready markup, so it is typed as ServiceHtml and has to pass the sanitizer
  // before it can join a line. List and policy come from one snapshot, so the permitted folders
  // include the folder this very list reported.
  const ServiceHtml acclaim(s->acclaims->AcclaimHtml(args.acclaim_index));
  return Line(*who + SayMark() + SanitizeServiceHtml(acclaim, s->service_policy));
}

// ---------------------------------------------------------------------------
// Notices and system texts

SafeHtml THtmlFormat::FormatRoomNoticeHtml(const TUserInRoomInfo* sender, const SafeHtml& notice,
                                           const FontStyle& font, bool is_hide) const {
  // A hidden sender is printed as the anonymous mark, so the record may then be missing; it is
  // required only when the name is shown.
  if (!is_hide && sender == nullptr) return {};
  const auto s = sources();
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s%s</div>">(
      GetImgHtml(*s, 13), GetHtmlInfo(notice, font),
      is_hide ? AnonymousMark14() : GetUserLinkWithIDHtml(*s, sender, LinkColor()), PublishMark(),
      GetTimeHtml());
}

SafeHtml THtmlFormat::FormatTransRoomNoticeHtml(const TUserInRoomInfo* sender, const SafeHtml& notice,
                                                const FontStyle& font, bool is_hide,
                                                const SafeHtml& tran_room_info) const {
  if (!is_hide && sender == nullptr) return {};
  const auto s = sources();
  // The room text takes the outer red font, while the notice keeps its own font through the inner
  // element that GetHtmlInfo writes.
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s<font style=\"font-size:14px; color:#ff0000; "
      u"font-family:宋体;\"> %s%s</font>%s%s%s</div>">(
      GetImgHtml(*s, 13), tran_room_info, GetHtmlInfo(notice, font),
      is_hide ? AnonymousMark14() : GetUserLinkWithIDHtml(*s, sender, LinkColor()), PublishMark(),
      GetTimeHtml());
}

// With room_id 0 the address and port are ignored. No time is added, unlike in the room notices.
SafeHtml THtmlFormat::FormatSysNoticeHtml(const SysNoticeArgs& args) const {
  const auto s = sources();
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s</div>">(
      GetImgHtml(*s, 3), GetHtmlInfo(args.text, args.font),
      args.room_id != 0
          ? GetNoticeFromRoom(args.room_id, Literal<u"【房间入口】">(), args.room_ip, args.room_port)
          : SafeHtml());
}

SafeHtml THtmlFormat::FormatRoomGongGaoHtml(const SafeHtml& msg) const {
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\"><font style=\"font-size:14px; color:#ff0000; "
      u"font-family:宋体;\">%s%s</font></div>">(GetImgHtml(*s, 2), msg);
}

// Uses no picture and no list, so it needs no snapshot.
SafeHtml THtmlFormat::FormatSysHtml(const SafeHtml& hint_info) const {
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\"><font style=\"font-size:12px; "
      u"color:#000000\">【系统提示】</font><font style=\"font-size:12px; color:#ff0000; font-family:宋体;\"> "
      u"%s</font></div>">(hint_info);
}

SafeHtml THtmlFormat::FormatTipHtml(const SafeHtml& tip_info) const {
  return TipLine(*sources(), tip_info);
}

SafeHtml THtmlFormat::TipLine(const Sources& s, const SafeHtml& tip_info) {
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s<font style=\"font-size:14px; font-family:宋体; "
      u"line-height:25pt; color:#ff0000\">%s</font></div>">(GetImgHtml(s, 7), tip_info);
}

// A missing user does not drop the line here: the link is empty and the tip text is still shown.
SafeHtml THtmlFormat::FormatTipHtml(const SafeHtml& tip_info, const TUserInRoomInfo* user) const {
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; font-family:宋体; "
      u"color:#ff0000; line-height:25pt;\">%s</font></div>">(
      GetImgHtml(*s, 7), GetUserLinkHtml(*s, user, LinkColor()), tip_info);
}

// ---------------------------------------------------------------------------
// Presence

SafeHtml THtmlFormat::FormatUserExitRoomHtml(const TUserInRoomInfo* user, bool /*is_out_time*/) const {
  // Name and id are written as plain text with no link or pictures, so nothing from the snapshot
  // is needed.
  if (user == nullptr) return {};
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\"><font style=\"font-size:14px; color:#0066cc; "
      u"font-family:宋体;\" >[%s(%d)]</font><font style=\"font-size:14px; "
      u"color:#333333\">静悄悄的离开...</font></div>">(Nick(*user), Id(*user));
}

SafeHtml THtmlFormat::FormatUserInRoomHtml(const TUserInRoomInfo* user) const {
  if (user == nullptr) return {};
  const auto s = sources();
  // GetGuizuTip would return the empty text without the level names; the check drops the whole
  // line instead of showing it without the title.
  if (!s->levels) return {};
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; "
      u"color:#333333\">正在房间happy呢！</font></div>">(GetGuizuTip(*s, Level(*user)),
                                                         GetUserLinkHtml(*s, user, LinkColor()));
}

SafeHtml THtmlFormat::FormatUserIPHtml(const TUserInRoomInfo* receiver, const Plain& ip,
                                       const Plain& local) const {
  if (receiver == nullptr) return {};
  const auto s = sources();
  // The location is trimmed as raw text and then wrapped in Plain, so escaping happens last.
  return Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s%s的IP信息: %s %s</div>">(
      GetImgHtml(*s, 7), GetUserLinkHtml(*s, receiver, LinkColor()), ip, Plain(TrimBlanks(local.str())));
}

SafeHtml THtmlFormat::FormatUserMoneyHtml(const TUserInRoomInfo* receiver, std::int64_t user_money) const {
  if (receiver == nullptr) return {};
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">的余额为：%d点</font></div>">(
      GetImgHtml(*s, 7), GetUserLinkHtml(*s, receiver, LinkColor()), user_money);
}

// Precondition: s.levels is set, since it is used without a check. FormatUserEnterRoomHtml makes
// sure of this before it reaches a line or banner with this link.
SafeHtml THtmlFormat::WelcomeLink(const Sources& s, const TUserInRoomInfo& user,
                                  const SafeHtml& color) const {
  // The greeting travels as one encoded segment, so that a "/", "#", "?" or
  // quote in a name cannot shift the link's segments or end the attribute.
  const Plain greeting(u"欢迎 " + user.NickName.str() + u" " + s.levels->UserLevelName(Level(user)) +
                       u" 进入本房间！");
  const Plain tick(link_ids_.NextText());
  return Fill<
      u"<a id=%swelcome href=\"http://param/Welcome/%s/%s\" style=text-decoration:none><font "
      u"style=\"font-size:14px; color:%s; font-family:宋体;\">欢迎!</font></a>">(
      tick, tick, LinkSegment(greeting), color);
}

// Needs the gift list, the base address and a known gift. If one is missing the result is empty,
// and the caller returns it as it is.
SafeHtml THtmlFormat::WeekStarBanner(const Sources& s, const TUserInRoomInfo& user) const {
  if (!s.gifts || s.week_star_base.empty()) return {};
  const std::int32_t gift_id = user.WeekGiftID.get();
  const std::optional<GiftEntry> gift = s.gifts->Gift(gift_id);
  if (!gift) return {};
  const int star = user.WeekStar.raw();
  // The gift name is escaped first, then a fixed suffix is added for 1, 2 or 3 weeks. Any other
  // value leaves the name alone.
  SafeHtml star_text = Escape(Plain(gift->name));
  if (star == 1) star_text += Literal<u"一周星">();
  if (star == 2) star_text += Literal<u"二周星">();
  if (star == 3) star_text += Literal<u"三周星">();
  // Gift 12 with star 2 gives the base followed by "12_2.gif". The star value goes in unchanged,
  // also when it has no suffix above.
  const SafeHtml background = Fill<u"%s%d_%d.gif">(Plain(s.week_star_base), gift_id, star);
  // The first placeholder, the left table cell, is filled with an empty text; the remaining
  // arguments follow the template from the background onwards.
  return Fill<
      u"<table width=\"800\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td><div "
      u"style=\"float:left\">%s</div></td><td><div style=\"MARGIN: 1px 0px; WIDTH: 520px; FONT-FAMILY: "
      u"arial;BACKGROUND: url(%s) no-repeat left center; HEIGHT: 110px; OVERFLOW: hidden; float:left\" "
      u"ass=car_in><div style=\"FILTER: glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; LINE-HEIGHT: "
      u"1.3; MARGIN-TOP: 42px; PADDING-LEFT: 210px;PADDING-RIGHT: 0px; HEIGHT: 25px; COLOR: #fff000; "
      u"FONT-SIZE: 14px; OVERFLOW: hidden;  PADDING-TOP: 0px;\"class=user> %s</div><div style=\"FILTER: "
      u"glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; LINE-HEIGHT: 27px; MARGIN-TOP: 0px; "
      u"PADDING-LEFT: 210px; PADDING-RIGHT: 0px; HEIGHT: 27px; COLOR: #fff000; FONT-SIZE: 12px; OVERFLOW: "
      u"hidden; PADDING-TOP: 0px;\" class=text>%s华丽登场，粉丝夹道。 %s</div></div></td></tr></table>">(
      SafeHtml(), background, GetUserLinkWithColorHtml(s, &user, YellowColor()), star_text,
      WelcomeLink(s, user, YellowColor()));
}

// The picture address and the name are looked up by the same id in the same catalog. Without a
// catalog the user's entrance gives the empty text.
SafeHtml THtmlFormat::CarBanner(const Sources& s, const TUserInRoomInfo& user) const {
  if (!s.cars) return {};
  const std::int32_t car_id = user.CarID.get();
  return Fill<
      u"<div style=\"MARGIN: 1px 0px; WIDTH: 520px; FONT-FAMILY: arial; BACKGROUND: url(%s) no-repeat left "
      u"center; HEIGHT: 120px; OVERFLOW: hidden\" ass=car_in> <div style=\"FILTER: "
      u"glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; LINE-HEIGHT: 1.3; MARGIN-TOP: 40px; "
      u"PADDING-LEFT: 226px; PADDING-RIGHT: 0px; HEIGHT: 25px; COLOR: #fff000; FONT-SIZE: 14px; OVERFLOW: "
      u"hidden;  PADDING-TOP: 0px;\" class=user>%s</div><div style=\"FILTER: glow(Color=ff0000,Strength=3); "
      u"PADDING-BOTTOM: 0px; LINE-HEIGHT: 27px; MARGIN-TOP: 15px; PADDING-LEFT: 150px; PADDING-RIGHT: 0px; "
      u"HEIGHT: 27px; COLOR: #fff000; FONT-SIZE: 12px; OVERFLOW: hidden; PADDING-TOP: 0px;\" "
      u"class=text>驾着<span style=\"FONT-SIZE: 14px;\">%s</span>带着激情闪亮登场,%s</div> </div>">(
      Plain(s.cars->CarURL(car_id)), GetUserLinkWithColorHtml(s, &user, YellowColor()),
      Plain(s.cars->CarName(car_id)), WelcomeLink(s, user, YellowColor()));
}

// The order of the cases is the priority: week star, then car, then level. A level 9 user with
// both a star and a car gets the week-star banner only.
SafeHtml THtmlFormat::FormatUserEnterRoomHtml(const TUserInRoomInfo* user) const {
  if (user == nullptr) return {};
  const auto s = sources();
  const int level = Level(*user);
  // Every line but the plain one carries a welcome link with the level name.
  if (level > 3 || user->WeekStar.raw() != 0 || user->CarID.get() != 0) {
    // Checked once for all the branches that need it, because WelcomeLink uses the level names
    // without a check.
    if (!s->levels) return {};
  }
  // The banner's result is final: if it is empty, nothing is shown, and neither the car nor the
  // level line takes its place.
  if (user->WeekStar.raw() != 0) return WeekStarBanner(*s, *user);
  if (user->CarID.get() != 0) return CarBanner(*s, *user);
  // Reached only without star and car. Levels up to 3, zero included, get a bare link without
  // pictures or welcome link, so this line works before the level names are set.
  if (level <= 3) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\"><a href=\"http://paramuser/%d\"><font "
        u"style=\"font-size:14px; color:#0066cc; font-family:宋体;\" >[%s]</font></a><font "
        u"style=\"font-size:14px; color:#333333\">来到本房间</font></div>">(Id(*user), Nick(*user));
  }
  // Levels 4 to 8 show the level name as bracketed text before the link.
  if (level <= 8) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">[%s]%s<font style=\"font-size:14px; "
        u"color:#333333\">来到本房间.</font> %s</div>">(Plain(s->levels->UserLevelName(level)),
                                                        GetUserLinkWithIDHtml(*s, user, LinkColor()),
                                                        WelcomeLink(*s, *user, RedColor()));
  }
  // Levels from 9 up show the title picture and name from GetGuizuTip in place of the bracketed
  // text.
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; "
      u"color:#333333\">来到本房间，帅呆了...</font> %s</div>">(GetGuizuTip(*s, level),
                                                                GetUserLinkWithIDHtml(*s, user, LinkColor()),
                                                                WelcomeLink(*s, *user, RedColor()));
}

}  // namespace html
