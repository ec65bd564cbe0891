// The demo's pictures and resource files: every file there, in the form the
// client reads (GIF frames and loops, PNG and BMP sizes, encrypted XML under
// the given key).
#include "common/AES.h"
#include "tests/common/TempDir.h"
#include "tests/peer/pictures/DemoPictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <set>
#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace demo_pictures {
namespace {

namespace fs = std::filesystem;
// Every encrypted file in these tests is written and read back under this key, by write_all,
// write_app_list and decrypted alike. One test passes another key on purpose.
constexpr std::u16string_view kKey = u"demo-test-key";

// Right n of a stored authority value: bit 0x80 >> (n % 8) of byte n / 8.
bool has_right(uint64_t authority, int n) { return ((authority >> (8 * (n / 8))) & (0x80u >> (n % 8))) != 0; }

// Binary mode keeps the \r\n pairs, which the tests compare byte for byte with kEmotionConfig and
// the filter words. A file that cannot be opened gives an empty string, not an error, so the
// comparison that follows is what fails.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole set of files is written once for the suite, and the tests only read it. A test that
// has to write takes a TempDir of its own, as the gift and app list tests do, so the result does
// not depend on the order the tests run in.
class DemoPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QGuiApplication keeps references to argc and argv for as long as it lives, so these are
    // static: plain locals would be gone when this function returns, while the application is
    // still in use.
    static int argc = 1;
    static char name[] = "demo_pictures_tests";
    static char* argv[] = {name, nullptr};
    // The application must exist before write_all below, which draws with it.
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    dir_ = std::make_unique<testing_support::TempDir>();
    write_all(dir_->path(), kKey);
  }
  static void TearDownTestSuite() {
    // Both are released here and not left to the destruction of statics after main, so the
    // application ends while Qt's own globals still exist.
    dir_.reset();
    app_.reset();
  }

  // Usable only between the suite's set-up and tear-down, while dir_ holds a folder.
  static fs::path at(const fs::path& name) { return dir_->path() / name; }

  // `frames` is the number the file reports, `images` the pictures that really decoded; the tests
  // count the latter. In `loops`, -1 means endless.
  struct Animation {
    QSize size;
    int frames = 0;
    int loops = 0;
    std::vector<QImage> images;
  };
  // Frames are read until read() returns a null image, which ends the loop after the last one. A
  // missing or unreadable file therefore gives an empty `images`, and the callers' checks on its
  // size catch that.
  static Animation animation(const fs::path& name) {
    QImageReader reader(QString::fromStdString(at(name).string()));
    Animation a;
    a.size = reader.size();
    a.frames = reader.imageCount();
    a.loops = reader.loopCount();
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) a.images.push_back(image);
    return a;
  }

  // No parse error is passed on: after a wrong key the document just lacks the expected elements,
  // and pugixml lets child() be called on the empty nodes that result. load_buffer makes its own
  // copy of the bytes, so the document outlives `plain`.
  static pugi::xml_document decrypted(const fs::path& name, std::u16string_view key) {
    const std::vector<uint8_t> plain = DecryptFileToBuffer(at(name), key, kAESKey128);
    pugi::xml_document doc;
    doc.load_buffer(plain.data(), plain.size());
    return doc;
  }

  // Static because googletest makes a new fixture object for each test, while the folder and the
  // application must last through the suite.
  static std::unique_ptr<QGuiApplication> app_;
  static std::unique_ptr<testing_support::TempDir> dir_;
};

std::unique_ptr<QGuiApplication> DemoPictures::app_;
std::unique_ptr<testing_support::TempDir> DemoPictures::dir_;

TEST_F(DemoPictures, EveryFileIsWrittenAndEveryPictureDecodes) {
  const auto names = file_names();
  // Keeps the loop below from passing on an empty or cut list. The avatars (200), the emoticons
  // (60) and the level GIFs (16 + 28 + 21 + 3 + 7 = 75) alone come to 335.
  EXPECT_GT(names.size(), 300u);
  for (const auto& name : names) {
    SCOPED_TRACE(name.string());
    // Must be an ASSERT: file_size on the next line throws if the file is missing.
    ASSERT_TRUE(fs::is_regular_file(at(name)));
    EXPECT_GT(fs::file_size(at(name)), 0u);
    const std::string ext = name.extension().string();
    if (ext == ".gif" || ext == ".png" || ext == ".bmp") {
      QImageReader reader(QString::fromStdString(at(name).string()));
      EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
    }
  }
}

