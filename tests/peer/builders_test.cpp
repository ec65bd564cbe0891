/*
 * Checks the byte layout of the message bodies that the fake service sends. A table pairs builder
 * calls with the expected command, total size and a function that reads chosen offsets; one
 * parameterised test runs each row, then wraps the body in a packet and checks the header. The
 * other tests compare bodies built from scripts with bodies built directly, and pin down the
 * shared records, the state bits and the reading and writing rules underneath. The table gives
 * offsets as plain numbers, so a moved field fails here.
 */
#include "tests/peer/Builders.h"
#include "tests/peer/ScriptFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace fakepeer {
namespace {

// size counts the whole body, including the 32-bit command at offset 0, so the first field that
// spots can look at starts at 4.
struct BuilderCase {
  const char* name;
  Body body;
  uint32_t command;
  size_t size;
  std::function<void(const BodyView&)> spots;
};

// Builds the whole table anew on each call, and each test calls it, so one builder that throws
// fails the entire suite and not just its own row.
std::vector<BuilderCase> builder_cases() {
  // Shared by the room login, user list, enter and update rows. Members 0 and 8 each set the top
  // bit of their byte, which the user list row reads back as 0x80 twice.
  const RoomUser talker{.user_id = 2002,
                        .session = 55,
                        .level = 9,
                        .nick = u"第二位",
                        .state_data = state_bits({0, 8}),
                        .online_state = 1,
                        .ip = "10.1.2.3"};
  return {
      {"287 proxy answer", im_proxy_ans({.first = {"127.0.0.1", 40001}, .third = {"10.0.0.9", 7}}), 287, 22,
       [](const BodyView& v) {
         // Each address takes six bytes, four of IP and two of port, so the three start at 4, 10
         // and 16 and end at 22. The middle one was not given and must read as zero.
         EXPECT_EQ(v.u32(4), 0x0100007Fu);  // first octet in the low byte
         EXPECT_EQ(v.port(8), 40001);
         EXPECT_EQ(v.u32(10), 0u);
         EXPECT_EQ(v.ip(16), "10.0.0.9");
         EXPECT_EQ(v.port(20), 7);
       }},
      {"6 IM login answer",
       login_im_ans({.user = {.user_id = 1001,
                              .level = 4,
                              .session = 77,
                              .money = -5,
                              .nick = u"tester",
                              .password = u"0123456789abcdef0123456789abcdef"},
                     .server1 = {"1.2.3.4", 80}}),
       6, 283,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(4), 0);
         // The user record starts at 5, after the command and the result byte, so its offsets are
         // written as 5 plus the place inside the record. Its 256 bytes end at 261, where server1
         // begins.
         EXPECT_EQ(v.u32(5), 1001u);
         EXPECT_EQ(v.u8(5 + 4), 4);
         EXPECT_EQ(v.u32(5 + 8), 77u);
         EXPECT_EQ(v.i64(5 + 16), -5);
         EXPECT_EQ(v.utf16(5 + 40, 21), u"tester");
         // The 32 characters sit in an array of 33 units, and the read stops at the zero unit left
         // over.
         EXPECT_EQ(v.utf16(5 + 82, 33), u"0123456789abcdef0123456789abcdef");
         EXPECT_EQ(v.ip(261), "1.2.3.4");
         EXPECT_EQ(v.port(265), 80);
         EXPECT_EQ(v.u32(274), 0u);  // version
         EXPECT_EQ(v.u8(280), 0);    // max clients
         // With no installer address the terminator is still written, which brings the body to 281
         // + 2 = 283 bytes.
         EXPECT_EQ(v.textz(281), u"");
       }},
      {"6 with an installer address",
       login_im_ans({.result = 3, .version = 20, .installer_url = u"http://x/s.exe"}), 6, 281 + 2 * 14 + 2,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(4), 3);
         EXPECT_EQ(v.u32(274), 20u);
         EXPECT_EQ(v.textz(281), u"http://x/s.exe");
         // Fourteen characters take 28 bytes from 281, so the terminator is at 309 and the body
         // ends at 311.
         EXPECT_EQ(v.u16(v.size() - 2), 0);
       }},
      {"1 system message", system_msg({.text = u"  系统 "}), 1, 8 + 2 * 5,
       [](const BodyView& v) {
         // The length counts bytes, not characters: five units, outer spaces included, make 10.
         EXPECT_EQ(v.i32(4), 10);
         EXPECT_EQ(v.text32(4), u"  系统 ");
       }},
      {"2 logged in elsewhere", relogin_im({.user_id = 1001}), 2, 8,
       [](const BodyView& v) { EXPECT_EQ(v.u32(4), 1001u); }},
      {"9 profile answer",
       user_profile_ans({.requester = 1001,
                         .user_id = 2002,
                         .face = 7,
                         .age = u"23",
                         .nick = u"第二位",
                         .birthday = 36526.5,
                         .blood_type = u"AB",
                         .introduction = std::u16string(120, u'i')}),
       9, 832,
       [](const BodyView& v) {
         EXPECT_EQ(v.u32(4), 1001u);
         EXPECT_EQ(v.u32(8), 2002u);
         EXPECT_EQ(v.u32(12), 7u);
         EXPECT_EQ(v.utf16(16, 10), u"23");
         EXPECT_EQ(v.utf16(36, 20), u"第二位");
         // A half has an exact binary form, so plain equality is enough for this double.
         EXPECT_EQ(v.f64(276), 36526.5);
         EXPECT_EQ(v.utf16(324, 4), u"AB");
         // Of the 120 characters given 100 fit, and 632 + 2 * 100 is 832.
         EXPECT_EQ(v.utf16(632, 100), std::u16string(100, u'i'));  // cut at its field, the body's end
       }},
      {"11 profile saved", set_profile_ans({.ok = false}), 11, 5, [](const BodyView& v) { EXPECT_EQ(v.u8(4), 0); }},
      {"19 password changed", change_pass_ans({.new_pass = std::u16string(40, u'p')}), 19, 69,
       [](const BodyView& v) {
         // Forty characters are cut to 32, which fill bytes 4 to 67 with no room for a terminator;
         // the read must stop at the array's length and not run into the byte at 68.
         EXPECT_EQ(v.utf16(4, 32), std::u16string(32, u'p'));
         EXPECT_EQ(v.u8(68), 1);
       }},
      {"276 QQ bound", bind_qq_ans({.user_id = 3003, .pass = u"secret"}), 276, 74,
       [](const BodyView& v) {
         EXPECT_EQ(v.u32(4), 3003u);
         EXPECT_EQ(v.utf16(8, 33), u"secret");
       }},
      {"4 shake-hands answer", im_shake_hands_ans({.user_count = 42}), 4, 12,
       [](const BodyView& v) { EXPECT_EQ(v.i32(8), 42); }},
      {"23 room information",
       room_info_ans({.room_id = 7001,
                      .needs_password = true,
                      .servers = {{}, {"127.0.0.1", 1}, {"127.0.0.1", 2}, {"127.0.0.1", 3}}}),
       23, 262,
       [](const BodyView& v) {
         EXPECT_EQ(v.u32(4), 7001u);
         EXPECT_EQ(v.u8(8), 1);
         EXPECT_EQ(v.u8(9), 1);
         // Entry 0 was given empty and keeps its slot, so the filled ones stay at index 1 to 3.
         EXPECT_EQ(v.u32(10), 0u);
         EXPECT_EQ(v.port(14), 0);
         for (uint16_t i = 1; i <= 3; ++i) {
           EXPECT_EQ(v.ip(10 + 12 * i), "127.0.0.1");
           EXPECT_EQ(v.port(14 + 12 * i), i);
         }
         // Index 20 is the last of 21 slots of 12 bytes: 10 + 12 * 21 = 262, the end of the body.
         // Slots past the four given must be zero.
         EXPECT_EQ(v.port(14 + 12 * 20), 0);
       }},
      {"63 room login answer",
       login_room_ans({.user = talker,
                       .room = {.room_id = 7001,
                                .port = 9000,
                                .name = u"大厅",
                                .max_users = 300,
                                .room_state = state_bits({10})}}),
       63, 504,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(12), 0);
         // Two records follow each other here: the user's 113 bytes run from 13 to 126, and the
         // room's 378 bytes from 126 to 504.
         EXPECT_EQ(v.u32(13), 2002u);
         EXPECT_EQ(v.u32(13 + 4), 55u);
         EXPECT_EQ(v.utf16(13 + 9, 21), u"第二位");
         EXPECT_EQ(v.u8(13 + 96), 1);  // online state
         EXPECT_EQ(v.ip(13 + 109), "10.1.2.3");
         EXPECT_EQ(v.u32(126), 7001u);
         EXPECT_EQ(v.port(126 + 4), 9000);
         EXPECT_EQ(v.utf16(126 + 70, 30), u"大厅");
         EXPECT_EQ(v.u16(126 + 336), 300);
         EXPECT_EQ(v.u8(126 + 374 + 1), 0x20);  // lock flag: second byte, mask 0x20
       }},
      {"74 user list", user_list({.group_count = 3, .group_index = 2, .users = {{.user_id = 3003}, talker}}),
       74, 10 + 113 * 2,
       [](const BodyView& v) {
         // The body has group_index before group_count, the reverse of the arguments; the
         // different values 2 and 3 catch a swap. The 2 at offset 8 is the number of users that
         // follow.
         EXPECT_EQ(v.u16(4), 2);
         EXPECT_EQ(v.u16(6), 3);
         EXPECT_EQ(v.u16(8), 2);
         EXPECT_EQ(v.u32(10), 3003u);
         // The second user starts one full record later, at 10 + 113 = 123, so a wrong record size
         // shows here even if the first user reads well.
         EXPECT_EQ(v.u32(10 + 113), 2002u);
         EXPECT_EQ(v.u8(10 + 113 + 88), 0x80);      // can speak
         EXPECT_EQ(v.u8(10 + 113 + 88 + 1), 0x80);  // accepts chat lines
       }},
      {"166 chat line",
       chat_line({.chat_type = 1,
                  .sender = 2002,
                  .receiver = 1001,
                  .font = {.size = 14, .color = 0xFF, .bold = true},
                  .text = u"你好 [12.gif]"}),
       166, 65 + 2 * 11,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(4), 1);
         EXPECT_EQ(v.u32(5), 2002u);
         EXPECT_EQ(v.u32(9), 1001u);
         // No font name was given, so this is the default. The font record takes 50 bytes, from 13
         // to 63, where the text length begins.
         EXPECT_EQ(v.utf16(13, 21), u"宋体");
         EXPECT_EQ(v.u8(13 + 42), 14);
         EXPECT_EQ(v.i32(13 + 43), 0xFF);
         EXPECT_EQ(v.u8(13 + 47), 1);
         // Eleven units, with the bracketed part sent as ordinary characters, make 22 bytes, and
         // 63 + 2 + 22 gives the 87 of the row.
         EXPECT_EQ(v.u16(63), 22);
         EXPECT_EQ(v.text16(63), u"你好 [12.gif]");
       }},
      {"242 welcome line", chat_line({.command = cmd::kWelcomeMessage, .chat_type = 24, .text = u"hi"}), 242,
       69,
       [](const BodyView& v) {
         // Same layout as the 166 row under another command: 65 bytes before the text and 4 for
         // its two characters. The sender was left out and reads as 0.
         EXPECT_EQ(v.u8(4), 24);
         EXPECT_EQ(v.u32(5), 0u);
       }},
      {"73 user enters", user_enter({.user = talker}), 73, 117,
       [](const BodyView& v) {
         // The user record follows the command directly, hence 4 + 113 = 117 bytes.
         EXPECT_EQ(v.u32(4), 2002u);
         EXPECT_EQ(v.utf16(4 + 9, 21), u"第二位");
       }},
      {"268 user update", user_enter({.command = cmd::kUserInfoUpdate, .user = talker}), 268, 117,
       [](const BodyView& v) { EXPECT_EQ(v.u8(4 + 96), 1); }},
      {"76 user exits", user_exit({.user_id = 2002, .logout_type = 1}), 76, 9,
       [](const BodyView& v) {
         EXPECT_EQ(v.u32(4), 2002u);
         EXPECT_EQ(v.u8(8), 1);
       }},
      {"272 user removed", user_exit({.command = cmd::kRemoveUser, .user_id = 7, .logout_type = 3}), 272, 9,
       [](const BodyView& v) { EXPECT_EQ(v.u8(8), 3); }},
      {"204 notice",
       notice({.type = 5,
               .sender = 2002,
               .sender_hidden = true,
               .room_id = 7001,
               .room_server = {"10.0.0.2", 9000},
               .font = {.size = 16},
               .text = u"公告"}),
       204, 72 + 4,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(4), 5);
         EXPECT_EQ(v.u32(5), 2002u);
         EXPECT_EQ(v.u8(9), 1);
         EXPECT_EQ(v.u32(10), 7001u);
         EXPECT_EQ(v.ip(14), "10.0.0.2");
         EXPECT_EQ(v.port(18), 9000);
         // The font record starts at 20 and its size byte comes after the 21-unit name, 42 bytes
         // in. The record ends at 70, where the text length sits.
         EXPECT_EQ(v.u8(20 + 42), 16);
         EXPECT_EQ(v.text16(70), u"公告");
       }},
      {"205 gift horn",
       horn({.type = 10,
             .sender = 2002,
             .sender_nick = u"甲",
             .sender_level = 9,
             .sender_special_level = 2,
             .room_id = 7001,
             .room_name = u"大厅",
             .room_server = {"10.0.0.2", 9000},
             .area_id = 12,
             .gift_id = 88,
             .count = 10,
             .receiver = 3003,
             .receiver_level = 4,
             .receiver_special_level = 1,
             .receiver_nick = u"乙",
             .sender_hidden = true,
             .text = u"x"}),
       205, 216 + 2,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(4), 10);
         EXPECT_EQ(v.utf16(9, 21), u"甲");
         // Sender levels 9 and 2 and receiver levels 4 and 1 all differ, so reading one in place
         // of another fails.
         EXPECT_EQ(v.u8(51), 9);
         EXPECT_EQ(v.u8(52), 2);
         EXPECT_EQ(v.u32(53), 7001u);
         EXPECT_EQ(v.utf16(57, 21), u"大厅");
         EXPECT_EQ(v.ip(99), "10.0.0.2");
         EXPECT_EQ(v.port(103), 9000);
         EXPECT_EQ(v.u16(105), 12);
         EXPECT_EQ(v.u32(107), 88u);
         EXPECT_EQ(v.u32(111), 10u);
         EXPECT_EQ(v.u32(115), 3003u);
         EXPECT_EQ(v.u8(119), 4);
         EXPECT_EQ(v.u8(120), 1);
         EXPECT_EQ(v.utf16(121, 21), u"乙");
         // The nick at 121 ends at 163. The bytes between there and 213 are not read by this row;
         // just the later offsets and the total size hold them in place.
         EXPECT_EQ(v.u8(213), 1);
         EXPECT_EQ(v.text16(214), u"x");
       }},
      {"59 room text", room_msg({.type = 3, .text = u"广告"}), 59, 9 + 4,
       [](const BodyView& v) {
         EXPECT_EQ(v.u8(4), 3);
         // This length is a 32-bit byte count at an odd offset, so two characters give 4.
         EXPECT_EQ(v.i32(5), 4);
         EXPECT_EQ(v.utf16(9, 2), u"广告");
       }},
      {"269 relayed chat",
       trans_chat({.source_room = 7002,
                   .source_field = 5,
                   .source_room_name = u"分厅",
                   .sender = 4004,
                   .sender_nick = u"丙",
                   .chat_type = 3,
                   .receiver = 1001,
                   .text = u"hi"}),
       269, 177 + 4,
       [](const BodyView& v) {
         EXPECT_EQ(v.u32(4), 7002u);
         EXPECT_EQ(v.u32(8), 5u);
         // The 31 units take 62 bytes, so the sender follows at 12 + 62 = 74.
         EXPECT_EQ(v.utf16(12, 31), u"分厅");
         EXPECT_EQ(v.u32(74), 4004u);
         EXPECT_EQ(v.utf16(78, 21), u"丙");
         EXPECT_EQ(v.u8(120), 3);
         EXPECT_EQ(v.u32(121), 1001u);
         EXPECT_EQ(v.text16(175), u"hi");
       }},
  };
}

