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

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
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
  // The new version: a client script, a file under Skin\, a new file and a
  // zip (`archive` in its place when given).
  void serve_version(const std::string& client_url = "", const std::string& archive = "") {
    http.put_file("chamberly", kClientV2);
    http.put_file("face.txt", "new face");
    http.put_file("new.txt", "brand new");
    const std::string zip = archive.empty()
                                ? make_zip(dir / "pack.zip", {{"Pack/", "", AE_IFDIR}, {"Pack/in.txt", "inside"}})
                                : archive;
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
    for (const auto& [path, entry] : tree(install)) {
      EXPECT_EQ(path.find(".part"), std::string::npos) << path;
      EXPECT_EQ(path.find(".unzlib-"), std::string::npos) << path;
      EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
    }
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
  // Ended by a signal; an updater that failed to end it (or died first)
  // fails the test instead of leaving it waiting.
  EXPECT_GT(wait_end(mine), 128);
  int status = 0;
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

// Every way the update can be cut short, each from the same old install:
// the updater killed at each file operation of its install and during each
// save of its two lists, the real program killed during a download, the
// archiver killed at each of its steps. Each cut leaves every installed file
// old or new in full and a client that starts, and one more run of
// `update` completes the update; a client started after an installing run
// was cut (the updater's start runs first, no update listed) finds one
// version in full. An archive bomb is the last row: refused,
// nothing of it placed, and refused again by the next run.
TEST_F(UpdateProgram, KilledAtAnyPointTheNextRunCompletes) {
  serve_version();
  const auto v1 = tree(install);
  const fs::path pristine = dir / "pristine";
  fs::copy(install, pristine, fs::copy_options::recursive);
  const auto fresh = [&] {
    fs::remove_all(install);
    fs::copy(pristine, install, fs::copy_options::recursive);
  };
  const auto argv = [&](long k) {
    auto a = command(prog / "killpoint", http.script_url("Version.txt"));
    a.insert(a.begin() + 1, std::to_string(k));
    return a;
  };
  // k = 0 runs a full install and names its operations, one a line.
  std::vector<std::string> kinds;
  {
    std::string cmd;
    for (const auto& a : argv(0)) cmd += "'" + a + "' ";
    std::istringstream out(output_of("QT_QPA_PLATFORM=offscreen " + cmd));
    for (std::string line; std::getline(out, line);) kinds.push_back(line);
  }
  expect_new_version();
  ASSERT_GE(kinds.size(), 12u);
  const auto v2 = tree(install);
  // The files the client is made of: not the updater's own, nor its leftovers.
  const auto client_files = [](std::map<std::string, std::pair<std::string, unsigned>> files) {
    std::erase_if(files, [](const auto& file) {
      const std::string& path = file.first;
      return path.rfind("Update/", 0) == 0 || path.rfind("TempFiles/", 0) == 0 || path == "Version.txt" ||
             path == "NewVersion.txt" || path.find(".unzlib-") != std::string::npos ||
             path.find(".tmp-") != std::string::npos;
    });
    return files;
  };
  const auto whole_client = [&] {
    for (const auto& [path, entry] : client_files(tree(install))) {
      const bool old_file = v1.count(path) && v1.at(path) == entry;
      const bool new_file = v2.count(path) && v2.at(path) == entry;
      EXPECT_TRUE(old_file || new_file) << path;
    }
    const std::string said = output_of(install / "chamberly");
    EXPECT_TRUE(said == "v1\n" || said == "v2 and more\n") << said;
  };
  // The client started after the cut without an update in between (no list
  // to be had): the updater's start, which runs first, leaves one version
  // in full, and that version runs.
  const auto starts_one_version = [&] {
    EXPECT_EQ(run(command(prog / "update", http.base_url() + "/no-list/Version.txt")), 0);
    const auto now = client_files(tree(install));
    const bool all_old = now == client_files(v1);
    const bool all_new = now == client_files(v2);
    EXPECT_TRUE(all_old || all_new) << "a mix of versions";
    EXPECT_EQ(output_of(install / "chamberly"), all_new ? "v2 and more\n" : "v1\n");
  };
  const auto completes = [&] {
    EXPECT_EQ(run(command(prog / "update", http.script_url("Version.txt"))), 0);
    expect_new_version();
  };
  const auto with_env = [](const std::map<std::string, std::string>& env, const std::function<void()>& fn) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    fn();
    for (const auto& [k, v] : env) ::unsetenv(k.c_str());
  };
  // The updater killed at each operation whose kind the row names.
  const auto killpoints = [&](const std::function<bool(const std::string&)>& of_row) {
    int cuts = 0;
    for (size_t k = 1; k <= kinds.size(); ++k) {
      if (!of_row(kinds[k - 1])) continue;
      SCOPED_TRACE("killed at operation " + std::to_string(k) + ", " + kinds[k - 1]);
      ++cuts;
      fresh();
      EXPECT_EQ(run(argv(long(k))), 128 + SIGKILL);
      whole_client();
      starts_one_version();
      completes();
    }
    return cuts;
  };

  const struct {
    const char* label;
    std::function<int()> cut;  // makes its cuts; how many
  } rows[] = {
      {"a file operation of the install",
       [&] {
         return killpoints([](const std::string& k) { return k == "copy" || k == "sync" || k == "rename"; });
       }},
      {"a save of the download list", [&] { return killpoints([](const std::string& k) { return k == "save DownLoad.dat"; }); }},
      {"the save of the local list", [&] { return killpoints([](const std::string& k) { return k == "save Version.txt"; }); }},
      {"the real program during a download",
       [&] {
         fresh();
         http.script("slow", {.body = kClientV2, .stall_after = 10});
         serve_version(http.script_url("slow"));
         const pid_t pid = spawn(command(prog / "update", http.script_url("Version.txt")));
         EXPECT_GT(pid, 0);
         EXPECT_TRUE(http.wait_holding(std::chrono::seconds(30)));
         const fs::path part = install / "Update" / "chamberly.part";
         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::error_code ec;
         while (fs::file_size(part, ec) != 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
         EXPECT_EQ(read_bytes(part), kClientV2.substr(0, 10));
         ::kill(pid, SIGKILL);
         EXPECT_EQ(wait_end(pid), 128 + SIGKILL);
         http.release_hold();
         whole_client();
         expect_old_version();
         // The next start fetches only the rest.
         http.script("slow", {.body = kClientV2});
         const size_t asked = http.requests("/s/slow").size();
         completes();
         std::vector<std::string> ranges;
         const auto all = http.requests("/s/slow");
         for (size_t i = asked; i < all.size(); ++i)
           if (all[i].method == "GET") ranges.push_back(all[i].range);
         EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=10-"}));
         serve_version();
         return 1;
       }},
      {"the archiver during an extraction",
       [&] {
         // The test build of the archiver in the real one's place.
         fs::rename(prog / "unzlib32.dll", prog / "unzlib32.real");
         fs::copy_file(UNZLIB_FAULTS, prog / "unzlib32.dll");
         fresh();
         with_env({{"UNZLIB_STEPS", (dir / "steps").string()}}, [&] { EXPECT_EQ(run(argv(-1)), 0); });
         expect_new_version();
         const long steps = std::strtol(read_bytes(dir / "steps").c_str(), nullptr, 10);
         EXPECT_GE(steps, 5);
         for (long k = 1; k <= steps; ++k) {
           SCOPED_TRACE("archiver killed at step " + std::to_string(k));
           fresh();
           with_env({{"UNZLIB_KILL_AT", std::to_string(k)}}, [&] { EXPECT_EQ(run(argv(-1)), 0); });
           EXPECT_NE(log_text().find("解压缩文件“"), std::string::npos);
           whole_client();
           completes();
         }
         fs::remove(prog / "unzlib32.dll");
         fs::rename(prog / "unzlib32.real", prog / "unzlib32.dll");
         return int(steps);
       }},
      {"an archive bomb",
       [&] {
         std::vector<ZipEntry> many;
         for (int i = 0; i < 100000; ++i) many.push_back({"e" + std::to_string(i), ""});
         const std::string bombs[] = {
             raw_zip({{"big.bin", deflated("small"), 8, 0, uint64_t(10) << 30}}),
             raw_zip({{"zeros.bin", deflated({}, size_t(64) << 20), 8, 0, 1024}}),
             make_zip(dir / "many.zip", many),
         };
         // Every name under Data/, folders and the archiver's own included.
         const auto names = [&] {
           std::vector<std::string> out;
           for (const auto& e : fs::recursive_directory_iterator(install / "Data"))
             out.push_back(fs::relative(e.path(), install / "Data").string());
           std::sort(out.begin(), out.end());
           return out;
         };
         fresh();
         const auto data_before = tree(install / "Data");
         const auto names_before = names();
         for (const auto& bomb : bombs) {
           serve_version("", bomb);
           fresh();
           for (int again = 0; again < 2; ++again) {
             EXPECT_EQ(run(argv(-1)), 0);
             EXPECT_EQ(tree(install / "Data"), data_before);
             EXPECT_EQ(names(), names_before);
             EXPECT_FALSE(fs::exists(install / "Version.txt"));
             EXPECT_NE(log_text().find("正在升级 pack.zip\r\n"), std::string::npos) << log_text();
             EXPECT_NE(log_text().find("升级新版本2数据失败！"), std::string::npos) << log_text();
             whole_client();
           }
         }
         serve_version();
         return int(std::size(bombs));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_GE(row.cut(), 1);
  }
}

}  // namespace
