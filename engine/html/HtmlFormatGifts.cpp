// Gift lines, gifts sent and received, seals, the voice reward, horns,
// fireworks, bonus wins and the runway banner.

#include <algorithm>
#include <string>

#include "engine/html/ChatLink.h"
#include "engine/html/HtmlFormat.h"
#include "engine/html/HtmlPieces.h"

namespace html {

using namespace pieces;  // NOLINT: the shared pieces read as plain names here

namespace {

// Clamps a 128-bit value into the 64-bit range, so a result that is too large sticks at INT64_MAX,
// and one that is too small at INT64_MIN, instead of wrapping. Callers must do their arithmetic in
// __int128 before passing it in; clamping a value that has already wrapped in 64 bits would help
// nothing.
std::int64_t Saturate(__int128 v) {
  constexpr auto kMax = static_cast<__int128>(INT64_MAX);
  constexpr auto kMin = static_cast<__int128>(INT64_MIN);
  return static_cast<std::int64_t>(std::clamp(v, kMin, kMax));
}

// The worth of count gifts at price; peers and lists choose both, so the
// product saturates instead of overflowing.
std::int64_t Total(std::int64_t price, std::int64_t count) {
  // The cast has to come before the multiplication. Two 64-bit factors always fit in 128 bits, so
  // the product is exact until Saturate narrows it: 5,000,000,000 times 4,000,000,000 is 2e19,
  // above INT64_MAX (about 9.22e18), and comes back as INT64_MAX.
  return Saturate(static_cast<__int128>(price) * count);
}

// std::to_string yields only ASCII digits and a possible minus sign here, so widening char by char
// gives correct UTF-16.
std::u16string Decimal(std::int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Gives a number as markup for the templates that print an amount through a %s slot rather than
// %d.
SafeHtml DecimalHtml(std::int64_t v) {
  return Fill<u"%d">(v);
}

// Both variants are built once, on the first call, and live until the program ends, so the
// returned reference stays valid for callers.
const SafeHtml& SentWord(bool is_hide) {
  static const SafeHtml quiet = Grey(Literal<u"悄悄送给">());
  static const SafeHtml open = Grey(Literal<u"送给">());
  return is_hide ? quiet : open;
}

// The one template behind the records, roll and single-picture gift lines. Arguments fill the
// slots strictly by position, so a slot added or moved in the text needs the same change in the
// argument list. The unit is passed twice: once after the printed count and once after the
// received total.
SafeHtml GiftLine(const SafeHtml& tip, const SafeHtml& sender, const SafeHtml& receiver, std::int64_t count,
                  const SafeHtml& num_tip, const Plain& unit, const Plain& name, const SafeHtml& pictures,
                  std::int64_t all_count) {
  return Fill<
      u"<div style =\"margin:3px 0px 0px 0px;\">%s%s %s %s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\"> <font style=\"color:#ff0000\">%d</font>%s%s %s</font> %s，<font "
      u"style=\"font-size:14px; color:#333333; font-family:宋体;\">已收到<font "
      u"style=\"color:#ff0000\">%d</font>%s</font></div>">(
      tip, sender, Grey(Literal<u"送给">()), receiver, count, num_tip, unit, name, pictures, all_count, unit);
}

// GetNumTip reads 32-bit counts; larger counts have no tip.
int TipCount(std::int64_t count) {
  // A plain narrowing cast could turn a huge count into a small, believable one: 4294967297 would
  // become 1 and get the tip for 1. Mapping out-of-range values to 0 avoids that.
  return count > INT32_MAX || count < INT32_MIN ? 0 : static_cast<int>(count);
}

}  // namespace

// Repeats one gift picture count times within a cap. Zero and negative counts give empty markup,
// so the line then simply has no pictures.
SafeHtml THtmlFormat::GiftPictures(const Sources& s, std::int32_t gift_id, std::int64_t count) {
  // The clamp bounds the loop below as well as the look of the line: without it a very large count
  // would build markup of unbounded length.
  const std::int64_t shown = std::clamp<std::int64_t>(count, 0, kMaxPicturesPerLine);
  const SafeHtml picture = Fill<u"<img src=\"%s%d.gif\" align=\"absmiddle\"/>">(s.gift_img, gift_id);
  SafeHtml out;
  for (std::int64_t i = 0; i < shown; ++i) out += picture;
  return out;
}

// ---------------------------------------------------------------------------
// Gift lines

SafeHtml THtmlFormat::FormatGiveHtml(const GiveRecordsArgs& a) const {
  // Both records are needed for the line; with either one absent the result is empty markup, which
  // the caller must be ready to get.
  if (a.sender == nullptr || a.receiver == nullptr) return {};
  // Fetched once and passed on to the helpers, so the pieces of one line come from the same
  // sources object.
  const auto s = sources();
  const SafeHtml sender = a.is_hide ? AnonymousMark14() : GetUserLinkWithIDHtml(*s, a.sender, RedColor());
  // The two sides are hidden by different rules: the sender by the call's is_hide flag, the
  // receiver by the state of their own record. A hidden receiver still sees their own link,
  // because is_me overrides the mark.
  const SafeHtml receiver = IsHidden(*a.receiver) && !a.is_me
                                ? AnonymousMark14()
                                : GetUserLinkWithIDHtml(*s, a.receiver, RedColor());
  // The printed number and the tip use gift_count, while the number of pictures follows
  // show_count, so the two may differ on one line.
  return GiftLine(GetImgHtml(*s, 8), sender, receiver, a.gift_count, GetNumTip(a.gift_count), a.gift_unit,
                  a.gift_name, GiftPictures(*s, a.gift_id, a.show_count), a.all_count);
}

// Builds either one closing line or a run of lines with a rising total. There is no record to
// check for null, as the sender and receiver arrive as finished markup.
SafeHtml THtmlFormat::FormatGiveHtml(const GiveRollArgs& a) const {
  const auto s = sources();
  const SafeHtml tip = GetImgHtml(*s, 8);
  // gift_count is 64-bit in this form, so it goes through TipCount before GetNumTip; the records
  // form has a 32-bit count and calls GetNumTip directly.
  const SafeHtml num_tip = GetNumTip(TipCount(a.gift_count));
  // Lines of one roll differ only in their total, so the tip, number tip and pictures are built
  // once and reused by the lambda.
  const SafeHtml pictures = GiftPictures(*s, a.gift_id, a.show_count);
  auto line = [&](std::int64_t total) {
    return GiftLine(tip, a.sender, a.receiver, a.gift_count, num_tip, a.gift_unit, a.gift_name, pictures,
                    total);
  };
  // loop_count is ignored in this case: the result is one line, whatever its value.
  if (a.last) return line(a.all_count);
  // When the cap cuts a long roll, the oldest lines are the ones dropped, since n counts back from
  // the newest line. A loop_count of zero or less makes the loop below run no times and the result
  // empty.
  const std::int64_t lines = std::min(a.loop_count, kMaxRollLines);
  SafeHtml out;
  // Oldest first: the newest line shows the total so far.
  for (std::int64_t n = lines - 1; n >= 0; --n) {
    // Line n lies n steps before the newest, and each step is worth show_count gifts. With
    // all_count 100, show_count 10 and three lines, the totals are 80, 90 and 100. The product and
    // the subtraction are done in 128 bits and saturated at the end, so extreme inputs cannot
    // wrap.
    out += line(Saturate(static_cast<__int128>(a.all_count) - static_cast<__int128>(n) * a.show_count));
  }
  return out;
}

// Shows one picture whatever the count. Here a single flag, is_hide, covers both sides; the
// receiver's own hidden state is not consulted, unlike in the records form.
SafeHtml THtmlFormat::FormatOnlyGiveHtml(const OnlyGiveArgs& a) const {
  if (a.sender == nullptr || a.receiver == nullptr) return {};
  const auto s = sources();
  const SafeHtml sender = a.is_hide ? AnonymousMark14() : GetUserLinkHtml(*s, a.sender, LinkColor());
  const SafeHtml receiver = a.is_hide ? AnonymousMark14() : GetUserLinkHtml(*s, a.receiver, LinkColor());
  return GiftLine(GetImgHtml(*s, 8), sender, receiver, a.gift_count, GetNumTip(a.gift_count), a.gift_unit,
                  a.gift_name, GiftPictures(*s, a.gift_id, 1), a.all_count);
}

// ---------------------------------------------------------------------------
// Gifts sent and received

SafeHtml THtmlFormat::FormatSendHtml(const SendArgs& a) const {
  // The receiver is the only record involved, as the sending side is the local user and is written
  // with YouMark.
  if (a.receiver == nullptr) return {};
  const auto s = sources();
  // The worth is price times count through Total, so 30 gifts at 200 print 6000.
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">%d%s%s, 价值%s点！</font></div>">(
      GetImgHtml(*s, 9), YouMark(), SentWord(a.is_hide), GetUserLinkHtml(*s, a.receiver, LinkColor()),
      a.gift_count, a.gift_unit, a.gift_name, DecimalHtml(Total(a.gift_price, a.gift_count)));
}

SafeHtml THtmlFormat::FormatReceiveHtml(const ReceiveArgs& a) const {
  if (a.sender == nullptr) return {};
  const auto s = sources();
  // Computed once because it both decides on the thanks link and is printed in the line; the two
  // must agree.
  const std::int64_t total = Total(a.gift_price, a.gift_count);
  SafeHtml thanks;
  // The comparison is strict: a worth of 99999 gets no link and 100000 does, for example 100 gifts
  // at 1000. Below the limit thanks stays empty and its slot at the end of the line prints
  // nothing.
  if (total > 99999) {
    // The whole sentence is one segment: names and the unit are peer text.
    const std::u16string who = a.is_hide ? std::u16string(u"神秘人")
                                         : a.sender->NickName.str() + u"(" + Decimal(Id(*a.sender)) + u")";
    // Built as plain text and encoded once by LinkSegment as a whole. Joining pieces that were
    // encoded or turned into markup earlier would put that encoding into the sentence itself. For
    // a hidden sender, who holds the mark in place of the name and number.
    const Plain sentence(u" " + who + u" 送给 " + a.receiver.str() + u" " + Decimal(a.gift_count) +
                         a.gift_unit.str() + a.gift_name.str() + u" 价值" + Decimal(total) + u"点!");
    // Taken once and used twice, in the element id and in the link path, so that both carry the
    // same value. Calling NextText separately for each place would break that match. The id
    // attribute is unquoted, so the value must not contain spaces.
    const Plain tick(link_ids_.NextText());
    thanks = Fill<
        u"<a id=%sThanksGive href=\"http://param/ThanksGive/%s/%s\" style=text-decoration:none><font "
        u"style=\"font-size:14px; color:#ff0000; font-family:宋体;\">[答谢]</font></a>">(
        tick, tick, LinkSegment(sentence));
  }
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s %s %s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">%d%s%s,价值%s点！</font>%s</div>">(
      GetImgHtml(*s, 9), GetUserLinkHtml(*s, a.sender, LinkColor()), SentWord(a.is_hide), YouMark(),
      a.gift_count, a.gift_unit, a.gift_name, DecimalHtml(total), thanks);
}

// Works without a user record: the sender is described by the name, number and room name in the
// arguments, so there is no null case and a line is always returned.
SafeHtml THtmlFormat::FormatTransReceiveHtml(const TransReceiveArgs& a) const {
  const auto s = sources();
  // Hiding drops the room name along with the sender's name and number, leaving just the mark.
  const SafeHtml who = a.is_hide
                           ? Literal<u"神秘人">()
                           : Fill<u"[来自%s房间的用户[%s(%d)]]">(a.room_name, a.sender_name, a.sender_id);
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s %s %s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">%d%s%s,价值%s点！</font></div>">(
      GetImgHtml(*s, 9), who, SentWord(a.is_hide), YouMark(), a.gift_count, a.gift_unit, a.gift_name,
      DecimalHtml(Total(a.gift_price, a.gift_count)));
}

// The gift id is accepted but unused, so no gift picture appears. The counter word is fixed in the
// template, as the call has no unit argument.
SafeHtml THtmlFormat::FormatUserBatchSendGiftHtml(const TUserInRoomInfo* sender, std::int32_t /*gift_id*/,
                                                  std::int32_t gift_count, const Plain& gift_name,
                                                  bool is_hide) const {
  if (sender == nullptr) return {};
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s <font style=\"font-size:14px; color:#ff0000; "
      u"font-family:宋体;\">群刷了 %d个 %s</font></div>">(
      GetImgHtml(*s, 8), is_hide ? AnonymousMark14() : GetUserLinkWithIDHtml(*s, sender, LinkColor()),
      gift_count, gift_name);
}

// Maps codes 1 to 6 to their sentences. Another code leaves text empty, and the result is then a
// line with the tip picture and no words, not empty markup.
SafeHtml THtmlFormat::FormatSendErrorHtml(int error) const {
  SafeHtml text;
  switch (error) {
    case 1:
      text = Literal<u"您的余额不足，不能赠送，请充值。">();
      break;
    case 2:
      text = Literal<u"本房间禁止刷礼物。">();
      break;
    case 3:
      text = Literal<u"对方不在线，不能赠送。">();
      break;
    case 4:
      text = Literal<u"您发送的数量不正确，不能赠送。">();
      break;
    case 5:
      text = Literal<u"数据库错误，赠送失败。">();
      break;
    case 6:
      text = Literal<u"您的账户被冻结，不能赠送。">();
      break;
    default:
      break;
  }
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">%s</font></div>">(GetImgHtml(*s, 7), text);
}

// ---------------------------------------------------------------------------
// Seals and the voice reward

SafeHtml THtmlFormat::FormatGiveSealHtml(const TUserInRoomInfo* sender, std::int32_t seal_id,
                                         bool give) const {
  if (sender == nullptr) return {};
  const auto s = sources();
  // Taking a seal back names only the sender, so seal_id matters just for the giving branch.
  if (!give) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px; color:#333333; "
        u"font-family:宋体;\">取消了你的印章！</font></div>">(GetImgHtml(*s, 7),
                                                              GetUserLinkHtml(*s, sender, LinkColor()));
  }
  // The picture address is composed by an inner Fill and handed over as finished markup for the
  // src attribute; the outer template has a single slot for it.
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s%s%s<font style=\"font-size:14px; color:#333333; "
      u"font-family:宋体;\">鉴定为<img src=\"%s\" "
      u"align=\"absmiddle\"/>,选择印章道具，也给TA盖一个吧！</font></"
      u"div>">(GetImgHtml(*s, 7), YouMark(), Grey(Literal<u"被">()), GetUserLinkHtml(*s, sender, LinkColor()),
               Fill<u"%s%d.png">(s->seal_img, seal_id));
}

// The local user gets a sentence addressed to them without a link; for others the receiver is
// named by link. count is printed in brackets and does not affect the pictures, of which there is
// one.
SafeHtml THtmlFormat::FormatGiveVoiceHtml(const TUserInRoomInfo* receiver, std::int32_t count,
                                          bool is_me) const {
  if (receiver == nullptr) return {};
  const auto s = sources();
  const SafeHtml picture = GiftPictures(*s, 777, 1);
  if (is_me) {
    return Fill<
        u"<div style =\"margin:7px 0px 0px 0px;\">%s<font style=\"font-size:14px;color:#ff0000; "
        u"font-family:宋体;\"> "
        u"感谢您在房间为大家带来的精彩节目,房间赠送给您(%d)个%s幸运Zelmo！</font></div>">(GetImgHtml(*s, 7),
                                                                                          count, picture);
  }
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s<font style=\"font-size:14px;color:#ff0000; "
      u"font-family:宋体;\"> "
      u"感谢%s在房间为大家带来的精彩节目,房间赠送给TA(%d)个%s幸运Zelmo,欢迎大家踊跃排麦！</font></div>">(
      GetImgHtml(*s, 7), GetUserLinkWithIDHtml(*s, receiver, LinkColor()), count, picture);
}

// ---------------------------------------------------------------------------
// Horns

SafeHtml THtmlFormat::FormatSmallHornHtml(const HornArgs& a) const {
  // The small and large horns share HornLine and differ only in the tip picture and the heading
  // passed to it.
  return HornLine(a, 4,
                  Literal<u"<font style=\"font-size:12px; color:#ff0000; "
                          u"font-family:宋体;font-weight:bold;\">小喇叭：</font><br/>">());
}

SafeHtml THtmlFormat::FormatLargeHornHtml(const HornArgs& a) const {
  return HornLine(a, 5,
                  Literal<u"<font style=\"font-size:12px; color:#ff0000; "
                          u"font-family:宋体;font-weight:bold;\">大喇叭：</font><br/>">());
}

// The heading passed as kind already ends in a line break, so the message starts on its own row.
// The text is markup when it arrives and must not be escaped again; GetHtmlInfo combines it with
// the font. The room part depends only on room_id: zero leaves it out, though the line break
// before it remains.
SafeHtml THtmlFormat::HornLine(const HornArgs& a, int tip, const SafeHtml& kind) const {
  const auto s = sources();
  return Fill<u"<div style =\"margin:5px 0px 0px 0px;\">%s%s%s%s%s<br/>%s</div>">(
      GetImgHtml(*s, tip),
      a.is_hide ? AnonymousMark12()
                : GetHornUserHtml(*s, a.user_id, a.user_name, a.user_level, a.special_level),
      Literal<u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">发了个</font>">(), kind,
      GetHtmlInfo(a.text, a.font),
      a.room_id != 0 ? GetHornFromRoom(a.room_id, a.room_name, a.room_ip, a.room_port) : SafeHtml());
}

// The two sides are marked anonymous by different signals: the sender by is_hide, the receiver by
// a receiver_id of zero, as there is no separate flag for the receiver.
SafeHtml THtmlFormat::FormatGiftHornHtml(const GiftHornArgs& a) const {
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:5px 0px 0px 0px;\">%s%s<font style=\"font-size:12px;  "
      u"color:#000000;font-family:宋体;\">送给</font>%s<font style=\"font-size:12px;  "
      u"color:#000000;font-family:宋体;\">%d%s</font>%s</div>">(
      GetImgHtml(*s, 6),
      a.is_hide ? AnonymousMark12()
                : GetHornUserHtml(*s, a.user_id, a.user_name, a.user_level, a.user_special_level),
      a.receiver_id == 0
          ? AnonymousMark12()
          : GetHornUserHtml(*s, a.receiver_id, a.receiver_name, a.receiver_level, a.receiver_special_level),
      a.gift_count, a.gift_unit, a.gift_name);
}

// The room name and number are printed in any case; a room_id of zero removes only the link to
// enter the room.
SafeHtml THtmlFormat::FormatFireHornHtml(const FireHornArgs& a) const {
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:5px 0px 0px 0px;\"><font style=\"font-size:12px; color:#333333; "
      u"font-family:宋体;\">%s%s%s%s(<font color=red>%d</font>)%s%d%s</font><font style=\"font-size:12px; "
      u"color:#ff0000; font-family:宋体;\">%s!</font><br/>%s</div>">(
      GetImgHtml(*s, 6),
      a.is_hide ? AnonymousMark12()
                : GetHornUserHtml(*s, a.user_id, a.user_name, a.user_level, a.special_level),
      Literal<u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">在</font>">(), a.room_name,
      a.room_id, Literal<u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">放出了</font>">(),
      a.gift_count, a.gift_unit, a.gift_name,
      a.room_id != 0 ? GetFireFromRoom(a.room_id, a.room_ip, a.room_port, Literal<u"点击进入围观">())
                     : SafeHtml());
}

SafeHtml THtmlFormat::FormatBounsHornHtml(const BonusHornArgs& a) const {
  const auto s = sources();
  const SafeHtml congrats =
      Literal<u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">恭喜</font>">();
  const SafeHtml used =
      Literal<u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">使用</font>">();
  const SafeHtml user = a.is_hide
                            ? AnonymousMark12()
                            : GetHornUserHtml(*s, a.user_id, a.user_name, a.user_level, a.user_special_level);
  // A single win has its own wording and tip picture, without the number of wins. Any other count,
  // zero included, takes the form below.
  if (a.gift_count == 1) {
    return Fill<
        u"<div style =\"margin:5px 0px 0px 0px;\">%s %s%s %s<font style=\"font-size:12px; color:#000000; "
        u"font-family:宋体;font-weight:bold;\">%s</font><font style=\"font-size:12px; color:#000000; "
        u"font-family:宋体;\">获得500倍奖金，共<font style=\"font-size:12px; color:#ff0000; "
        u"font-family:宋体;\">%s</font>点！</font></div>">(
        GetImgHtml(*s, 10), congrats, user, used, a.gift_name, DecimalHtml(Total(a.gift_price, 500)));
  }
  // Multiplied fully in 128 bits and saturated once at the end. A 64-bit price times 500 times a
  // 32-bit count stays far inside that range. A price of 100 with 3 wins gives 150000, against
  // 50000 in the single form.
  const std::int64_t amount = Saturate(static_cast<__int128>(a.gift_price) * 500 * a.gift_count);
  return Fill<
      u"<div style =\"margin:5px 0px 0px 0px;\">%s %s%s%s<font style=\"font-size:12px; color:#000000; "
      u"font-family:宋体;font-weight:bold;\">%s</font><font style=\"font-size:12px; color:#000000; "
      u"font-family:宋体;\">，连中<font style=\"font-size:12px; color:#ff0000; "
      u"font-family:宋体;font-weight:bold;\">%d</font>次500倍，共获得奖金<font style=\"font-size:12px; "
      u"color:#ff0000; font-family:宋体;\">%s</font>点！</font></div>">(
      GetImgHtml(*s, 12), congrats, user, used, a.gift_name, a.gift_count, DecimalHtml(amount));
}

// The content is service markup, a different type from SafeHtml, and has to pass through
// SanitizeServiceHtml with the current policy before it can fill a slot.
SafeHtml THtmlFormat::FormatSysHornHtml(const ServiceHtml& content) const {
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:5px 0px 0px 0px;\">%s<font style=\"font-size:12px; font-family:宋体; "
      u"color:#ff0000\">%s</font></div>">(GetImgHtml(*s, 14),
                                          SanitizeServiceHtml(content, s->service_policy));
}

// Follows the same path as the system horn, with its own colour and tip picture; a change to how
// service content is handled belongs in both.
SafeHtml THtmlFormat::FormatGameHornHtml(const ServiceHtml& content) const {
  const auto s = sources();
  return Fill<
      u"<div style =\"margin:5px 0px 0px 0px;\">%s<font style=\"font-size:12px; font-family:宋体; "
      u"color:#0066CD\">%s</font></div>">(GetImgHtml(*s, 10),
                                          SanitizeServiceHtml(content, s->service_policy));
}

// ---------------------------------------------------------------------------
// Effects

SafeHtml THtmlFormat::FormatFireworkMoneyHtml(const FireworkMoneyArgs& a) const {
  // The sender record is required even when is_hide is set and the link would not be built, so a
  // missing record gives empty markup either way.
  if (a.sender == nullptr) return {};
  const auto s = sources();
  // Only type 1 is named as the large firework; every other value reads as the small one.
  return Fill<
      u"<div style =\"margin:7px 0px 0px 0px;\">%s%s<font style=\"font-size:14px;  "
      u"color:#000000;font-family:宋体;\">发送了%d个%s，您分到了%d点</font></div>">(
      GetImgHtml(*s, 7), a.is_hide ? AnonymousMark14() : GetUserLinkHtml(*s, a.sender, LinkColor()), a.count,
      a.type == 1 ? Literal<u"大烟花">() : Literal<u"小烟花">(), a.money);
}

SafeHtml THtmlFormat::FormatBounsInfoHtml(const BonusInfoArgs& a) const {
  const auto s = sources();
  // One sentence serves twice, as the visible text of the card and as the payload of the relay
  // link, so what is relayed matches what was shown. The two outside strings pass through
  // BalanceDirection separately before joining; the rest is fixed text and digits.
  const Plain summary(u"您使用" + BalanceDirection(a.gift_name.str()) + u"获得10倍奖" + Decimal(a.wins_10) +
                      u"次，50倍" + Decimal(a.wins_50) + u"次，500倍" + Decimal(a.wins_500) + u"次，共" +
                      BalanceDirection(a.bonus.str()) + u" 点 ！");
  // The same value must go into the element id and the link path, so it is taken once and reused.
  const Plain tick(link_ids_.NextText());
  // The view marks a relayed card done by id + "TranBouns".
  const SafeHtml relay = Fill<
      u"<a id=%sTranBouns href=\"http://param/TranBouns/%s/%s\" style=text-decoration:none><font "
      u"style=\"font-size:14px; color:#ff0000; font-family:宋体;\">转播</font></a>">(tick, tick,
                                                                                     LinkSegment(summary));
  // The three counters fill the card from left to right in the order 10, 50, 500, and must keep it
  // to line up with the background picture.
  return Fill<
      u"<div style=\"background:url('%s');clear:both;width:500px;height:51px;font-size:13px;padding-left:"
      u"2px; background-repeat: no-repeat;\"><div style=\"float:left; "
      u"height:12px;clear:both;padding-left:60px;margin-top:10px;\"><div style=\"float:left; "
      u"padding-left:25px;\"><font color=#FFFFFF size=3>x%d</font></div><div "
      u"style=\"float:left;padding-left:95px;\"><font color=#FFFFFF size=3>x%d</font></div><div "
      u"style=\"float:left;padding-left:95px;\"><font color=#FFFFFF size=3>x%d</font></div></div><div "
      u"style=\"float:left; clear:both;width:480px;margin-top:2px;\"> <font "
      u"color=#FFFFFF>%s</font><br/>%s</div></div>">(Fill<u"%sbonus.gif">(s->tip_img), a.wins_10, a.wins_50,
                                                     a.wins_500, summary, relay);
}

SafeHtml THtmlFormat::FormatRunwayHtml(const RunwayArgs& a) const {
  const auto s = sources();
  // The cap applies to the pictures alone; the banner text still prints the full gift_count. Zero
  // or negative counts give no pictures.
  const std::int64_t shown = std::clamp<std::int64_t>(a.gift_count, 0, kMaxPicturesPerLine);
  // Each picture carries a trailing space entity, which GiftPictures does not add, so the banner
  // repeats its own piece.
  const SafeHtml picture = Fill<u"<img src=\"%s%d.gif\" align=\"absmiddle\"/>&nbsp">(s->gift_img, a.gift_id);
  SafeHtml pictures;
  for (std::int64_t i = 0; i < shown; ++i) pictures += picture;
  const Plain hidden_name(u"神秘人");
  auto level_picture = [&](int level) {
    return Fill<u"<img src=\"%su_%d.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/>">(s->level_img,
                                                                                             level);
  };
  // A hidden side has its name replaced by the mark and its number by 0, and the two sides are
  // decided independently by is_hide and recv_is_hide. The template has many slots of similar
  // kind, so keep the arguments in exact slot order.
  const SafeHtml banner = Fill<
      u"<div align= \"center\">%s  %s<font color=#D90070 face=\"黑体\" size = 6>%s</font><font color=#7B3011 "
      u"face=\"黑体\" size = 6>(%d)</font><font size = 6 face=\"黑体\" "
      u"color=#7B3011>&nbsp;赠送给&nbsp;</font>%s<font color=#D90070 face=\"黑体\" size = 6>%s</font><font "
      u"color=#7B3011 face=\"黑体\" size = 6>(%d)</font><font face=\"黑体\" color=#7B3011  size = "
      u"6>%d%s</font><font color=#f80008 face=\"黑体\" size = 6>%s </font><font size = 5 face=\"黑体\" "
      u"color=#7B3011>%s%s(%d)</font><font size = "
      u"3>[%s]</font>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</div>">(
      pictures, level_picture(a.sender_level), a.is_hide ? hidden_name : a.sender_name,
      a.is_hide ? 0 : a.sender_id, level_picture(a.receiver_level),
      a.recv_is_hide ? hidden_name : a.receiver_name, a.recv_is_hide ? 0 : a.receiver_id, a.gift_count,
      a.gift_unit, a.gift_name, a.res_word, a.room_name, a.room_id, a.occur_time);
  // The scrolling wrapper goes on last, around the finished banner; it pauses while the pointer is
  // over it and resumes when the pointer leaves.
  return Fill<
      u"<marquee id=\"tc\" onmouseover=\"this.stop()\" onmouseout=\"this.start()\" "
      u"scrollamount=\"6\">%s</marquee>">(banner);
}

}  // namespace html
