// The full installer: which addresses may be fetched and run, the progress
// text, and the dialog's download over HTTPS from a fixture that stands for
// a host of the service (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "client/shell/InstallerDialog.h"
#include "client/shell/InstallerDownload.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/support/EventLoopWait.h"

namespace {

namespace fs = std::filesystem;
using fakepeer::HttpFixture;
using testing_support::read_bytes;
using testing_support::TempDir;

QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_installer_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// A program folder of the test's own; the fixture is the service's update
// host, its certificate trusted.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    const std::string host = "127.0.0.1:" + std::to_string(https.port());
    platform::replace_settings(platform::Settings()
                                   .with("Paths", "ProgramFolder", program.path().string())
                                   .with("Sites", "UpdateSiteHost", host)
                                   .with("Security", "CaFile", https.ca_file().string()));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  // The installer: a script that writes its arguments beside itself.
  static std::string Script(const fs::path& marker) {
    return "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + marker.string() + ".tmp'\nmv '" + marker.string() +
           ".tmp' '" + marker.string() + "'\n";
  }

  TempDir program;
  fs::path target = program / "ZelUpdate";
  HttpFixture https{HttpFixture::Options{.tls = true}};
};

TEST_F(Installer, OnlyHttpsAddressesOfTheServiceMayBeRun) {
  const std::string host = "127.0.0.1:" + std::to_string(https.port());
  struct Case {
    std::string address;
    bool ok;
  };
  const Case cases[] = {{"https://" + host + "/ZelUpdate.exe", true},
                        {"HTTPS://" + host + "/x", true},
                        {"http://" + host + "/ZelUpdate.exe", false},
                        {"https://evil.example/ZelUpdate.exe", false},
                        {"https://" + host + "@evil.example/x", false},
                        {"ftp://" + host + "/x", false},
                        {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(client::InstallerAddressAllowed(QString::fromStdString(c.address).toStdU16String()), c.ok) << c.address;
  }
}

TEST_F(Installer, ProgressInKilobytesUpToAMegabyteThenMegabytes) {
  EXPECT_EQ(client::InstallerProgressText(524288, 2621440), u"512.00KB / 2.50MB");
  EXPECT_EQ(client::InstallerProgressText(1048576, 1048577), u"1,024.00KB / 1.00MB");
  EXPECT_EQ(client::InstallerProgressText(0, 1536LL * 1048576 * 1024), u"0.00KB / 1,572,864.00MB");
}

TEST_F(Installer, AGoodDownloadIsStartedWithItsOwnPathAsTheArgument) {
  const fs::path marker = program / "ran";
  https.script("ZelUpdate.exe", {.body = Script(marker), .drop_after = 20, .drop_times = 1});
  client::InstallerPorts ports;
  ports.message = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
  ports.open_external = [](const QString& a) { ADD_FAILURE() << a.toStdString(); };
  ports.run_dialog = [](client::InstallerDialog& d) { return d.exec(); };
  EXPECT_TRUE(client::RunFullInstaller(QString::fromStdString(https.script_url("ZelUpdate.exe")), ports));
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return fs::exists(marker); }, 30000));
  EXPECT_EQ(read_bytes(marker), target.string() + "|" + target.string() + "|");
  EXPECT_EQ((fs::status(target).permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(program / "ZelUpdate.part"));
}

