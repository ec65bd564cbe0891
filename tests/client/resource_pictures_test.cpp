/*
 * Checks how the client turns files on disk into pictures: masking, stretching and fitting into
 * cells, remembering hits and misses, and creating the lists on demand. The tests mostly draw
 * small images in code, save them to a temporary directory, load them through a file object that
 * counts reads, and compare sizes, single pixels, counts and log lines. A rule that recurs
 * throughout is that a picture which cannot be loaded still takes its place in the list, because
 * callers find pictures by position. The last tests cover the settings port, where Make calls only
 * prepare and the first Loaded call reads.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <fstream>
#include <string>

#include "client/widgets/FacePictures.h"
#include "client/widgets/FrameList.h"
#include "client/widgets/GiftPictures.h"
#include "client/widgets/PictureList.h"
#include "client/widgets/PngCache.h"
#include "client/widgets/ResourcePictures.h"
#include "client/widgets/SealPictures.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/client/room/TestGif.h"

using client::FacePictures;
using client::FrameList;
using client::PictureError;
using client::PictureList;
using client::SealPictures;
using client::TFaceManager;
using client::TPngImgManager;
using client::TSealManager;
using resource_test::CountingFiles;
using resource_test::LogLines;
using resource_test::TestKey;
using resource_test::write_encrypted;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// Creates the application object once and leaves it alive for the rest of the run. QApplication
// keeps references to argc and argv, so they are static and outlive this call.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "resource_pictures_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// A w x h picture of `fill` whose top-left 2 x 2 corner is `corner`.
QImage picture(int w, int h, QColor fill, QColor corner) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  // The corner is clipped to the image, so a picture only 1 pixel wide or high never gets a pixel
  // set outside it.
  for (int y = 0; y < std::min(2, h); ++y)
    for (int x = 0; x < std::min(2, w); ++x) img.setPixelColor(x, y, corner);
  return img;
}

// The format is passed explicitly, so the file name does not decide the content, and a test can
// store PNG data under a .gif name. A failed ASSERT here leaves only this helper; the calling test
// goes on.
void save(const QImage& img, const fs::path& file, const char* format) {
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()), format)) << file;
}

void write_plain(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect opaque_box(const QImage& img) {
  // Uniting with a null rectangle gives the other one, so the first opaque pixel starts the box. A
  // fully transparent image returns a null rectangle.
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
  return box;
}

bool has_red(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The limits leave room for the softened edges of drawn text. White fails on green and blue,
      // and magenta (255, 0, 255) fails on blue.
      if (c.alpha() > 128 && c.red() > 200 && c.green() < 80 && c.blue() < 80) return true;
    }
  return false;
}

// Google Test builds a new fixture for each test, so the read counts, the log and the directory
// start out fresh every time.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
  TestKey key_;
  TempDir dir_;
  CountingFiles files_;
  LogLines log_;
};

// None of these colours passes has_red, so red found in a cell can only come from text drawn in
// place of a picture.
const QColor kBlue(0, 0, 255), kMagenta(255, 0, 255), kGreen(0, 160, 0);

}  // namespace

TEST_F(Pictures, TheTopLeftColourIsTransparentEverywhere) {
  QImage img = picture(6, 4, kBlue, kMagenta);
  // This pixel does not touch the corner, so it becomes clear only if masking goes by colour over
  // the whole image and not by spreading from the top left.
  img.setPixelColor(5, 3, kMagenta);
  const QImage masked = client::MaskTopLeft(img);
  EXPECT_EQ(masked.format(), QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(masked.pixel(5, 3)), 0);
  EXPECT_EQ(masked.pixelColor(3, 2), kBlue);
  EXPECT_TRUE(client::MaskTopLeft(QImage()).isNull());

  PictureList list;
  // The add calls return the index of the new entry, which is what callers keep to find it again.
  EXPECT_EQ(list.AddStretched(picture(10, 8, kBlue, kMagenta)), 0);
  EXPECT_EQ(list.Size(), QSize(10, 8));  // the first picture sets the size
  EXPECT_EQ(list.AddStretched(picture(40, 40, kGreen, kMagenta)), 1);
  EXPECT_EQ(list.At(1).size(), QSize(10, 8));
  EXPECT_EQ(list.AddEmpty(), 2);
  EXPECT_TRUE(list.At(2).isNull());
  // Indexes past the end and below zero give a null image, just as an empty place does, so callers
  // can use one isNull check for all three.
  EXPECT_TRUE(list.At(3).isNull());
  EXPECT_TRUE(list.At(-1).isNull());
}

TEST_F(Pictures, FileErrorsAreTold) {
  save(picture(4, 4, kBlue, kBlue), dir_ / "a.png", "PNG");
  write_plain(dir_ / "b.png", "not a picture");
  // A valid PNG under a .gif name reports Format, not Unreadable: the data decodes but does not
  // match its extension.
  save(picture(4, 4, kBlue, kBlue), dir_ / "c.gif", "PNG");
  const struct {
    const char* name;
    PictureError error;
  } rows[] = {{"a.png", PictureError::None},
              {"b.png", PictureError::Unreadable},
              {"c.gif", PictureError::Format},
              {"none.png", PictureError::Missing}};
  for (const auto& r : rows) {
    const auto p = client::LoadPictureFile(files_, dir_ / r.name);
    EXPECT_EQ(p.error, r.error) << r.name;
    // An image comes back only with None. Even the mismatched c.gif, whose data could be decoded,
    // gives a null image.
    EXPECT_EQ(p.image.isNull(), r.error != PictureError::None) << r.name;
  }
}

TEST_F(Pictures, AMissingAvatarKeepsItsPlace) {
  write_encrypted(dir_ / "face.xml",
                  "<config><faceinfo count=\"5\" imagetype=\"1\"/><normal startid=\"0\" endid=\"4\"/></config>");
  save(picture(10, 10, kBlue, kMagenta), dir_ / "0.png", "PNG");
  // The upper-case extension must be found too, and the 20 x 20 size shows the stretching. There
  // is no 2.png, so id 2 is the gap under test.
  save(picture(20, 20, kGreen, kGreen), dir_ / "1.PNG", "PNG");
  save(picture(10, 10, kGreen, kGreen), dir_ / "3.png", "PNG");
  save(picture(10, 10, kBlue, kBlue), dir_ / "4.png", "PNG");
  TFaceManager faces(dir_ / "face.xml", files_, log_.sink());
  FacePictures pictures(files_, log_.sink());
  pictures.LoadFaceImage(faces);
  const PictureList& list = pictures.ImgList();
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Size(), QSize(10, 10));
  EXPECT_EQ(list.At(1).size(), QSize(10, 10));  // stretched to the first one's size
  EXPECT_TRUE(list.At(2).isNull());
  EXPECT_FALSE(list.At(3).isNull());
  EXPECT_EQ(qAlpha(list.At(0).pixel(0, 0)), 0);  // top-left colour clear
  EXPECT_EQ(list.At(0).pixelColor(5, 5), kBlue);
  // Face 3 stays at index 3 only because the missing face 2 holds a place; without it, 3 would
  // slide to index 2. Ids outside the list fall back to face 0.
  EXPECT_EQ(pictures.GetFaceId(3), 3);
  EXPECT_EQ(pictures.GetFaceId(5), 0);
  EXPECT_EQ(pictures.GetFaceId(-1), 0);
  // The single line is for the missing 2.png; the files that load log nothing.
  EXPECT_EQ(log_.lines.size(), 1u);
}

TEST_F(Pictures, SealsAreFittedIntoTheirCells) {
  // A cell is 65 x 36. Large pictures shrink in proportion and small ones keep their size, then
  // both are centred with halves rounded down. 200 x 100 shrinks by 0.325 to 65 x 32, leaving (36
  // - 32) / 2 = 2 above. 40 x 20 stays as it is at (65 - 40) / 2 = 12 and (36 - 20) / 2 = 8. 20 x
  // 72 halves to 10 x 36 at x = 27.
  const struct {
    int w, h;
    QRect box;
  } rows[] = {
      {130, 72, QRect(0, 0, 65, 36)},
      {200, 100, QRect(0, 2, 65, 32)},
      {40, 20, QRect(12, 8, 40, 20)},
      {20, 72, QRect(27, 0, 10, 36)},
  };
  for (const auto& r : rows) {
    const QImage cell = client::MaskTopLeft(SealPictures::FitCell(picture(r.w, r.h, kBlue, kMagenta)));
    EXPECT_EQ(cell.size(), QSize(65, 36));
    // The masked magenta corner does not shrink the box, because the rest of the picture's first
    // row and column stays opaque.
    EXPECT_EQ(opaque_box(cell), r.box) << r.w << " x " << r.h;
  }
}

TEST_F(Pictures, SealListWithPicturesAndErrorCells) {
  write_plain(dir_ / "SealList.xml",
              "<config><SealItem SealID=\"7\"/><SealItem SealID=\"8\"/><SealItem SealID=\"9\"/>"
              "<SealItem SealID=\"../x\"/></config>");
  save(picture(130, 72, kBlue, kMagenta), dir_ / "7.bmp", "BMP");  // asked as "7.Bmp"
  write_plain(dir_ / "9.Bmp", "garbage");
  TSealManager seals(dir_.path(), files_, log_.sink());
  SealPictures pictures(dir_.path(), files_, log_.sink());
  pictures.Load(seals);
  EXPECT_EQ(seals.SealInfoList(), (std::vector<int32_t>{7, 8, 9}));
  const PictureList& list = pictures.ImgList();
  ASSERT_EQ(list.Count(), 3);
  common::TSealItem item;
  ASSERT_TRUE(seals.GetRealItem(9, item));
  // SealIndex is the position in the picture list, so seals 8 and 9 need a cell each although
  // neither has a usable picture.
  EXPECT_EQ(item.SealIndex, 2);
  EXPECT_EQ(list.At(0).pixelColor(30, 20), kBlue);
  // The list holds masked pictures, so the expected cell is masked before comparing. A missing
  // file and one that does not decode show different texts.
  EXPECT_EQ(list.At(1), client::MaskTopLeft(SealPictures::ErrorCell(QStringLiteral("无此图片"))));
  EXPECT_EQ(list.At(2), client::MaskTopLeft(SealPictures::ErrorCell(QStringLiteral("无法识别"))));
  EXPECT_NE(list.At(1), list.At(2));
  EXPECT_TRUE(has_red(list.At(1)));
  EXPECT_EQ(qAlpha(list.At(1).pixel(0, 0)), 0);
  EXPECT_EQ(log_.lines.size(), 3u);  // "../x", 8 missing, 9 unreadable
}

TEST_F(Pictures, ThePngCacheLooksOncePerId) {
  save(picture(8, 8, kBlue, kBlue), dir_ / "5.png", "PNG");
  write_plain(dir_ / "6.png", "corrupt");
  TPngImgManager cache(dir_.path(), files_, log_.sink());
  EXPECT_EQ(cache.GetPngImgByID(5).size(), QSize(8, 8));
  EXPECT_EQ(cache.GetPngImgByID(5).size(), QSize(8, 8));
  // The second request is answered from memory.
  EXPECT_EQ(files_.reads("5.png"), 1);
  EXPECT_TRUE(cache.GetPngImgByID(6).isNull());
  EXPECT_TRUE(cache.GetPngImgByID(6).isNull());
  // A failure is remembered like a hit, so a corrupt file is neither read nor logged again.
  EXPECT_EQ(files_.reads("6.png"), 1);
  EXPECT_EQ(log_.lines.size(), 1u);
  EXPECT_TRUE(cache.GetPngImgByID(-1).isNull());
  EXPECT_EQ(cache.Count(), 2);  // a negative id is never remembered
  EXPECT_TRUE(cache.GetPngImgByID(4).isNull());
  EXPECT_TRUE(cache.GetPngImgByID(4).isNull());
  EXPECT_EQ(cache.Count(), 3);  // remembered once
  // Indexes follow the order in which ids were first asked for: 5 came first and has index 0. With
  // three entries, index 3 is one past the end.
  EXPECT_EQ(cache.GetPngImgByIndex(0).size(), QSize(8, 8));
  EXPECT_TRUE(cache.GetPngImgByIndex(3).isNull());
  const QImage* first = &cache.GetPngImgByID(5);
  // A hundred more entries would make a plain growing array move its elements, and the pointer
  // taken above would then no longer match.
  for (int64_t id = 1000; id < 1100; ++id) cache.GetPngImgByID(id);
  EXPECT_EQ(first, &cache.GetPngImgByID(5));  // references stay valid as the cache grows
}

TEST_F(Pictures, MissesBeyondTheLimitAreNotKept) {
  TPngImgManager cache(dir_.path(), files_, log_.sink());
  // The directory is empty, so all 10000 requests miss and fill the cache exactly to its limit.
  for (int64_t id = 0; id < 10000; ++id) cache.GetPngImgByID(id);
  EXPECT_EQ(cache.Count(), 10000);
  EXPECT_TRUE(cache.GetPngImgByID(10000).isNull());
  EXPECT_EQ(cache.Count(), 10000);
  // A picture found later is still cached.
  save(picture(4, 4, kBlue, kBlue), dir_ / "20000.png", "PNG");
  // Only misses are refused at the limit. A picture that exists is still added, which takes the
  // count to 10001.
  EXPECT_FALSE(cache.GetPngImgByID(20000).isNull());
  EXPECT_EQ(cache.Count(), 10001);
}

TEST_F(Pictures, FrameListsKeepEveryFrame) {
  ASSERT_TRUE(client::room::testing::WriteTestGif((dir_ / "m_1.gif").string(), 12, 10,
                                                  {0xFF0000, 0x00FF00, 0x0000FF}));
  FrameList list;
  EXPECT_EQ(list.AddFile(dir_ / "m_1.gif", files_), 0);
  // A file that cannot be loaded still takes index 1, so later additions keep their expected
  // positions.
  EXPECT_EQ(list.AddFile(dir_ / "none.gif", files_), 1);
  ASSERT_EQ(list.FrameCount(0), 3);
  EXPECT_EQ(list.Frame(0, 0).pixelColor(5, 5), QColor(255, 0, 0));
  // Frame numbers wrap around: 4 modulo 3 frames is 1, the green one.
  EXPECT_EQ(list.Frame(0, 4).pixelColor(5, 5), QColor(0, 255, 0));
  EXPECT_EQ(list.Picture(0)->delays_ms.size(), 3u);
  EXPECT_EQ(list.FrameCount(1), 0);
  // With no frames there is nothing to wrap by, so the result must be a null image and not a
  // division by zero.
  EXPECT_TRUE(list.Frame(1, 2).isNull());
  EXPECT_TRUE(list.Frame(7).isNull());
}

TEST_F(Pictures, TheSettingsPortMakesAndFreesThePictures) {
  save(picture(8, 8, kBlue, kBlue), dir_ / "3.png", "PNG");
  write_plain(dir_ / "SealList.xml", "<config><SealItem SealID=\"3\"/></config>");
  client::ResourcePictures pictures;
  EXPECT_EQ(pictures.gSealPngImgMg(), nullptr);
  EXPECT_EQ(pictures.LoadedSealPictures(), nullptr);
  pictures.MakePngCaches(dir_.path(), dir_.path());
  // The test keeps its own share of the seal list, so it can see from outside when the list is
  // read.
  auto seals = std::make_shared<TSealManager>(dir_.path());
  pictures.MakeSealPictures(seals);
  ASSERT_NE(pictures.gFacePngImgMg(), nullptr);
  EXPECT_EQ(pictures.gFacePngImgMg()->GetPngImgByID(3).size(), QSize(8, 8));
  EXPECT_TRUE(seals->SealInfoList().empty());  // loaded on first use only
  ASSERT_NE(pictures.LoadedSealPictures(), nullptr);
  EXPECT_EQ(seals->SealInfoList(), std::vector<int32_t>{3});
  // A second call returns the loaded pictures without adding the seal again; the count would
  // otherwise be 2.
  EXPECT_EQ(pictures.LoadedSealPictures()->ImgList().Count(), 1);  // once
  pictures.Release();
  EXPECT_EQ(pictures.gSealPngImgMg(), nullptr);
  EXPECT_EQ(pictures.LoadedSealPictures(), nullptr);
}

namespace {

// Only the id is set, since the tests name the picture files after it.
common::TGiftInfo gift(int32_t id) {
  common::TGiftInfo g;
  g.GiftID = id;
  return g;
}

}  // namespace

TEST_F(Pictures, GiftPicturesFollowTheCatalogueAndKeepMissingPlaces) {
  save(picture(64, 64, kBlue, kMagenta), dir_ / "10.bmp", "BMP");
  write_plain(dir_ / "11.bmp", "not a picture");
  save(picture(20, 30, kGreen, kMagenta), dir_ / "13.bmp", "BMP");
  client::GiftPictures pictures(files_);
  // The list follows the order given here, so gifts 10 to 13 are at indexes 0 to 3 whatever became
  // of their files.
  pictures.Load(dir_.path(), {gift(10), gift(11), gift(12), gift(13)});
  const PictureList& list = pictures.ImgList();
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Size(), QSize(54, 54));
  EXPECT_EQ(list.At(0).size(), QSize(54, 54));  // fitted
  EXPECT_EQ(list.At(0).pixelColor(27, 27), kBlue);
  EXPECT_EQ(qAlpha(list.At(0).pixel(0, 0)), 0);  // masked
  EXPECT_TRUE(list.At(1).isNull());              // does not decode: the place stays
  EXPECT_TRUE(list.At(2).isNull());              // missing
  // The 20 x 30 picture is smaller than the cell. Left at the top left it would end at x = 19 and
  // miss the centre pixel.
  EXPECT_EQ(list.At(3).pixelColor(27, 27), kGreen);

  // Loaded again (a download since): the list is made anew, not appended.
  save(picture(54, 54, kGreen, kMagenta), dir_ / "12.bmp", "BMP");
  pictures.Load(dir_.path(), {gift(12)});
  ASSERT_EQ(pictures.ImgList().Count(), 1);
  EXPECT_EQ(pictures.ImgList().At(0).pixelColor(27, 27), kGreen);
}

TEST_F(Pictures, AppIconsTakeTheFileOrTheRedNoPictureCell) {
  resource_test::write_encrypted(dir_ / "AppList.xml",
                                 "<config><item><id>7</id><name>a</name></item>"
                                 "<item><id>8</id><name>b</name></item>"
                                 "<item><id>9</id><name>c</name></item></config>");
  // The picture is smaller than the 50 x 50 icon cell, and apps 8 and 9 are the two failures: no
  // file, and bytes that do not decode.
  save(picture(40, 40, kBlue, kMagenta), dir_ / "7.Bmp", "BMP");
  write_plain(dir_ / "9.Bmp", "not a picture");
  client::AppList apps(dir_.path(), files_, log_.sink());
  apps.Load();
  ASSERT_EQ(apps.Apps().size(), 3u);
  client::AppIcons icons(files_);
  icons.Load(apps.Apps());
  const PictureList& list = icons.ImgList();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.At(0).size(), QSize(50, 50));
  EXPECT_EQ(list.At(0).pixelColor(25, 25), kBlue);
  // A loaded picture must not carry the red text of the fallback cell.
  EXPECT_FALSE(has_red(list.At(0)));
  for (int i : {1, 2}) {  // no file, a file that does not decode
    ASSERT_EQ(list.At(i).size(), QSize(50, 50)) << i;
    EXPECT_TRUE(has_red(list.At(i))) << i;
    EXPECT_EQ(qAlpha(list.At(i).pixel(0, 0)), 0) << i;  // the white ground is masked
  }
  EXPECT_EQ(client::AppIcons::NoIcon().size(), QSize(50, 50));
  EXPECT_TRUE(has_red(client::AppIcons::NoIcon()));
}

TEST_F(Pictures, TheSettingsPortMakesTheAppIconsOnFirstUse) {
  resource_test::write_encrypted(dir_ / "AppList.xml", "<config><item><id>5</id><name>a</name></item></config>");
  client::ResourcePictures pictures;
  EXPECT_EQ(pictures.LoadedAppIcons(), nullptr);  // before InitRes
  auto apps = std::make_shared<client::AppList>(dir_.path());
  pictures.MakeAppIcons(apps);
  EXPECT_TRUE(apps->Apps().empty());  // read on first use only
  const client::AppIcons* icons = pictures.LoadedAppIcons();
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(apps->Apps().size(), 1u);
  EXPECT_EQ(icons->ImgList().Count(), 1);
  // There is no picture file for app 5, so its icon is the red fallback cell.
  EXPECT_TRUE(has_red(icons->ImgList().At(0)));
  EXPECT_EQ(pictures.LoadedAppIcons(), icons);  // once
  pictures.Release();
  EXPECT_EQ(pictures.LoadedAppIcons(), nullptr);

  // An empty list (no file) gives no icons, and is read again next time.
  auto none = std::make_shared<client::AppList>(dir_ / "none");
  // Make works again after Release, which had dropped the earlier list.
  pictures.MakeAppIcons(none);
  EXPECT_EQ(pictures.LoadedAppIcons(), nullptr);
}
