// The real `update` program against the fake HTTP service, offscreen and in
// automatic mode, with short waits from its settings file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/updater/UpdateHarness.h"
#include "tests/updater/ZipWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fakepeer::HttpFixture;
using namespace testing_support;
using updater::LoadConfig;

const std::string kClientV1 = "#!/bin/sh\necho v1\n";
const std::string kClientV2 = "#!/bin/sh\necho v2 and more\n";

// Every regular file under `root` with its bytes and mode, by relative path.
std::map<std::string, std::pair<std::string, unsigned>> tree(const fs::path& root) {
  std::map<std::string, std::pair<std::string, unsigned>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    out[fs::relative(e.path(), root).string()] = {read_bytes(e.path()), unsigned(st.st_mode & 07777)};
  }
  return out;
}

class UpdateProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"update", "unzlib32.dll", "libplatform.so", "killpoint"}) {
      fs::create_directories(prog);
      fs::copy_file(fs::path(BIN_DIR) / name, prog / name);
    }
    settings({});
    write_bytes(install / "chamberly", kClientV1);
    fs::permissions(install / "chamberly", fs::perms(0755));
    write_bytes(install / "Skin" / "face.txt", "old face");
    write_bytes(install / "Data" / "keep.txt", "kept");
  }
  void settings(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> keys = {
        {"DownloadWaitMs", "0"}, {"InstallWaitMs", "0"}, {"ReadTimeoutMs", "3000"}, {"Retries", "3"}};
    for (const auto& [k, v] : extra) keys[k] = v;
    std::string text = "[Updater]\n";
    for (const auto& [k, v] : keys) text += k + "=" + v + "\n";
    write_bytes(prog / "chamberly.ini", text);
  }
  // The new version: a client script, a file under Skin\, a new file and a zip.
  void serve_version(const std::string& client_url = "") {
    http.put_file("chamberly", kClientV2);
    http.put_file("face.txt", "new face");
    http.put_file("new.txt", "brand new");
    const std::string zip = make_zip(dir / "pack.zip", {{"Pack/", "", AE_IFDIR}, {"Pack/in.txt", "inside"}});
    http.put_file("pack.zip", zip);
    const std::string f = http.base_url() + "/files/";
    items = {
        {"", "chamberly", client_url.empty() ? f + "chamberly" : client_url, md5_of(kClientV2),
         std::to_string(kClientV2.size())},
        {"Skin\\", "face.txt", f + "face.txt", md5_of("new face"), "8"},
        {"", "new.txt", f + "new.txt", md5_of("brand new"), "9"},
        {"Data\\", "pack.zip", f + "pack.zip", md5_of(zip), std::to_string(zip.size())},
    };
    http.script("Version.txt", {.body = list_text(2, items)});
  }
  std::vector<std::string> command(const fs::path& program, const std::string& list_url,
                                   std::vector<std::string> tail = {"1", "1"}) {
    std::vector<std::string> a = {program.string(), "Demo", (install / "chamberly").string(), list_url};
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
  }
  static pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text = {"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e) {
      const std::string_view s(*e);
      if (s.rfind("QT_QPA_PLATFORM=", 0) != 0 && s.rfind("CHAMBERLY_SETTINGS=", 0) != 0) env_text.emplace_back(s);
    }
    std::vector<char*> env;
    for (auto& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
  }
  // Waits for the program's end, at most 60 s (then kills it); its exit
  // code, 128 + the signal, or -1 when it had to be killed.
  static int wait_end(pid_t pid) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{fd, POLLIN, 0};
    const bool ended = fd >= 0 && ::poll(&p, 1, 60000) == 1;
    if (fd >= 0) ::close(fd);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  static int run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    return pid > 0 ? wait_end(pid) : -1;
  }
  std::vector<std::string> gets(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& r : http.requests())
      if (r.method == "GET" && r.path.rfind(prefix, 0) == 0) out.push_back(r.path);
    return out;
  }
  void expect_new_version() {
    EXPECT_EQ(read_bytes(install / "chamberly"), kClientV2);
    EXPECT_EQ(fs::status(install / "chamberly").permissions(), fs::perms(0755));
    EXPECT_EQ(read_bytes(install / "Skin" / "face.txt"), "new face");
    EXPECT_EQ(read_bytes(install / "new.txt"), "brand new");
    EXPECT_EQ(fs::status(install / "new.txt").permissions(), fs::perms(0644));
    EXPECT_EQ(read_bytes(install / "Data" / "Pack" / "in.txt"), "inside");
    EXPECT_FALSE(fs::exists(install / "Data" / "pack.zip"));
    EXPECT_EQ(read_bytes(install / "Data" / "keep.txt"), "kept");
    EXPECT_EQ(LoadConfig(install / "Version.txt").version(), 2);
    EXPECT_FALSE(fs::exists(install / "Update" / "DownLoad.dat"));
    EXPECT_FALSE(fs::exists(install / "TempFiles"));
    for (const auto& [path, entry] : tree(install)) EXPECT_EQ(path.find(".part"), std::string::npos) << path;
  }
  void expect_old_version() {
    EXPECT_EQ(read_bytes(install / "chamberly"), kClientV1);
    EXPECT_EQ(read_bytes(install / "Skin" / "face.txt"), "old face");
    EXPECT_FALSE(fs::exists(install / "new.txt"));
    EXPECT_FALSE(fs::exists(install / "Data" / "Pack"));
    EXPECT_FALSE(fs::exists(install / "Version.txt"));
  }
  std::string log_text() const {
    for (const auto& e : fs::directory_iterator(install / "Update"))
      if (e.path().filename().string().rfind("UpdateLog_", 0) == 0) return read_bytes(e.path());
    return {};
  }

  TempDir dir;
  fs::path prog = dir / "prog";
  fs::path install = dir / "app";
  HttpFixture http;
  std::vector<ListItem> items;
};