TEST_F(Installer, AnAddressThatMayNotBeRunGoesToTheBrowserAndNothingIsFetched) {
  HttpFixture plain;
  plain.script("ZelUpdate.exe", {.body = "#!/bin/sh\n"});
  const std::string host = "127.0.0.1:" + std::to_string(https.port());
  https.script("to-http", {.redirect = plain.script_url("ZelUpdate.exe")});
  https.script("foreign", {.redirect = "https://localhost:" + std::to_string(https.port()) + "/s/x"});
  struct Case {
    std::string address;
    bool dialog;  // allowed at first: the dialog runs, the redirect is refused in it
  };
  const Case cases[] = {{plain.script_url("ZelUpdate.exe"), false},
                        {"https://localhost:" + std::to_string(https.port()) + "/s/x", false},
                        {https.script_url("to-http"), true},
                        {https.script_url("foreign"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::vector<QString> boxes, opened;
    int dialogs = 0;
    QString failure;
    client::InstallerPorts ports;
    ports.message = [&](const QString& m) { boxes.push_back(m); };
    ports.open_external = [&](const QString& a) { opened.push_back(a); };
    ports.run_dialog = [&](client::InstallerDialog& d) {
      ++dialogs;
      d.failure_box = [&](const QString& m) { failure = m; };
      return d.exec();
    };
    EXPECT_FALSE(client::RunFullInstaller(QString::fromStdString(c.address), ports));
    if (c.dialog) {
      EXPECT_EQ(dialogs, 1);
      EXPECT_EQ(failure, q("下载文件失败，请重新进行升级, 或者重新下载安装！"));
    } else {
      EXPECT_EQ(dialogs, 0);
      EXPECT_EQ(boxes, (std::vector<QString>{q("客户端版本过低，请在浏览器中下载安装新版本！")}));
      EXPECT_EQ(opened, (std::vector<QString>{QString::fromStdString(c.address)}));
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(program / "ZelUpdate.part"));
  }
  EXPECT_EQ(plain.count("/s/ZelUpdate.exe"), 0u);
  EXPECT_EQ(https.count("/s/x"), 0u);
}

TEST_F(Installer, CancellingTheDialogKeepsNothingAndRunsNothing) {
  HttpFixture held{HttpFixture::Options{.hold_bytes = 1000, .hold_total = 4000, .tls = true}};
  platform::replace_settings(platform::Settings()
                                 .with("Paths", "ProgramFolder", program.path().string())
                                 .with("Sites", "UpdateSiteHost", "127.0.0.1:" + std::to_string(held.port()))
                                 .with("Security", "CaFile", held.ca_file().string()));
  client::InstallerPorts ports;
  int result = -1;
  QString progress;
  ports.run_dialog = [&](client::InstallerDialog& d) {
    QTimer::singleShot(0, &d, [&] {
      testsupport::WaitServingEvents([&] { return d.lblProgress()->text() != QStringLiteral("0/0"); }, 30000);
      progress = d.lblProgress()->text();
      EXPECT_EQ(d.lblDesc()->text(), q("正在下载：ZelUpdate"));
      d.btnCancel()->click();
    });
    result = d.exec();
    return result;
  };
  EXPECT_FALSE(client::RunFullInstaller(QString::fromStdString(held.base_url() + "/hold"), ports));
  EXPECT_EQ(result, client::InstallerDialog::kCancel);
  EXPECT_EQ(progress, QStringLiteral("0.98KB / 3.91KB"));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(program / "ZelUpdate.part"));
  held.release_hold();
}

// A server that stops sending: the download gives up after the configured
// stall, with the failure box, as after any other failure.
TEST_F(Installer, AStalledServerEndsTheDownloadWithTheFailureBox) {
  HttpFixture held{HttpFixture::Options{.hold_bytes = 1000, .hold_total = 4000, .tls = true}};
  platform::replace_settings(platform::Settings()
                                 .with("Paths", "ProgramFolder", program.path().string())
                                 .with("Sites", "UpdateSiteHost", "127.0.0.1:" + std::to_string(held.port()))
                                 .with("Security", "CaFile", held.ca_file().string())
                                 .with("Updater", "ReadTimeoutMs", "300"));
  client::InstallerPorts ports;
  int result = -1;
  std::vector<QString> boxes;
  ports.run_dialog = [&](client::InstallerDialog& d) {
    d.failure_box = [&](const QString& text) { boxes.push_back(text); };
    // The test's deadline: a download that never gives up is cancelled here.
    QTimer::singleShot(30000, &d, [&d] { d.btnCancel()->click(); });
    result = d.exec();
    return result;
  };
  EXPECT_FALSE(client::RunFullInstaller(QString::fromStdString(held.base_url() + "/hold"), ports));
  EXPECT_EQ(result, client::InstallerDialog::kAbort);
  EXPECT_EQ(boxes, (std::vector<QString>{q("下载文件失败，请重新进行升级, 或者重新下载安装！")}));
  EXPECT_FALSE(fs::exists(target));
  held.release_hold();
}

}  // namespace
