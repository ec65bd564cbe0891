/*
 * Drives UpdateController inside the test process, with timer, window and waits replaced by things
 * a test can read. The fixture lays out an installation of version 1 and serves the files of
 * version 2 over HTTP. A test first changes items, context or options, then calls make(), which
 * writes both lists and builds the controller, then Create(), which compares lists and files, and
 * then run(), which delivers the timer ticks that fetch and install. Results are read from the
 * files on disk, the recorded requests, the saved lists and the RecordingView.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/updater/UpdateHarness.h"
#include "tests/updater/ZipWriter.h"
#include "updater/core/UpdateController.h"

namespace {

namespace fs = std::filesystem;
using fakepeer::HttpFixture;
using namespace testing_support;
using namespace updater;

// The lengths are 8, 16, 8 and 9 bytes, so for both files the old and new versions differ in size
// as well as in MD5.
const std::string kOld1 = "old one\n";
const std::string kNew1 = "new one, longer\n";
const std::string kOld2 = "old two\n";
const std::string kNew2 = "new two!\n";

// An installation of version 1 with two files; the service lists version 2.
class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // These settings are shared by the whole process, which is why TearDown puts empty ones back
    // for the next test.
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", dir.path().string()));
    write_bytes(install / "one.txt", kOld1);
    write_bytes(install / "Skin" / "two.txt", kOld2);
    http.put_file("one.txt", kNew1);
    http.put_file("two.txt", kNew2);
    items = {
        {"", "one.txt", http.base_url() + "/files/one.txt", md5_of(kNew1), std::to_string(kNew1.size())},
        {"Skin\\", "two.txt", http.base_url() + "/files/two.txt", md5_of(kNew2), std::to_string(kNew2.size())},
    };
    // The local list has no addresses, and its MD5s are those of the old bytes. A test that
    // changes an installed file without touching this list therefore shows whether the updater
    // trusts the list or the file.
    local_items = {
        {"", "one.txt", "", md5_of(kOld1), std::to_string(kOld1.size())},
        {"Skin\\", "two.txt", "", md5_of(kOld2), std::to_string(kOld2.size())},
    };
    context.app_name = "Demo";
    context.client_path = install / "chamberly";
    context.install_folder = install;
    context.temp_folder = install / "TempFiles";
    context.list_address = http.base_url() + "/s/Version.txt";
    context.automatic = true;
    // Without retries a failing file is tried once in each pass, and the request counts of the
    // failure test depend on that.
    options.limits.retries = 0;
    options.limits.read_timeout_ms = 5000;
    // Records the wait instead of sleeping, so the tests run at full speed and can check which
    // waits were asked for and in what order.
    options.sleeper = [this](int64_t ms) { sleeps.push_back(ms); };
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  void write_lists() {
    write_bytes(install / "Version.txt", list_text(1, local_items));
    write_bytes(install / "NewVersion.txt", list_text(2, items));
  }
  // The lists must be on disk before Create() runs. A second call in the same test rewrites them
  // and destroys the previous controller, so a reference from an earlier call is no longer valid.
  UpdateController& make() {
    write_lists();
    controller = std::make_unique<UpdateController>(context, view, options);
    return *controller;
  }
  // Runs the timer as long as the controller starts it and the window stays.
  void run() {
    // The count is taken down before the call, so that OnTimer() can start the timer again for its
    // next step. The loop also ends when the controller waits for a click, since it then leaves
    // the timer at 0; a test clicks and calls run() again.
    while (view.timer > 0 && !view.closed) {
      --view.timer;
      controller->OnTimer();
    }
  }
  // Only GETs count: the size query before a fetch is a HEAD, so one plain fetch gives one entry
  // here.
  std::vector<std::string> file_requests() const {
    std::vector<std::string> out;
    for (const auto& r : http.requests())
      if (r.method == "GET") out.push_back(r.path);
    return out;
  }
  // Staged files keep their list folder below Update, with "Skin\\" of the list becoming "Skin/".
  fs::path staged(const std::string& name) const { return install / "Update" / name; }

  // The order of the members matters. `install` is built from `dir`, and `controller` comes last
  // so that it is destroyed first, while the view, the options and the `sleeps` vector its sleeper
  // writes to still exist.
  TempDir dir;
  fs::path install = dir / "app";
  HttpFixture http;
  std::vector<ListItem> items;
  std::vector<ListItem> local_items;
  UpdateContext context;
  UpdateController::Options options;
  RecordingView view;
  std::vector<int64_t> sleeps;
  std::unique_ptr<UpdateController> controller;
};

// Both installed files already hold the new bytes although the local list names the old MD5s.
// Nothing is fetched or copied, yet Version.txt must move from 1 to 2, or the next start would
// find the same update again.
TEST_F(UpdateFlow, NothingToFetchMakesTheWorkListTheLocalOne) {
  write_bytes(install / "one.txt", kNew1);
  write_bytes(install / "Skin" / "two.txt", kNew2);
  auto& c = make();
  ASSERT_TRUE(c.Create());
  EXPECT_EQ(c.state(), dsNone);
  run();
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(c.CanClose());
  EXPECT_FALSE(fs::exists(c.download_list()));
  const UpdateList local = LoadConfig(install / "Version.txt");
  EXPECT_EQ(local.version(), 2);
  EXPECT_EQ(local.items().Get(0).FileMd5Value(), md5_of(kNew1));
  // FileDown stays false for an item that needed no download; the successful update below ends
  // with it true.
  EXPECT_FALSE(local.items().Get(0).FileDown());
  EXPECT_TRUE(file_requests().empty());
  EXPECT_EQ(view.raised, 0);
  EXPECT_FALSE(view.shown);
  EXPECT_EQ(view.caption, "Demo-升级");
}

TEST_F(UpdateFlow, AnInstalledCopyWithTheListedMd5IsNotFetched) {
  write_bytes(install / "one.txt", kNew1);  // the local list still says kOld1
  auto& c = make();
  ASSERT_TRUE(c.Create());
  run();
  EXPECT_EQ(file_requests(), std::vector<std::string>{"/files/two.txt"});
  EXPECT_EQ(c.state(), dsFinshed);
}

// one.txt is already installed and two.txt already staged, so Create() goes straight to dsReadyUp.
// In manual mode it leaves the timer stopped and waits for the user's choice.
TEST_F(UpdateFlow, AStagedCopyIsReadyWithoutADownloadInManualMode) {
  context.automatic = false;
  write_bytes(install / "one.txt", kNew1);
  write_bytes(staged("Skin/two.txt"), kNew2);
  auto& c = make();
  ASSERT_TRUE(c.Create());
  EXPECT_EQ(c.state(), dsReadyUp);
  EXPECT_EQ(view.timer, 0);
  EXPECT_EQ(view.awaits, 1);
  EXPECT_TRUE(view.visible[UpdateButton::Now]);
  EXPECT_TRUE(view.visible[UpdateButton::Next]);
  EXPECT_EQ(view.desc, "数据下载完毕，请选择升级方式！");
  EXPECT_TRUE(file_requests().empty());
  // "现在升级" with no client running starts the install.
  c.OnNowClick();
  run();
  EXPECT_EQ(c.state(), dsFinshed);
  EXPECT_EQ(read_bytes(install / "Skin" / "two.txt"), kNew2);
}

TEST_F(UpdateFlow, AStagedCopyWithAWrongMd5IsFetchedAgain) {
  write_bytes(install / "one.txt", kNew1);
  write_bytes(staged("Skin/two.txt"), "stale bytes");
  auto& c = make();
  ASSERT_TRUE(c.Create());
  EXPECT_EQ(c.state(), dsNeedUp);
  // Create() itself removes the stale copy, before the first tick.
  EXPECT_FALSE(fs::exists(staged("Skin/two.txt")));
  run();
  EXPECT_EQ(file_requests(), std::vector<std::string>{"/files/two.txt"});
  EXPECT_EQ(read_bytes(install / "Skin" / "two.txt"), kNew2);
}

// One file fails in both passes: by a missing address, or by served bytes
// that do not match the list.
TEST_F(UpdateFlow, AFileFailingTwiceEndsWithoutInstalling) {
  for (const bool wrong_bytes : {false, true}) {
    SCOPED_TRACE(wrong_bytes ? "wrong bytes" : "missing");
    view = RecordingView();
    sleeps.clear();
    // Drops the copy of one.txt staged by the previous round. Left in place, it would be accepted
    // by its MD5 and the first expected request would be missing.
    fs::remove_all(install / "Update");
    if (wrong_bytes) {
      http.put_file("two.txt", "new two?\n");  // the same size, other bytes
      items[1].url = http.base_url() + "/files/two.txt";
    } else {
      items[1].url = http.base_url() + "/files/absent.txt";
    }
    // The fixture keeps the requests of both rounds, so each round looks only at those after this
    // count.
    const size_t before = http.requests().size();
    auto& c = make();
    ASSERT_TRUE(c.Create());
    run();
    // Every fetch starts with a size query: pass 2 asks for the failed file only.
    std::vector<std::string> asked;
    const auto all = http.requests();
    for (size_t i = before; i < all.size(); ++i)
      if (all[i].method == "HEAD") asked.push_back(all[i].path);
    const std::string failing = wrong_bytes ? "/files/two.txt" : "/files/absent.txt";
    EXPECT_EQ(asked, (std::vector<std::string>{"/files/one.txt", failing, failing}));
    // Counts failures and not files: the one bad file fails once in each of the two passes.
    EXPECT_EQ(c.faild_count(), 2);
    EXPECT_TRUE(view.closed);
    EXPECT_GE(view.raised, 1);
    EXPECT_EQ(view.captions[UpdateButton::Hide], "退出");
    // A successful update records 2000 and then 500. The second wait is missing here because the
    // install is never reached.
    EXPECT_EQ(sleeps, std::vector<int64_t>{2000});
    const UpdateList work = LoadConfig(c.download_list());
    // The good file stays marked as finished in the saved work list, but it is not installed
    // alone: one missing file holds back the whole version.
    EXPECT_TRUE(work.items().Get(0).FinishDown());
    EXPECT_FALSE(work.items().Get(1).FinishDown());
    EXPECT_EQ(read_bytes(install / "one.txt"), kOld1);
    EXPECT_EQ(read_bytes(install / "Skin" / "two.txt"), kOld2);
    EXPECT_FALSE(fs::exists(staged("Skin/two.txt")));
    EXPECT_FALSE(fs::exists(staged("Skin/two.txt.part")));
    const auto lines = log_lines(c.log_file());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "文件 two.txt下载失败！"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "下载文件失败！请查看错误日志提示!"), lines.end());
    if (wrong_bytes) {
      EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("文件 two.txt：MD5 ", 0) == 0; }),
                lines.end());
    }
  }
}

// The mode 0750 is set on the old file to show that the replacement takes over the permissions of
// the file it replaces.
TEST_F(UpdateFlow, ASuccessfulAutomaticUpdate) {
  ::chmod((install / "one.txt").c_str(), 0750);
  auto& c = make();
  ASSERT_TRUE(c.Create());
  run();
  EXPECT_EQ(c.state(), dsFinshed);
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(read_bytes(install / "one.txt"), kNew1);
  EXPECT_EQ(read_bytes(install / "Skin" / "two.txt"), kNew2);
  EXPECT_EQ(fs::status(install / "one.txt").permissions(), fs::perms(0750));
  EXPECT_FALSE(fs::exists(c.download_list()));
  EXPECT_EQ(read_bytes(staged("one.txt")), kNew1);  // staged copies stay
  const UpdateList local = LoadConfig(install / "Version.txt");
  EXPECT_EQ(local.version(), 2);
  EXPECT_TRUE(local.items().Get(1).FileDown());
  EXPECT_TRUE(local.items().Get(1).FinishDown());
  EXPECT_EQ(sleeps, (std::vector<int64_t>{2000, 500}));
  EXPECT_EQ(view.captions[UpdateButton::Hide], "确定");
  EXPECT_EQ(view.desc, "数据更新完毕！重新启动程序生效");
  // The whole log is compared, which also fixes the order: both downloads end before the first
  // file is replaced, and files are handled in list order.
  EXPECT_EQ(log_lines(c.log_file()), (std::vector<std::string>{
                                          "检查到有新版本 2数据",
                                          "正在检查新版本 2数据！请等待......",
                                          "新版本 2数据检查完毕！",
                                          "准备下载新版本 2数据！",
                                          "正在下载文件 one.txt",
                                          "文件 one.txt下载成功！",
                                          "正在下载文件 two.txt",
                                          "文件 two.txt下载成功！",
                                          "正在升级数据！",
                                          "正在升级 one.txt",
                                          "升级 one.txt成功！",
                                          "正在升级 two.txt",
                                          "升级 two.txt成功！",
                                          "升级新版本2数据成功！",
                                      }));
}

// Archives are extracted by the tool into their folder, never copied.
TEST_F(UpdateFlow, ArchiveItems) {
  // archiver_path names a folder, and the program run from it is called unzlib32.dll. A shell
  // script under that name can therefore stand for a failing extractor.
  const fs::path tools = dir / "tools";
  fs::create_directories(tools);
  const struct {
    const char* tool;  // a stand-in script, or null for the real extractor
    std::vector<ZipEntry> entries;
    TUpdateStat state;
    // An empty message means the description is not compared.
    std::string message;
  } cases[] = {
      {nullptr, {{"Skin/", "", AE_IFDIR}, {"Skin/a.txt", "A"}}, dsFinshed, ""},
      {"#!/bin/sh\necho broken archive >&2\nexit 2\n", {{"a.txt", "A"}}, dsFaild, "处理“pack.zip”数据失败！"},
      {"#!/bin/sh\nexit 3\n", {{"a.txt", "A"}}, dsFaild, "解压缩失败：archiver exit code 3"},
      {nullptr, {{"../out.txt", "evil"}}, dsFaild, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tool ? k.tool : "real tool");
    view = RecordingView();
    fs::remove_all(install / "Update");
    fs::remove_all(install / "Data");
    fs::remove(install / "Version.txt");
    const std::string zip = make_zip(dir / "pack.zip", k.entries);
    http.put_file("pack.zip", zip);
    items = {{"Data\\", "pack.zip", http.base_url() + "/files/pack.zip", md5_of(zip), std::to_string(zip.size())}};
    local_items.clear();
    if (k.tool) {
      write_bytes(tools / "unzlib32.dll", k.tool);
      fs::permissions(tools / "unzlib32.dll", fs::perms(0755));
      options.archiver_path = tools;
    } else {
      options.archiver_path = UNZLIB_DIR;
    }
    auto& c = make();
    ASSERT_TRUE(c.Create());
    run();
    EXPECT_EQ(c.state(), k.state);
    EXPECT_FALSE(fs::exists(install / "Data" / "pack.zip"));
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    if (k.state == dsFinshed) {
      EXPECT_EQ(read_bytes(install / "Data" / "Skin" / "a.txt"), "A");
    } else {
      // A failed extraction must leave nothing under Data, and the local list stays at version 1
      // so that the update is still due.
      EXPECT_TRUE(!fs::exists(install / "Data") || fs::is_empty(install / "Data"));
      EXPECT_EQ(LoadConfig(install / "Version.txt").version(), 1);
      EXPECT_EQ(view.captions[UpdateButton::Hide], "退出");
    }
    if (!k.message.empty()) {
      EXPECT_EQ(view.desc, k.message);
    }
  }
}

// Fails the copy of one source file.
class FailingCopy : public FileOps {
 public:
  explicit FailingCopy(fs::path bad) : bad_(std::move(bad)) {}
  bool Copy(const fs::path& from, const fs::path& to, const CopyProgress& progress, const IdleHook& idle) override {
    // Fails before anything is written, so the target keeps its old bytes; the other files go
    // through the real copy.
    if (from == bad_) return false;
    return FileOps::Copy(from, to, progress, idle);
  }

 private:
  fs::path bad_;
};

// one.txt comes first in the list and is already replaced when two.txt fails, which leaves a mix
// of versions. That is why Version.txt must stay at 1 and the work list must survive: the next
// start needs both to finish the job.
TEST_F(UpdateFlow, AFailedCopyStopsTheInstall) {
  FailingCopy ops(staged("Skin/two.txt"));
  options.file_ops = &ops;
  auto& c = make();
  ASSERT_TRUE(c.Create());
  run();
  EXPECT_EQ(c.state(), dsFaild);
  EXPECT_FALSE(view.closed);
  EXPECT_EQ(view.desc, "升级“two.txt”失败！");
  EXPECT_EQ(read_bytes(install / "one.txt"), kNew1);
  EXPECT_EQ(read_bytes(install / "Skin" / "two.txt"), kOld2);
  EXPECT_EQ(LoadConfig(install / "Version.txt").version(), 1);
  EXPECT_TRUE(fs::exists(c.download_list()));
  const auto lines = log_lines(c.log_file());
  EXPECT_EQ(lines.back(), "升级新版本2数据失败！");
  // "退出" closes; the system's close did not before.
  EXPECT_FALSE(c.CanClose());
  c.OnHideClick();
  EXPECT_TRUE(view.closed);
  // The next start repeats the update: the replaced file is skipped by its MD5.
  options.file_ops = nullptr;
  view = RecordingView();
  // Built without make(), which would write the two lists afresh instead of using what the failed
  // run left. The assignment destroys the controller behind `c`, so the rest goes through
  // `controller`.
  controller = std::make_unique<UpdateController>(context, view, options);
  ASSERT_TRUE(controller->Create());
  run();
  EXPECT_EQ(controller->state(), dsFinshed);
  EXPECT_EQ(read_bytes(install / "Skin" / "two.txt"), kNew2);
}

TEST_F(UpdateFlow, CloseIsRefusedDuringAStep) {
  auto& c = make();
  ASSERT_TRUE(c.Create());
  EXPECT_FALSE(c.CanClose());
  EXPECT_EQ(c.state(), dsNeedUp);
  run();
  EXPECT_TRUE(c.CanClose());
}

// A unit starts only above its limit: 1024 is still "1024B" and 1025 is "1.00KB", 1048576 is
// "1,024.00KB" and one byte more "1.00MB". GB is the largest unit, so 5 << 40 gives "5,120.00GB".
// The German locale would swap point and comma, and the text must not follow it.
TEST_F(UpdateFlow, SizeTexts) {
  setlocale(LC_ALL, "de_DE.UTF-8");
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0B"},          {1024, "1024B"},           {1025, "1.00KB"},        {1048576, "1,024.00KB"},
      {1048577, "1.00MB"}, {1073741825, "1.00GB"},   {int64_t(5) << 40, "5,120.00GB"},
  };
  for (const auto& k : cases) EXPECT_EQ(UpdateController::GetSizeStr(k.size), k.text) << k.size;
  setlocale(LC_ALL, "C");
}

// The first argument selects the meaning of the second. Kind 0 starts a file with 100 as the
// maximum and clears the figure, kind 1 moves the bar to 40, and kind 2 fills it to the maximum
// whatever number comes with it, here 7.
TEST_F(UpdateFlow, CopyProgressKinds) {
  UpdateController c(context, view, options);
  view.figure = "x";
  c.OnCopyProgress(0, 100);
  EXPECT_EQ(view.bar, 0);
  EXPECT_EQ(view.bar_max, 100);
  EXPECT_EQ(view.figure, "");
  c.OnCopyProgress(1, 40);
  EXPECT_EQ(view.bar, 40);
  EXPECT_EQ(view.bar_max, 100);
  c.OnCopyProgress(2, 7);
  EXPECT_EQ(view.bar, 100);
}

// Whether the child `p` is ending (SIGKILL pending, or no longer asleep).
bool ending(pid_t p) {
  // A process whose status cannot be read leaves `asleep` false and so counts as ending, as does a
  // zombie.
  std::ifstream in("/proc/" + std::to_string(p) + "/status");
  bool asleep = false;
  bool kill_pending = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("State:", 0) == 0) asleep = line.find('S') != std::string::npos && line.find("(sleeping)") != std::string::npos;
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      // The masks are hexadecimal with signal n at bit n - 1, so SIGKILL, 9, is 0x100. SigPnd
      // holds signals pending for the thread and ShdPnd those for the whole process; a kill()
      // shows up in the latter.
      const uint64_t mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
      if (mask & (uint64_t(1) << (SIGKILL - 1))) kill_pending = true;
    }
  }
  return kill_pending || !asleep;
}

// Two clients run from the client path; the update was started with the
// pid of one of them.
TEST_F(UpdateFlow, TheClientIsEndedBeforeTheInstall) {
  fs::copy_file(FAKE_CLIENT_PATH, install / "chamberly");
  const std::string exe = fs::canonical(install / "chamberly").string();
  pid_t pids[2];
  for (pid_t& p : pids) {
    p = platform::start_process({exe}).pid;
    ASSERT_GT(p, 0);
  }
  // Until the child has executed the client, its executable is not yet this path, and an updater
  // searching by path would overlook it. The path is canonical so that the comparison can match.
  for (pid_t p : pids) {
    while (platform::process_executable(p) != exe) std::this_thread::yield();
  }
  // The sleeper reaps what the kill ended, so that the next look at the
  // process list does not see it. A fake client only ever sleeps in
  // pause(): one that is not asleep, or has SIGKILL pending, is ending.
  const auto reap = [&](int64_t) {
    for (pid_t& p : pids) {
      if (p > 0 && ending(p)) {
        ::waitpid(p, nullptr, 0);
        // The negative pid marks a client as ended and reaped. It keeps waitpid from being called
        // twice for it, and the checks below read the sign.
        p = -p;
      }
    }
  };
  options.sleeper = reap;
  context.pid = pids[0];
  auto& c = make();
  ASSERT_TRUE(c.Create());
  run();
  // The given pid is ended without a question. The second client is found when the updater looks
  // again, and it stops the install until the user agrees, so one.txt is still old at this point.
  EXPECT_LT(pids[0], 0) << "the given pid was not ended";
  EXPECT_GT(pids[1], 0) << "the other client ended too soon";
  EXPECT_EQ(c.state(), dsReadyUp);
  EXPECT_EQ(view.captions[UpdateButton::Now], "强制结束升级");
  EXPECT_TRUE(view.visible[UpdateButton::Now]);
  EXPECT_TRUE(view.visible[UpdateButton::Next]);
  EXPECT_EQ(view.raised, 0);
  EXPECT_EQ(view.awaits, 1);
  EXPECT_EQ(view.desc, "程序 ”chamberly“在运行, 是否强制结束程序进行升级？");
  EXPECT_EQ(read_bytes(install / "one.txt"), kOld1);
  c.OnNowClick();
  run();
  EXPECT_LT(pids[1], 0);
  EXPECT_EQ(c.state(), dsFinshed);
  EXPECT_EQ(read_bytes(install / "one.txt"), kNew1);
  // The sign test matters here too: kill() with a negative number would address a process group.
  for (pid_t p : pids)
    if (p > 0) ::kill(p, SIGKILL), ::waitpid(p, nullptr, 0);
}

// Both files are staged, so only the running client stands in the way. A "no" leaves the timer
// stopped, and a "yes" starts it for the forced install. The test never delivers that tick, so it
// has to end the client itself.
TEST_F(UpdateFlow, NowAsksWhenTheClientRuns) {
  context.automatic = false;
  write_bytes(staged("one.txt"), kNew1);
  write_bytes(staged("Skin/two.txt"), kNew2);
  fs::copy_file(FAKE_CLIENT_PATH, install / "chamberly");
  const std::string exe = fs::canonical(install / "chamberly").string();
  const pid_t p = platform::start_process({exe}).pid;
  ASSERT_GT(p, 0);
  while (platform::process_executable(p) != exe) std::this_thread::yield();
  auto& c = make();
  ASSERT_TRUE(c.Create());
  view.answer = false;
  c.OnNowClick();
  EXPECT_EQ(view.questions, std::vector<std::string>{"升级提示|发现程序在运行, 是否强制结束升级？"});
  EXPECT_EQ(view.timer, 0);
  view.answer = true;
  c.OnNowClick();
  EXPECT_EQ(view.captions[UpdateButton::Now], "强制结束升级");
  EXPECT_EQ(view.timer, 1);
  // "下次启动升级" leaves the staged files and the work list for the next start.
  c.OnNextClick();
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(fs::exists(c.download_list()));
  EXPECT_TRUE(fs::exists(staged("one.txt")));
  ::kill(p, SIGKILL);
  ::waitpid(p, nullptr, 0);
}

}  // namespace
