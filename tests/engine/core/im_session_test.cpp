// The IM session: the bodies of the hall's IM slots and the answers the hall
// passes back in, through the queue and the handler table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/IMSession.h"
#include "engine/wire/Commands.h"
#include "engine/wire/Packet.h"
#include "platform/Text.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Builders.h"
#include "tests/support/Hex.h"

namespace engine::testing {
namespace {

using fakepeer::Body;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOwnId = 1001;
// The value differs from the session 88 of an accepted login and the session 1 of a refused one,
// so a test can tell which record it reads back.
constexpr uint32_t kOwnSession = 77;
// It has 32 characters, so a password field of 33 UTF-16 units holds it with one zero unit left
// over.
const std::u16string kHash = u"E10ADC3949BA59ABBE56E057F20F883E";

// The packet must be at least a header long: with less, the begin iterator would pass the end.
Bytes body_of(const Bytes& packet) {
  return Bytes(packet.begin() + wire::kHeaderSize, packet.end());
}

// Each unit is searched for as two bytes, low byte first, so "SN" becomes 53 00 4E 00. The match
// may start at any byte offset, odd ones included, and an empty text is always found.
bool contains_utf16(const Bytes& b, std::u16string_view text) {
  Bytes needle;
  for (char16_t c : text) {
    needle.push_back(static_cast<uint8_t>(c));
    needle.push_back(static_cast<uint8_t>(c >> 8));
  }
  return std::search(b.begin(), b.end(), needle.begin(), needle.end()) != b.end();
}

// Fixture in which every test starts with a logged-in own user (id and session set) and one other
// user, 2002, in the room list.
class IMSessionTest : public EngineTest {
 protected:
  // The records are written in the constructor, so the EngineTest base must have built the engine
  // by the time its own constructor ends.
  IMSessionTest() {
    context().records.write([](EngineRecords& r) {
      r.my_hall.UserID = kOwnId;
      r.my_hall.UserSession = kOwnSession;
    });
    // Level 7 and star 2 come back in the ShowUserInfo check, where they prove that the values are
    // read from this list entry.
    context().records.write(
        [](EngineRecords& r) { r.users.AddUser(room_user(2002, common::TUserLevel{7}, common::TConsumeStar{2})); });
  }

  EngineContext& context() { return *engine->context(); }

  static common::TUserInRoomInfo room_user(uint32_t id, common::TUserLevel level, common::TConsumeStar star) {
    common::TUserInRoomInfo u{};
    u.UserID = id;
    u.UserLevel = level;
    u.State.ConsumeStar = star;
    return u;
  }

  // The answer through the hall's slot, then one tick to handle it.
  void feed(const Body& answer) { feed_packet(answer.packet()); }
  // Takes the whole packet, header included, for tests that alter it after building. The slot's
  // length is 16 bits wide, so a packet must stay below 65536 bytes.
  void feed_packet(const Bytes& packet) {
    engine->AddMessageToList(packet.data(), static_cast<uint16_t>(packet.size()));
    ticks(1);
  }
  // Gives an empty body when nothing was sent, so a comparison then fails instead of reading from
  // an empty list.
  Bytes last_im_body() {
    const auto sent = im->sent();
    return sent.empty() ? Bytes{} : body_of(sent.back());
  }
  // Lists each recorded call as name(args) in the order received. Comparing the whole list
  // therefore also proves that no further call reached the hall.
  std::vector<std::string> hall_calls() {
    std::vector<std::string> out;
    for (const auto& c : hall->record.calls()) out.push_back(c.name + "(" + c.args + ")");
    return out;
  }
  // Compares only the first body byte, the low byte of the command id, which suffices while the
  // shake-hands id is below 256. The size test comes first so that a packet without a body is not
  // read past its end.
  size_t shakes() {
    const auto sent = im->sent();
    return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const Bytes& p) {
      return p.size() > wire::kHeaderSize && p[wire::kHeaderSize] == wire::CMD_IM_SHAKE_HANDS;
    }));
  }

  ScopedConfigHome config_home;
};

// ------------------------------------------------------------------ bodies sent

