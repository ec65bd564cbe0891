// The builders of gifts and money, mics, administration and red envelopes:
// the JSON form of each (as scripts write it) gives the same bytes as the
// named-argument form, and each body has its table size and fields.

#include "tests/peer/EconomyBuilders.h"
#include "tests/peer/ScriptFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fakepeer {
namespace {

using nlohmann::json;

// One script text beside the body it must produce. json_text is only a borrowed pointer, so the
// string it points into has to outlive the case; json_cases keeps those strings in a static vector
// for that purpose.
struct JsonCase {
  const char* json_text;
  Body expected;
};

// Builds two parallel lists, script texts and named-argument bodies, and pairs them by index.
// Nothing else ties a text to its body, so a new builder needs its entry at the same place in both
// lists; one inserted at different places shifts the pairs after it and makes them fail. A further
// call refills the static strings, so cases from an earlier call must not be used after it.
std::vector<JsonCase> json_cases() {
  const MicInfo mic{.mic_id = 2, .user_id = 1001, .ct_ip = "10.0.0.2", .port = 6000, .is_open = true};
  // Must state the same values as mic above, since the bodies are built from mic and the texts
  // from this string. The flag is written as 1 here and as true there, so these cases also cover a
  // number standing for a bool.
  const char* mic_json = R"({"mic_id": 2, "user_id": 1001, "ct_ip": "10.0.0.2", "port": 6000, "is_open": 1})";
  // Each head stops right after "mic": and the two closing braces end args and the outer object.
  // That is why "mic" has to be the last key in the texts made this way, even where another
  // argument such as the queue follows it in the named form.
  auto with_mic = [&](std::string head) { return head + mic_json + "}}"; };
  // Static because the returned cases hold c_str() pointers into these strings; a plain local
  // would be destroyed on return and leave them dangling.
  static std::vector<std::string> texts;
  texts = {
      R"({"builder": "send_gift_ans", "args": {"money": 5, "tick": 6, "error": 1}})",
      R"({"builder": "gift_notify", "args": {"sender": 1, "receiver": 2, "hidden": 1, "gift": 10, "this_count": 3, "all_count": 9}})",
      R"({"builder": "gift_list_notify", "args": {"sender": 1, "gift": 10, "this_count": 2, "receivers": [3, 4], "all_counts": [5, 6], "count": 150}})",
      R"({"builder": "receive_gift", "args": {"sender": 1, "gift": 10, "count": 2, "money": -3, "tick": 4, "hidden": 1}})",
      R"({"builder": "bonus_info", "args": {"winner": 1, "gift": 10, "wins_10": 1, "wins_50": 2, "wins_500": 3}})",
      R"({"builder": "runway", "args": {"sender": 1, "gift": 10, "count": 2, "time_given": 46000.5, "room_name": "房", "receiver_hidden": 1}})",
      R"({"builder": "seal_notify", "args": {"sender": 1, "receiver": 2, "seal": 3, "action": 2}})",
      R"({"builder": "fire_notify", "args": {"sender": 1, "own_money": 2, "type": 1, "amount": 3, "not_credited": 1, "count": 4}})",
      R"({"builder": "send_fire_ans", "args": {"user": 1, "money": 2, "result": 1}})",
      R"({"builder": "room_app_notify", "args": {"user": 1, "room_id": 2, "app_type": 3, "app": 201, "item": 5, "topic": "行情"}})",
      R"({"builder": "user_money_ans", "args": {"user": 1, "money": 2, "tick": 3}})",
      R"({"builder": "tick_to_money_ans", "args": {"user": 1, "money": 2, "tick": 3, "result": 1}})",
      with_mic(R"({"builder": "public_mic_info", "args": {"user": {"user_id": 1001}, "mic": )"),
      with_mic(R"({"builder": "my_up_mic", "args": {"user": 1001, "state": 1, "mic": )"),
      with_mic(R"({"builder": "user_up_public_mic", "args": {"user": 1001, "mic": )"),
      R"({"builder": "wait_mic_order", "args": {"user": 1, "position": 0, "queue": [1, 2]}})",
      R"({"builder": "my_down_mic", "args": {"user": 1, "which": 1}})",
      with_mic(R"({"builder": "set_user_mic_notify", "args": {"type": 1, "manager": 2, "user": 1001, "index": 3, "queue": [1001], "mic": )"),
      R"({"builder": "set_user_public_mic_notify", "args": {"type": 2, "manager": 2, "user": 1, "mic": 3, "mic_time": 60, "open": 1}})",
      R"({"builder": "new_mic_order", "args": {"queue": [1, 2, 3]}})",
      R"({"builder": "broad_mic_order_notify", "args": {"sender": 9, "queue": [1, 2]}})",
      R"({"builder": "change_room_state_notify", "args": {"changer": 1, "room_state": 128, "gift_count": 5, "password": "pw"}})",
      R"({"builder": "kick_user_notify", "args": {"type": 1, "manager": 2, "user": 3}})",
      R"({"builder": "manage_user_notify", "args": {"type": 4, "manager": 2, "user": 3}})",
      R"({"builder": "trans_state_ans", "args": {"user": 1, "pages": 3, "page": 2, "items": [{"room_id": 7, "state": 1}]}})",
      R"({"builder": "send_hongbao_ans", "args": {"user": 1, "money": 2, "envelope": 3, "kind": 1, "total": 4, "shares": 5, "result": 1}})",
      R"({"builder": "hongbao_notify", "args": {"envelope": 3, "sender": 1, "total": 4, "kind": 1, "shares": 5, "hidden": 1, "text": "恭喜"}})",
      R"({"builder": "recive_hongbao_ans", "args": {"user": 1, "amount": 2, "money": 3, "kind": 1, "result": 1}})",
      R"({"builder": "recive_hongbao_notify", "args": {"user": 1, "amount": 2, "kind": 1, "hidden": 1}})",
      with_mic(R"({"builder": "recv_private_mic_ans", "args": {"asked": 8016, "requester": 1001, "accepted": 1, "mic": )"),
      R"({"builder": "user_private_mic", "args": {"user": 8016, "state": 3}})",
      R"({"builder": "p2p_mic_req", "args": {"inviting": 8015, "invited": 1001}})",
      R"({"builder": "p2p_mic_open", "args": {"first": 8015, "second": 1001}})",
      with_mic(R"({"builder": "my_p2p_mic_info", "args": {"user": 1001, "mic": )"),
      R"({"builder": "av_state_notify", "args": {"user": 8001, "state": 1, "mic": 1, "audio": 1, "video": 0}})",
  };
  // Same order as the texts. Within a call, designated initializers must follow the declaration
  // order of the fields, while JSON keys may come in any order; so room_name stands last in runway
  // here but before receiver_hidden in its text. The script's "my_down_mic" has no function of
  // that name here: it is matched by user_down_mic with the command passed as an argument. Texts
  // are UTF-16 literals here and plain JSON strings above, so those cases also check the
  // conversion.
  const std::vector<Body> bodies = {
      send_gift_ans({.money = 5, .tick = 6, .error = 1}),
      gift_notify({.sender = 1, .receiver = 2, .hidden = true, .gift = 10, .this_count = 3, .all_count = 9}),
      gift_list_notify({.sender = 1, .gift = 10, .this_count = 2, .receivers = {3, 4}, .all_counts = {5, 6}, .count = 150}),
      receive_gift({.sender = 1, .gift = 10, .count = 2, .money = -3, .tick = 4, .hidden = true}),
      bonus_info({.winner = 1, .gift = 10, .wins_10 = 1, .wins_50 = 2, .wins_500 = 3}),
      runway({.sender = 1, .gift = 10, .count = 2, .time_given = 46000.5, .receiver_hidden = true, .room_name = u"房"}),
      seal_notify({.sender = 1, .receiver = 2, .seal = 3, .action = 2}),
      fire_notify({.sender = 1, .own_money = 2, .type = 1, .amount = 3, .not_credited = 1, .count = 4}),
      send_fire_ans({.user = 1, .money = 2, .result = 1}),
      room_app_notify({.user = 1, .room_id = 2, .app_type = 3, .app = 201, .item = 5, .topic = u"行情"}),
      user_money_ans({.user = 1, .money = 2, .tick = 3}),
      tick_to_money_ans({.user = 1, .money = 2, .tick = 3, .result = 1}),
      public_mic_info({.mic = mic, .user = {.user_id = 1001}}),
      my_up_mic({.user = 1001, .state = 1, .mic = mic}),
      user_up_public_mic({.user = 1001, .mic = mic}),
      wait_mic_order({.user = 1, .position = 0, .queue = {1, 2}}),
      user_down_mic({.command = cmd::kMyDownMic, .user = 1, .which = 1}),
      set_user_mic_notify({.type = 1, .manager = 2, .user = 1001, .index = 3, .mic = mic, .queue = {1001}}),
      set_user_public_mic_notify({.type = 2, .manager = 2, .user = 1, .mic = 3, .mic_time = 60, .open = true}),
      new_mic_order({.queue = {1, 2, 3}}),
      broad_mic_order_notify({.sender = 9, .queue = {1, 2}}),
      change_room_state_notify({.changer = 1, .room_state = 128, .gift_count = 5, .password = u"pw"}),
      kick_user_notify({.type = 1, .manager = 2, .user = 3}),
      manage_user_notify({.type = 4, .manager = 2, .user = 3}),
      trans_state_ans({.user = 1, .pages = 3, .page = 2, .items = {{7, 1}}}),
      send_hongbao_ans({.user = 1, .money = 2, .envelope = 3, .kind = 1, .total = 4, .shares = 5, .result = 1}),
      hongbao_notify({.envelope = 3, .sender = 1, .total = 4, .kind = 1, .shares = 5, .hidden = true, .text = u"恭喜"}),
      recive_hongbao_ans({.user = 1, .amount = 2, .money = 3, .kind = 1, .result = 1}),
      recive_hongbao_notify({.user = 1, .amount = 2, .kind = 1, .hidden = true}),
      recv_private_mic_ans({.asked = 8016, .requester = 1001, .accepted = true, .mic = mic}),
      user_private_mic({.user = 8016, .state = 3}),
      p2p_mic_req({.inviting = 8015, .invited = 1001}),
      p2p_mic_open({.first = 8015, .second = 1001}),
      my_p2p_mic_info({.user = 1001, .mic = mic}),
      av_state_notify({.user = 8001, .state = 1, .mic = 1, .audio = true, .video = false}),
  };
  std::vector<JsonCase> out;
  // The pointers are taken only now, when texts is complete and no longer grows or moves its
  // strings. at() makes a text without a body throw std::out_of_range rather than read past the
  // end.
  for (size_t k = 0; k < texts.size(); ++k) out.push_back({texts[k].c_str(), bodies.at(k)});
  return out;
}

TEST(EconomyBuilders, JsonFormGivesTheSameBytes) {
  // Building from JSON needs a lookup from role name to port. No listener runs in this test and
  // the mic's port is given as the number 6000, so a lookup answering 0 is enough.
  const PortOf no_ports = [](const std::string&) -> uint16_t { return 0; };
  for (const JsonCase& c : json_cases()) {
    // Puts the script text into the failure message, as the byte comparison alone would not tell
    // which builder differs.
    SCOPED_TRACE(c.json_text);
    EXPECT_EQ(body_from_json(json::parse(c.json_text), no_ports).data(), c.expected.data());
  }
}

// First checks command number and length of bodies built from default arguments, then reads single
// fields back at fixed byte offsets. Offsets count from the start of data(), and fields follow
// each other without padding, so many wide values lie at odd offsets.
TEST(EconomyBuilders, TableSizesAndTheEasilyMissedFields) {
  struct SizeCase {
    Body body;
    uint32_t command;
    size_t size;
  };
  // With {} the lists are empty, so bodies that grow with their list show their shortest length:
  // new_mic_order 8, trans_state_ans 20. gift_list_notify is 821 even with no receivers, because
  // its arrays have a fixed size. user_down_mic takes its command as an argument, and 213 is what
  // it has when none is given.
  const SizeCase cases[] = {
      {send_gift_ans({}), 90, 37},          {gift_notify({}), 140, 25},       {gift_list_notify({}), 246, 821},
      {receive_gift({}), 92, 33},           {bonus_info({}), 93, 25},         {runway({}), 57, 306},
      {seal_notify({}), 84, 17},            {fire_notify({}), 147, 283},      {user_money_ans({}), 114, 24},
      {tick_to_money_ans({}), 96, 41},      {public_mic_info({}), 55, 136},   {my_up_mic({}), 207, 28},
      {user_up_public_mic({}), 208, 27},    {wait_mic_order({}), 209, 16},    {user_down_mic({}), 213, 9},
      {set_user_mic_notify({}), 216, 40},   {set_user_public_mic_notify({}), 217, 20},
      {new_mic_order({}), 249, 8},          {broad_mic_order_notify({}), 255, 12},
      {change_room_state_notify({}), 121, 80}, {kick_user_notify({}), 226, 13}, {manage_user_notify({}), 230, 13},
      {trans_state_ans({}), 281, 20},       {send_hongbao_ans({}), 260, 34},  {hongbao_notify({}), 261, 228},
      {recive_hongbao_ans({}), 263, 30},    {recive_hongbao_notify({}), 264, 22},
      {recv_private_mic_ans({}), 105, 36},  {user_private_mic({}), 211, 9},   {p2p_mic_req({}), 219, 16},
      {p2p_mic_open({}), 221, 12},          {my_p2p_mic_info({}), 222, 27},   {av_state_notify({}), 239, 12},
      {voice_count_ans({}), 146, 16},       {send_voice_ans({}), 71, 13},     {give_voice_notify({}), 233, 12},
      {batch_send_gift_ans({}), 244, 17},   {batch_send_gift_notify({}), 245, 17},
      {send_fire_ans({}), 150, 17},         {room_app_notify({}), 279, 221},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(c.body.command(), c.command);
    EXPECT_EQ(c.body.size(), c.size);
  }
  // The bytes of user_id and port all differ, so a wrong byte order or an offset off by one
  // changes the value read.
  const MicInfo mic{.mic_id = 3, .user_id = 0x01020304, .ct_ip = "1.2.3.4", .port = 0x0506, .is_open = true};
  const Body up_body = my_up_mic({.user = 9, .state = 1, .mic = mic});
  const BodyView up(up_body.data());
  EXPECT_EQ(up.u8(9), 3);  // the record's MicID at +9
  EXPECT_EQ(up.u32(10), 0x01020304u);
  EXPECT_EQ(up.ip(14), "1.2.3.4");
  EXPECT_EQ(up.u16(22), 0x0506);
  // The open flag is the last byte of the record: it starts at 9 and takes 19 bytes, which gives
  // the 28 of the size table.
  EXPECT_EQ(up.u8(27), 1);
  // Where the client reads them: 105's flag and record, 222's record, 239's
  // switches, 219's invited user.
  const Body ans = recv_private_mic_ans({.asked = 8016, .requester = 1001, .accepted = true, .mic = mic});
  // The accepted flag at 16 pushes the record to 17, so its user is at 18, one byte after the mic
  // id; 17 + 19 gives the 36 in the table.
  EXPECT_EQ(BodyView(ans.data()).u8(16), 1);
  EXPECT_EQ(BodyView(ans.data()).u32(18), 0x01020304u);
  const Body p2p = my_p2p_mic_info({.user = 1001, .mic = mic});
  // No state byte comes before the record in this body, so it starts at 8 and its user lies at 9,
  // not at 10 as in my_up_mic.
  EXPECT_EQ(BodyView(p2p.data()).u32(9), 0x01020304u);
  const Body av = av_state_notify({.user = 8001, .state = 1, .mic = 1, .audio = true, .video = false});
  // Audio is on and video off, so swapping the two switches fails here.
  EXPECT_EQ(BodyView(av.data()).u8(10), 1);
  EXPECT_EQ(BodyView(av.data()).u8(11), 0);
  EXPECT_EQ(BodyView(p2p_mic_req({.inviting = 8015, .invited = 1001}).data()).u32(12), 1001u);
  const Body list = gift_list_notify({.receivers = {7}, .all_counts = {8}});
  // Receivers start at 21 and counts at 421, which leaves 400 bytes or 100 four-byte slots for
  // each array: 421 + 400 = 821. The counts keep their place however few receivers are given.
  EXPECT_EQ(BodyView(list.data()).u32(21), 7u);
  EXPECT_EQ(BodyView(list.data()).i32(421), 8);
  const Body pages = trans_state_ans({.items = {{7, 1}, {8, 0}}});
  // The first item starts at 20, the length of the body without items, so the second room id is at
  // 20 + 5 = 25.
  EXPECT_EQ(BodyView(pages.data()).u32(25), 8u);  // 5-byte items
  const Body fire = send_fire_ans({.user = 9, .money = -2, .result = 1});
  // A negative amount shows that money is written as a signed 64-bit value; it fills 8 to 15, and
  // the result follows at 16.
  EXPECT_EQ(BodyView(fire.data()).i64(8), -2);
  EXPECT_EQ(BodyView(fire.data()).u8(16), 1);
  const Body app = room_app_notify({.app = 201, .item = 5, .topic = u"行情"});
  EXPECT_EQ(BodyView(app.data()).i32(13), 201);
  EXPECT_EQ(BodyView(app.data()).i32(17), 5);
  // The topic is stored as two-byte units from 21 on, leaving 200 bytes up to the body's length of
  // 221.
  EXPECT_EQ(BodyView(app.data()).u16(21), u'行');
  // One receiver more than the 100 slots must be refused, not cut off or written over the counts.
  EXPECT_THROW(gift_list_notify({.receivers = std::vector<uint32_t>(101, 1)}), std::invalid_argument);
  // The bag's and the batch window's answers: the fields after a byte.
  const Body votes = send_voice_ans({.user = 1, .result = 1, .votes = 0x01020304});
  // The one-byte result puts votes at 9; aligning it to 12 would break both this read and the
  // length of 13.
  EXPECT_EQ(BodyView(votes.data()).u8(8), 1);
  EXPECT_EQ(BodyView(votes.data()).i32(9), 0x01020304);
  const Body count = voice_count_ans({.user = 9, .votes = 20, .cash_dolls = 3});
  EXPECT_EQ(BodyView(count.data()).i32(8), 20);
  EXPECT_EQ(BodyView(count.data()).i32(12), 3);
  const Body batch = batch_send_gift_ans({.user = 1, .money = 0x0102030405060708});
  // Money follows a single byte at 8 and fills 9 to 16, the end of the 17-byte body.
  EXPECT_EQ(BodyView(batch.data()).i64(9), 0x0102030405060708);
  const Body batch_notice = batch_send_gift_notify({.sender = 1, .gift = 10, .count = 5, .hidden = true});
  EXPECT_EQ(BodyView(batch_notice.data()).i32(12), 5);
  EXPECT_EQ(BodyView(batch_notice.data()).u8(16), 1);
}

}  // namespace
}  // namespace fakepeer
