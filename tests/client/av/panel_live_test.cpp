// AVPanelLive: a panel opened on the demo service's media centre (the demo
// program run as a child) shows the lecturer: its first picture within
// 10 s, then at least 20 different stamps in 3 s, and plays its tone (the
// sound written to a WAV file peaks at 440 Hz). With CHAMBERLY_SCREENSHOTS
// set it writes the panel's picture at 320 x 240 and 640 x 480 there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "client/av/ui/AVPanel.h"
#include "platform/Text.h"
#include "tests/client/av/AvFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/EventLoopWait.h"

namespace {

using namespace std::chrono_literals;

void ensure_app() {
  static int argc = 1;
  static char name[] = "av_live_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// The stamp of the panel's picture as shown (scaled back to 320 x 240).
std::optional<fakepeer::Stamp> stamp_of(const QImage& shown) {
  const QImage img = shown.scaled(320, 240).convertToFormat(QImage::Format_BGR888);
  std::vector<uint8_t> bottom_up(320 * 240 * 3);
  for (int y = 0; y < 240; ++y) {
    std::memcpy(bottom_up.data() + static_cast<size_t>(239 - y) * 960, img.constScanLine(y), 960);
  }
  return fakepeer::read_stamp(bottom_up.data());
}

QString screenshot_folder() {
  QString dir = qEnvironmentVariable("CHAMBERLY_SCREENSHOTS");
  if (dir.isEmpty()) return dir;
  if (QDir::isRelativePath(dir) && qEnvironmentVariableIsSet("PWD")) {
    dir = QDir(qEnvironmentVariable("PWD")).absoluteFilePath(dir);
  }
  QDir().mkpath(dir);
  return dir;
}

TEST(AVPanelLive, TheDemoLecturerIsSeenAndHeard) {
  ensure_app();
  testing_support::TempDir dir;
  const auto ini = dir / "service.ini";
  std::ofstream(ini) << "[Media]\nRegistrationToken=0\n";
  testsupport::ChildProgram service({FAKESERVICE_PATH, "--demo", DEMO_DATA},
                                    {{"CHAMBERLY_SETTINGS", ini.string()}});
  uint16_t centre = 0;
  while (auto line = service.read_line(20s)) {
    std::istringstream words(*line);
    std::string role;
    unsigned port = 0;
    if (words >> role >> port && role == "media_centre") centre = static_cast<uint16_t>(port);
    if (role == "http") break;
  }
  ASSERT_NE(centre, 0) << service.output();

  const auto wav = dir / "heard.wav";
  av_test::ScopedSettings settings({{"Audio/Output", "file:" + wav.string()}, {"Media/RegistrationToken", "0"}});
  auto panel = std::make_unique<av::AVPanel>();
  panel->resize(320, 240);
  panel->show();
  int outs = 0;
  QObject::connect(panel.get(), &av::AVPanel::OnVideoOutEvent, [&] { ++outs; });
  // The demo's mic pictures (drawn into the program folder by demo_pictures).
  const std::filesystem::path mic_folder = std::filesystem::path(LIBRARIES_DIR) / "Res" / "Mic";
  panel->SetBackgroudFile(platform::from_utf8((mic_folder / "320x240.bmp").string()),
                          platform::from_utf8((mic_folder / "320x240-.bmp").string()),
                          platform::from_utf8((mic_folder / "mic.bmp").string()));
  const QString folder = screenshot_folder();
  if (!folder.isEmpty()) {
    // Before any picture: the normal background, and the closed one.
    panel->Open(u"127.0.0.1", centre, 0, 0);
    panel->grab().save(folder + "/avpanel-normal.png");
    panel->SetVideoMode(2);
    panel->grab().save(folder + "/avpanel-closed.png");
    panel->Close();
  }
  panel->SetVideoMode(1);
  panel->Open(u"127.0.0.1", centre, 0, 0);
  panel->EnableAudio(true);
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return outs > 0; }, 10000)) << "no picture within 10 s";
  std::set<uint32_t> stamps;
  QElapsedTimer t;
  t.start();
  testsupport::WaitServingEvents(
      [&] {
        if (auto s = stamp_of(panel->grab().toImage())) stamps.insert(s->ms);
        return t.elapsed() >= 3000;
      },
      5000);
  EXPECT_EQ(outs, 1);
  EXPECT_GE(stamps.size(), 20u);

  if (!folder.isEmpty()) {
    for (const QSize size : {QSize(320, 240), QSize(640, 480)}) {
      panel->resize(size);
      testsupport::WaitServingEvents([&] { return false; }, 300);  // a few pictures at this size
      // As right after a picture: the picture with the level bars over it.
      auto& display = panel->logic().display();
      testsupport::WaitServingEvents([&] {
        const auto l = display.Levels();
        return std::any_of(l.begin(), l.end(), [](int32_t v) { return v % 20 != 0; });
      }, 2000);
      display.ReDrawLastFrame();
      panel->grab().save(folder + QString("/avpanel-%1x%2.png").arg(size.width()).arg(size.height()));
    }
  }
  panel->Close();
  panel.reset();
  EXPECT_NEAR(av_test::peak_hz(wav), 440, 10);
  service.terminate();
  EXPECT_EQ(service.wait_exit(10s), 0);
}

}  // namespace