struct SlotCase {
  const char* name;
  std::function<void(ClientEngine&)> call;
  // Compared byte for byte over its full length, so the gaps between the fields count as well as
  // the fields.
  Body expected;
};

TEST_F(IMSessionTest, SlotsSendTheirBodies) {
  const std::u16string guid = ClientEngine::GetMachineGUID();
  // A text of 36 units fits the 41-unit field, which closes both login bodies: 202 + 2 * 41 = 284
  // and 136 + 2 * 41 = 218.
  ASSERT_EQ(guid.size(), 36u);
  // Longer than the 51-unit nick field of the bind body. The cut text fills that field to the
  // body's end, 86 + 2 * 51 = 188, with no zero after it.
  const std::u16string nick60(60, u'n');
  // Offsets are in bytes and text widths in UTF-16 units. An adapter address of twelve zeros is
  // replaced by the user id in decimal, so 1234 is sent as "1234". The new password of 40
  // characters is cut to 32, which ends the body at 76 + 2 * 32 = 140.
  const std::vector<SlotCase> cases = {
      {"login", [&](ClientEngine& e) { e.LoginIM(1234, kHash, u"00AABBCCDDEE", u"SN"); },
       Body(284)
           .u32(0, 5)
           .i32(4, 1234)
           .utf16(110, 33, kHash)
           .utf16(176, 13, u"00AABBCCDDEE")
           .utf16(202, 41, guid)},
      {"login without adapter", [&](ClientEngine& e) { e.LoginIM(1234, kHash, u"000000000000", u"SN"); },
       Body(284).u32(0, 5).i32(4, 1234).utf16(110, 33, kHash).utf16(176, 13, u"1234").utf16(202, 41, guid)},
      {"QQ login without adapter", [&](ClientEngine& e) { e.QQLoginIM(55, u"qq", u"000000000000", u"SN"); },
       Body(218).u32(0, 273).i32(4, 55).utf16(8, 51, u"qq").utf16(110, 13, u"55").utf16(136, 41, guid)},
      {"bind QQ, nick cut at its field", [&](ClientEngine& e) { e.BindQQ(u"open-id", nick60); },
       Body(188).u32(0, 273).utf16(4, 41, u"open-id").utf16(86, 51, std::u16string(51, u'n'))},
      {"IM proxy", [](ClientEngine& e) { e.GetIMProxy(); }, Body(4).u32(0, 286)},
      {"logout", [](ClientEngine& e) { e.LogOutIM(); },
       Body(12).u32(0, 7).u32(4, kOwnId).u32(8, kOwnSession)},
      {"exchange proxy", [](ClientEngine& e) { e.ExchageProxyIM(); },
       Body(12).u32(0, 254).u32(4, kOwnId).u32(8, 0)},
      {"user count", [](ClientEngine& e) { e.GetIMUserCount(); }, Body(8).u32(0, 20).u32(4, kOwnId)},
      {"change password", [](ClientEngine& e) { e.ChangeUserPass(u"old", std::u16string(40, u'w')); },
       Body(140)
           .u32(0, 18)
           .u32(4, kOwnId)
           .u32(8, kOwnSession)
           .utf16(12, 32, u"old")
           .utf16(76, 32, std::u16string(32, u'w'))},
      {"profile request", [](ClientEngine& e) { e.SendGetUserPerfile(2002); },
       Body(20).u32(0, 8).u32(4, kOwnId).u32(8, 2002).u32(12, kOwnSession).u32(16, 999999)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake connection keeps its packets from one case to the next, so each case is measured
    // against the count before its call.
    const size_t before = im->sent().size();
    c.call(*engine);
    // This has to stop the test: if nothing was sent, the next lines would compare the previous
    // case's body.
    ASSERT_EQ(im->sent().size(), before + 1);
    const Bytes got = last_im_body();
    EXPECT_EQ(testing_support::to_hex(got), testing_support::to_hex(c.expected.data()));
    // The login calls take "SN" as their last argument, and it must not appear anywhere in what
    // they send.
    EXPECT_FALSE(contains_utf16(got, u"SN"));
  }
}

TEST_F(IMSessionTest, LoginKeepsAddressAndPasswordFieldsApart) {
  engine->LoginIM(1234, kHash, u"00AABBCCDDEE", u"SN");
  const Bytes b = last_im_body();
  ASSERT_EQ(b.size(), 284u);
  // These 102 bytes are the place where the QQ login carries its 51-unit text at offset 8. The
  // plain login must leave them zero and not move its later fields forward.
  EXPECT_TRUE(std::all_of(b.begin() + 8, b.begin() + 110, [](uint8_t x) { return x == 0; }));
  const fakepeer::BodyView v(b);
  // The fields touch: 110 + 2 * 33 = 176 and 176 + 2 * 13 = 202. A text written too long or at a
  // wrong offset would show up in its neighbour.
  EXPECT_EQ(v.utf16(110, 33), kHash);
  EXPECT_EQ(v.utf16(176, 13), u"00AABBCCDDEE");
  EXPECT_EQ(v.utf16(202, 41), ClientEngine::GetMachineGUID());
}

// A profile under another user's id is dropped before anything is sent. For the own id, the body
// carries shortened texts while the copy held until the answer comes keeps them whole.
TEST_F(IMSessionTest, ProfileSaveSendsOnlyTheOwnProfileAndKeepsItAsNew) {
  common::TUserPerfile p;
  p.UserID = 2002;
  engine->SetUserPerfie(p);
  EXPECT_TRUE(im->sent().empty());

  p.UserID = kOwnId;
  p.FaceIndex = 9;
  p.UserAge = 30;
  // Five characters more than the 20 the body has room for: the nick field starts at 18 and the
  // mood follows at 18 + 2 * 20 = 58.
  p.NickName = std::u16string(25, u'k');
  p.Mood = u"mood";
  // The fraction .25 is exact in binary, so the eight bytes of the double can be compared without
  // rounding.
  p.Birthday = 36526.25;
  p.UserSex = u"男";
  p.Bloodtype = u"O";
  p.SelfIntroduction = u"intro";
  engine->SetUserPerfie(p);
  const Body expected = Body(814)
                            .u32(0, 10)
                            .u32(4, kOwnId)
                            .u32(8, kOwnSession)
                            .u32(12, 9)
                            .u16(16, 30)
                            .utf16(18, 20, std::u16string(20, u'k'))
                            .utf16(58, 100, u"mood")
                            .f64(258, 36526.25)
                            .utf16(266, 4, u"男")
                            .utf16(306, 4, u"O")
                            .utf16(614, 100, u"intro");
  EXPECT_EQ(testing_support::to_hex(last_im_body()), testing_support::to_hex(expected.data()));
  // All 25 characters are still in new_profile, so the cut to 20 applies to the packet and not to
  // the stored profile.
  EXPECT_EQ(context().records.read([](const EngineRecords& r) { return r.new_profile.NickName; }),
            p.NickName);
}

TEST_F(IMSessionTest, OwnProfileCopyCarriesTheHallFaceUntilTheProfileArrives) {
  // Only the hall record gets a face here. The profile is still empty, so the 12 can come from
  // nowhere else.
  context().records.write([](EngineRecords& r) { r.my_hall.nFaceIndex = 12; });
  EXPECT_EQ(engine->GetMyUserPerfile(0).FaceIndex, 12u);
  // The stored profile itself is untouched: the copy carries the face.
  EXPECT_EQ(context().records.read([](const EngineRecords& r) { return r.my_profile.FaceIndex; }), 0u);
  // With the own profile received, the copy shows its face 4 and no longer the 12 set in the hall
  // record.
  feed(fakepeer::user_profile_ans({.requester = kOwnId, .user_id = kOwnId, .face = 4}));
  EXPECT_EQ(engine->GetMyUserPerfile(0).FaceIndex, 4u);
}

// ------------------------------------------------------------------ answers

TEST_F(IMSessionTest, ProxyAnswerGivesTheThreeAddresses) {
  feed(fakepeer::im_proxy_ans(
      {.first = {"127.0.0.1", 4001}, .second = {"10.0.0.2", 4002}, .third = {"1.2.3.4", 4003}}));
  // The callback gets the three addresses first and the three ports after them, not in pairs. All
  // six values differ, so a swap would be noticed.
  EXPECT_EQ(hall_calls(),
            std::vector<std::string>{"GetIMProxyAns(" +
                                     join(fakepeer::ip_value("127.0.0.1"), fakepeer::ip_value("10.0.0.2"),
                                          fakepeer::ip_value("1.2.3.4"), 4001, 4002, 4003) +
                                     ")"});
}

TEST_F(IMSessionTest, LoginAnswerAcceptedCopiesTheRecord) {
  const fakepeer::HallUser user{.user_id = kOwnId,
                                .level = 4,
                                .session = 88,
                                .money = 500,
                                .face = 3,
                                .nick = u"tester",
                                .password = u"0123456789abcdef0123456789abcdef"};
  feed(fakepeer::login_im_ans({.user = user,
                               .net_type = 2,
                               .version = 0x01020304,
                               .max_clients = 3,
                               .installer_url = u"http://x/setup.exe"}));
  // The version is shown in decimal: 0x01020304 is 16909060. The installer address stands before
  // the client limit.
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"IMLoginSuccess(2,16909060,http://x/setup.exe,3)"});
  Body expected(fakepeer::kHallUserSize);
  fakepeer::write_hall_user(expected, 0, user);
  const auto record = engine->GetMyInHallInfo();
  // The record is compared as raw memory with the wire layout, so its size, packing and field
  // order must stay those of the hall user in the answer. Padding or a moved field breaks this
  // test.
  const Bytes got(reinterpret_cast<const uint8_t*>(&record),
                  reinterpret_cast<const uint8_t*>(&record) + sizeof record);
  EXPECT_EQ(testing_support::to_hex(got), testing_support::to_hex(expected.data()));
}

