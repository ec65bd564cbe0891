// The shell's dialogs end to end: the real login window, hall and dialogs in
// this process (offscreen) with the engine library, against the demo
// service. What the user types goes out on the IM or room connection, and
// what the service answers shows where the user looks for it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/shell/HallRooms.h"
#include "client/shell/HallWindow.h"
#include "client/shell/InstanceRegistry.h"
#include "client/shell/LoginWindow.h"
#include "client/shell/OptionsDialog.h"
#include "client/shell/ShellDialogs.h"
#include "client/widgets/MsgDlg.h"
#include "platform/Folders.h"
#include "platform/NamedObjects.h"
#include "platform/Settings.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/client/e2e/ShellWindows.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Demo.h"
#include "tests/support/EventLoopWait.h"

namespace {

namespace fs = std::filesystem;
using fakepeer::BodyView;
using fakepeer::Record;

// WebEngine's first start on a busy machine takes a while.
constexpr int kWaitMs = 60000;
constexpr const char* kHash123456 = "E10ADC3949BA59ABBE56E057F20F883E";
constexpr const char* kHash654321 = "C33367701511B4F6020EC61DED352059";

QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_round_trip_e2e_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* made = new QApplication(argc, argv);
    new platform::qt::QtDispatcher(made);
    client::InstallFontSubstitutions();
    return made;
  }();
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

bool WaitFor(const std::function<bool()>& pred, int ms = kWaitMs) { return testsupport::WaitServingEvents(pred, ms); }

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// Answers the message boxes as a user does, from inside their modal loops:
// each box's text is kept and its button clicked.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = dynamic_cast<client::TfrmMsgDlg*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        texts_.push_back(box->lblMsg()->text());
        box->btn1()->click();
      }
    });
    timer_.start(5);
  }
  bool said(const QString& text) const { return std::find(texts_.begin(), texts_.end(), text) != texts_.end(); }
  std::string all() const {
    std::string out;
    for (const auto& t : texts_) out += t.toStdString() + "\n";
    return out;
  }

 private:
  QTimer timer_;
  std::vector<QString> texts_;
};

// Runs `fill` on the first visible dialog of type D once it shows (from
// inside its modal loop).
template <class D>
void WhenShown(std::function<void(D&)> fill) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, fill] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = dynamic_cast<D*>(w);
      if (d == nullptr || !d->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      fill(*d);
      return;
    }
  });
  timer->start(5);
}

// The demo's data with the system message half a second after the login,
// and account 1004's installer at `installer_url` when one is given.
fakepeer::DemoData quick_demo(const std::string& installer_url = "") {
  nlohmann::json j = nlohmann::json::parse(std::ifstream(PEER_DEMO_DIR "/demo.json"));
  j["system_message"]["after_ms"] = 500;
  if (!installer_url.empty()) {
    for (auto& a : j["accounts"]) {
      if (a["user_id"] == 1004) a["installer_url"] = installer_url;
    }
  }
  return fakepeer::DemoData::from_json(j, PEER_DEMO_DIR);
}

// Catches what the client hands the system's browser.
class BrowserCatcher : public QObject {
  Q_OBJECT
 public:
  BrowserCatcher() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  ~BrowserCatcher() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  Q_INVOKABLE void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
  std::vector<std::string> opened;
};

class ShellRoundTrip : public ::testing::Test {
 protected:
  explicit ShellRoundTrip(const std::string& installer_url = "")
      : saved_((app(), *platform::settings())), demo_(quick_demo(installer_url)) {
    fs::create_directories(program_);
    fs::create_symlink(platform::executable_folder() / "libLinkcore.so", program_ / "libLinkcore.so");
    const std::string site = "127.0.0.1:" + std::to_string(demo_.http_port());
    platform::replace_settings(platform::Settings()
                                   .with("Login", "BalancerHost1", "127.0.0.1")
                                   .with("Login", "BalancerPort1", std::to_string(demo_.port(fakepeer::kBalancer)))
                                   .with("Sites", "MainSiteHost", site)
                                   .with("Sites", "RoomSiteHost", site)
                                   .with("Sites", "WorkSiteHost", site)
                                   .with("Sites", "LoginSiteHost", site)
                                   .with("Sites", "PaySiteHost", site)
                                   .with("Sites", "UpdateSiteHost", demo_.tls_host())
                                   .with("Security", "CaFile", demo_.tls_ca_file().string())
                                   .with("Paths", "ProgramFolder", program_.string())
                                   .with("Paths", "DataFolder", (dir_ / "data").string())
                                   .with("Instances", "RegistryName", registry_name_));
    shell_ = std::make_unique<testsupport::ShellWindows>();
    hall_ = shell_->hall.get();
    client::LoginWindowOptions login_options;
    login_options.config = &shell_->settings->gUserConfigManager;
    login_ = std::make_unique<client::LoginWindow>(hall_->login(), std::move(login_options));
    hall_->SetLoginWindow(login_.get());
  }

