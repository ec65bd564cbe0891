// The mixer program run in this process: the launch check, the dialog over
// memory mixers (or, on a machine without a sound card, over ALSA finding
// none), its settings file and its about box. With CHAMBERLY_SCREENSHOTS=DIR
// it writes DIR/mixtune.png of the dialog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <fstream>
#include <functional>

#include "client/widgets/MsgDlg.h"
#include "tests/support/ScreenshotFolder.h"
#include "tests/tools/mixtune/MixtuneFixtures.h"
#include "tools/mixtune/AlsaMixerDevices.h"
#include "tools/mixtune/MixtuneApp.h"
#include "tools/mixtune/MixtuneDialog.h"

using mixtune::LineUse;
using mixtune::MixtuneDialog;
using mixtune::MixtuneRun;
using mixtune::RunMixtune;
using mixtune::Track;
using mixtune::testing::read_text;
using mixtune::testing::TempFolder;
using mixtune::testing::usual_card;
using testing::ElementsAre;

namespace {

// Each test gets a new fixture, so the folder starts empty and the card has no recorded writes.
// The QApplication is the one thing the tests share.
class MixtuneProgramTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals of this function.
    static int argc = 1;
    static char name[] = "mixtune_program_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, and widgets need it to exist first. It is
    // never deleted, so it serves later suites too.
    if (!QApplication::instance()) new QApplication(argc, argv);
    client::InstallFontSubstitutions();
  }

  // Runs the program; `inspect` gets the first modal window it opens, which
  // the inspection then closes (or the run is ended after a while).
  int run(const std::vector<std::string>& argv, const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    // RunMixtune does not return while its window is open, so the inspection has to come from
    // inside the event loop; this timer looks for the window every millisecond.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        if (++polls > 5000) poll.stop();
        return;
      }
      // The timer is stopped before the inspection, which may open a second modal window with an
      // event loop of its own. A further tick there would run the inspection again on the wrong
      // window.
      poll.stop();
      seen = true;
      inspect(modal);
      // Covers inspections that do not close the window themselves. A failed ASSERT inside one
      // only leaves the lambda, so without this the run would go on waiting for a user.
      if (modal->isVisible()) modal->close();
    });
    poll.start(1);
    const int rc = RunMixtune(argv, run_);
    EXPECT_TRUE(seen) << "no window came up";
    return rc;
  }

  // The order of the members matters: run_ is initialised from dir_ and devices_ and must come
  // after them.
  TempFolder dir_;
  mixtune::MemoryMixerDevices devices_ = usual_card();
  // Holds a pointer to devices_, so what the program writes can be read from the fixture. Tests
  // change fields of run_ before they call run().
  MixtuneRun run_{&devices_, dir_.path() / "Mixtune.ini", {}};
};

// A window that is no message box yields an empty text, so the caller's comparison fails instead
// of a null pointer being used.
QString message_of(QWidget* w) {
  auto* box = qobject_cast<QMessageBox*>(w);
  return box != nullptr ? box->text() : QString();
}

}  // namespace

