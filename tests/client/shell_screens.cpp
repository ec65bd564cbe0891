// shell_screens OUT_DIR: shows the shell's dialogs and windows one at a time
// on the current screen (run it under Xvfb) and saves what the screen shows
// as OUT_DIR/<name>.png, for a person to look at. Not a test: it checks
// nothing.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <fstream>
#include <functional>

#include "client/shell/AvatarPicker.h"
#include "client/shell/InstallerDialog.h"
#include "client/shell/CameraDevices.h"
#include "client/shell/OptionsDialog.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/WebPageWindows.h"
#include "common/UserConfigStore.h"
#include "platform/Settings.h"
#include "tests/peer/HttpFixture.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace {

QString out_dir;

// Runs an event loop for the given time, so painting, timers and page loads go on; a plain sleep
// would hold them up.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Takes the picture from the screen and not from the widget, so it includes the window frame and
// anything lying over it. The window is therefore raised and given time to paint first.
void Shot(const QString& name, QWidget* w, int settle_ms = 400) {
  w->show();
  w->raise();
  w->activateWindow();
  Settle(settle_ms);
  QScreen* screen = QGuiApplication::primaryScreen();
  // Leaves a margin of 10 pixels, cut off at the screen's edge. A frame at x 5 with width 200
  // grows to x -5 and width 220, and is then clipped to x 0 and width 215.
  const QRect r = w->frameGeometry().adjusted(-10, -10, 10, 10).intersected(screen->geometry());
  // Window id 0 stands for the whole screen, so the rectangle is in screen coordinates.
  screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(out_dir + QLatin1Char('/') + name + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object exists; Qt WebEngine, used by the web windows
  // below, needs the shared contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens");
  QDir().mkpath(out_dir);
  // Declared before the windows, so it outlives the ones that read files from it.
  testing_support::TempDir dir;

  client::NetSetDialog net;
  net.SetOwnLine(1);
  net.box(1)->setChecked(true);
  Shot("dialog-netset", &net);
  net.hide();

  client::RoomPassDialog pass;
  pass.edtPass()->setText(QStringLiteral("8888"));
  Shot("dialog-roompass", &pass);
  pass.hide();

  client::DeclareDialog declare;
  Shot("dialog-declare", &declare);
  declare.hide();

  // No store is given: the dialog is only shown here, and none of its buttons is pressed.
  client::ExitDialog exit_dialog(nullptr, 1001);
  Shot("dialog-exit", &exit_dialog);
  exit_dialog.hide();

  client::LoginRoomTip tip;
  Shot("dialog-entering-tip", &tip);
  tip.hide();

  client::SysMessageWindow sys;
  sys.ShowMessage(QString::fromUtf8("系统将于今晚 23:00 进行维护，届时请提前保存您的设置。"));
  // Two ticks by hand bring the button from 10 to 9. The window's own timer has an interval of one
  // second, so it does not tick during the 400 ms before the picture.
  sys.Tick();
  sys.Tick();
  Shot("dialog-system-message", &sys);
  sys.close();

  // The settings dialog on a store and location list of this run's own.
  std::ofstream(dir / "LocList.xml")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?><Location><CountryRegion Name=\"中国\">"
         "<State Name=\"广东\"><City Name=\"广州\"/></State><State Name=\"浙江\"><City Name=\"杭州\"/></State>"
         "<State Name=\"北京\"><City Name=\"东城\"/></State></CountryRegion></Location>";
  auto store = std::make_shared<common::TUserConfigManager>(dir.path() / "users");
  store->LoadRoomConfig(1001);
  // The ports keep a plain pointer to this slot, so it has to live longer than the options dialog.
  platform::Slot<common::TUserConfigManager> config(store);
  client::OptionsPorts ports;
  ports.config = &config;
  ports.location_file = dir / "LocList.xml";
  // Fixed names keep the picture the same whatever microphones the machine has.
  ports.audio_inputs = [] { return std::vector<std::u16string>{u"内置麦克风", u"USB 麦克风"}; };
  // The capture library's test card as the camera.
  platform::replace_settings(platform::Settings()
                                 .with("Camera", "Input", "pattern")
                                 .with("Audio", "Input", "tone")
                                 .with("Paths", "ProgramFolder", QCoreApplication::applicationDirPath().toStdString()));
  ports.video_inputs = &client::VideoInputNames;
  ports.open_preview = &client::OpenCameraPreview;
  // Messages are dropped, as a modal box would stop a run that nobody attends.
  ports.message = [](const QString&) {};
  client::OptionsDialog options(std::move(ports));
  options.InitData(1001, u"E10ADC3949BA59ABBE56E057F20F883E");
  options.SetUserInfo(1001, QString::fromUtf8("演示用户"), 4);
  common::TUserPerfile profile;
  profile.UserID = 1001;
  profile.NickName = u"演示用户";
  // Country and State name entries of the LocList.xml written above.
  profile.Country = u"中国";
  profile.State = u"浙江";
  profile.UserAge = 28;
  options.SetUserPerFile(profile);
  const char* names[] = {"options-personal", "options-mic", "options-room", "options-car"};
  for (int tab = 0; tab < 3; ++tab) {
    options.tabs()->setCurrentIndex(tab);
    Shot(names[tab], &options);
  }
  // The casts are unchecked and rely on the pages of the outer tabs being tab widgets themselves:
  // 0 personal, 1 microphone and video, 2 room.
  auto* personal = static_cast<QTabWidget*>(options.tabs()->widget(0));
  personal->setCurrentIndex(2);
  options.tabs()->setCurrentIndex(0);
  Shot("options-password", &options);
  auto* room = static_cast<QTabWidget*>(options.tabs()->widget(2));
  room->setCurrentIndex(1);
  options.tabs()->setCurrentIndex(2);
  Shot("options-preferences", &options);
  auto* mic = static_cast<QTabWidget*>(options.tabs()->widget(1));
  options.tabs()->setCurrentIndex(1);
  mic->setCurrentIndex(1);
  options.btnPreview()->click();
  // The preview gets 1.5 seconds, so that it can open and deliver a frame before the picture is
  // taken.
  Shot("options-video", &options, 1500);
  options.hide();

  // The avatar picker on pages of this run's own.
  std::ofstream(dir / "1.html") << "<html><body style='font:14px sans-serif'>"
                                   "<a href='vxp://Face=1'>基本头像 1</a> <a href='vxp://Face=2'>基本头像 2</a>"
                                   "</body></html>";
  QImage face(64, 64, QImage::Format_RGB32);
  face.fill(QColor(90, 150, 220));
  face.save(QString::fromStdString((dir / "1.png").string()));
  client::AvatarPicker picker(dir.path(), 1, 4, {});
  // The page loads while events are served, hence three seconds instead of the usual 400 ms.
  Shot("avatar-picker", &picker, 3000);
  picker.hide();

  client::WebViewWindow* web = client::WebViewWindow::ShowWeb(
      QStringLiteral("data:text/html;charset=utf-8,<title>分享</title><body><h2>分享页面</h2></body>"), true);
  // The page is a data address, so no server is needed, but it still loads asynchronously.
  Shot("web-view", web, 3000);
  // The pointer from ShowWeb is not used after this call.
  client::WebViewWindow::ClearWebList();

  // The installer's dialog halfway through a download that the server holds.
  fakepeer::HttpFixture held{fakepeer::HttpFixture::Options{.hold_bytes = 2800000, .hold_total = 6000000, .tls = true}};
  // The server comes first because its port and certificate file are known only once it is up.
  // Starting from empty settings also drops the camera and audio entries made earlier.
  platform::replace_settings(platform::Settings()
                                 .with("Paths", "ProgramFolder", dir.path().string())
                                 .with("Sites", "UpdateSiteHost", "127.0.0.1:" + std::to_string(held.port()))
                                 .with("Security", "CaFile", held.ca_file().string()));
  client::InstallerDialog installer(QString::fromStdString(held.base_url() + "/hold"), dir / "ZelUpdate");
  // Set before the dialog is shown, so that a failing download cannot open a box that waits for
  // someone.
  installer.failure_box = [](const QString&) {};
  installer.show();
  // Asks in steps of 1 ms, so events are served in between and the download can go on. The server
  // holds after 2,800,000 of 6,000,000 bytes, about 47 percent. After 30 seconds the picture is
  // taken anyway.
  testsupport::WaitServingEvents([&] { return held.wait_holding(std::chrono::milliseconds(1)); }, 30000);
  Settle(500);
  Shot("installer", &installer);
  // Cancelled while the server still holds; released first, the download could run on to its end.
  installer.CancelDownload();
  held.release_hold();
  return 0;
}