TEST_F(IMSessionTest, LoginAnswerRefusedLeavesTheRecord) {
  const struct {
    // Codes 1, 3 and 5 have their own text. Code 9 stands for one without a text: the failure is
    // still reported, with an empty string.
    uint8_t code;
    std::string text;
  } cases[] = {
      {1, "账号或密码错误！"}, {3, "已达到最大人数！"}, {5, "此账号已绑定其他电脑，暂时不能登录！"}, {9, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The recorder collects over the whole test, so it is emptied to leave just this case's call.
    hall->record.clear();
    // The refused answer carries a different id and session, so copying the record before checking
    // the result would be caught below.
    feed(fakepeer::login_im_ans({.result = c.code, .user = {.user_id = 4242, .session = 1}}));
    EXPECT_EQ(hall_calls(), std::vector<std::string>{"IMLoginFailed(" + c.text + ")"});
    EXPECT_EQ(uint32_t{engine->GetMyInHallInfo().UserID}, kOwnId);
    EXPECT_EQ(uint32_t{engine->GetMyInHallInfo().UserSession}, kOwnSession);
  }
}

TEST_F(IMSessionTest, InstallerAddressWithoutItsZeroStopsAtTheBodysEnd) {
  const Body answer = fakepeer::login_im_ans({.user = {.user_id = kOwnId}, .installer_url = u"http://x/y"});
  // DataLen leaves out the terminating zero; the buffer goes on with text.
  Bytes packet = answer.packet();
  // Two bytes less is one UTF-16 unit, which puts the terminating zero outside the declared body.
  const uint32_t data_len = static_cast<uint32_t>(answer.size() - 2);
  // The body length sits at byte 24 of the header. It is patched in place because the builder
  // wrote the full length there.
  std::memcpy(packet.data() + 24, &data_len, 4);
  packet.resize(packet.size() - 2);
  for (char16_t c : std::u16string(u"EVIL")) {
    packet.push_back(static_cast<uint8_t>(c));
    packet.push_back(0);
  }
  // A zero after the extra text makes an unbounded read stop inside the buffer, so the test fails
  // by its text and not by a crash.
  packet.insert(packet.end(), {0, 0});
  feed_packet(packet);
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"IMLoginSuccess(0,0,http://x/y,0)"});
}

