// The whole client stack in this process, as the program's main builds it
// (offscreen): the shell's windows, the room window made at the first entry,
// the real engine library, and the demo service as a child program. The
// account is remembered with auto-login; the test clicks room 7001 in the
// hall's page and reads the room's chat views as a user would see them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client/room/chat/ChatPageSetup.h"
#include "client/room/chat/ChatView.h"
#include "client/room/HallRoomWindowPort.h"
#include "client/room/RoomWindow.h"
#include "client/room/gifts/RoomGiftActions.h"
#include "client/room/gifts/SubWindows.h"
#include "client/shell/WebPageWindows.h"
#include "client/room/gifts/BagWindow.h"
#include "client/room/gifts/BatchSendWindow.h"
#include "client/room/gifts/CarAndExchangeWindows.h"
#include "client/room/gifts/GiftWindows.h"
#include "client/room/gifts/WebAppWindow.h"
#include "platform/Text.h"
#include <QTimer>
#include "client/shell/ClientApplication.h"
#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallBrowser.h"
#include "client/shell/HallWindow.h"
#include "client/shell/InstanceRegistry.h"
#include "client/shell/LoginWindow.h"
#include "client/widgets/MsgDlg.h"
#include "engine/html/SiteHosts.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/client/e2e/RememberedLogin.h"
#include "tests/client/e2e/ShellWindows.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/EventLoopWait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using client::room::ChatView;

// WebEngine's first start on a busy machine takes a while.
constexpr int kWaitMs = 60000;

bool WaitFor(const std::function<bool()>& pred, int ms = kWaitMs) { return testsupport::WaitServingEvents(pred, ms); }

// As the program's main: the chat scheme before the application, one
// renderer for the chat views, the dispatcher of the windows' messages.
QApplication& app() {
  static int argc = 1;
  static char name[] = "client_stack_e2e_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    client::room::registerChatViewScheme();
    client::room::AddChromiumFlag("--process-per-site");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* made = new client::ClientApplication(argc, argv);
    new platform::qt::QtDispatcher(made);
    client::InstallFontSubstitutions();
    return made;
  }();
  return *a;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo's data with its horn every 3 s; page files named by their full
// path.
fs::path quick_demo_data(const fs::path& folder) {
  const fs::path demo_dir = PEER_DEMO_DIR;
  std::ifstream in(demo_dir / "demo.json");
  nlohmann::json j = nlohmann::json::parse(in);
  for (const char* served : {"pages", "tls_pages"}) {
    for (auto& [path, file] : j[served].items()) file = (demo_dir / file.get<std::string>()).string();
  }
  auto& room = j["rooms"][0];
  room["horn"]["every_ms"] = 3000;
  room["gift"]["every_ms"] = 3000;
  const fs::path out = folder / "demo-quick.json";
  std::ofstream(out) << j.dump();
  return out;
}

// A view's lines, read without blocking: each call asks again when the last
// answer is in, and answers with the latest lines read after the last
// restart (nothing until one came back).
class LineWatch {
 public:
  explicit LineWatch(ChatView* view) : view_(view) {}
  std::optional<QStringList> lines() {
    if (!asking_ && view_) {
      asking_ = true;
      view_->ReadLines([this, asked = generation_](QStringList l) {
        asking_ = false;
        if (asked == generation_) latest_ = std::move(l);
      });
    }
    return latest_;
  }
  bool holds(const QString& text) {
    const auto now = lines();
    return now && std::any_of(now->begin(), now->end(), [&](const QString& l) { return l.contains(text); });
  }
  // Forget what was read: only reads asked from now on count.
  void restart() {
    ++generation_;
    latest_.reset();
    asking_ = false;
  }

 private:
  QPointer<ChatView> view_;
  bool asking_ = false;
  int generation_ = 0;
  std::optional<QStringList> latest_;
};

// An element's middle in a page, found by a selector in our own script
// world; asked again until it is there or the wait ends.
std::optional<QPoint> middle_of(QWebEngineView* view, const QString& selector) {
  const QString script =
      "(function(){var e=document.querySelector('" + selector +
      "');if(!e)return [];e.scrollIntoView();var r=e.getBoundingClientRect();return [r.x,r.y,r.width,r.height];})()";
  std::optional<QPoint> found;
  bool asking = false;
  WaitFor([&] {
    if (!asking) {
      asking = true;
      view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        asking = false;
        const QVariantList box = v.toList();
        if (box.size() == 4) {
          found = QPoint(int(box[0].toDouble() + box[2].toDouble() / 2), int(box[1].toDouble() + box[3].toDouble() / 2));
        }
      });
    }
    return found.has_value();
  });
  // An answer still on its way must not write into this frame later.
  WaitFor([&] { return !asking; });
  return found;
}