TEST_F(DemoPictures, PicturesHaveTheSizesAndFramesTheirViewsDrawThemAt) {
  // A min_frames above 1 marks an animation, which must also loop and move; 1 and 1 marks a still
  // picture.
  struct Case {
    fs::path name;
    QSize size;
    int min_frames;
    int max_frames;
  };
  std::vector<Case> cases;
  for (int n = 1; n <= kEmotionCount; ++n) cases.push_back({"Emotion/" + std::to_string(n) + ".gif", {24, 24}, 2, 2});
  // These three ranges give 16, 28 and 21 pictures, the same counts that the level list test
  // expects for types 1, 2 and 3.
  for (int n = 0; n <= 15; ++n) cases.push_back({"Res/Level/u_" + std::to_string(n) + ".gif", {16, 16}, 2, 3});
  for (int n = 0; n <= 27; ++n) cases.push_back({"Res/Level/m_" + std::to_string(n) + ".gif", {16, 16}, 2, 3});
  for (int n = 0; n <= 20; ++n) cases.push_back({"Res/Level/s_" + std::to_string(n) + ".gif", {16, 16}, 2, 3});
  for (int n = 1; n <= 3; ++n) cases.push_back({"Res/Level/w_" + std::to_string(n) + ".gif", {16, 16}, 2, 3});
  for (int n = 0; n <= 6; ++n) cases.push_back({"Res/Level/consume" + std::to_string(n) + ".gif", {32, 32}, 2, 3});
  for (const char* tip : {"xitong.gif", "smalltrumpet.gif", "bigtrumpet.gif", "gold.gif", "give.gif", "guan.gif",
                          "game.gif", "bonus.gif", "redpacket.gif"}) {
    cases.push_back({fs::path("Res/Tips") / tip, {16, 16}, 2, 2});
  }
  for (const char* tip : {"private.png", "roomnotice.png", "tipg.png", "sendgift.png", "gonggao.png", "500.png",
                          "roombroad.png", "AppTip.png"}) {
    cases.push_back({fs::path("Res/Tips") / tip, {16, 16}, 1, 1});
  }
  for (int n = 0; n <= 3; ++n) cases.push_back({"Res/Tips/os_" + std::to_string(n) + ".png", {15, 15}, 1, 1});
  cases.push_back({"Res/Tips/noSpeak.png", {9, 9}, 1, 1});
  for (int n = 0; n <= 5; ++n) cases.push_back({"Res/Mic/" + std::to_string(n) + ".png", {16, 16}, 1, 1});
  cases.push_back({"Res/Mic/320x240.bmp", {320, 240}, 1, 1});
  cases.push_back({"Res/Mic/320x240-.bmp", {320, 240}, 1, 1});
  cases.push_back({"Res/Mic/mic.bmp", {3, 20}, 1, 1});
  // A sample of the avatars: the first, one between and the last (199), so that a numbering
  // shifted by one shows up.
  for (int n : {0, 17, kFaceCount - 1}) cases.push_back({"Res/face/" + std::to_string(n) + ".png", {32, 32}, 1, 1});
  for (int n = 1; n <= kSealCount; ++n) {
    cases.push_back({"Res/Seal/" + std::to_string(n) + ".bmp", {65, 36}, 1, 1});
    cases.push_back({"Res/Seal/" + std::to_string(n) + ".png", {45, 22}, 1, 1});
  }
  cases.push_back({"Res/app/100.Bmp", {50, 50}, 1, 1});
  cases.push_back({"Res/app/201.Bmp", {50, 50}, 1, 1});

  for (const auto& k : cases) {
    SCOPED_TRACE(k.name.string());
    const Animation a = animation(k.name);
    EXPECT_EQ(a.size, k.size);
    // An unreadable picture has no images and stops the test here, before the frames are compared.
    // The size check above only records its failure, so both results are reported for the same
    // file.
    ASSERT_GE(int(a.images.size()), k.min_frames);
    EXPECT_LE(int(a.images.size()), k.max_frames);
    // Only neighbouring frames are compared. With three frames, the first and the third may be
    // equal, as in a picture that swings back.
    if (k.min_frames > 1) {
      EXPECT_EQ(a.loops, -1);  // forever
      // Each frame differs from the one before: the picture moves.
      for (size_t i = 1; i < a.images.size(); ++i) EXPECT_NE(a.images[i], a.images[i - 1]) << "frame " << i;
    }
  }
}

