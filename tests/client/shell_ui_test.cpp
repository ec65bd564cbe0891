/*
 * Checks parts of the hall's shell without showing a window: pictures loaded from a program
 * folder, an exception thrown in an event handler, the level picture on a label and the vertical
 * caption of a room. Three of the four tests first call app(), which builds one application object
 * for the whole process; the caption test works on plain strings and needs none. Pictures and logs
 * live in temporary folders made by the tests, so the results do not depend on an installed
 * program.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <stdexcept>

#include "client/shell/ClientApplication.h"
#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallWindow.h"
#include "platform/Settings.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"

using testing_support::TempDir;

namespace {

// It has to be a ClientApplication and not a plain QApplication, because the exception test relies
// on its handling of throwing handlers.
client::ClientApplication& app() {
  static int argc = 1;
  static char name[] = "shell_ui_tests";
  static char* argv[] = {name, nullptr};
  static auto* a = new client::ClientApplication(argc, argv);
  return *a;
}

// A failed ASSERT leaves just this helper, not the test that called it, which then fails on the
// missing picture.
void save_png(const std::filesystem::path& file, QColor colour) {
  std::filesystem::create_directories(file.parent_path());
  QImage img(4, 4, QImage::Format_ARGB32);
  img.fill(colour);
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "PNG"));
}

class Thrower : public QObject {
 public:
  // Throws for the User event alone; other events go the usual way, so the object behaves normally
  // until the test posts one.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("boom in a handler");
    return QObject::event(e);
  }
};

}  // namespace

TEST(TgDataModule, MissingPicturesLeaveEmptyPlacesSoIndexesNeverShift) {
  app();
  TempDir exe, docs;
  save_png(exe / "Res" / "Mic" / "0.png", Qt::red);
  save_png(exe / "Res" / "mic" / "2.PNG", Qt::blue);  // a second, differently cased folder is not searched
  save_png(exe / "Res" / "Tips" / "os_3.png", Qt::green);
  save_png(exe / "Res" / "Tips" / "noSpeak.png", Qt::black);
  std::filesystem::create_directories(exe / "Res" / "Level");
  // Three colours make three frames. The upper-case name also shows that the badge at index 2 is
  // found whatever the case of its extension.
  ASSERT_TRUE(client::room::testing::WriteTestGif((exe / "Res" / "Level" / "M_2.GIF").string(), 4, 4,
                                                  {0xFF0000, 0x00FF00, 0x0000FF}));
  client::TGlobalSetting settings("1", exe.path(), docs.path());
  client::TgDataModule data(settings);
  EXPECT_FALSE(data.RoomInited());
  data.LoadRoomRes();
  ASSERT_TRUE(data.RoomInited());
  // The size comes from the fixed number of places, not from the files found: one picture was
  // usable here and there are still six places.
  ASSERT_EQ(data.psMicState().size(), 6u);
  EXPECT_EQ(data.psMicState()[0].pixelColor(0, 0), QColor(Qt::red));
  EXPECT_TRUE(data.psMicState()[1].isNull());
  EXPECT_TRUE(data.psMicState()[2].isNull());
  ASSERT_EQ(data.psOnline().size(), 4u);
  EXPECT_TRUE(data.psOnline()[0].isNull());
  // The number in os_3.png is the index, so places 0 to 2 stay in front of it even though they
  // have no file.
  EXPECT_EQ(data.psOnline()[3].pixelColor(0, 0), QColor(Qt::green));
  ASSERT_EQ(data.psCanSay().size(), 1u);
  EXPECT_FALSE(data.psCanSay()[0].isNull());
  EXPECT_EQ(data.FUserGroupGifList().Count(), 16);
  EXPECT_EQ(data.FMngLevelGiftList().Count(), 28);
  EXPECT_EQ(data.FSpecialLevelGiftList().Count(), 21);
  EXPECT_EQ(data.FWeekStarGifList().Count(), 3);
  EXPECT_EQ(data.FConsumeLevelGifList().Count(), 7);
  EXPECT_EQ(data.FMngLevelGiftList().FrameCount(2), 3);  // every frame of a badge
  // Badge 2, frame 1 is the second colour given above, green.
  EXPECT_EQ(data.FMngLevelGiftList().Frame(2, 1).pixelColor(1, 1), QColor(0, 255, 0));
  // A missing badge keeps its index and simply has no frames.
  EXPECT_EQ(data.FMngLevelGiftList().FrameCount(1), 0);
  data.LoadRoomRes();  // again: the lists are replaced, not appended to
  EXPECT_EQ(data.psMicState().size(), 6u);
  data.FreeRoomRes();
  EXPECT_FALSE(data.RoomInited());
  EXPECT_TRUE(data.psMicState().empty());
}

TEST(ClientApplication, AnExceptionFromAHandlerGoesToTheDailyLog) {
  TempDir program;
  platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", program.path().string()));
  app();
  Thrower target;
  // The queue takes ownership of the event, so it must come from the heap. processEvents delivers
  // it on the next line, while target is still alive.
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(program.path()))
    if (e.path().extension() == ".log") log += testing_support::read_bytes(e.path());
  // The search starts at the closing bracket, so what the log writes before it does not matter;
  // the line must end in CR LF.
  EXPECT_NE(log.find("] unhandled exception: boom in a handler\r\n"), std::string::npos) << log;
  platform::replace_settings(platform::Settings());
}

// Every login answer shows the own level picture again: the label keeps one
// moving picture, made again only when the picture changes.
TEST(HallLevelPicture, OneMovieReplacedOnlyWhenThePictureChanges) {
  app();
  TempDir dir;
  const auto five = dir / "u_5.gif";
  const auto six = dir / "u_6.gif";
  ASSERT_TRUE(client::room::testing::WriteTestGif(five.string(), 8, 8, {0xFF0000, 0x00FF00}));
  ASSERT_TRUE(client::room::testing::WriteTestGif(six.string(), 8, 8, {0x0000FF, 0xFFFF00}));
  QLabel label;
  for (int i = 0; i < 200; ++i) client::ShowLevelPicture(label, five);
  // The movies are children of the label, so counting the children would show those left over from
  // the 200 calls.
  EXPECT_EQ(label.findChildren<QMovie*>().size(), 1);
  ASSERT_NE(label.movie(), nullptr);
  QMovie* first = label.movie();
  client::ShowLevelPicture(label, five);
  // The same pointer means the running picture was left alone and did not start over.
  EXPECT_EQ(label.movie(), first);
  client::ShowLevelPicture(label, six);
  // No event loop has run since the change, so an old movie merely marked for later deletion would
  // still be counted here.
  EXPECT_EQ(label.findChildren<QMovie*>().size(), 1);
  ASSERT_NE(label.movie(), nullptr);
  EXPECT_EQ(label.movie()->fileName().toStdString(), six.string());
  // This file was never written: the label ends up with no movie instead of keeping the old one.
  client::ShowLevelPicture(label, dir / "u_7.gif");
  EXPECT_EQ(label.movie(), nullptr);
  EXPECT_EQ(label.findChildren<QMovie*>().size(), 0);
}

TEST(HallRoomButton, ALongRoomNameEndsWithAnEllipsisOnTheLastLine) {
  struct Row {
    const char* name;
    int lines;
    const char* shown;
  };
  // Five characters fit five lines exactly. With four lines, three characters stay and the
  // ellipsis takes the fourth; even zero lines give the ellipsis. The emoji is two UTF-16 units
  // but takes one line, so that name fits in three lines and is not split in the middle of a pair.
  const Row rows[] = {
      {"股市直播间", 10, "股\n市\n直\n播\n间"},
      {"股市直播间", 5, "股\n市\n直\n播\n间"},
      {"股市直播间", 4, "股\n市\n直\n…"},
      {"股市直播间", 0, "…"},
      {"a\U0001F600b", 2, "a\n…"},
      {"a\U0001F600b", 3, "a\n\U0001F600\nb"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(client::VerticalCaption(QString::fromUtf8(r.name), r.lines).toStdString(), r.shown);
  }
}