TEST_F(UpdateProgram, UpdatesTheInstallation) {
  serve_version();
  EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
  expect_new_version();
  const std::string log = log_text();
  for (const char* line : {"检查到有新版本 2数据", "文件 chamberly下载成功！", "升级 face.txt成功！",
                           "升级 pack.zip成功！", "升级新版本2数据成功！"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(UpdateProgram, ABrokenTransferResumesWithARange) {
  http.script("client", {.body = kClientV2, .drop_after = 10, .drop_times = 1});
  serve_version(http.script_url("client"));
  EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
  expect_new_version();
  bool ranged = false;
  for (const auto& r : http.requests("/s/client")) ranged |= r.method == "GET" && r.range == "bytes=10-";
  EXPECT_TRUE(ranged);
}

TEST_F(UpdateProgram, AFileThatNeverArrivesLeavesTheOldVersion) {
  settings({{"Retries", "0"}});
  http.script("client", {.body = kClientV2, .drop_after = 10, .drop_times = 0});
  serve_version(http.script_url("client"));
  EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
  expect_old_version();
  // Mended: the next run asks only for the missing file.
  http.script("client", {.body = kClientV2});
  const size_t before = gets("/files/").size();
  EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
  EXPECT_EQ(gets("/files/").size(), before);
  expect_new_version();
}

TEST_F(UpdateProgram, AWrongMd5ReplacesNothing) {
  serve_version();
  http.put_file("face.txt", "bad face");
  EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
  expect_old_version();
}

TEST_F(UpdateProgram, AHostileListIsRefusedWhole) {
  write_bytes(dir / "sentinel" / "s.txt", "sentinel");
  fs::create_directory_symlink(dir / "sentinel", install / "link");
  const std::string f = http.base_url() + "/files/x";
  const std::vector<std::vector<ListItem>> lists = {
      {{"..\\sentinel\\", "s.txt", f, md5_of("x"), "1"}},
      {{"\\tmp\\", "s.txt", f, md5_of("x"), "1"}},
      {{"C:\\", "s.txt", f, md5_of("x"), "1"}},
      {{"link\\", "s.txt", f, md5_of("x"), "1"}},
      {{"", "big.bin", f, md5_of("x"), "1099511627776"}},
  };
  http.put_file("x", "x");
  const auto before = tree(install);
  for (const auto& list : lists) {
    http.script("Version.txt", {.body = list_text(2, list)});
    EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
  }
  EXPECT_TRUE(gets("/files/").empty());
  EXPECT_EQ(read_bytes(dir / "sentinel" / "s.txt"), "sentinel");
  auto after = tree(install);
  after.erase("NewVersion.txt");
  EXPECT_EQ(after, before);
}

TEST_F(UpdateProgram, OneUpdaterPerProgramPath) {
  settings({{"ListReadTimeoutMs", "60000"}});
  const pid_t first = spawn(command(prog / "update", http.base_url() + "/hold"));
  ASSERT_GT(first, 0);
  ASSERT_TRUE(http.wait_holding(std::chrono::seconds(30)));
  const size_t asked = http.count("/hold");
  EXPECT_EQ(run(command(prog / "update", http.base_url() + "/hold")), 0);
  EXPECT_EQ(http.count("/hold"), asked);
  // A copy at another path makes its own request.
  fs::create_directories(dir / "prog2");
  for (const char* name : {"update", "unzlib32.dll", "libplatform.so", "chamberly.ini"}) fs::copy_file(prog / name, dir / "prog2" / name);
  serve_version();
  EXPECT_EQ(run(command(dir / "prog2" / "update", http.script_url("Version.txt"))), 0);
  EXPECT_GT(http.count("/s/Version.txt"), 0u);
  http.release_hold();
  EXPECT_EQ(wait_end(first), 0);
}

TEST_F(UpdateProgram, EarlyEndsCreateNothing) {
  const auto before = tree(dir.path());
  EXPECT_EQ(run({(prog / "update").string(), "a", "b"}), 0);
  EXPECT_EQ(run({(prog / "update").string(), "Demo", (dir / "gone" / "c").string(), http.script_url("V.txt"), "1",
                 "1"}),
            0);
  EXPECT_EQ(tree(dir.path()), before);
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(UpdateProgram, TheGivenClientIsEnded) {
  // The killed client needs the moment the updater waits before it looks
  // again; one still seen then makes the update wait for the user.
  settings({{"InstallWaitMs", "500"}});
  serve_version();
  // The client (the fake client at the client path) and a program of the
  // same name elsewhere, both running.
  fs::remove(install / "chamberly");
  fs::copy_file(FAKE_CLIENT_PATH, install / "chamberly");
  fs::create_directories(dir / "other");
  fs::copy_file(FAKE_CLIENT_PATH, dir / "other" / "chamberly");
  const pid_t mine = platform::start_process({(install / "chamberly").string()}).pid;
  const pid_t other = platform::start_process({(dir / "other" / "chamberly").string()}).pid;
  ASSERT_GT(mine, 0);
  ASSERT_GT(other, 0);
  const std::string exe = fs::canonical(install / "chamberly").string();
  while (platform::process_executable(mine) != exe) std::this_thread::yield();
  EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"), {"1", "1", std::to_string(mine)})), 0);
  int status = 0;
  EXPECT_EQ(::waitpid(mine, &status, 0), mine);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0);  // runs on
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(read_bytes(install / "chamberly"), kClientV2);
}

// The output of a program run by the shell, or empty.
std::string output_of(const fs::path& program) {
  std::string out;
  if (FILE* p = ::popen(program.c_str(), "r")) {
    char buf[256];
    while (const size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The update killed at every file operation of its install: each file is
// old or new in full, the client runs, and one more run completes it.
TEST_F(UpdateProgram, KilledAtAnyPointTheNextRunCompletes) {
  serve_version();
  const auto v1 = tree(install);
  const fs::path pristine = dir / "pristine";
  fs::copy(install, pristine, fs::copy_options::recursive);
  const auto argv = [&](long k) {
    auto a = command(prog / "killpoint", http.script_url("Version.txt"));
    a.insert(a.begin() + 1, std::to_string(k));
    return a;
  };
  // k = 0 counts the operations of a full install.
  long points = 0;
  {
    std::string line;
    std::string cmd;
    for (const auto& a : argv(0)) cmd += "'" + a + "' ";
    line = output_of("QT_QPA_PLATFORM=offscreen " + cmd);
    points = std::strtol(line.c_str(), nullptr, 10);
  }
  expect_new_version();
  ASSERT_GE(points, 12);
  const auto v2 = tree(install);
  for (long k = 1; k <= points; ++k) {
    SCOPED_TRACE("killed at operation " + std::to_string(k));
    fs::remove_all(install);
    fs::copy(pristine, install, fs::copy_options::recursive);
    EXPECT_EQ(run(argv(k)), 128 + SIGKILL);
    for (const auto& [path, entry] : tree(install)) {
      if (path.rfind("Update/", 0) == 0 || path.rfind("TempFiles/", 0) == 0 || path == "Version.txt" ||
          path == "NewVersion.txt") {
        continue;
      }
      const bool old_file = v1.count(path) && v1.at(path) == entry;
      const bool new_file = v2.count(path) && v2.at(path) == entry;
      EXPECT_TRUE(old_file || new_file) << path;
    }
    const std::string said = output_of(install / "chamberly");
    EXPECT_TRUE(said == "v1\n" || said == "v2 and more\n") << said;
    EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
    expect_new_version();
  }
  std::printf("kill points: %ld\n", points);
}

}  // namespace