TEST_F(MixtuneProgramTest, RefusesToStartWithoutTheToken) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"no argument", {"/opt/chamberly/mixtune"}},
      {"an argument without it", {"/opt/chamberly/mixtune", "x"}},
      {"only the program's path holds it", {"/tmp/mix@tune/mixtune"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString text;
    const int rc = run(c.argv, [&](QWidget* w) { text = message_of(w); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(text, QStringLiteral("无法单独启动本程序"));
  }
  // Checked once after the three cases, which share card and folder: none of them may have reached
  // the mixer or the settings.
  EXPECT_TRUE(devices_.writes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Mixtune.ini"));
}

TEST_F(MixtuneProgramTest, WithTheTokenTheDialogShowsTheCardsVolumes) {
  const QString shots = testsupport::ScreenshotFolder();
  // The results are copied into locals, since the dialog is only looked at while run() is under
  // way.
  QString title;
  std::vector<int> values;
  QStringList texts;
  QSize size;
  bool mix_checked = false;
  const int rc = run({"/opt/chamberly/mixtune", "@"}, [&](QWidget* w) {
    auto* dialog = dynamic_cast<MixtuneDialog*>(w);
    // Leaves only the lambda, not the test; run() then closes the window and the checks below fail
    // on the empty values.
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    size = dialog->size();
    mix_checked = dialog->MixButton()->isChecked() && !dialog->MicButton()->isChecked();
    // Goes through the tracks by number, so the values arrive in the order of Positions: stereo
    // mix before microphone recording.
    for (int i = 0; i < mixtune::kTracks; ++i) {
      const QSlider* s = dialog->Slider(static_cast<Track>(i));
      EXPECT_EQ(s->minimum(), 0);
      EXPECT_EQ(s->maximum(), 65535);
      values.push_back(s->value());
    }
    // Captions are gathered from buttons, labels and group boxes alike, so the checks below do not
    // depend on which kind of widget shows a text.
    for (auto* b : dialog->findChildren<QAbstractButton*>()) texts << b->text();
    for (auto* l : dialog->findChildren<QLabel*>()) texts << l->text();
    for (auto* g : dialog->findChildren<QGroupBox*>()) texts << g->title();
    if (!shots.isEmpty()) dialog->grab().save(shots + QStringLiteral("/mixtune.png"));
    dialog->CancelButton()->click();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(title, QStringLiteral("音频调节"));
  EXPECT_EQ(size, MixtuneDialog::DialogSize(QFont(QStringLiteral("宋体"), 9)));
  EXPECT_GT(size.width(), 250);
  EXPECT_TRUE(mix_checked) << "mode 0 without a settings file";
  EXPECT_THAT(values, ElementsAre(60000, 50000, 40000, 20000, 30000));
  for (const char* t : {"确定", "取消", "混音", "麦克风", "总音量", "伴奏", "立体声混音", "播放源控制", "录音源控制"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
  }
  EXPECT_FALSE(texts.contains(QStringLiteral("只在麦上放歌，混音（配乐）麦克风静音"))) << "never shown";
  // The mode is stored although the dialog was cancelled and no mode button clicked.
  EXPECT_EQ(read_text(dir_.path() / "Mixtune.ini"), "[General]\r\nMic=0\r\n");
}

TEST_F(MixtuneProgramTest, AnyMoveWritesAllFiveAndTheModeButtonsApply) {
  const int rc = run({"mixtune", "@"}, [&](QWidget* w) {
    auto* dialog = dynamic_cast<MixtuneDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // Drops what opening the dialog has written, so that only the move below is counted.
    devices_.writes.clear();
    // setValue emits the same valueChanged signal as a drag. Only the master moves, to 1000; the
    // other four records repeat the values the sliders were opened with.
    dialog->Slider(Track::Master)->setValue(1000);
    EXPECT_THAT(devices_.writes,
                ElementsAre("volume 0 MasterPlayback 1000", "volume 0 Accompaniment 50000",
                            "volume 0 MicPlayback 40000", "volume 1 StereoMixRecording 20000",
                            "volume 1 MicRecording 30000"));
    devices_.writes.clear();
    // Gives the same three writes in the same order as mode 1 in the core: mix muted first, then
    // the microphone opened.
    dialog->MicButton()->click();
    EXPECT_THAT(devices_.writes,
                ElementsAre("mute 1 StereoMixRecording 1", "mute 1 MicRecording 0", "mute 0 MicPlayback 0"));
    dialog->OkButton()->click();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_text(dir_.path() / "Mixtune.ini"), "[General]\r\nMic=1\r\n");
}

TEST_F(MixtuneProgramTest, AFailedWriteLeavesTheOldSettingsFile) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the program reads it.
  std::ofstream(dir_.path() / "Mixtune.ini", std::ios::binary) << "[General]\r\nMic=1\r\n";
  run_.before_ini_rename = [](const std::filesystem::path&) { throw std::runtime_error("no room"); };
  const int rc = run({"mixtune", "@"}, [&](QWidget* w) {
    auto* dialog = dynamic_cast<MixtuneDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // Shows that the stored 1 was read, so the old file is really in use before the write fails.
    EXPECT_TRUE(dialog->MicButton()->isChecked());
    // Would store Mic=0 if the hook did not throw. The program carries on after the failure and
    // still returns 0.
    dialog->MixButton()->click();
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_text(dir_.path() / "Mixtune.ini"), "[General]\r\nMic=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "no temporary left";
}

TEST_F(MixtuneProgramTest, AboutBoxFromTheContextMenuItem) {
  QString title;
  QStringList texts;
  bool has_icon = false;
  run({"mixtune", "@"}, [&](QWidget* w) {
    auto* dialog = dynamic_cast<MixtuneDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->windowIcon().isNull());
    // ShowAbout blocks until its box is closed. This call is queued beforehand and runs inside the
    // box's own event loop, where the about box is the active modal window.
    QTimer::singleShot(0, [&] {
      QWidget* about = QApplication::activeModalWidget();
      ASSERT_NE(about, nullptr);
      title = about->windowTitle();
      for (auto* l : about->findChildren<QLabel*>()) {
        if (!l->pixmap().isNull()) has_icon = true;
        texts << l->text();
      }
      // Clicking its button closes the box, which lets ShowAbout and then the inspection return.
      for (auto* b : about->findChildren<QPushButton*>()) b->click();
    });
    dialog->ShowAbout();
  });
  EXPECT_EQ(title, QStringLiteral("关于 Mixtune"));
  EXPECT_TRUE(texts.contains(QStringLiteral("Mixtune 1.0 版")));
  EXPECT_TRUE(has_icon);
}

// The machine's own cards are never changed by a test: this one runs only
// where ALSA finds no card (as on CI), and then the dialog still comes up
// with every slider at 0 and the mode stored.
TEST_F(MixtuneProgramTest, WithoutASoundCardTheDialogShowsZeros) {
  mixtune::AlsaMixerDevices alsa;
  if (alsa.DeviceCount() != 0) GTEST_SKIP() << "this machine has a sound card; its settings are left alone";
  // With no memory card given, the program uses the ALSA devices, which the check above found to
  // be none.
  run_.devices = nullptr;
  std::vector<int> values;
  const int rc = run({"mixtune", "@"}, [&](QWidget* w) {
    auto* dialog = dynamic_cast<MixtuneDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < mixtune::kTracks; ++i) values.push_back(dialog->Slider(static_cast<Track>(i))->value());
    dialog->Slider(Track::Master)->setValue(500);  // nothing to write to
  });
  EXPECT_EQ(rc, 0);
  // A line that is not there reads as 0, and moving a slider without one does no harm.
  EXPECT_THAT(values, ElementsAre(0, 0, 0, 0, 0));
  EXPECT_EQ(read_text(dir_.path() / "Mixtune.ini"), "[General]\r\nMic=0\r\n");
}

// ALSA itself, read only: without a card there are no devices and no
// lines; with one, a line found reads within 0..65535.
TEST(AlsaMixerDevices, ReadsOnlyAndStaysInRange) {
  mixtune::AlsaMixerDevices alsa;
  const int count = alsa.DeviceCount();
  EXPECT_GE(count, 0);
  // Device numbers run from 0 to count - 1. One outside, whether count or -1, gives an empty
  // result, also on a machine without a card where count is 0.
  EXPECT_FALSE(alsa.FindLine(count, LineUse::MasterPlayback)) << "past the last device";
  EXPECT_FALSE(alsa.GetVolume(-1, LineUse::MasterPlayback));
  EXPECT_FALSE(alsa.MuxItems(count));
  if (count == 0) return;
  for (LineUse line : {LineUse::MasterPlayback, LineUse::Accompaniment, LineUse::MicRecording}) {
    // A card need not have the line; only a value that was read has to be in range.
    if (auto v = alsa.GetVolume(0, line)) {
      EXPECT_GE(*v, 0);
      EXPECT_LE(*v, 65535);
    }
  }
}

// "Mic" counts as a word of its own: "Front Mic" is a microphone, but "Micro" is not, so a plain
// substring search would be wrong here. A name that fits neither recording line becomes Other.
TEST(AlsaMixerDevices, MultiplexerItemNamesMapToLines) {
  EXPECT_EQ(mixtune::SourceLineOfItem("Mic"), LineUse::MicRecording);
  EXPECT_EQ(mixtune::SourceLineOfItem("Front Mic"), LineUse::MicRecording);
  EXPECT_EQ(mixtune::SourceLineOfItem("Stereo Mix"), LineUse::StereoMixRecording);
  EXPECT_EQ(mixtune::SourceLineOfItem("Mix"), LineUse::StereoMixRecording);
  EXPECT_EQ(mixtune::SourceLineOfItem("Loopback"), LineUse::StereoMixRecording);
  EXPECT_EQ(mixtune::SourceLineOfItem("Line"), LineUse::Other);
  EXPECT_EQ(mixtune::SourceLineOfItem("Micro"), LineUse::Other);
}
