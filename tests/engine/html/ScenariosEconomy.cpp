// The operations of the gift, horn, effect, acclaim, mic, administration,
// envelope and app fragments, with their text slots and link checks.

#include <string>

#include "platform/Text.h"
#include "tests/engine/html/Scenarios.h"

namespace html_test {

namespace {

using html::Plain;
using html::SafeHtml;
using S = Slot;
using Segments = std::vector<std::u16string>;

// Link keywords are kept as UTF-8 std::string so they can be joined into messages and element ids;
// this widens one for Operation::link_action, which is UTF-16.
std::u16string Text(const std::string& s) {
  return platform::from_utf8(s);
}
// Lone surrogates travel as U+FFFD.
std::u16string AsSent(const std::u16string& s) {
  // The round trip through UTF-8 changes only text that UTF-8 cannot carry. Expect applies it to
  // the wanted side alone, because the segments it is given have already been through the link.
  // Without it, a slot holding an unpaired surrogate would be reported as a mismatch.
  return platform::from_utf8(platform::to_utf8(s));
}
// Every link check reports its failure as a std::string, so UTF-16 segments are narrowed here both
// for messages and for comparing with narrow literals.
std::string Utf8(const std::u16string& s) {
  return platform::to_utf8(s);
}

// The segments after the link id must be `want`, and the element id the link
// id followed by the keyword.
std::string Expect(const Segments& got, const std::string& element_id, const std::string& keyword,
                   const Segments& want) {
  // The count is tested first because the lines below index got without bounds checks. The extra
  // one is the link id: a want of {"6", "9"} needs three segments. An empty got can never pass, so
  // got[0] is valid from here on.
  if (got.size() != want.size() + 1) return std::to_string(got.size()) + " segments";
  // For link id "321" and keyword "AskHongBao" the element id has to be "321AskHongBao". The link
  // id itself is not compared with a fixed value here; a check that knows the value tests it
  // before calling.
  if (Utf8(got[0]) + keyword != element_id)
    return "element id " + element_id + " for link id " + Utf8(got[0]);
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The offset of one skips the link id. The first segment that differs ends the check, so a
    // message names one segment even when several are wrong.
    if (got[i + 1] != AsSent(want[i])) return "segment " + Utf8(got[i + 1]) + " want " + Utf8(want[i]);
  }
  // Empty text means that everything matched, as Operation::link_check requires.
  return {};
}

// Sets only the three parts that each operation here has. The room id stays 0, and the link action
// and link check stay empty; an operation with a room link or an action link sets them on the
// returned object before it is pushed, since the list receives a copy.
Operation Op(std::string name, std::vector<Slot> slots,
             std::function<SafeHtml(Env&, const Inputs&, Users&)> run) {
  Operation op;
  op.name = std::move(name);
  op.slots = std::move(slots);
  op.run = std::move(run);
  return op;
}

// Gift and voice lines. Nick slots have no P() call in the lambdas: their text reaches the
// formatter through the Users records, which are built from the same inputs. The other text slots
// are read from the inputs when the operation runs, so one operation can be run again with
// different texts.
void AddGifts(std::vector<Operation>& ops) {
  ops.push_back(Op("FormatGiveHtml/records", {S::SenderNick, S::ReceiverNick, S::GiftName, S::GiftUnit},
                   [](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatGiveHtml(html::GiveRecordsArgs{&u.sender, &u.receiver, 10, 521, 3,
                                                                       P(in, S::GiftName), P(in, S::GiftUnit),
                                                                       in.money, false, false});
                   }));
  // The roll form takes the two users as finished link markup instead of records, so the links are
  // built first, by the same formatter and with the same colour. The nick slots are therefore
  // filled inside those links.
  ops.push_back(Op("FormatGiveHtml/roll", {S::SenderNick, S::ReceiverNick, S::GiftName, S::GiftUnit},
                   [](Env& e, const Inputs& in, Users& u) {
                     const auto color = html::THtmlFormat::LinkColor();
                     return e.fmt.FormatGiveHtml(html::GiveRollArgs{
                         e.fmt.GetUserLinkWithIDHtml(&u.sender, color),
                         e.fmt.GetUserLinkWithIDHtml(&u.receiver, color), 10, 30, 10, P(in, S::GiftName),
                         P(in, S::GiftUnit), 30, false, false, false, 3});
                   }));
  ops.push_back(Op("FormatOnlyGiveHtml", {S::SenderNick, S::ReceiverNick, S::GiftName, S::GiftUnit},
                   [](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatOnlyGiveHtml(
                         {&u.sender, &u.receiver, 10, 1, P(in, S::GiftName), P(in, S::GiftUnit), 7, false});
                   }));
  ops.push_back(Op("FormatSendHtml", {S::ReceiverNick, S::GiftName, S::GiftUnit},
                   [](Env& e, const Inputs& in, Users& u) {
                     return e.fmt.FormatSendHtml(
                         {&u.receiver, 10, 2, P(in, S::GiftName), P(in, S::GiftUnit), in.money, false});
                   }));
  // Held in a local because its link fields must be set before the copy goes into the list.
  Operation receive =
      Op("FormatReceiveHtml", {S::PlainName, S::SenderNick, S::GiftName, S::GiftUnit},
         [](Env& e, const Inputs& in, Users& u) {
           return e.fmt.FormatReceiveHtml({P(in, S::PlainName), &u.sender, 10, 1, P(in, S::GiftName),
                                           P(in, S::GiftUnit), 100000, false});
         });
  receive.link_action = u"ThanksGive";
  // The link carries a whole thank-you sentence as one segment. The count 1, the price 100000 and
  // the sender id 2000 repeat what run passes, so change them together. With every slot "a" the
  // segment is " a(2000) 送给 a 1aa 价值100000点!". The nick is read from the sender's record and not
  // from the slot, because the record may hold a shortened nick.
  receive.link_check = [](const Inputs& in, const Users& u, const Segments& got, const std::string& id) {
    return Expect(got, id, "ThanksGive",
                  {u" " + u.sender.NickName.str() + u"(2000) 送给 " + in[S::PlainName] + u" 1" +
                   in[S::GiftUnit] + in[S::GiftName] + u" 价值100000点!"});
  };
  ops.push_back(receive);
  // The first name is the fixed text "me" and so is no slot; only the texts taken from the inputs
  // are listed.
  ops.push_back(Op("FormatTransReceiveHtml", {S::PlainName, S::RoomName, S::GiftName, S::GiftUnit},
                   [](Env& e, const Inputs& in, Users&) {
                     return e.fmt.FormatTransReceiveHtml({Plain(u"me"), 5, P(in, S::PlainName), 9,
                                                          P(in, S::RoomName), 10, 2, P(in, S::GiftName),
                                                          P(in, S::GiftUnit), 3, false});
                   }));
  ops.push_back(
      Op("FormatUserBatchSendGiftHtml", {S::SenderNick, S::GiftName}, [](Env& e, const Inputs& in, Users& u) {
        return e.fmt.FormatUserBatchSendGiftHtml(&u.sender, 10, 30, P(in, S::GiftName), false);
      }));
  ops.push_back(Op("FormatGiveSealHtml", {S::SenderNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatGiveSealHtml(&u.sender, 3, true);
  }));
  ops.push_back(Op("FormatGiveVoiceHtml", {S::ReceiverNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatGiveVoiceHtml(&u.receiver, 3, false);
  }));
}

void AddHorns(std::vector<Operation>& ops) {
  // Both horn sizes take the same arguments, so one body serves both. The flag is captured by
  // value because the lambda is stored in the list and runs long after the loop variable is gone.
  for (bool large : {false, true}) {
    Operation op =
        Op(large ? "FormatLargeHornHtml" : "FormatSmallHornHtml",
           {S::PlainName, S::HornText, S::FontName, S::RoomName}, [large](Env& e, const Inputs& in, Users&) {
             // The horn text goes through Markup while the names go through P: the formatter takes
             // the message as finished markup and escapes plain names itself. The font slot enters
             // through Font, together with the size and colour from the inputs.
             const html::HornArgs a{7,
                                    P(in, S::PlainName),
                                    5,
                                    1,
                                    Markup(in, S::HornText),
                                    Font(in),
                                    7,
                                    P(in, S::RoomName),
                                    in.room_ip,
                                    in.room_port,
                                    false};
             return large ? e.fmt.FormatLargeHornHtml(a) : e.fmt.FormatSmallHornHtml(a);
           });
    // Has to equal the room id given next to the room name in the arguments above; leaving it 0
    // would declare that the fragment has no room link.
    op.room_id = 7;
    ops.push_back(op);
  }
  ops.push_back(Op("FormatGiftHornHtml", {S::PlainName, S::RelaySender, S::GiftName, S::GiftUnit},
                   [](Env& e, const Inputs& in, Users&) {
                     return e.fmt.FormatGiftHornHtml({7, 8, P(in, S::PlainName), P(in, S::RelaySender), 5, 9,
                                                      0, 1, P(in, S::GiftName), P(in, S::GiftUnit), 3,
                                                      false});
                   }));
  // Like the two text horns, this one ends in a room link, so it also needs a room id that agrees
  // with its arguments.
  Operation fire = Op(
      "FormatFireHornHtml", {S::PlainName, S::RoomName, S::GiftName, S::GiftUnit},
      [](Env& e, const Inputs& in, Users&) {
        return e.fmt.FormatFireHornHtml({7, P(in, S::PlainName), 5, 0, P(in, S::GiftName), P(in, S::GiftUnit),
                                         2, 7, P(in, S::RoomName), in.room_ip, in.room_port, false});
      });
  fire.room_id = 7;
  ops.push_back(fire);
  // The count becomes part of the operation name, so the two variants can be told apart when one
  // of them fails.
  for (int count : {1, 3}) {
    ops.push_back(Op("FormatBounsHornHtml/" + std::to_string(count), {S::PlainName, S::GiftName},
                     [count](Env& e, const Inputs& in, Users&) {
                       return e.fmt.FormatBounsHornHtml(
                           {7, 5, 1, P(in, S::PlainName), P(in, S::GiftName), in.money, false, count});
                     }));
  }
}

void AddEffects(std::vector<Operation>& ops) {
  ops.push_back(Op("FormatFireworkMoneyHtml", {S::SenderNick}, [](Env& e, const Inputs& in, Users& u) {
    return e.fmt.FormatFireworkMoneyHtml({&u.sender, 1, in.money, 2, false});
  }));
  // The numbers 1, 2 and 3 are deliberately different: they reappear in the link text below, so a
  // formatter that swapped two of them would fail the check.
  Operation bonus = Op("FormatBounsInfoHtml", {S::GiftName, S::Word}, [](Env& e, const Inputs& in, Users&) {
    return e.fmt.FormatBounsInfoHtml({1, 2, 3, P(in, S::GiftName), P(in, S::Word)});
  });
  bonus.link_action = u"TranBouns";
  // Both slots end up inside one segment, so the expected sentence has to be rebuilt around them.
  // With both slots "a" it is "您使用a获得10倍奖1次，50倍2次，500倍3次，共a 点 ！", where 1, 2 and 3 are the first
  // arguments of run.
  bonus.link_check = [](const Inputs& in, const Users&, const Segments& got, const std::string& id) {
    return Expect(
        got, id, "TranBouns",
        // Each piece keeps its direction controls to itself.
        {u"您使用" + html::BalanceDirection(in[S::GiftName]) + u"获得10倍奖1次，50倍2次，500倍3次，共" +
         html::BalanceDirection(in[S::Word]) + u" 点 ！"});
  };
  ops.push_back(bonus);
  ops.push_back(Op("FormatRunwayHtml",
                   {S::PlainName, S::RelaySender, S::GiftName, S::GiftUnit, S::Word, S::Time, S::RoomName},
                   [](Env& e, const Inputs& in, Users&) {
                     return e.fmt.FormatRunwayHtml({5, P(in, S::PlainName), 4, 6, P(in, S::RelaySender), 7,
                                                    10, P(in, S::GiftName), P(in, S::GiftUnit), 100000,
                                                    P(in, S::Word), P(in, S::Time), P(in, S::RoomName), 88,
                                                    false, false});
                   }));
  // One operation for each kind from 1 to 3. The kind is captured by value, as the loop variable
  // ends before the operation runs.
  for (int kind = 1; kind <= 3; ++kind) {
    ops.push_back(Op("FormatAccliamHtml/" + std::to_string(kind), {S::SenderNick, S::ReceiverNick},
                     [kind](Env& e, const Inputs&, Users& u) {
                       return e.fmt.FormatAccliamHtml({&u.sender, &u.receiver, kind, 1});
                     }));
  }
}

void AddMics(std::vector<Operation>& ops) {
  for (bool p2p : {false, true}) {
    // One keyword feeds both the link action and the element id check, so the two cannot drift
    // apart for these microphone requests.
    const std::string keyword = p2p ? "AskP2P" : "AskMic";
    Operation op =
        Op(p2p ? "FormatAskP2PMicHtml" : "FormatAskAcceptMicHtml", {S::SenderNick},
           [p2p](Env& e, const Inputs&, Users& u) {
             return p2p ? e.fmt.FormatAskP2PMicHtml(&u.sender) : e.fmt.FormatAskAcceptMicHtml(&u.sender);
           });
    op.link_action = Text(keyword);
    // The same check serves the accepting and the refusing link, which differ only in their first
    // segment after the link id.
    op.link_check = [keyword](const Inputs&, const Users&, const Segments& got, const std::string& id) {
      // A link with no answer segment yields an empty answer and is rejected by the next line, so
      // got[1] exists when Expect is called.
      const std::string answer = got.size() > 1 ? Utf8(got[1]) : "";
      if (answer != "1" && answer != "0") return "answer " + answer;
      // The answer was validated above and is passed back as its own expected value, so Expect
      // really tests the count, the user id and the element id. Segments "x", "1", "2000" with
      // element id "xAskMic" pass; an answer of "2" never gets this far.
      return Expect(got, id, keyword, {got[1], u"2000"});
    };
    ops.push_back(op);
  }
  ops.push_back(Op("FormatWaitP2PMicHtml", {S::ReceiverNick},
                   [](Env& e, const Inputs&, Users& u) { return e.fmt.FormatWaitP2PMicHtml(&u.receiver); }));
  ops.push_back(Op("FormatP2PMicReqAnsHtml", {S::ReceiverNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatP2PMicReqAnsHtml(&u.receiver, true, 0);
  }));
  Operation priv = Op("FormatPrivateMicHtml", {S::SenderNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatPrivateMicHtml(&u.sender, 4);
  });
  // The keyword is compared letter by letter, so its spelling has to stay the same here and in the
  // check below.
  priv.link_action = u"PrivatekMic";
  priv.link_check = [](const Inputs&, const Users&, const Segments& got, const std::string& id) {
    return Expect(got, id, "PrivatekMic", {u"2000"});
  };
  ops.push_back(priv);
  ops.push_back(Op("FormatPublicMicTip", {S::UserNick},
                   [](Env& e, const Inputs&, Users& u) { return e.fmt.FormatPublicMicTip(&u.user); }));
  ops.push_back(Op("FormatUserUpPublicMicTip", {S::UserNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatUserUpPublicMicTip(&u.user, 2);
  }));
  for (int type : {0, 2}) {
    ops.push_back(Op("FormatPublicMicSetTip/" + std::to_string(type), {S::SenderNick, S::ReceiverNick},
                     [type](Env& e, const Inputs&, Users& u) {
                       return e.fmt.FormatPublicMicSetTip({&u.sender, &u.receiver, type, true, false, 1});
                     }));
  }
  // Each type from 0 to 4 is a separate operation, so a difference in one wording is reported
  // under its own name.
  for (int type = 0; type <= 4; ++type) {
    ops.push_back(Op("FormatMicSetHtml/" + std::to_string(type), {S::SenderNick, S::ReceiverNick},
                     [type](Env& e, const Inputs&, Users& u) {
                       return e.fmt.FormatMicSetHtml({&u.sender, &u.receiver, type, 2});
                     }));
  }
  // The microphone text is passed as markup, unlike the nick, which travels in the sender's
  // record.
  ops.push_back(
      Op("FormatMicOrderBroadHtml", {S::MicInfo, S::SenderNick}, [](Env& e, const Inputs& in, Users& u) {
        return e.fmt.FormatMicOrderBroadHtml(Markup(in, S::MicInfo), &u.sender);
      }));
}

void AddManagement(std::vector<Operation>& ops) {
  // Op takes its slots by value, so every operation owns a copy and this local list may end with
  // the function.
  const std::vector<Slot> both{S::SenderNick, S::ReceiverNick};
  for (int type = 0; type <= 3; ++type) {
    ops.push_back(
        Op("FormatManageUserHtml/" + std::to_string(type), both, [type](Env& e, const Inputs&, Users& u) {
          return e.fmt.FormatManageUserHtml({&u.sender, &u.receiver, type, false});
        }));
  }
  ops.push_back(Op("FormatKickUserHtml", both, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatKickUserHtml(&u.sender, &u.receiver, 0);
  }));
  // The sender is still passed, but with 10 as the last argument only the receiver's nick is
  // listed as a slot. Slots name the texts a fragment shows, not everything the call receives.
  ops.push_back(Op("FormatKickUserHtml/full", {S::ReceiverNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatKickUserHtml(&u.sender, &u.receiver, 10);
  }));
  ops.push_back(Op("FormatSetUserSpeakHtml", both, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatSetUserSpeakHtml({&u.sender, &u.receiver, false, false});
  }));
  ops.push_back(Op("FormatChangeRoomStateHtml", {S::SenderNick}, [](Env& e, const Inputs&, Users& u) {
    return e.fmt.FormatChangeRoomStateHtml(&u.sender);
  }));
}