TEST_F(IMSessionTest, ShakeHandsAnswerShowsTheCount) {
  feed(fakepeer::im_shake_hands_ans({.user_count = 4321}));
  feed(Body(8).u32(0, fakepeer::cmd::kGetImUserCountAns));  // the count answer shows nothing
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"ShowIMUserCount(4321)"});
}

TEST_F(IMSessionTest, ReloginForAnotherUserChangesNothing) {
  feed(fakepeer::relogin_im({.user_id = 2002}));
  EXPECT_TRUE(hall_calls().empty());
  // One short of the interval, so the single tick that follows reaches it and a shake-hands falls
  // due. This avoids running all the ticks before it.
  handler().set_timer_tick(MessageHandler::kIMShakeTicks - 1);
  ticks(1);
  EXPECT_EQ(shakes(), 1u);
}

TEST_F(IMSessionTest, ReloginForTheOwnUserStopsTheShakeHandsForGood) {
  feed(fakepeer::relogin_im({.user_id = kOwnId}));
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"ReLoginIM()"});
  // Both the first and the second due moment are tried, since stopping could otherwise merely skip
  // one.
  for (uint32_t at : {MessageHandler::kIMShakeTicks, 2 * MessageHandler::kIMShakeTicks}) {
    handler().set_timer_tick(at - 1);
    ticks(1);
    // The counter still advances, so the missing packets come from the stopped session and not
    // from a halted timer.
    EXPECT_EQ(handler().timer_tick(), at);
  }
  EXPECT_EQ(shakes(), 0u);
}

