/*
 * Describes formatter calls as a table of Operations and checks what they return for varied texts.
 * Build turns one Inputs into an Env and user records and runs an operation on them.
 * CheckStructure parses the result, compares its elements with a reference fragment and tests each
 * link's values against the Inputs. It works out the expected values again, so it must be given
 * the same Inputs as Build. Shown tells what text a slot's value should appear as.
 */
#include "tests/engine/html/Scenarios.h"

#include <string>

#include "engine/html/ChatLink.h"
#include "platform/Text.h"
#include "tests/engine/html/Entities.h"
#include "tests/engine/html/HtmlProbe.h"

namespace html_test {

using html::Plain;
using html::SafeHtml;

// The names are found by position, so they must follow the order of the Slot enum. A name too many
// does not compile, but one too few leaves a null pointer at the end.
const char* SlotName(Slot slot) {
  static const char* const kNames[kSlotCount] = {
      "SenderNick",  "ReceiverNick", "UserNick", "Message",   "TranRoomInfo", "FontName", "RoomName",
      "RelaySender", "Ip",           "Local",    "LevelName", "GiftName",     "CarName",  "GiftUnit",
      "PlainName",   "HornText",     "MicInfo",  "Word",      "Time",         "Topic",    "Greeting"};
  return kNames[static_cast<std::size_t>(slot)];
}

// Env reads an empty level, gift or car name as a request for its standard list, so the default is
// a real letter. With it, each level is called "a".
Inputs::Inputs() {
  text.fill(u"a");
}

namespace {

// The corpus's texts open direction controls and close none: an escaped
// piece ends with one closer for each, innermost first.
std::u16string DirectionClosed(std::u16string value) {
  std::u16string closers;
  for (const char16_t c : value) {
    // Embeddings and overrides end with U+202C. The two ranges leave out U+202C itself, which lies
    // between them. Inserting at the front reverses the order: U+202A followed by U+2067 gives the
    // closers U+2069, U+202C.
    if ((c >= 0x202A && c <= 0x202B) || (c >= 0x202D && c <= 0x202E)) closers.insert(closers.begin(), u'\u202C');
    // The three isolates end with U+2069 instead.
    if (c >= 0x2066 && c <= 0x2068) closers.insert(closers.begin(), u'\u2069');
  }
  return value + closers;
}

}  // namespace

std::u16string Shown(Slot slot, const std::u16string& value) {
  switch (slot) {
    case Slot::SenderNick:
    case Slot::ReceiverNick:
    case Slot::UserNick:
      // The value goes through the fixed-size type before the closers are counted, so an opening
      // control that the type drops gets no closer.
      return DirectionClosed(common::FixedU16<21>(value).str());
    case Slot::Local:
      // Trimming has to come first: once closers are added, blanks before them are no longer at
      // the end.
      return DirectionClosed(html::TrimBlanks(value));
    default:
      return DirectionClosed(value);
  }
}

// For parameters that take markup: the slot goes through the entity step first, so a "<" in it
// arrives as text.
SafeHtml Markup(const Inputs& in, Slot s) {
  return SafeHtml::FromEscaped(Entities(in[s]));
}
// For parameters that take plain text: the value is passed raw, without the entity step that
// Markup runs.
Plain P(const Inputs& in, Slot s) {
  return Plain(in[s]);
}
TSysFontStyle Font(const Inputs& in) {
  return MakeFont(in[Slot::FontName], in.font_size, in.font_color, in.bold, in.italic, in.underline);
}

// The ids are fixed because CheckStructure accepts user links to 2000, 2001 and 2002 only. Special
// and mng from the Inputs go to the receiver alone, and the third user starts at level 2.
Users MakeUsers(const Inputs& in) {
  Users u;
  u.sender = MakeUser({2000, in[Slot::SenderNick], in.sender_level, 0, 0});
  u.receiver = MakeUser({2002, in[Slot::ReceiverNick], in.receiver_level, in.special, in.mng});
  u.user = MakeUser({2001, in[Slot::UserNick], 2, 0, 0});
  return u;
}

namespace {

using S = Slot;

// Each entry holds a name, the slots that feed the call, and the call itself. The slots must match
// what the lambda and the Env lists really use. Loop variables are captured by value because the
// lambdas run long after the loops have ended.
std::vector<Operation> MakeOperations() {
  std::vector<Operation> ops;
  const std::vector<Slot> chat2{S::SenderNick, S::ReceiverNick, S::Message, S::FontName};
  for (int kind = 1; kind <= 3; ++kind) {
    ops.push_back(
        {"FormatPublicChat/" + std::to_string(kind), chat2, [kind](Env& e, const Inputs& in, Users& u) {
           return e.fmt.FormatPublicChat(&u.sender, &u.receiver, Markup(in, S::Message), Font(in), kind);
         }});
    ops.push_back(
        {"FormatPrivateChat/" + std::to_string(kind), chat2, [kind](Env& e, const Inputs& in, Users& u) {
           return e.fmt.FormatPrivateChat(&u.sender, &u.receiver, Markup(in, S::Message), Font(in), kind);
         }});
  }
  for (int kind = 1; kind <= 2; ++kind) {
    ops.push_back({"FonrmatPublicToAllChat/" + std::to_string(kind),
                   {S::UserNick, S::Message, S::FontName},
                   [kind](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FonrmatPublicToAllChat(&u.user, Markup(in, S::Message), Font(in), kind);
                   }});
  }
  ops.push_back(
      {"FormatAutoReplyChat", {S::UserNick, S::Message, S::FontName}, [](Env& e, const Inputs& in, Users& u) {
         return e.fmt.FormatAutoReplyChat(&u.user, Markup(in, S::Message), Font(in), 3);
       }});
  ops.push_back({"FormatWelcomeChat", {S::Message, S::FontName}, [](Env& e, const Inputs& in, Users&) {
                   return e.fmt.FormatWelcomeChat(Markup(in, S::Message), Font(in));
                 }});
  for (int kind : {1, 3}) {
    ops.push_back({"FormatTransPublicChat/" + std::to_string(kind),
                   {S::ReceiverNick, S::RoomName, S::RelaySender, S::Message, S::FontName},
                   [kind](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatTransPublicChat(&u.receiver, P(in, S::RoomName),
                                                        P(in, S::RelaySender), in.relay_id,
                                                        Markup(in, S::Message), Font(in), kind);
                   }});
    ops.push_back({"FormatTransPrivateChat/" + std::to_string(kind),
                   {S::SenderNick, S::ReceiverNick, S::RoomName, S::RelaySender, S::Message, S::FontName},
                   [kind](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatTransPrivateChat(&u.sender, &u.receiver, P(in, S::RoomName),
                                                         P(in, S::RelaySender), in.relay_id,
                                                         Markup(in, S::Message), Font(in), kind);
                   }});
  }
  for (bool hide : {false, true}) {
    const std::string h = hide ? "/hidden" : "";
    ops.push_back({"FormatRoomNoticeHtml" + h,
                   {S::SenderNick, S::Message, S::FontName},
                   [hide](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatRoomNoticeHtml(&u.sender, Markup(in, S::Message), Font(in), hide);
                   }});
    ops.push_back({"FormatTransRoomNoticeHtml" + h,
                   {S::SenderNick, S::Message, S::FontName, S::TranRoomInfo},
                   [hide](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatTransRoomNoticeHtml(&u.sender, Markup(in, S::Message), Font(in), hide,
                                                            Markup(in, S::TranRoomInfo));
                   }});
  }
  for (std::int32_t room : {0, 7}) {
    Operation op{"FormatSysNoticeHtml/" + std::to_string(room),
                 {S::Message, S::FontName},
                 [room](Env& e, const Inputs& in, Users&) {
                   return e.fmt.FormatSysNoticeHtml(
                       {Markup(in, S::Message), Font(in), room, in.room_ip, in.room_port});
                 }};
    // Kept beside the lambda's own copy so that CheckStructure knows which room number to expect
    // in a RoomID link.
    op.room_id = room;
    ops.push_back(op);
  }
  ops.push_back({"FormatRoomGongGaoHtml", {S::Message}, [](Env& e, const Inputs& in, Users&) {
                   return e.fmt.FormatRoomGongGaoHtml(Markup(in, S::Message));
                 }});
  ops.push_back({"FormatSysHtml", {S::Message}, [](Env& e, const Inputs& in, Users&) {
                   return e.fmt.FormatSysHtml(Markup(in, S::Message));
                 }});
  ops.push_back({"FormatTipHtml", {S::Message}, [](Env& e, const Inputs& in, Users&) {
                   return e.fmt.FormatTipHtml(Markup(in, S::Message));
                 }});
  ops.push_back({"FormatTipHtml/user", {S::Message, S::UserNick}, [](Env& e, const Inputs& in, Users& u) {
                   return e.fmt.FormatTipHtml(Markup(in, S::Message), &u.user);
                 }});
  ops.push_back({"FormatUserExitRoomHtml", {S::UserNick}, [](Env& e, const Inputs&, Users& u) {
                   return e.fmt.FormatUserExitRoomHtml(&u.user, false);
                 }});
  // LevelName is listed although the lambda does not read it: the text reaches the formatter
  // through the level list that Build puts in the Env. GiftName and CarName below work the same
  // way.
  ops.push_back({"FormatUserInRoomHtml", {S::UserNick, S::LevelName}, [](Env& e, const Inputs&, Users& u) {
                   return e.fmt.FormatUserInRoomHtml(&u.user);
                 }});
  ops.push_back({"FormatUserIPHtml", {S::UserNick, S::Ip, S::Local}, [](Env& e, const Inputs& in, Users& u) {
                   return e.fmt.FormatUserIPHtml(&u.user, P(in, S::Ip), P(in, S::Local));
                 }});
  ops.push_back({"FormatUserMoneyHtml", {S::UserNick}, [](Env& e, const Inputs& in, Users& u) {
                   return e.fmt.FormatUserMoneyHtml(&u.user, in.money);
                 }});
  // One user entering the room: the three numbers are written over the user record, and welcome
  // tells whether a Welcome link may appear.
  struct Entering {
    const char* name;
    int level, week_star, car;
    std::vector<Slot> slots;
    bool welcome;
  };
  // The rows differ in which names they use. Level 3 lists only the nick and expects no Welcome
  // link. The weekstar row has car 15 as well, yet lists GiftName and not CarName; the car row,
  // with week_star 0, lists CarName.
  const std::vector<Entering> entering{
      {"FormatUserEnterRoomHtml/level3", 3, 0, 0, {S::UserNick}, false},
      {"FormatUserEnterRoomHtml/level4", 4, 0, 0, {S::UserNick, S::LevelName}, true},
      {"FormatUserEnterRoomHtml/level9", 9, 0, 0, {S::UserNick, S::LevelName}, true},
      {"FormatUserEnterRoomHtml/weekstar", 5, 2, 15, {S::UserNick, S::LevelName, S::GiftName}, true},
      {"FormatUserEnterRoomHtml/car", 5, 0, 15, {S::UserNick, S::LevelName, S::CarName}, true},
  };
  for (const Entering& en : entering) {
    Operation op{en.name, en.slots, [en](Env& e, const Inputs&, Users& u) {
                   // These edits change the records made for this one Build call. CheckStructure
                   // makes its own records, so there this user still has level 2 and no car; its
                   // Welcome check reads only the nick.
                   u.user.UserLevel.set_raw(static_cast<std::uint8_t>(en.level));
                   u.user.WeekStar.set_raw(static_cast<std::uint8_t>(en.week_star));
                   // Gift 10, like car 15 in the rows, is the entry whose name Env takes from the
                   // Inputs.
                   u.user.WeekGiftID = 10;
                   u.user.CarID = en.car;
                   return e.fmt.FormatUserEnterRoomHtml(&u.user);
                 }};
    // A pointer to member, so the check can pick the same user out of its own Users.
    if (en.welcome) op.welcome_user = &Users::user;
    ops.push_back(op);
  }
  return ops;
}

std::string Utf8(const std::u16string& s) {
  return platform::to_utf8(s);
}

}  // namespace

// Built on the first call and kept until the program ends, so references to it and its elements
// stay valid.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = MakeOperations();
  return ops;
}