  ~ShellRoundTrip() override {
    login_.reset();
    shell_.reset();
    platform::replace_settings(saved_);
    platform::SharedMemory::remove(
        client::RegistryBlockName(std::u16string(registry_name_.begin(), registry_name_.end())));
  }

  void log_in(const char* account, const char* password) {
    login_->show();
    QTest::keyClicks(login_->edtUserID(), q(account));
    QTest::keyClicks(login_->edtPassword(), q(password));
    QTest::mouseClick(login_->btnLogin(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return login_->result() == QDialog::Accepted; }))
        << login_->lblState()->text().toStdString();
    hall_->ShowHall();
  }

  // The bodies the IM listener (or a room's) read with this command, in order.
  std::vector<Record> read(const std::string& role, uint32_t command) const {
    std::vector<Record> out;
    for (const auto& r : demo_.service().recorder().snapshot()) {
      if (r.role == role && r.is_command() && r.command() == command) out.push_back(r);
    }
    return out;
  }
  bool wait_read(const std::string& role, uint32_t command, size_t count = 1) const {
    return WaitFor([&] { return read(role, command).size() >= count; });
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir dir_;
  const fs::path program_ = dir_ / "program";
  const std::string registry_name_ = "chamberly-test-" + std::to_string(::getpid());
  platform::Settings saved_;
  mutable fakepeer::DemoService demo_;
  std::unique_ptr<testsupport::ShellWindows> shell_;
  client::HallWindow* hall_ = nullptr;
  std::unique_ptr<client::LoginWindow> login_;
  // Made once the application exists (their timers and handlers need it).
  std::unique_ptr<BoxAnswerer> answerer_ = std::make_unique<BoxAnswerer>();
  BoxAnswerer& boxes_ = *answerer_;
  std::unique_ptr<BrowserCatcher> catcher_ = std::make_unique<BrowserCatcher>();
  BrowserCatcher& browser_ = *catcher_;
};

TEST_F(ShellRoundTrip, ProfilePasswordSystemMessageLineAccountAndAPasswordRoom) {
  ASSERT_NO_FATAL_FAILURE(log_in("1001", "123456"));

  // The system message pops up and counts down to its close.
  ASSERT_TRUE(WaitFor([&] { return hall_->frmSysMessage() && hall_->frmSysMessage()->isVisible(); }))
      << "no system message";
  EXPECT_TRUE(hall_->frmSysMessage()->mmMsg()->toPlainText().contains(q("今晚八点直播间开讲")));
  EXPECT_TRUE(hall_->frmSysMessage()->timer()->isActive());
  const QString first = hall_->frmSysMessage()->bttnClose()->text();
  EXPECT_TRUE(WaitFor([&] { return hall_->frmSysMessage()->bttnClose()->text() != first; }, 5000))
      << "the close button did not count down from " << first.toStdString();

  // The settings: the own profile comes in (8 → 9) and fills the page.
  hall_->DoShowUserOption();
  client::OptionsDialog* options = hall_->frmOption();
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(WaitFor([&] { return options->edtNickName()->text() == q("演示用户"); }))
      << "the profile did not arrive: " << options->edtNickName()->text().toStdString();
  EXPECT_FALSE(read(fakepeer::kIm, fakepeer::cmd::kGetUserPerfile).empty());

  // A new nickname: 10 with it, 11 back, the hall's header renamed and told.
  options->edtNickName()->setText(q("新名字"));
  options->SaveProfile();
  ASSERT_TRUE(wait_read(fakepeer::kIm, fakepeer::cmd::kSetUserPerfile));
  const auto profiles = read(fakepeer::kIm, fakepeer::cmd::kSetUserPerfile);
  EXPECT_EQ(BodyView(profiles[0].body).utf16(18, 20), u"新名字");
  EXPECT_TRUE(WaitFor([&] { return hall_->lblMyName()->text() == q("新名字(1001)"); }))
      << hall_->lblMyName()->text().toStdString();
  EXPECT_TRUE(WaitFor([&] { return boxes_.said(q("修改成功！")); })) << boxes_.all();

  // A new password: 18 with both hashes, 19 back, told.
  QTest::keyClicks(options->edtOldPass(), q("123456"));
  QTest::keyClicks(options->edtNewPass(), q("654321"));
  QTest::keyClicks(options->edtConfirm(), q("654321"));
  options->ChangePassword();
  ASSERT_TRUE(wait_read(fakepeer::kIm, fakepeer::cmd::kChangeUserPass));
  const auto changes = read(fakepeer::kIm, fakepeer::cmd::kChangeUserPass);
  const BodyView change(changes[0].body);
  EXPECT_EQ(upper(change.utf16_as_utf8(12, 32)), kHash123456);
  EXPECT_EQ(upper(change.utf16_as_utf8(76, 32)), kHash654321);
  EXPECT_TRUE(WaitFor([&] { return boxes_.said(q("密码修改成功！")); })) << boxes_.all();
  options->close();

  // The line: the chosen line goes to the engine and is stored.
  WhenShown<client::NetSetDialog>([](client::NetSetDialog& d) {
    d.box(1)->setChecked(true);
    d.accept();
  });
  hall_->ShowNetSet();
  uint32_t line = 0;
  hall_->engine().call([&](engine::IClientEngine& e) { line = static_cast<uint32_t>(e.GetMyNetType()); });
  EXPECT_EQ(line, 1u);
  int stored = -1;
  shell_->settings->gUserConfigManager.call([&](common::TUserConfigManager& s) {
    std::vector<std::u16string> accounts;
    s.GetUserList(accounts, stored);
  });
  EXPECT_EQ(stored, 1);

  // The account page asks with the account and the password's hash as it
  // stands now (the new one).
  hall_->ShowMyAccount();
  ASSERT_TRUE(WaitFor([&] { return !demo_.http().requests("/Acc_ZhongHe.aspx").empty(); }));
  const std::string account_query = demo_.http().requests("/Acc_ZhongHe.aspx")[0].target;
  EXPECT_NE(account_query.find("1001"), std::string::npos) << account_query;
  EXPECT_NE(upper(account_query).find(kHash654321), std::string::npos) << account_query;

  // Room 7003 asks for its password: "8888" goes in the room login, and
  // the entering ends with the room's name on the hall's room button.
  WhenShown<client::RoomPassDialog>([](client::RoomPassDialog& d) {
    d.edtPass()->setText(QStringLiteral(" 8888 "));
    d.accept();
  });
  hall_->rooms().EnterRoom(7003, false);
  const std::string room7003 = fakepeer::room("7003");
  ASSERT_TRUE(wait_read(room7003, fakepeer::cmd::kLoginRoom)) << boxes_.all();
  const auto logins = read(room7003, fakepeer::cmd::kLoginRoom);
  const BodyView login(logins[0].body);
  EXPECT_EQ(login.utf16(72, 32), u"8888");
  EXPECT_EQ(upper(login.utf16_as_utf8(8, 32)), kHash654321);
  EXPECT_TRUE(WaitFor([&] { return hall_->rooms().IsInRoom(); }));
  EXPECT_FALSE(boxes_.said(q("房间密码错误！"))) << boxes_.all();
}