TEST_F(IMSessionTest, BindAnswerOnlyForABoundAccount) {
  // A user id of 0 in the answer means no account is bound, and the hall is told nothing.
  feed(fakepeer::bind_qq_ans({.user_id = 0, .pass = u"x"}));
  EXPECT_TRUE(hall_calls().empty());
  feed(fakepeer::bind_qq_ans({.user_id = 3003, .pass = std::u16string(40, u'p')}));
  // Of the 40 characters given, 33 arrive, the same width as the password field in the login body.
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"QQBindSuccess(3003," + std::string(33, 'p') + ")"});
}

TEST_F(IMSessionTest, SystemMessageTrimmedAndItsLengthClampedToTheBody) {
  feed(fakepeer::system_msg({.text = u"  维护通知 \t"}));
  // A length far past the body reads only what is there.
  Body lying = fakepeer::system_msg({.text = u" tail "});
  // The text length is a signed 32-bit value at offset 4 of the body. 1000 is far more than the
  // six characters present.
  lying.i32(4, 1000);
  feed(lying);
  // A negative length reads as empty.
  Body negative = fakepeer::system_msg({.text = u"never"});
  negative.i32(4, -4);
  feed(negative);
  // The hall sees the text up to its first zero: that part is trimmed.
  feed(fakepeer::system_msg({.text = std::u16string(u" cut ") + u'\0' + u"rest"}));
  // Each of the four messages gives one call, in order. The negative length does not suppress its
  // call but shows an empty text.
  EXPECT_EQ(hall_calls(), (std::vector<std::string>{"ShowSysteMsg(维护通知)", "ShowSysteMsg(tail)",
                                                    "ShowSysteMsg()", "ShowSysteMsg(cut)"}));
}

TEST_F(IMSessionTest, PasswordChangeStoredOnlyWhenAccepted) {
  context().records.write([](EngineRecords& r) { r.my_hall.szPassword = u"old-hash"; });
  // The refused answer also carries a password, so only the ok flag can keep the old one in place.
  feed(fakepeer::change_pass_ans({.new_pass = u"refused-hash", .ok = false}));
  EXPECT_EQ(engine->GetMyInHallInfo().szPassword.str(), u"old-hash");
  feed(fakepeer::change_pass_ans({.new_pass = kHash, .ok = true}));
  EXPECT_EQ(engine->GetMyInHallInfo().szPassword.str(), kHash);
  EXPECT_EQ(hall_calls(), (std::vector<std::string>{"ShowSetUserPassResult(0)", "ShowSetUserPassResult(1)"}));
}

