/*
 * Exercises three resource lists kept as XML files, each in a temporary folder with file access
 * counted and log lines collected. They differ in how they meet a bad file: a damaged face list is
 * moved aside and replaced by encrypted defaults, a broken seal list just reads as empty, and a
 * broken template file is moved aside and a new list begun. The tests therefore compare the values
 * in memory with the number of writes and with what is left in the folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/base/FaceList.h"
#include "client/base/MessageTemplates.h"
#include "client/base/SealList.h"
#include "common/AtomicFile.h"
#include "tests/client/ResourceFixtures.h"

using client::FaceRange;
using client::TFaceManager;
using client::TMsgEditManager;
using client::TSealManager;
using common::TMsgEditType;
using resource_test::CountingFiles;
using resource_test::decrypt_text;
using resource_test::LogLines;
using resource_test::TestKey;
using resource_test::write_encrypted;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

bool has_prefix(const std::vector<std::string>& names, const std::string& prefix) {
  for (const auto& n : names)
    if (n.starts_with(prefix)) return true;
  return false;
}

void write_plain(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Serves all three groups of tests under the alias names below. The write count and the log lines
// run over the whole test, across several managers.
class Resources : public ::testing::Test {
 protected:
  TestKey key_;
  TempDir dir_;
  CountingFiles files_;
  LogLines log_;
};

using Faces = Resources;

}  // namespace

TEST_F(Faces, AMissingListIsWrittenEncryptedWithTheDefaults) {
  // Deferred loading touches no file and leaves the built-in ranges, which are not those of the
  // written default list: normal ends at 99 here, at 100 there.
  TFaceManager unloaded(dir_ / "face.xml", files_, log_.sink(), TFaceManager::Load::Later);
  EXPECT_EQ(unloaded.FaceNormal(), (FaceRange{0, 99}));
  EXPECT_EQ(unloaded.FaceVip(), (FaceRange{100, 149}));
  EXPECT_EQ(unloaded.FaceGuizu(), (FaceRange{150, 199}));
  EXPECT_FALSE(unloaded.Active());
  EXPECT_EQ(files_.writes(), 0);

  TFaceManager m(dir_ / "face.xml", files_, log_.sink());
  EXPECT_TRUE(m.Active());
  EXPECT_EQ(m.FaceCount(), 200);
  EXPECT_EQ(m.FaceType(), 1);
  EXPECT_EQ(m.FaceNormal(), (FaceRange{0, 100}));
  EXPECT_EQ(m.FaceVip(), (FaceRange{101, 150}));
  EXPECT_EQ(m.FaceGuizu(), (FaceRange{151, 200}));
  EXPECT_EQ(files_.writes(), 1);  // one write, encrypted: never a plain copy first
  const std::string text = decrypt_text(dir_ / "face.xml");
  EXPECT_NE(text.find("count=\"200\""), std::string::npos) << text;
  EXPECT_NE(text.find("<guizu startid=\"151\" endid=\"200\""), std::string::npos) << text;

  // Read back as written, with nothing written again.
  TFaceManager again(dir_ / "face.xml", files_, log_.sink());
  EXPECT_EQ(again.FaceVip(), (FaceRange{101, 150}));
  EXPECT_EQ(files_.writes(), 1);
}

TEST_F(Faces, ListValuesAndDamagedLists) {
  const std::string good =
      "<config><faceinfo count=\"12\" imagetype=\"0\"/><normal startid=\"1\" endid=\"5\"/>"
      "<vip startid=\"6\" endid=\"9\"/><guizu startid=\"10\" endid=\"11\"/></config>";
  // Two outcomes are told apart. A list that parses but has a bad or missing element keeps what
  // was read before it, with built-in ranges for the rest: the bad vip row has count 12 and normal
  // 1 to 5, but guizu 150 to 199. A damaged list is moved aside and replaced by the defaults:
  // count 200, guizu 151 to 200.
  const struct {
    const char* what;
    std::string plain;  // encrypted unless `raw`
    bool raw;
    int count;
    FaceRange normal, guizu;
    bool moved_aside;
  } rows[] = {
      {"read as written", good, false, 12, {1, 5}, {10, 11}, false},
      {"a bad vip range stops before it",
       "<config><faceinfo count=\"12\" imagetype=\"0\"/><normal startid=\"1\" endid=\"5\"/>"
       "<vip startid=\"x\"/><guizu startid=\"10\" endid=\"11\"/></config>",
       false, 12, {1, 5}, {150, 199}, false},
      {"elements out of order are not read", "<config><normal startid=\"1\" endid=\"5\"/></config>", false, 0,
       {0, 99}, {150, 199}, false},
      {"not encrypted: damaged", good, true, 200, {0, 100}, {151, 200}, true},
      {"over 10,000 pictures: damaged",
       "<config><faceinfo count=\"10001\" imagetype=\"1\"/></config>", false, 200, {0, 100}, {151, 200}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new folder for each row, so a file moved aside in one row is not found in the next.
    TempDir dir;
    const fs::path file = dir / "face.xml";
    if (r.raw) {
      write_plain(file, r.plain);
    } else {
      write_encrypted(file, r.plain);
    }
    TFaceManager m(file, files_, log_.sink());
    EXPECT_EQ(m.FaceCount(), r.count);
    EXPECT_EQ(m.Active(), r.count > 0);
    EXPECT_EQ(m.FaceNormal(), r.normal);
    EXPECT_EQ(m.FaceGuizu(), r.guizu);
    EXPECT_EQ(has_prefix(dir.names(), "face.xml.damaged-"), r.moved_aside);
    if (r.moved_aside) {
      EXPECT_NO_THROW(decrypt_text(file));  // the defaults took its place
    }
  }
}

TEST_F(Faces, AnUnwritableFolderKeepsTheDefaultsInMemory) {
  // The list is missing and cannot be written, yet the manager holds the default values; the
  // failure costs one log line.
  files_.refuse_writes = true;
  TFaceManager m(dir_ / "face.xml", files_, log_.sink());
  EXPECT_EQ(m.FaceCount(), 200);
  EXPECT_EQ(m.FaceVip(), (FaceRange{101, 150}));
  EXPECT_FALSE(fs::exists(dir_ / "face.xml"));
  EXPECT_EQ(log_.lines.size(), 1u);
}

using Seals = Resources;

TEST_F(Seals, ListInFileOrderWithPictureIndexes) {
  // The ampersand in the first name is escaped twice and has to be undone twice to give 红&印. The
  // id "../x" is not a number, so its item is skipped and logged; the second 7 is kept, though a
  // lookup by id finds the first.
  write_plain(dir_ / "SealList.xml",
              "<config>"
              "<SealItem SealID=\"7\" SealName=\"红&amp;amp;印\" SealPrice=\"100\" ShowTime=\"30\" GroupID=\"2\""
              " Notick=\"n\" ExchangePercent=\"50\"/>"
              "<SealItem SealID=\"../x\" SealName=\"path\"/>"
              "<SealItem SealID=\"3\" SealName=\"三\" SealPrice=\"5\"/>"
              "<SealItem SealID=\"7\" SealName=\"second seven\"/>"
              "</config>");
  TSealManager m(dir_.path(), files_, log_.sink());
  std::vector<int32_t> asked;
  // The function is asked once per accepted item, in file order, and the number it returns becomes
  // the item's SealIndex: 0 for the first 7, 1 for the 3, 2 for the second 7.
  m.LoadSeal([&](int32_t id) {
    asked.push_back(id);
    return static_cast<int32_t>(asked.size() - 1);
  });
  EXPECT_EQ(m.SealInfoList(), (std::vector<int32_t>{7, 3, 7}));
  EXPECT_EQ(asked, (std::vector<int32_t>{7, 3, 7}));
  EXPECT_EQ(log_.lines.size(), 1u);  // "../x" never names a file

  common::TSealItem item;
  ASSERT_TRUE(m.GetRealItem(7, item));
  EXPECT_EQ(item.SealName, u"红&印");
  EXPECT_EQ(item.SealPrice, 100);
  EXPECT_EQ(item.ShowTime, 30);
  EXPECT_EQ(item.GroupID, 2);
  EXPECT_EQ(item.Notick, u"n");
  EXPECT_EQ(item.ExchangePercent, 50);
  EXPECT_EQ(item.SealIndex, 0);
  ASSERT_TRUE(m.GetRealItemByIndex(1, item));
  EXPECT_EQ(item.SealID, 3);
  // A miss leaves the record zeroed, whatever it held.
  EXPECT_FALSE(m.GetRealItem(99, item));
  EXPECT_EQ(item.SealID, 0);
  EXPECT_TRUE(item.SealName.empty());
  ASSERT_TRUE(m.GetRealItem(3, item));
  EXPECT_FALSE(m.GetRealItemByIndex(5, item));
  EXPECT_EQ(item.SealPrice, 0);
}

TEST_F(Seals, MissingOrBrokenListIsEmpty) {
  TSealManager m(dir_.path(), files_, log_.sink());
  m.LoadSeal();
  EXPECT_TRUE(m.SealInfoList().empty());
  // The file name differs in case and the content breaks off inside an element. The list stays
  // empty and, unlike the face list, no defaults are written.
  write_plain(dir_ / "seallist.XML", "<config><SealItem");
  m.LoadSeal();
  EXPECT_TRUE(m.SealInfoList().empty());
  EXPECT_EQ(files_.reads("seallist.XML"), 1);  // found whatever its case
  EXPECT_EQ(files_.writes(), 0);
}

using Templates = Resources;

namespace {

// The content holds tags and an ampersand, so it survives a file only if they are escaped there.
// An id of 0 asks for a new one; the id of an existing item replaces that item.
common::TMsgEditInfo templ(TMsgEditType kind, std::u16string name, int32_t id = 0) {
  common::TMsgEditInfo t;
  t.MsgEditType = kind;
  t.MsgEditID = id;
  t.MsgEditName = std::move(name);
  // Built from the field, because name has been moved from.
  t.MsgEditContent = u"<b>" + t.MsgEditName + u"</b> & co";
  t.MsgEditFontStyle.FontName = u"宋体";
  t.MsgEditFontStyle.FontSize = 12;
  t.MsgEditFontStyle.FontColor = 0x0000FF;
  t.MsgEditFontStyle.fsBold = true;
  return t;
}

std::string queue_of(const fs::path& file) {
  const std::string text = ReadWholeFile(file).value_or("");
  const size_t at = text.find("<MsgEditIDQueue>");
  if (at == std::string::npos) return {};
  // 16 is the length of the opening tag, and the number runs up to the next tag. A missing file or
  // tag has already given an empty string.
  return text.substr(at + 16, text.find('<', at + 16) - at - 16);
}

}  // namespace

TEST_F(Templates, IdsComeFromTheQueueAndNeverRepeatOne) {
  const fs::path file = dir_ / "MsgEditList.xml";
  {
    // This manager is gone before the file is overwritten below, so it cannot write over the new
    // content.
    TMsgEditManager m(file, files_, log_.sink());
    auto t = templ(TMsgEditType::metQuickReply, u"hello");
    ASSERT_TRUE(m.AddMagEditItem(t));
    EXPECT_EQ(t.MsgEditID, 1);
    EXPECT_EQ(queue_of(file), "2");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  // A queue behind the ids in the file.
  write_plain(file,
              "<Root><MsgEditIDQueue>1</MsgEditIDQueue><MsgEditItem MsgEditType=\"5\" MsgEditID=\"5\" "
              "MsgEditName=\"five\"/></Root>");
  TMsgEditManager m(file, files_, log_.sink());
  auto t = templ(TMsgEditType::metQuickReply, u"six");
  ASSERT_TRUE(m.AddMagEditItem(t));
  // The next id is one past the highest in the file, 5, when the queue's own 1 is behind it; the
  // queue then moves on to 7.
  EXPECT_EQ(t.MsgEditID, 6);
  EXPECT_EQ(queue_of(file), "7");
  common::TMsgEditInfo five;
  ASSERT_TRUE(m.GetMsgEditItem(5, five));
  EXPECT_EQ(five.MsgEditName, u"five");
}

TEST_F(Templates, AddReplaceDeleteAndListByKind) {
  const fs::path file = dir_ / "MsgEditList.xml";
  TMsgEditManager m(file, files_, log_.sink());
  auto a = templ(TMsgEditType::metRoomAffiche, u"notice a");
  auto b = templ(TMsgEditType::metQuickReply, u"reply b");
  auto c = templ(TMsgEditType::metRoomAffiche, u"notice c");
  for (auto* t : {&a, &b, &c}) ASSERT_TRUE(m.AddMagEditItem(*t));

  auto replaced = templ(TMsgEditType::metRoomAffiche, u"notice a2", a.MsgEditID);
  replaced.MsgEditFontStyle.FontName = u"abcdefghijklmnopqrstuvwxy";  // 25 units
  ASSERT_TRUE(m.AddMagEditItem(replaced));
  EXPECT_EQ(replaced.MsgEditFontStyle.FontName.str(), u"abcdefghijklmnopqrstu");  // 21 kept

  std::vector<std::u16string> names, ids;
  m.LoadMsgEditList(names, ids, TMsgEditType::metRoomAffiche);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"notice a2", u"notice c"}));
  // The three items got ids 1 to 3 in order of adding. The replacement kept id 1 and its first
  // place; id 2 is of another kind.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"1", u"3"}));
  // The same vectors are passed again: a kind without items must empty them, not leave the old
  // entries.
  m.LoadMsgEditList(names, ids, TMsgEditType::metBroadcast);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(ids.empty());

  common::TMsgEditInfo got;
  ASSERT_TRUE(m.GetMsgEditItem(b.MsgEditID, got));
  EXPECT_EQ(got.MsgEditContent, u"<b>reply b</b> & co");
  EXPECT_EQ(got.MsgEditFontStyle.FontName.str(), u"宋体");
  EXPECT_EQ(got.MsgEditFontStyle.FontSize, 12);
  EXPECT_EQ(static_cast<int32_t>(got.MsgEditFontStyle.FontColor), 0x0000FF);
  EXPECT_TRUE(got.MsgEditFontStyle.fsBold.get());
  EXPECT_FALSE(got.MsgEditFontStyle.fsItalic.get());

  EXPECT_TRUE(m.DeleteMsgEdit(b.MsgEditID));
  EXPECT_TRUE(m.DeleteMsgEdit(77));  // none there: done as well
  EXPECT_FALSE(m.GetMsgEditItem(b.MsgEditID, got));
  EXPECT_EQ(got.MsgEditName, u"");

  // All of it is in the file, read by a new manager.
  TMsgEditManager reread(file, files_, log_.sink());
  reread.LoadMsgEditList(names, ids, TMsgEditType::metRoomAffiche);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"notice a2", u"notice c"}));
}

TEST_F(Templates, BatchSaveWritesOnSaveOrDestruction) {
  const fs::path file = dir_ / "MsgEditList.xml";
  {
    TMsgEditManager m(file, files_, log_.sink());
    // In batch mode changes wait in memory until Save or the destructor; otherwise an added item
    // is in the file when the call returns.
    m.SetBatchSave(true);
    auto t = templ(TMsgEditType::metSalutatory, u"welcome");
    ASSERT_TRUE(m.AddMagEditItem(t));
    EXPECT_EQ(files_.writes(), 0);
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(files_.writes(), 1);
    EXPECT_TRUE(m.Save());  // nothing changed: nothing written
    EXPECT_EQ(files_.writes(), 1);
    ASSERT_TRUE(m.DeleteMsgEdit(t.MsgEditID));
    EXPECT_EQ(files_.writes(), 1);
  }
  EXPECT_EQ(files_.writes(), 2);  // the destructor saved the delete
  EXPECT_EQ(ReadWholeFile(file).value_or("").find("welcome"), std::string::npos);
}

TEST_F(Templates, AFileThatDoesNotReadIsMovedAside) {
  const fs::path file = dir_ / "MsgEditList.xml";
  // The text breaks off inside a tag. The manager starts empty and usable, and numbering begins at
  // 1, so the id in the broken file does not count.
  write_plain(file, "<Root><MsgEditItem MsgEditID=\"1\"");
  {
    TMsgEditManager m(file, files_, log_.sink());
    EXPECT_TRUE(m.Active());
    std::vector<std::u16string> names, ids;
    m.LoadMsgEditList(names, ids, TMsgEditType::metRoomAffiche);
    EXPECT_TRUE(names.empty());
    auto t = templ(TMsgEditType::metRoomAffiche, u"new");
    ASSERT_TRUE(m.AddMagEditItem(t));
    EXPECT_EQ(t.MsgEditID, 1);
  }
  EXPECT_TRUE(has_prefix(dir_.names(), "MsgEditList.xml.damaged-"));
  EXPECT_EQ(log_.lines.size(), 1u);
}