// The parameter is a row index into builder_cases, so the number in a test's name changes when
// rows are inserted before it.
class Builders : public ::testing::TestWithParam<int> {};

TEST_P(Builders, SizeAndSpotOffsets) {
  // Must be a copy: the table is a temporary that is gone after this statement, and a reference
  // into it would dangle.
  const auto k = builder_cases().at(size_t(GetParam()));
  SCOPED_TRACE(k.name);
  EXPECT_EQ(k.body.size(), k.size);
  const BodyView v(k.body.data());
  EXPECT_EQ(v.command(), k.command);
  // Runs even when the size check above has failed; a read past a short body then throws
  // out_of_range.
  k.spots(v);
  const Bytes whole = k.body.packet(7001);
  const Header h = read_header(whole.data());
  EXPECT_EQ(h.cmd, k.command);
  EXPECT_EQ(h.room_id, 7001u);
  EXPECT_EQ(h.data_len, k.size);
  EXPECT_EQ(h.pack_type, kPackTypeCommand);
}

// Range leaves out its upper end, so the indexes are 0 to size - 1 and a new row is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(Answers, Builders, ::testing::Range(0, int(builder_cases().size())));

// A script names each room-event builder and its arguments as the builder does.
TEST(BuilderNames, ScriptsBuildTheSameBodies) {
  // None of these scripts uses a "port:ROLE" value, so the lookup can answer 0 for any role.
  const PortOf no_ports = [](const std::string&) -> uint16_t { return 0; };
  struct Case {
    const char* json;
    Body expected;
  };
  // Two builder names can share one function: user_info_update and remove_user differ from
  // user_enter and user_exit in the command, which the script gives by name and the direct call as
  // an argument.
  const Case cases[] = {
      {R"({"builder": "user_enter", "args": {"user": {"user_id": 5, "nick": "五"}}})",
       user_enter({.user = {.user_id = 5, .nick = u"五"}})},
      {R"({"builder": "user_info_update", "args": {"user": {"user_id": 5}}})",
       user_enter({.command = cmd::kUserInfoUpdate, .user = {.user_id = 5}})},
      {R"({"builder": "user_exit", "args": {"user_id": 5, "logout_type": 1}})",
       user_exit({.user_id = 5, .logout_type = 1})},
      {R"({"builder": "remove_user", "args": {"user_id": 5, "logout_type": 2}})",
       user_exit({.command = cmd::kRemoveUser, .user_id = 5, .logout_type = 2})},
      {R"({"builder": "notice", "args": {"type": 4, "sender": 5, "room_id": 9, "text": "n"}})",
       notice({.type = 4, .sender = 5, .room_id = 9, .text = u"n"})},
      {R"({"builder": "horn", "args": {"type": 8, "sender": 5, "sender_nick": "a", "gift_id": 3, "text": "h"}})",
       horn({.type = 8, .sender = 5, .sender_nick = u"a", .gift_id = 3, .text = u"h"})},
      {R"({"builder": "room_msg", "args": {"type": 2, "text": "t"}})", room_msg({.type = 2, .text = u"t"})},
      {R"({"builder": "trans_chat", "args": {"sender": 5, "chat_type": 3, "receiver": 6, "text": "c"}})",
       trans_chat({.sender = 5, .chat_type = 3, .receiver = 6, .text = u"c"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Compares whole bodies, so an argument that is ignored or put in the wrong field shows up
    // when its value differs from the default.
    EXPECT_EQ(body_from_json(nlohmann::json::parse(c.json), no_ports).data(), c.expected.data());
  }
}

TEST(Builders, MoreThan21RoomServersIsRefused) {
  // The body has 21 fixed slots, so a 22nd server has no place and must be an error, not silently
  // dropped.
  EXPECT_THROW(room_info_ans({.servers = std::vector<Address>(22)}), std::invalid_argument);
}

TEST(Records, HallUserFillsItsWhole256BytesIncludingPadding) {
  Body b(kHallUserSize);
  // Filled with 0xEE first, so a byte that the writer skips cannot pass for a zero it wrote.
  b.bytes(0, Bytes(kHallUserSize, 0xEE));
  write_hall_user(b, 0, {.user_id = 1, .level = 2, .mark = std::u16string(60, u'm')});
  const BodyView v(b.data());
  // These are the gaps after the level byte at 4 and after the 32-bit session at 8, up to the next
  // aligned field.
  for (size_t pad : {5u, 6u, 7u, 12u, 13u, 14u, 15u}) EXPECT_EQ(v.u8(pad), 0) << pad;
  EXPECT_EQ(v.utf16(148, 54), std::u16string(54, u'm'));  // the mark fills to the end, no more
  // One byte further on, the record would end at 257 in a body of 256.
  EXPECT_THROW(write_hall_user(b, 1, {}), std::out_of_range);
}

TEST(Records, RoomRecordsEndAtTheirSizes) {
  Body user(kRoomUserSize);
  EXPECT_NO_THROW(write_room_user(user, 0, {.ip = "255.255.255.255"}));
  // Each value is chosen to set bits in its record's last field; this address fills bytes 109 to
  // 112 of 113.
  EXPECT_EQ(BodyView(user.data()).u32(109), 0xFFFFFFFFu);
  Body room_body(kRoomInfoSize);
  EXPECT_NO_THROW(write_room_info(room_body, 0, {.room_state = 0xFFFFFFFF}));
  EXPECT_EQ(BodyView(room_body.data()).u32(374), 0xFFFFFFFFu);
  Body font(kFontStyleSize);
  EXPECT_NO_THROW(write_font(font, 0, {.underline = true}));
  EXPECT_EQ(BodyView(font.data()).u8(49), 1);
  for (size_t short_by : {1u}) {
    // One byte less than each record needs, so the write of its last field has to throw.
    Body u(kRoomUserSize - short_by), r(kRoomInfoSize - short_by), f(kFontStyleSize - short_by);
    EXPECT_THROW(write_room_user(u, 0, {}), std::out_of_range);
    EXPECT_THROW(write_room_info(r, 0, {}), std::out_of_range);
    EXPECT_THROW(write_font(f, 0, {}), std::out_of_range);
  }
}

TEST(StateBits, MemberNLivesInByteNDiv8UnderMask0x80ShrNMod8) {
  struct Case {
    int member;
    size_t byte;
    uint8_t mask;
  };
  // For member 10, 10 / 8 gives byte 1 and 0x80 >> 2 gives mask 0x20. Members 0 and 31 are the two
  // ends of the four bytes.
  for (const Case k : {Case{0, 0, 0x80}, Case{8, 1, 0x80}, Case{10, 1, 0x20}, Case{11, 1, 0x10},
                       Case{13, 1, 0x04}, Case{31, 3, 0x01}}) {
    Body b(4);
    b.u32(0, state_bits({k.member}));
    // Checks the other three bytes too, so a stray bit fails. Body stores the number lowest byte
    // first, so member 10 is the value 0x2000.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.data()[i], i == k.byte ? k.mask : 0) << k.member;
    EXPECT_TRUE(state_bit(state_bits({k.member}), k.member));
  }
  // Members 8 and 9 share a byte, so this fails if the test looks at the byte and not at the
  // single bit.
  EXPECT_FALSE(state_bit(state_bits({8}), 9));
}

TEST(Body, FixedArraysFollowTheWriterAndReaderRules) {
  const std::u16string exact(21, u'x');
  Body b(50);
  // A marker right behind the array, which takes 21 * 2 = 42 bytes; a writer that does not cut the
  // longer text would overwrite it.
  b.u16(42, 0xBEEF);
  b.utf16(0, 21, exact + u"overflow");
  // Made once and read again after later writes, so it relies on seeing the body's own bytes; none
  // of those writes changes the body's size.
  const BodyView v(b.data());
  EXPECT_EQ(v.utf16(0, 21), exact);  // n units, no terminator
  EXPECT_EQ(v.u16(42), 0xBEEF);      // the byte after the array untouched
  b.utf16(0, 21, u"ab");
  EXPECT_EQ(v.utf16(0, 21), u"ab");  // the rest of the array is cleared
  // The last unit of the array held an x from the first write, so a zero here proves the clearing
  // reaches the end.
  EXPECT_EQ(v.u16(40), 0);
  // Nine bytes of UTF-8 become four units, 1 + 1 + 2, and the last check turns them back.
  b.utf16(0, 21, "é€𝄞");  // UTF-8 in, UTF-16 units out (a surrogate pair)
  EXPECT_EQ(v.utf16(0, 21), u"é€𝄞");
  EXPECT_EQ(v.utf16_as_utf8(0, 21), "é€𝄞");
}

TEST(Body, VariableTextsInTheirFourForms) {
  struct Case {
    const char* name;
    std::function<void(Body&)> write;
    size_t size;
    std::function<std::u16string(const BodyView&)> read;
    // Tells byte counts from character counts: two characters must give a prefix of 4.
    std::vector<uint8_t> head;  // bytes at the text's offset
  };
  const std::vector<Case> cases = {
      {"16-bit length",
       [](Body& b) { b.text16(4, u"ab"); },
       4 + 2 + 4,
       [](const BodyView& v) { return v.text16(4); },
       {4, 0, 'a', 0}},
      {"32-bit length",
       [](Body& b) { b.text32(4, u"ab"); },
       4 + 4 + 4,
       [](const BodyView& v) { return v.text32(4); },
       {4, 0, 0, 0, 'a'}},
      {"8-bit length",
       [](Body& b) { b.text8(4, u"ab"); },
       4 + 1 + 4,
       [](const BodyView& v) { return v.text8(4); },
       {4, 'a', 0}},
      {"zero-terminated",
       [](Body& b) { b.textz(4, u"ab"); },
       4 + 4 + 2,
       [](const BodyView& v) { return v.textz(4); },
       {'a', 0, 'b', 0, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The body ends where the text is to start, so each text form has to extend it. Fixed fields
    // do not: they throw when they pass the end.
    Body b(4);
    b.u32(0, 59);
    k.write(b);
    EXPECT_EQ(b.size(), k.size);
    // The view is made after the write, since the text has changed the body's size.
    EXPECT_EQ(k.read(BodyView(b.data())), u"ab");
    EXPECT_TRUE(std::equal(k.head.begin(), k.head.end(), b.data().begin() + 4));
  }
  Body b(1);
  // 128 characters need 256 bytes, one more than an 8-bit length can hold; 127 would still fit
  // with 254.
  EXPECT_THROW(b.text8(0, std::u16string(128, u'x')), std::length_error);
}

TEST(Body, AddressesAndBounds) {
  Body b(8);
  b.ip(0, "192.168.1.20").port(4, 18899);
  EXPECT_EQ(b.data()[0], 192);
  EXPECT_EQ(b.data()[3], 20);
  EXPECT_EQ(BodyView(b.data()).ip(0), "192.168.1.20");
  EXPECT_EQ(BodyView(b.data()).port(4), 18899);
  // Too few parts, a part above 255, too many parts, no digits, and nothing at all.
  for (const char* bad : {"1.2.3", "256.1.1.1", "1.2.3.4.5", "a.b.c.d", ""}) {
    EXPECT_THROW(b.ip(0, bad), std::invalid_argument) << bad;
  }
  // Four bytes from 5 would end at 9 in a body of 8.
  EXPECT_THROW(b.u32(5, 1), std::out_of_range);
  EXPECT_THROW(BodyView(b.data()).u32(6), std::out_of_range);
  // Here the length prefix itself does not fit: it needs bytes 7 and 8, and the last one is 7.
  EXPECT_THROW(BodyView(b.data()).text16(7), std::out_of_range);
  Body f(8);
  f.f64(0, 45000.5);
  EXPECT_EQ(BodyView(f.data()).f64(0), 45000.5);
}

}  // namespace
}  // namespace fakepeer