TEST_F(IMSessionTest, OwnProfileAnswerRebuildsTheProfile) {
  feed(fakepeer::user_profile_ans({.requester = kOwnId,
                                   .user_id = kOwnId,
                                   .face = 6,
                                   .age = u"abc",
                                   .nick = u"我",
                                   .birthday = 36526.0,
                                   .city = u"城",
                                   .introduction = u"hello"}));
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"ShowMyUserPerfile()"});
  const auto p = engine->GetMyUserPerfile(kOwnId);
  EXPECT_EQ(p.UserID, kOwnId);
  EXPECT_EQ(p.FaceIndex, 6u);
  // The age travels as text, and "abc" is not a number, so it becomes 0 while the rest of the
  // profile is still taken.
  EXPECT_EQ(p.UserAge, 0);
  EXPECT_EQ(p.NickName, u"我");
  EXPECT_EQ(p.Birthday, 36526.0);
  EXPECT_EQ(p.City, u"城");
  EXPECT_EQ(p.SelfIntroduction, u"hello");
  // The answer fills the pending profile as well as the stored one, so both start equal before the
  // user edits anything.
  EXPECT_EQ(context().records.read([](const EngineRecords& r) { return r.new_profile.FaceIndex; }), 6u);
  feed(fakepeer::user_profile_ans({.requester = kOwnId, .user_id = kOwnId, .age = u"27"}));
  EXPECT_EQ(engine->GetMyUserPerfile(kOwnId).UserAge, 27);
}

TEST_F(IMSessionTest, OtherProfileShownOnlyForAUserInTheRoom) {
  feed(fakepeer::user_profile_ans({.requester = kOwnId, .user_id = 2002, .age = u"31"}));
  feed(fakepeer::user_profile_ans({.requester = kOwnId, .user_id = 9999}));
  const auto shown = room_sink->record.named("ShowUserInfo");
  ASSERT_EQ(shown.size(), 1u);
  // The answer gave no level or star. The 7 and the 2 come from the room list entry, and user
  // 9999, who is not listed, caused no call.
  EXPECT_EQ(shown[0].args, "2002,7,2");
  EXPECT_TRUE(hall_calls().empty());
  // Another user's profile must not land in the own profile, which is still empty with id 0.
  EXPECT_EQ(engine->GetMyUserPerfile(kOwnId).UserID, 0u);
}