TEST_F(DemoPictures, EmoticonsDifferAndBlink) {
  std::vector<QImage> firsts;
  for (int n = 1; n <= kEmotionCount; ++n) {
    const Animation a = animation("Emotion/" + std::to_string(n) + ".gif");
    ASSERT_EQ(a.images.size(), 2u);
    // Each first frame is compared with all earlier ones, so two equal faces are found wherever
    // they stand in the numbering.
    for (const QImage& other : firsts) EXPECT_NE(a.images[0], other) << n;
    firsts.push_back(a.images[0]);
    // The corners stay transparent, so a face sits on any background.
    EXPECT_EQ(qAlpha(a.images[0].pixel(0, 0)), 0);
  }
  EXPECT_EQ(read(at("Emotion/EmConfig.Ini")), kEmotionConfig);
  // Every page links only emoticons that exist; the pages together link them all.
  std::set<int> linked;
  for (const char* page : {"Emotion/11.html", "Emotion/21.html", "Emotion/22.html", "Emotion/31.html"}) {
    const std::string html = read(at(page));
    // The link prefix is 14 characters long, hence p + 14 below, where stoi reads digits up to the
    // first other character. Searching on from p + 1 moves past the link just found.
    for (size_t p = html.find("vxp://Emotion="); p != std::string::npos; p = html.find("vxp://Emotion=", p + 1)) {
      const int n = std::stoi(html.substr(p + 14));
      EXPECT_TRUE(fs::exists(at("Emotion/" + std::to_string(n) + ".gif"))) << page << " " << n;
      linked.insert(n);
    }
  }
  // A set, so an emoticon linked on two pages counts once and cannot make up for one that is left
  // out.
  EXPECT_EQ(linked.size(), size_t(kEmotionCount));
  // For ids 1 to 4 SealGroup returns the id itself, so page N must link seal N. Seals 5 and 6 fall
  // into groups 1 and 2 and are not looked for here. The "|" ends the number, so seal 10 would not
  // pass for seal 1.
  for (int group = 1; group <= 4; ++group) {
    const std::string html = read(at("Res/Seal/" + std::to_string(group) + ".html"));
    EXPECT_NE(html.find("vxp://Seal=" + std::to_string(group) + "|"), std::string::npos) << group;
  }
  EXPECT_EQ(read(at("system/Filter.txt")), "坏蛋\r\n骗子\r\n");
}

