// The real login window and hall, in this process (offscreen), with the
// engine library and the demo service: typed in and clicked as a user does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "client/shell/DataModule.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallWindow.h"
#include "client/shell/InstanceRegistry.h"
#include "client/shell/LoginWindow.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/client/e2e/ShellWindows.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Demo.h"

namespace {

namespace fs = std::filesystem;

// WebEngine's first start on a busy machine takes a while.
constexpr int kWaitMs = 60000;

// The application and the dispatcher that serves the windows' messages
// from its event loop, as the program makes them.
QApplication& app() {
  static int argc = 1;
  static char name[] = "login_demo_e2e_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* made = new QApplication(argc, argv);
    new platform::qt::QtDispatcher(made);
    return made;
  }();
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

class LoginDemo : public ::testing::Test {
 protected:
  LoginDemo()
      : saved_(*platform::settings()), demo_(fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json")) {
    app();
    // Libraries load from the program folder: the build's engine library.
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
                                   .with("Paths", "ProgramFolder", program_.string())
                                   .with("Paths", "DataFolder", (dir_ / "data").string()));
    shell_ = std::make_unique<testsupport::ShellWindows>();
    client::LoginWindowOptions login_options;
    login_options.config = &shell_->settings->gUserConfigManager;
    login_options.message = [this](const QString& text, const QString&) { messages_.push_back(text); };
    login_ = std::make_unique<client::LoginWindow>(shell_->hall->login(), std::move(login_options));
    shell_->hall->SetLoginWindow(login_.get());
  }

  ~LoginDemo() override {
    login_.reset();
    shell_.reset();
    platform::replace_settings(saved_);
  }

  void type_and_click(const char* account, const char* password) {
    login_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login_.get()));
    QTest::keyClicks(login_->edtUserID(), q(account));
    QTest::keyClicks(login_->edtPassword(), q(password));
    QTest::mouseClick(login_->btnLogin(), Qt::LeftButton);
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir dir_;
  const fs::path program_ = dir_ / "program";
  platform::Settings saved_;
  fakepeer::DemoService demo_;
  std::unique_ptr<testsupport::ShellWindows> shell_;
  std::unique_ptr<client::LoginWindow> login_;
  std::vector<QString> messages_;
};

TEST_F(LoginDemo, TheAccountLogsInAndTheRoomListLoadsItsAreas) {
  type_and_click("1001", "123456");
  ASSERT_TRUE(QTest::qWaitFor([&] { return login_->result() == QDialog::Accepted; }, kWaitMs))
      << login_->lblState()->text().toStdString();
  EXPECT_TRUE(messages_.empty());
  shell_->hall->ShowHall();
  EXPECT_TRUE(QTest::qWaitFor([&] { return demo_.http().count("/area.aspx") >= 1; }, kWaitMs));
  EXPECT_EQ(demo_.im_sessions(), 1u);
}

TEST_F(LoginDemo, AWrongPasswordShowsTheServicesReason) {
  type_and_click("1001", "654321");
  const QString refused = q("登录失败:账号或密码错误！");
  EXPECT_TRUE(QTest::qWaitFor([&] { return login_->lblState()->text() == refused; }, kWaitMs))
      << login_->lblState()->text().toStdString();
  EXPECT_NE(login_->result(), QDialog::Accepted);
  EXPECT_EQ(demo_.im_sessions(), 0u);
}

}  // namespace