class ClientStack : public ::testing::Test {
 protected:
  ClientStack() : saved_(*platform::settings()) {
    app();
    // The demo service, a program of its own: its ports, then what its rooms read.
    service_ = std::make_unique<testsupport::ChildProgram>(
        std::vector<std::string>{FAKESERVICE_PATH, "--demo", quick_demo_data(dir_.path()).string()});
    while (!port_.count("http")) {
      const auto line = service_->read_line(20s);
      if (!line) break;
      const auto space = line->find(' ');
      if (space != std::string::npos) port_[line->substr(0, space)] = std::stoi(line->substr(space + 1));
    }
    // The program folder: the build's engine library (the gift list comes
    // from the service at login).
    const fs::path bin = platform::executable_folder();
    fs::create_directories(program_ / "Res" / "Gift");
    for (const char* library : {"libLinkcore.so", "libPacketferry.so", "libArtbank.so"}) {
      if (fs::exists(bin / library)) fs::create_symlink(bin / library, program_ / library);
    }
    const std::string site = "127.0.0.1:" + std::to_string(port_["http"]);
    platform::replace_settings(platform::Settings()
                                   .with("Login", "BalancerHost1", "127.0.0.1")
                                   .with("Login", "BalancerPort1", std::to_string(port_["balancer"]))
                                   .with("Sites", "MainSiteHost", site)
                                   .with("Sites", "RoomSiteHost", site)
                                   .with("Sites", "WorkSiteHost", site)
                                   .with("Sites", "LoginSiteHost", site)
                                   .with("Sites", "PaySiteHost", site)
                                   .with("Sites", "UpdateSiteHost", site)
                                   .with("Paths", "ProgramFolder", program_.string())
                                   .with("Paths", "DataFolder", data_.string())
                                   .with("Instances", "RegistryName", registry_name_));
    testsupport::RememberDemoLogin(data_);

    // What main builds, in its order.
    shell_ = std::make_unique<testsupport::ShellWindows>();
    hall_ = shell_->hall.get();
    settings_ = shell_->settings.get();
    room_port_ = std::make_unique<client::room::HallRoomWindowPort>(
        hall_->room_page(), hall_, &hall_->engine(), [this](platform::WindowHandle h) { settings_->SetRoomWindow(h); });
    room_port_->set_gift_folder(settings_->FGiftPath);
    hall_->rooms().SetRoomWindow(room_port_.get());
    client::room::SetChatPicturePolicy({{settings_->FLevelPath, settings_->FTipImgPath, settings_->FGiftPath,
                                         settings_->FSealPath, settings_->FEmotionPath},
                                        html::SiteHostsFromSettings()});
    client::LoginWindowOptions login_options;
    login_options.config = &settings_->gUserConfigManager;
    login_ = std::make_unique<client::LoginWindow>(hall_->login(), std::move(login_options));
    hall_->SetLoginWindow(login_.get());
  }

  ~ClientStack() override {
    login_.reset();
    shell_.reset();  // the hall's leaving calls the room port: it goes after
    room_port_.reset();
    platform::replace_settings(saved_);
    platform::SharedMemory::remove(client::RegistryBlockName(std::u16string(registry_name_.begin(), registry_name_.end())));
  }

  // Logs in (auto-login), shows the hall and clicks room 7001 in its page.
  void EnterRoom7001() {
    ASSERT_TRUE(port_.count("http") && port_.count("room:7001")) << "the demo service printed no ports";
    // Auto-login: the login starts as the window shows.
    login_->show();
    ASSERT_TRUE(WaitFor([&] { return login_->result() == QDialog::Accepted; }));
    hall_->ShowHall();

    // The hall's page lists the rooms; a click on 7001 enters it.
    // The hall's page (the service's home page) names both rooms.
    client::HallBrowser* hall_page = hall_->wbHall();
    ASSERT_NE(hall_page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return hall_page->isVisible(); })) << "the hall's page is not shown";
    const std::optional<QPoint> link = middle_of(hall_page, "#room7001");
    ASSERT_TRUE(link) << "no room 7001 in the hall's page";
    ASSERT_TRUE(WaitFor([&] { return hall_page->focusProxy() != nullptr; }));
    QTest::mouseClick(hall_page->focusProxy(), Qt::LeftButton, {}, *link);
    ASSERT_TRUE(WaitFor([&] { return service_said("demo: room 7001 read 206"); }))
        << "the room was not entered; the service said:\n" << ::testing::PrintToString(said_) << "\nlogs: " << logs();
    ASSERT_NE(room_port_->window(), nullptr);
  }

  // Every log the program wrote, for a failure's message.
  std::string logs() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(program_)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && !e.is_symlink() && ext != ".txt" && ext != ".bmp" && ext != ".gif") {
        all += e.path().filename().string() + ":\n" + read_all(e.path());
      }
    }
    return all;
  }

  // Whether the service said it (its lines so far are kept).
  bool service_said(const std::string& text) {
    while (const auto line = service_->read_line(10ms)) said_.push_back(*line);
    for (const auto& l : said_) {
      if (l == text) return true;
    }
    return false;
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir dir_;
  const fs::path program_ = dir_ / "program";
  const fs::path data_ = dir_ / "data";
  // The registry block of this test's client: never the user's own.
  const std::string registry_name_ = "chamberly-test-" + std::to_string(::getpid());
  platform::Settings saved_;
  std::unique_ptr<testsupport::ChildProgram> service_;
  std::map<std::string, int> port_;
  std::vector<std::string> said_;
  std::unique_ptr<client::room::HallRoomWindowPort> room_port_;
  std::unique_ptr<testsupport::ShellWindows> shell_;
  client::HallWindow* hall_ = nullptr;
  client::TGlobalSetting* settings_ = nullptr;
  std::unique_ptr<client::LoginWindow> login_;
};