TEST_F(DemoPictures, RightsFilesAreEncryptedAndGiveManagersTheirRights) {
  // Under another key the bytes are no XML the client would take.
  EXPECT_FALSE(decrypted("Res/Level/Manager.xml", u"another").child("config").child("item"));

  const pugi::xml_document room = decrypted("Res/Level/Manager.xml", kKey);
  // Keyed by type and id. emplace keeps the first of two entries with the same key, so a duplicate
  // does not add to the count checked below.
  std::map<std::pair<int, int>, uint64_t> by_type_id;
  for (const auto& e : room.child("config").children()) {
    by_type_id.emplace(std::pair{e.child("type").text().as_int(), e.child("id").text().as_int()},
                       e.child("authority").text().as_ullong());
  }
  ASSERT_EQ(by_type_id.size(), 16u + 27u);
  // 1001 (manager level 3) sees hidden members (9) and red names (15);
  // a plain user of level 1 neither.
  EXPECT_TRUE(has_right(by_type_id.at({2, 3}), 9));
  // Right 15 is in byte 1 under the mask 0x80 >> 7 = 0x01, which is 0x0100 in the stored value;
  // right 9 has the mask 0x40 in the same byte, 0x4000.
  EXPECT_TRUE(has_right(by_type_id.at({2, 3}), 15));
  EXPECT_FALSE(has_right(by_type_id.at({1, 1}), 9));
  EXPECT_FALSE(has_right(by_type_id.at({1, 1}), 15));
  EXPECT_TRUE(has_right(by_type_id.at({1, 4}), 14));  // VIP levels may ask for a private mic
  EXPECT_TRUE(has_right(by_type_id.at({1, 4}), 6));
  EXPECT_FALSE(has_right(by_type_id.at({1, 4}), 9));

  const pugi::xml_document ops = decrypted("Res/Level/Sep.xml", kKey);
  // Keyed by type, acting level and target level, in that order: {3, 3, 2} and {3, 2, 3} are
  // opposite directions. Lookups use at(), which throws for an absent key, so a refused right
  // needs an entry with its bit clear and a missing entry cannot pass as a refusal.
  std::map<std::tuple<int, int, int>, uint64_t> op;
  for (const auto& e : ops.child("config").children()) {
    op.emplace(std::tuple{e.child("type").text().as_int(), e.child("id").text().as_int(),
                          e.child("idTo").text().as_int()},
               e.child("authority").text().as_ullong());
  }
  EXPECT_TRUE(has_right(op.at({4, 3, 1}), 3));   // manager 3 on a user of level 1
  EXPECT_TRUE(has_right(op.at({3, 3, 2}), 3));   // on a lower manager
  EXPECT_FALSE(has_right(op.at({3, 2, 3}), 3));  // not on a higher one
  EXPECT_TRUE(has_right(op.at({1, 1, 1}), 5));   // users see each other's profile
  EXPECT_FALSE(has_right(op.at({1, 1, 1}), 3));  // and nothing more
  EXPECT_TRUE(has_right(op.at({4, 2, 1}), 4));   // the room manager mutes a member
  EXPECT_FALSE(has_right(op.at({4, 2, 1}), 1));  // but appoints nobody
  EXPECT_FALSE(has_right(op.at({4, 2, 1}), 11));
  EXPECT_FALSE(has_right(op.at({3, 2, 1}), 3));  // nor acts on a temporary manager
}

TEST_F(DemoPictures, LevelFaceAndSealListsHoldWhatTheirReadersExpect) {
  const pugi::xml_document levels = decrypted("Res/Level/config.xml", kKey);
  std::map<int, int> per_type;
  // QString counts UTF-16 units, one for each common CJK character, so the limit of 5 below stands
  // for 10 bytes at two bytes each. An ASCII name is held to five characters too.
  for (const auto& e : levels.document_element().children()) {
    ++per_type[e.child("type").text().as_int()];
    // Names live in 10 bytes of the 8-bit code page: at most five CJK characters.
    EXPECT_LE(QString::fromUtf8(e.child("name").text().get()).size(), 5) << e.child("name").text().get();
  }
  // Comparing whole maps also fails on a type that should not be there.
  EXPECT_EQ(per_type, (std::map<int, int>{{1, 16}, {2, 28}, {3, 21}}));

  const pugi::xml_document faces = decrypted("Res/face/face.xml", kKey);
  const auto config = faces.child("config");
  const auto info = config.first_child();
  // name() returns a C string, so STREQ is needed to compare the text and not the pointers.
  EXPECT_STREQ(info.name(), "faceinfo");
  EXPECT_EQ(info.attribute("count").as_int(), kFaceCount);
  EXPECT_EQ(info.attribute("imagetype").as_int(), 1);  // PNG
  const std::vector<std::string> order{"faceinfo", "normal", "vip", "guizu"};
  std::vector<std::string> seen;
  for (const auto& e : config.children()) seen.push_back(e.name());
  // Compares the sequence, so a missing, extra or moved element under config fails.
  EXPECT_EQ(seen, order);

  // Unlike the lists above, this one is plain XML and is loaded without a key.
  pugi::xml_document seals;
  ASSERT_TRUE(seals.load_file(at("Res/Seal/SealList.xml").c_str()));
  int count = 0;
  for (const auto& e : seals.document_element().children("SealItem")) {
    ++count;
    const int id = e.attribute("SealID").as_int();
    // `count` has already been raised, so the ids must run 1, 2, 3 in file order without gaps.
    EXPECT_EQ(id, count);
    for (const char* attribute : {"SealName", "SealPrice", "ShowTime", "GroupID", "Notick", "ExchangePercent"}) {
      // Tests only that the attribute is present; an empty value passes.
      EXPECT_TRUE(e.attribute(attribute)) << attribute;
    }
    EXPECT_TRUE(fs::exists(at("Res/Seal/" + std::to_string(id) + ".bmp")));
  }
  EXPECT_EQ(count, kSealCount);
}