// Account 1004 runs an old version: the service names a full installer.
class InstallerRoundTrip : public ShellRoundTrip {
 protected:
  explicit InstallerRoundTrip(const std::string& url = "https://{tls}/download/ZelSetup") : ShellRoundTrip(url) {}

  // The login ends the client: the login window closes without a login
  // and the IM session is logged out.
  void expect_client_ends() {
    EXPECT_TRUE(WaitFor([&] { return login_->result() == QDialog::Rejected && !login_->isVisible(); }));
    EXPECT_TRUE(wait_read(fakepeer::kIm, fakepeer::cmd::kLogoutIm));
  }

  fs::path marker() const { return program_ / "installer-ran.txt"; }
};

TEST_F(InstallerRoundTrip, TheInstallerFromTheServiceIsDownloadedOverTlsAndRunThenTheClientEnds) {
  login_->show();
  QTest::keyClicks(login_->edtUserID(), q("1004"));
  QTest::keyClicks(login_->edtPassword(), q("123456"));
  QTest::mouseClick(login_->btnLogin(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(marker()) && fs::file_size(marker()) > 0; }))
      << "the installer did not run; boxes:\n" << boxes_.all();
  // It ran as [path, path]: its one argument is its own path.
  std::ifstream in(marker());
  std::string argument;
  std::getline(in, argument);
  EXPECT_EQ(fs::path(argument), program_ / "ZelUpdate");
  EXPECT_EQ(fs::status(program_ / "ZelUpdate").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(program_ / "ZelUpdate.part"));
  expect_client_ends();
  EXPECT_TRUE(browser_.opened.empty());
}

// The same installer named over plain HTTP: nothing is fetched or run; the
// user is told and the browser gets the address.
class InstallerOverHttp : public InstallerRoundTrip {
 protected:
  InstallerOverHttp() : InstallerRoundTrip("http://{tls}/download/ZelSetup") {}
};

TEST_F(InstallerOverHttp, NothingIsFetchedOrRunTheBrowserGetsTheAddress) {
  login_->show();
  QTest::keyClicks(login_->edtUserID(), q("1004"));
  QTest::keyClicks(login_->edtPassword(), q("123456"));
  QTest::mouseClick(login_->btnLogin(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !browser_.opened.empty(); })) << boxes_.all();
  EXPECT_EQ(browser_.opened[0], "http://" + demo_.tls_host() + "/download/ZelSetup");
  EXPECT_TRUE(boxes_.said(q("客户端版本过低，请在浏览器中下载安装新版本！"))) << boxes_.all();
  expect_client_ends();
  EXPECT_FALSE(fs::exists(program_ / "ZelUpdate"));
  EXPECT_FALSE(fs::exists(marker()));
}

}  // namespace

#include "shell_round_trip_e2e_test.moc"
