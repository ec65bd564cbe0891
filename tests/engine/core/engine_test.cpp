/*
 * Checks the engine's outer surface with fake sockets and recording sinks in place of real ones.
 * Bodies sent through the engine or its handler are read back from the fake sockets, header by
 * header. Further tests take parts away, by cutting the sinks, clearing a slot or destroying the
 * engine, and expect later calls to fail quietly. The rest run against temporary folders: the
 * machine identifier must survive in its file, and log lines must land in a file named by the
 * clock's date.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/core/EngineLog.h"
#include "engine/html/HtmlFormat.h"
#include "engine/wire/Commands.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/EngineFixture.h"
#include "tests/engine/support/ScopedConfigHome.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;

// The room id is read at the time of each send, so the same body carries 0 before the record is
// set and 0x01020304 after it. The handler's own IM send is the exception and writes 0 even with a
// room set.
TEST_F(EngineTest, HeadersCarryTheCurrentRoom) {
  const auto b = body(wire::CMD_GET_USER_IP, {1, 2, 3, 4});
  ASSERT_TRUE(engine->SendRoomPack(b));
  ASSERT_TRUE(engine->SendIMPack(b));
  engine->context()->records.write([](EngineRecords& r) { r.base_room.RoomID = 0x01020304; });
  ASSERT_TRUE(engine->SendIMPack(b));
  ASSERT_TRUE(handler().SendIMPack(b));
  ASSERT_TRUE(handler().SendRoomPack(b));

  const auto room_sent = room->sent();
  const auto im_sent = im->sent();
  ASSERT_EQ(room_sent.size(), 2u);
  ASSERT_EQ(im_sent.size(), 3u);
  struct Row {
    // The row refers to a packet in the two local lists, which must outlive the loop.
    const std::vector<uint8_t>& packet;
    uint32_t room_id;
  };
  for (const Row& row : {Row{room_sent[0], 0}, Row{im_sent[0], 0}, Row{im_sent[1], 0x01020304},
                         Row{im_sent[2], 0}, Row{room_sent[1], 0x01020304}}) {
    // 28 header bytes plus the 8-byte body: a 4-byte command id and four data bytes.
    ASSERT_EQ(row.packet.size(), 36u);
    EXPECT_EQ(u32_at(row.packet, 0), 0u);                  // PackType
    EXPECT_EQ(u32_at(row.packet, 4), wire::CMD_GET_USER_IP);  // Cmd = the body's id
    EXPECT_EQ(u32_at(row.packet, 8), row.room_id);
    for (size_t at = 12; at < 24; at += 4) EXPECT_EQ(u32_at(row.packet, at), 0u);
    // The length field counts the body alone, without the header.
    EXPECT_EQ(u32_at(row.packet, 24), 8u);
    EXPECT_EQ(std::vector<uint8_t>(row.packet.begin() + 28, row.packet.end()), b);
  }
}

// 1025 bytes is too long, and 3 bytes cannot hold the 4-byte command id that the header repeats.
TEST_F(EngineTest, SendsRefuseBodiesThatDoNotFitAPacket) {
  EXPECT_FALSE(engine->SendRoomPack(std::vector<uint8_t>(1025, 1)));
  EXPECT_FALSE(engine->SendRoomPack(std::vector<uint8_t>(3, 1)));
  // With its slot empty, the IM connection gives a plain false.
  im_slot.reset();
  EXPECT_FALSE(engine->SendIMPack(body(5)));
  EXPECT_TRUE(room->sent().empty());
}

TEST_F(EngineTest, NoEffectSetters) {
  const auto before = engine->GetMyInHallInfo();
  engine->SetIMServer(0x0100007F, 1234);
  // The address belongs to no object, so a setter that used it would probably crash here.
  engine->SetGiftManager(reinterpret_cast<void*>(0x1234));
  const auto after = engine->GetMyInHallInfo();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(engine->room_server_ip(), 0u);
}

// The id argument is ignored: 1 and 2 both return the own profile.
TEST_F(EngineTest, ProfileIsTheOwnWhateverTheId) {
  engine->context()->records.write([](EngineRecords& r) { r.my_profile.NickName = u"me"; });
  EXPECT_EQ(engine->GetMyUserPerfile(1).NickName, u"me");
  EXPECT_EQ(engine->GetMyUserPerfile(2).NickName, engine->GetMyUserPerfile(1).NickName);
}

// The second SetSinkNil must be harmless too. After it the handler is gone, so every call below
// has to cope with a null handler.
TEST_F(EngineTest, AfterSetSinkNilEverySlotIsANoOp) {
  engine->SetSinkNil();
  engine->SetSinkNil();
  EXPECT_EQ(engine->handler(), nullptr);
  engine->AddMessageToList(packet(body(1), 1, 4).data(), 32);
  engine->InitGiftManager(u"nowhere.xml");
  engine->SetGiftShowCount(3);
  engine->SetCarManager(u"nowhere.xml");
  engine->SetAccalimManager(u"nowhere.xml");
  engine->SetImgPath(u"a", u"b", u"c", u"d", u"e");
  engine->ReleaseObjectAndData();
  engine->DisconectTCP();
  engine->SetRoomServer(1, 2);
  // The address given to SetRoomServer was not kept.
  EXPECT_EQ(engine->room_server_ip(), 0u);
  EXPECT_FALSE(engine->SendRoomPack(body(50)));
}

TEST_F(EngineTest, ANullSlotAddressIsANoOp) {
  engine->SetClientHallViewSink(nullptr);
  engine->SetClientSocketInf(nullptr);
  // Marks a room query as pending, so that the ticks below can run into its time-out.
  handler().with_state([](auto& s) { s.room_info_getting = true; });
  ticks(3000);  // a time-out and a shake, with nobody to tell
  EXPECT_TRUE(hall->record.calls().empty());
  EXPECT_TRUE(im->sent().empty());
}

TEST_F(EngineTest, ImageFoldersGoByMeaning) {
  // Level, tip, gift, seal, emotion in; a gift line must show the gift folder.
  engine->SetImgPath(u"/L", u"/T", u"/G", u"/S", u"/E");
  common::TUserInRoomInfo sender{};
  sender.UserID = 1;
  sender.NickName = u"someone";
  const std::string line = platform::to_utf8(engine->format()->FormatGiveSealHtml(&sender, 5, true).str());
  // Seal 5 must come from the fourth folder. Looking for the fifth one as well catches the two
  // being swapped.
  EXPECT_NE(line.find("/S/5.png"), std::string::npos) << line;
  EXPECT_EQ(line.find("/E/"), std::string::npos) << line;
}

// ------------------------------------------------------------------ machine identifier

class MachineGuidTest : public ::testing::Test {
 protected:
  // Gives each test its own configuration folder, so no identifier is left over from an earlier
  // run.
  ScopedConfigHome dir_;
};

TEST_F(MachineGuidTest, MadeOnceKeptAndPrivate) {
  const std::u16string first = ClientEngine::GetMachineGUID();
  ASSERT_EQ(first.size(), 36u);
  const std::string text = platform::to_utf8(first);
  // The fixed 4 and the 8, 9, A or B after the third hyphen are the version and variant marks of a
  // random UUID, here in capitals.
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << text;
  EXPECT_EQ(ClientEngine::GetMachineGUID(), first);
  const fs::path file = dir_.path() / "Vantorel" / "zelx" / "GUID";
  ASSERT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "SYSGUID=" + text);
}

TEST_F(MachineGuidTest, UnusableStoreGivesEmpty) {
  // The configuration folder is a plain file: nothing can be made under it.
  const fs::path blocker = dir_.path() / "file";
  // The temporary stream closes at the end of this statement, so the file exists before the
  // identifier is asked for.
  std::ofstream(blocker) << "x";
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  // An identifier that cannot be stored is not handed out, since the next call could not return
  // the same one.
  EXPECT_EQ(ClientEngine::GetMachineGUID(), u"");
}

// ------------------------------------------------------------------ engine log

TEST(EngineLogTest, OneDatedLinePerEventAppended) {
  testing_support::TempDir dir;
  // 2026-03-04 05:06:07 local time.
  std::tm t{};
  // Years count from 1900 and months from 0, so 126 and 2 mean March 2026.
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  // A negative value lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  platform::ManualClock clock(0, std::chrono::system_clock::from_time_t(std::mktime(&t)));
  WriteEngineLog(clock, dir.path(), u"OnSocketConnect Room连接失败：timed out");
  // The line break must become a space, or one event would take two lines in the file.
  WriteEngineLog(clock, dir.path(), u"two\nlines");
  const fs::path file = dir.path() / "Log" / "logDD2026-03-04.txt";
  ASSERT_EQ(engine_log_path(clock, dir.path()), file);
  std::ifstream in(file);
  std::string a, b, c;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_FALSE(std::getline(in, c));
  EXPECT_EQ(a, "2026-03-04 05:06:07  OnSocketConnect Room连接失败：timed out");
  EXPECT_EQ(b, "2026-03-04 05:06:07  two lines");
}

TEST_F(EngineTest, AFailedRoomConnectIsLogged) {
  testing_support::TempDir dir;
  const auto saved = platform::settings();
  // The log goes below the program folder from the settings, so that is pointed at a temporary
  // folder for this test.
  platform::replace_settings(saved->with("Paths", "ProgramFolder", dir.path().string()));
  auto* sink = room->sink();
  ASSERT_NE(sink, nullptr);
  auto socket_sink = platform::query<IClientSocketSink>(sink);
  ASSERT_TRUE(socket_sink);
  socket_sink->OnSocketConnect(-1, u"refused", room.get());
  // The settings go back before the file is read, because a failed ASSERT there leaves the test at
  // once.
  platform::replace_settings(*saved);
  std::ifstream in(engine_log_path(clock, dir.path()));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_NE(line.find("OnSocketConnect Room连接失败：refused"), std::string::npos) << line;
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// The room connection may call its sink after the engine is gone (an I/O
// thread still holds it): the sink is cut at tear-down and does nothing.
TEST(RoomSocketSinkTest, CallbacksAfterTheEngineIsGoneDoNothing) {
  // Held outside the engine so that the fake socket can still be inspected after tear-down.
  platform::RefPtr<FakeSocket> room;
  EngineOptions options;
  options.handler.autostart_dispatch = false;
  options.load_udp = false;
  options.make_room_socket = [&] {
    room = FakeSocket::create();
    return platform::RefPtr<IClientSocket>(room);
  };
  auto engine = ClientEngine::create(std::move(options));
  // This reference keeps the sink object alive after the engine has gone, as an I/O thread would.
  auto sink = platform::query<IClientSocketSink>(room->sink());
  ASSERT_TRUE(sink);
  // A complete packet: command 1 at 4, body length 4 at 24, and a body holding just the id.
  const std::vector<uint8_t> packet = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};
  // Accepted while the engine lives, so the false for the same bytes below comes from the
  // tear-down.
  EXPECT_TRUE(sink->OnSocketRead(packet.data(), static_cast<uint16_t>(packet.size()), room.get()));
  engine.reset();  // the last reference: tear-down without SetSinkNil
  EXPECT_FALSE(sink->OnSocketRead(packet.data(), static_cast<uint16_t>(packet.size()), room.get()));
  EXPECT_FALSE(sink->OnSocketConnect(-1, u"late", room.get()));
  EXPECT_FALSE(sink->OnSocketClose(room.get(), true));
  sink->OnReConnectRoom(1);
  EXPECT_GE(room->disconnects(), 1);
}

}  // namespace
}  // namespace engine::testing