TEST_F(DemoPictures, EveryGiftOfTheDemoListHasItsServedPictures) {
  // The gifts of the list the demo serves.
  std::ifstream list_file(DEMO_GIFT_LIST, std::ios::binary);
  pugi::xml_document list;
  ASSERT_TRUE(list.load(list_file));
  std::vector<int> listed;
  for (const auto& g : list.document_element().children("Gift")) listed.push_back(g.attribute("GiftID").as_int());
  std::vector<int> drawn = gift_ids();
  // The order of the two lists does not matter, but they stay vectors, so an id that is repeated
  // in only one of them still makes them differ.
  std::sort(listed.begin(), listed.end());
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, listed);

  testing_support::TempDir gifts;
  write_gift_pictures(gifts.path());
  for (const int id : listed) {
    SCOPED_TRACE(id);
    QImageReader gif(QString::fromStdString((gifts / (std::to_string(id) + ".gif")).string()));
    EXPECT_EQ(gif.size(), QSize(54, 54));
    EXPECT_EQ(gif.imageCount(), 2);
    const QImage bmp(QString::fromStdString((gifts / (std::to_string(id) + ".bmp")).string()), "BMP");
    EXPECT_EQ(bmp.size(), QSize(54, 54));
  }
  // Not the program's own: the client downloads them.
  EXPECT_FALSE(fs::exists(at("Res/Gift")));
}

TEST_F(DemoPictures, TheAppListNamesTheWebAppsAtTheSiteItIsGiven) {
  // An item without a url element reads as an empty string, the same as one with an empty url. If
  // an id occurs twice, the later item wins.
  const auto apps_of = [](const pugi::xml_document& doc) {
    std::map<int, std::pair<std::string, std::string>> out;  // id -> name, url
    for (const auto& item : doc.document_element().children("item")) {
      out[item.child("id").text().as_int()] = {item.child("name").text().get(), item.child("url").text().get()};
    }
    return out;
  };
  auto apps = apps_of(decrypted("Res/app/AppList.xml", kKey));
  // Has to come before the lookups below: operator[] adds an empty entry for an id that is not
  // there and would change the size.
  ASSERT_EQ(apps.size(), 4u);
  EXPECT_EQ(apps[100].first, "红包");
  EXPECT_EQ(apps[1], (std::pair<std::string, std::string>{"道具", ""}));
  EXPECT_EQ(apps[201], (std::pair<std::string, std::string>{"行情", "http://127.0.0.1/apps/quote.html"}));
  EXPECT_EQ(apps[202], (std::pair<std::string, std::string>{"投票", "http://127.0.0.1/apps/vote.html"}));
  EXPECT_TRUE(fs::exists(at("Res/app/201.Bmp")));
  EXPECT_FALSE(fs::exists(at("Res/app/202.Bmp")));  // shown as "无图"

  // A separate folder leaves the suite's app list, with its default site, as the other tests
  // expect it.
  testing_support::TempDir other;
  write_app_list(other.path(), kKey, "http://127.0.0.1:4567");
  pugi::xml_document doc;
  // Decrypted by hand because decrypted() looks only below the suite's folder.
  const std::vector<uint8_t> plain = DecryptFileToBuffer(other / "Res/app/AppList.xml", kKey, kAESKey128);
  ASSERT_TRUE(doc.load_buffer(plain.data(), plain.size()));
  // The assignment replaces the whole map, so no address from the first list can satisfy the
  // checks below.
  apps = apps_of(doc);
  EXPECT_EQ(apps[201].second, "http://127.0.0.1:4567/apps/quote.html");
  EXPECT_EQ(apps[202].second, "http://127.0.0.1:4567/apps/vote.html");
}

}  // namespace
}  // namespace demo_pictures