TEST(IMTexts, DecimalOrZero) {
  // The whole text must be a number that fits 32 bits. Trailing characters as in "1x" and values
  // out of range give 0, not a partial or clamped value. The smallest value is written as a
  // subtraction because 2147483648 does not fit an int literal.
  const struct {
    std::u16string text;
    int32_t value;
  } cases[] = {{u"27", 27},
               {u"-3", -3},
               {u"+8", 8},
               {u"abc", 0},
               {u"", 0},
               {u"-", 0},
               {u"1x", 0},
               {u"2147483647", 2147483647},
               {u"2147483648", 0},
               {u"-2147483648", -2147483647 - 1},
               {u"99999999999999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(DecimalOrZero(c.text), c.value) << platform::to_utf8(c.text);
}

// ------------------------------------------------------------------ the profile save answer

struct SaveCase {
  bool ok;
  // Refers to face and nick only; the mood is new in every case.
  bool changed;
  bool in_room;
};

// Runs the session fixture once for each combination of the three flags, with fresh records each
// time.
class ProfileSaveAnswer : public IMSessionTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ProfileSaveAnswer, Matrix) {
  const SaveCase c = GetParam();
  context().records.write([](EngineRecords& r) {
    r.my_profile.UserID = kOwnId;
    r.my_profile.FaceIndex = 3;
    r.my_profile.NickName = u"old";
    r.my_room.UserID = kOwnId;
    // The hall and room nicks start out different from the profile's "old", so the test can see
    // whether the answer rewrites them even when the save failed.
    r.my_hall.szNickName = u"stale-hall-nick";
    r.my_room.NickName = u"stale-room-nick";
  });
  handler().with_state([&](MessageHandler::RoomState& s) { s.is_in_room = c.in_room; });
  common::TUserPerfile next;
  next.UserID = kOwnId;
  next.FaceIndex = c.changed ? 8 : 3;
  next.NickName = c.changed ? std::u16string(24, u'z') : u"old";
  // A mood change alone must be stored but not announced to the room, which the unchanged cases
  // with ok set show.
  next.Mood = u"a new mood";
  // Must come before the answer: it stores the pending profile that an accepted answer then takes
  // over.
  engine->SetUserPerfie(next);

  feed(fakepeer::set_profile_ans({.ok = c.ok}));

  // The room hears of the change only if all three hold; one false flag is enough for no packet
  // and no view update.
  const bool announce = c.ok && c.changed && c.in_room;
  const auto room_sent = room->sent();
  if (announce) {
    ASSERT_EQ(room_sent.size(), 1u);
    const Body expected =
        Body(54).u32(0, 234).u32(4, kOwnId).u32(8, 8).utf16(12, 21, std::u16string(21, u'z'));
    EXPECT_EQ(testing_support::to_hex(body_of(room_sent[0])), testing_support::to_hex(expected.data()));
    EXPECT_EQ(room_sink->record.named("UpdateNickAndHead").size(), 1u);
    // The view gets all 24 characters, whereas the room packet is cut to 21: its nick field runs
    // from 12 to 12 + 2 * 21 = 54, the body's end.
    EXPECT_EQ(room_sink->record.named("UpdateNickAndHead")[0].args, "8," + std::string(24, 'z'));
  } else {
    EXPECT_TRUE(room_sent.empty());
    EXPECT_TRUE(room_sink->record.named("UpdateNickAndHead").empty());
  }
  // A failed save still brings the hall and room records in line with the old profile, so face 3
  // and "old" are expected there, not the stale values.
  const uint32_t face = c.ok ? next.FaceIndex : 3;
  // The two records keep 20 characters of the 24, one fewer than the room packet.
  const std::u16string nick = c.ok ? next.NickName.substr(0, 20) : u"old";
  const auto [hall_face, hall_nick, room_face, room_nick, mood] =
      context().records.read([](const EngineRecords& r) {
        // The values are copied into a tuple, so nothing refers to the records once the read has
        // returned.
        return std::tuple{int32_t{r.my_hall.nFaceIndex}, r.my_hall.szNickName.str(),
                          int32_t{r.my_room.HeadImgIndex}, r.my_room.NickName.str(), r.my_profile.Mood};
      });
  EXPECT_EQ(hall_face, static_cast<int32_t>(face));
  EXPECT_EQ(room_face, static_cast<int32_t>(face));
  EXPECT_EQ(hall_nick, nick);
  EXPECT_EQ(room_nick, nick);
  // After a failure the mood stays empty, because the pending profile was never taken over.
  EXPECT_EQ(mood, c.ok ? u"a new mood" : u"");
  // The tip appears once in every case, with 1 for a stored profile and 0 for a refused one.
  EXPECT_EQ(hall_calls(), std::vector<std::string>{"ShowChangeUserperfileTip(" + std::to_string(c.ok) + ")"});
}

INSTANTIATE_TEST_SUITE_P(OkChangedInRoom, ProfileSaveAnswer,
                         ::testing::Values(SaveCase{true, true, true}, SaveCase{true, true, false},
                                           SaveCase{true, false, true}, SaveCase{true, false, false},
                                           SaveCase{false, true, true}, SaveCase{false, true, false},
                                           SaveCase{false, false, true}, SaveCase{false, false, false}),
                         [](const ::testing::TestParamInfo<SaveCase>& i) {
                           // Builds a distinct name for each combination, such as
                           // OkChangedNotInRoom. The test framework accepts only unique names made
                           // of letters, digits and underscores.
                           return std::string(i.param.ok ? "Ok" : "Fail") +
                                  (i.param.changed ? "Changed" : "Same") +
                                  (i.param.in_room ? "InRoom" : "NotInRoom");
                         });

}  // namespace
}  // namespace engine::testing