// The entries of Operations come first and keep their positions; the economy ones follow.
const std::vector<Operation>& AllOperations() {
  static const std::vector<Operation> ops = [] {
    std::vector<Operation> all = Operations();
    const auto& more = EconomyOperations();
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }();
  return ops;
}

// A new Env for each call restarts the link ids, so two builds of the same operation number their
// links alike.
html::SafeHtml Build(const Operation& op, const Inputs& in) {
  Env env(in[S::LevelName], in[S::GiftName], in[S::CarName], in.public_id, in.private_id);
  Users users = MakeUsers(in);
  return op.run(env, in, users);
}

// Returns an empty string when all is well, otherwise the first problem found. The reference
// should come from the same operation with harmless texts; only its element and attribute names
// count, not its values.
std::string CheckStructure(const Operation& op, const Inputs& in, const html::SafeHtml& fragment,
                           const html::SafeHtml& reference) {
  const Parsed got = ParseFragment(fragment.str());
  const Parsed want = ParseFragment(reference.str());
  if (!got.ok || !want.ok) return "fragment does not parse";
  // Equal skeletons mean that no text turned into markup. A nick whose tag got through unescaped
  // would add an entry such as "b() ".
  if (got.skeleton != want.skeleton) {
    return "skeleton\n  got:  " + got.skeleton + "\n  want: " + want.skeleton +
           "\n  fragment: " + Utf8(fragment.str());
  }
  const Users users = MakeUsers(in);
  for (const Anchor& a : got.anchors) {
    if (a.href.empty()) return "anchor without href";
    const auto link = chat_link::ParseParamLink(platform::from_utf8(a.href));
    if (!link) return "not a pseudo link: " + a.href;
    if (link->is_user_link()) {
      // Only membership in the three fixture ids is tested, not which of the users this link
      // should name.
      const std::string id = Utf8(link->segments.at(0));
      if (id != "2000" && id != "2001" && id != "2002") return "user link to " + id;
      continue;
    }
    if (link->action == u"RoomID") {
      // The count is tested before the segments are indexed below.
      if (link->segments.size() != 3)
        return "RoomID link with " + std::to_string(link->segments.size()) + " segments";
      // The cast makes the expected address number signed, so 4294967295 is looked for as -1.
      const std::string want_values = std::to_string(op.room_id) + "/" +
                                      std::to_string(static_cast<std::int32_t>(in.room_ip)) + "/" +
                                      std::to_string(in.room_port);
      const std::string got_values =
          Utf8(link->segments[0]) + "/" + Utf8(link->segments[1]) + "/" + Utf8(link->segments[2]);
      if (got_values != want_values) return "RoomID values " + got_values + " want " + want_values;
    } else if (link->action == u"Welcome") {
      if (link->segments.size() != 2)
        return "Welcome link with " + std::to_string(link->segments.size()) + " segments";
      if (op.welcome_user == nullptr) return "unexpected Welcome link";
      // The element id must be the first segment plus "welcome": segment "1000" goes with id
      // "1000welcome".
      if (Utf8(link->segments[0]) + "welcome" != a.id) return "Welcome id " + a.id + " vs segment";
      // The nick is read back from the record, so any shortening there is already in the expected
      // text. Unlike Shown, no direction closers are added for the link.
      const std::u16string nick = (users.*op.welcome_user).NickName.str();
      // Lone surrogates travel as U+FFFD.
      const std::u16string want = platform::from_utf8(
          platform::to_utf8(u"欢迎 " + nick + u" " + in[S::LevelName] + u" 进入本房间！"));
      // LevelName can be expected directly because Env gives it to each level, which holds only
      // while that slot is not empty.
      if (link->segments[1] != want) return "Welcome text " + Utf8(link->segments[1]) + " want " + Utf8(want);
    } else if (op.link_check && link->action == op.link_action) {
      // An operation can bring its own check for one further action; an empty answer means the
      // link is right. Without a check the link falls through to the unknown action below.
      const std::string problem = op.link_check(in, users, link->segments, a.id);
      if (!problem.empty()) return Utf8(link->action) + ": " + problem;
    } else {
      return "unknown action " + Utf8(link->action);
    }
  }
  return {};
}

}  // namespace html_test