TEST_F(ClientStack, TheHallEntersRoom7001ItsViewsShowTheRoomAndLeavingEmptiesThem) {
  EnterRoom7001();
  if (HasFatalFailure()) return;
  client::room::RoomWindow* room = room_port_->window();

  // What the user sees: public lines, the private line in both private
  // views, a horn and the timed gift's roll line.
  LineWatch public_lines(room->public_view());
  LineWatch private_lines(room->private_view());
  LineWatch to_me_lines(room->to_me_view());
  LineWatch horn_lines(room->horn_view());
  EXPECT_TRUE(WaitFor([&] { return public_lines.holds(QStringLiteral("早上好，今天先看大盘走势。")); }));
  EXPECT_TRUE(WaitFor([&] { return private_lines.holds(QStringLiteral("欢迎新朋友，有问题可以私聊我。")); }));
  EXPECT_TRUE(WaitFor([&] { return to_me_lines.holds(QStringLiteral("欢迎新朋友，有问题可以私聊我。")); }));
  EXPECT_TRUE(WaitFor([&] { return horn_lines.holds(QStringLiteral("价值投资讲堂正在讲财报")); }));
  EXPECT_TRUE(WaitFor([&] { return public_lines.holds(QStringLiteral("鲜花")); }))
      << "no gift line; logs: " << logs();
  // The member with "<script>" in its line shows it as text.
  EXPECT_TRUE(WaitFor([&] { return public_lines.holds(QStringLiteral("<script>alert(1)</script>这行字要原样显示")); }));

  // A click on a user's link in the public view reaches the room's link
  // handling: the member list locates that user.
  ChatView* view = room->public_view();
  const std::optional<QPoint> user_link = middle_of(view, "a[href^=\"http://paramuser/\"]");
  ASSERT_TRUE(user_link) << "no user link in the public view";
  ASSERT_NE(view->focusProxy(), nullptr);
  QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, *user_link);
  const auto located = [&] {
    return room->member_list()->list()->currentIndex().data(client::room::kMemberIdRole).toUInt() != 0;
  };
  EXPECT_TRUE(WaitFor(located)) << "the link's user was not located in the member list";

  // Leaving: the room reads 64 and the views are empty.
  hall_->rooms().LeaveRoom();
  EXPECT_TRUE(WaitFor([&] { return service_said("demo: room 7001 read 64"); }));
  for (LineWatch* w : {&public_lines, &private_lines, &to_me_lines, &horn_lines}) {
    w->restart();
    EXPECT_TRUE(WaitFor([&] {
      const auto now = w->lines();
      return now && now->isEmpty();
    }));
  }
}

// The program's end as SIGTERM and the tray's "退出" ask for it, with every
// window the room can open on screen: the room is left, and the event loop
// ends with 0, the room's windows with it.
TEST_F(ClientStack, TheProgramEndsWithEveryWindowOfTheRoomOpen) {
  EnterRoom7001();
  if (HasFatalFailure()) return;
  client::room::RoomWindow* room = room_port_->window();
  client::room::SubWindows* windows = room->sub_windows();
  room->gift_actions()->DoOpenApp(1, 0);  // the bag
  room->gift_actions()->DoOpenApp(2, 0);  // the clock
  client::room::WebAppRequest web;
  web.caption = u"行情";
  web.width = 400;
  web.height = 300;
  web.url = u"http://127.0.0.1:" + platform::from_utf8(std::to_string(port_["http"])) + u"/";
  windows->ShowWebApp(web);
  windows->ShowGift();
  windows->ShowBatchSend();
  windows->ShowRunwayGift(8001);
  windows->ShowExchangeTick();
  windows->ShowMyCar();
  windows->ShowHongBao(0);
  const std::vector<std::pair<const char*, QPointer<QWidget>>> open = {
      {"bag", windows->bag()},           {"clock", windows->clock()},        {"web app", windows->web_app()},
      {"gift", windows->gift_window()},  {"batch", windows->batch_send()},   {"runway", windows->runway()},
      {"exchange", windows->exchange()}, {"cars", windows->my_car()},        {"envelope", windows->hong_bao()}};
  for (const auto& [name, w] : open) ASSERT_TRUE(w && w->isVisible()) << name;

  // What main's SIGTERM handler does, inside the program's event loop.
  QTimer::singleShot(0, hall_, [this] { hall_->Quit(); });
  // Only should the loop never end: a failure, not a hang.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(kWaitMs);
  EXPECT_EQ(app().exec(), 0) << "a window kept the program running";
  EXPECT_TRUE(WaitFor([&] { return service_said("demo: room 7001 read 64"); }));
  for (const auto& [name, w] : open) EXPECT_TRUE(!w || !w->isVisible()) << name;
}

}  // namespace
