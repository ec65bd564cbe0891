#pragma once

// Every formatting operation with every text slot it fills, for the hostile
// corpus table and the fuzz target. A slot holds one text; plain slots are
// given to the formatter as Plain, markup slots are first written with
// entities as the chat handler does.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/html/HtmlFormat.h"
#include "tests/engine/html/Fixture.h"

namespace html_test {

enum class Slot {
  SenderNick,
  ReceiverNick,
  UserNick,
  Message,       // markup
  TranRoomInfo,  // markup
  FontName,
  RoomName,
  RelaySender,
  Ip,
  Local,
  LevelName,
  GiftName,
  CarName,
  GiftUnit,
  PlainName,  // a name passed as plain text (horn users, runway, relays)
  HornText,   // markup
  MicInfo,    // markup
  Word,       // runway word, bonus total
  Time,
  Topic,
  Greeting,
};
inline constexpr std::size_t kSlotCount = 21;
const char* SlotName(Slot slot);

struct Inputs {
  std::array<std::u16string, kSlotCount> text;
  // Numbers the fuzz target varies; the defaults are the corpus table's.
  int sender_level = 5;
  int receiver_level = 9;
  int special = 1;
  int mng = 2;
  int font_size = 12;
  std::int32_t font_color = 255;
  bool bold = true;
  bool italic = false;
  bool underline = true;
  std::int32_t relay_id = 4321;
  std::uint32_t room_ip = 0x0100007F;
  std::uint16_t room_port = 8080;
  std::int64_t money = 1234567890123;
  bool public_id = true;
  bool private_id = true;

  Inputs();  // every slot "a"
  std::u16string& operator[](Slot s) { return text[static_cast<std::size_t>(s)]; }
  const std::u16string& operator[](Slot s) const { return text[static_cast<std::size_t>(s)]; }
};

// The users of a scenario built from its inputs.
struct Users {
  TUserInRoomInfo sender;    // id 2000
  TUserInRoomInfo receiver;  // id 2002
  TUserInRoomInfo user;      // id 2001, level set by the operation
};

struct Operation {
  std::string name;
  std::vector<Slot> slots;
  // Runs the operation in env with the inputs.
  std::function<html::SafeHtml(Env& env, const Inputs& in, Users& users)> run;
  // The room link's room id, or 0 when the fragment has none.
  std::int32_t room_id = 0;
  // Whose welcome greeting the fragment carries (nullptr: none).
  TUserInRoomInfo Users::*welcome_user = nullptr;
  // The action of the fragment's own action links and their check: an empty
  // text when the link's segments and element id are the values put in.
  std::u16string link_action;
  std::function<std::string(const Inputs& in, const Users& users, const std::vector<std::u16string>& segments,
                            const std::string& element_id)>
      link_check;
};

// The chat, notice and presence operations.
const std::vector<Operation>& Operations();
// Gifts, horns, effects, acclaims, mics, administration, envelopes and apps.
const std::vector<Operation>& EconomyOperations();

// Both lists, for the fuzz target.
const std::vector<Operation>& AllOperations();

// A slot's text as the formatter takes it: markup written with entities as
// the chat handler does, or plain.
html::SafeHtml Markup(const Inputs& in, Slot s);
html::Plain P(const Inputs& in, Slot s);
TSysFontStyle Font(const Inputs& in);
Users MakeUsers(const Inputs& in);

// Builds the operation's fragment from the inputs in a fresh environment.
html::SafeHtml Build(const Operation& op, const Inputs& in);

// The text a slot shows in the fragment (nick names are cut to their record
// size, the location is trimmed).
std::u16string Shown(Slot slot, const std::u16string& value);

// Checks (a) that the fragment's skeleton equals the reference's and (c) that
// every pseudo link has its fixed segment count and decodes to the values put
// in. Returns an empty text when both hold, else what differs.
std::string CheckStructure(const Operation& op, const Inputs& in, const html::SafeHtml& fragment,
                           const html::SafeHtml& reference);

}  // namespace html_test