void AddEnvelopesAndApps(std::vector<Operation>& ops) {
  // Captures nothing, so both envelope operations can hold their own copy of it.
  auto envelope_check = [](const Inputs&, const Users&, const Segments& got, const std::string& id) {
    // at() throws on an empty list where plain indexing would be undefined, and this is the first
    // access. Here the link id is known, as run passes 321 for the envelope, so it is tested for
    // its value as well as for agreement with the element id.
    if (Utf8(got.at(0)) != "321") return "envelope id " + Utf8(got[0]);
    // The last segment is expected to be present but empty: the link must split into "321", "0"
    // and "", and dropping the trailing empty piece would fail as "2 segments".
    return Expect(got, id, "AskHongBao", {u"0", u""});
  };
  for (bool record : {true, false}) {
    // Without a record the sender pointer is null, so no nick can appear and its slot is left out.
    // The vector type is spelled out on both sides because a braced list cannot be an operand of
    // the conditional operator.
    Operation op = Op(record ? "FormatHongBaoHintHtml" : "FormatHongBaoHintHtml/no-record",
                      record ? std::vector<Slot>{S::SenderNick, S::Greeting} : std::vector<Slot>{S::Greeting},
                      [record](Env& e, const Inputs& in, Users& u) {
                        return e.fmt.FormatHongBaoHintHtml({77, record ? &u.sender : nullptr, in.money, 321,
                                                            1, 5, false, P(in, S::Greeting), false});
                      });
    // The action differs from the element keyword "AskHongBao" that the check uses; the two are
    // separate values and need not match.
    op.link_action = u"VTHONGBAO";
    op.link_check = envelope_check;
    ops.push_back(op);
  }
  ops.push_back(Op("FormatHongBaoRecvierHintHtml", {S::SenderNick}, [](Env& e, const Inputs& in, Users& u) {
    return e.fmt.FormatHongBaoRecvierHintHtml({&u.sender, in.money, 1, false, false});
  }));
  for (int type : {200, 202, 203}) {
    Operation op =
        Op("FormatRooAppNotifyHtml/" + std::to_string(type), {S::UserNick, S::Topic},
           [type](Env& e, const Inputs& in, Users& u) {
             return e.fmt.FormatRooAppNotifyHtml({&u.user, type, P(in, S::Topic), 6, 9, false, false});
           });
    // Type 200 still receives the topic but does not list it as a slot, so the list made above is
    // replaced before the operation is stored.
    if (type == 200) op.slots = {S::UserNick};
    op.link_action = u"OpenApp";
    // The two segments are the numbers 6 and 9 that run passes after the topic, in the same order;
    // being different, they reveal a swap.
    op.link_check = [](const Inputs&, const Users&, const Segments& got, const std::string& id) {
      return Expect(got, id, "OpenApp", {u"6", u"9"});
    };
    ops.push_back(op);
  }
}

}  // namespace

// The list is built on the first call and kept until the program ends, so the returned reference
// and pointers into the list stay valid. Initialisation of a local static is thread-safe, and it
// does not depend on the order in which other files set up their globals. The order of the calls
// below is the order of the operations.
const std::vector<Operation>& EconomyOperations() {
  static const std::vector<Operation> ops = [] {
    std::vector<Operation> all;
    AddGifts(all);
    AddHorns(all);
    AddEffects(all);
    AddMics(all);
    AddManagement(all);
    AddEnvelopesAndApps(all);
    return all;
  }();
  return ops;
}

}  // namespace html_test
