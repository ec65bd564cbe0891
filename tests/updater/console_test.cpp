/*
 * Runs small shell scripts as real child processes, to check how the console wrapper passes on
 * output, exit codes and signals, and how the archiver component drives its tool on top of that.
 * Each script is written into a temporary folder; for the archiver it takes the place of
 * unzlib32.dll, the name the component looks for. What a script received is read back from files
 * it leaves beside itself. Command lines, tool choice and progress parsing are tested without
 * starting a process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "updater/core/ArchiverComponent.h"
#include "updater/core/RedirectedConsole.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

// Returns the path so that a script can be written in the middle of a constructor call. Without
// the execute bit the start would fail.
fs::path script(const fs::path& path, const std::string& body) {
  write_bytes(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// The handlers keep a pointer to this record, so it must stay in place and alive for as long as
// the console may call them.
struct Record {
  std::vector<std::string> events;
  std::string out, err;
  size_t largest = 0;
  void attach(RedirectedConsole& c) {
    c.SetOnBegin([this](RedirectedConsole&) { events.push_back("begin"); });
    c.SetOnRun([this](RedirectedConsole&) {
      // The run event may come any number of times; repeats in a row are merged. back() needs an
      // earlier entry, so this relies on begin being raised first.
      if (events.back() != "run") events.push_back("run");
    });
    c.SetOnEnd([this](RedirectedConsole&) { events.push_back("end"); });
    c.SetOnStdOut([this](RedirectedConsole&, const std::string& t) {
      out += t;
      largest = std::max(largest, t.size());
    });
    c.SetOnStdErr([this](RedirectedConsole&, const std::string& t) { err += t; });
  }
};

TEST(RedirectedConsole, ReportsOutputInChunksBetweenBeginAndEnd) {
  TempDir dir;
  // stdin is at end of file at once, so cat ends; then 3000 bytes out and
  // 5000 bytes of error text written just before the end.
  const auto prog = script(dir / "p", "cat; head -c 3000 /dev/zero | tr '\\0' a; head -c 5000 /dev/zero | tr '\\0' e >&2");
  RedirectedConsole c(prog, {});
  Record r;
  r.attach(c);
  c.Run();
  EXPECT_TRUE(c.Started());
  EXPECT_EQ(c.ExitCode(), 0);
  EXPECT_EQ(r.out, std::string(3000, 'a'));
  EXPECT_EQ(r.err, std::string(5000, 'e'));
  // Output comes in pieces of at most 1024 bytes, so the 3000 bytes take three or more. Only
  // standard output is measured.
  EXPECT_LE(r.largest, 1024u);
  ASSERT_GE(r.events.size(), 2u);
  EXPECT_EQ(r.events.front(), "begin");
  EXPECT_EQ(r.events.back(), "end");
  EXPECT_FALSE(c.IsRunning());
}

TEST(RedirectedConsole, ACharacterSplitBetweenReadsIsKeptWhole) {
  TempDir dir;
  // 1023 bytes, then the two bytes of one GBK character: the first read
  // ends inside it.
  const auto prog = script(dir / "p", "head -c 1023 /dev/zero | tr '\\0' a; printf '\\304\\343\\n'");
  // The settings belong to the whole process, so the last line of the test puts the defaults back;
  // otherwise later tests would decode their output as CP936 too.
  platform::replace_settings(platform::Settings().with("Text", "CodePage", "CP936"));
  RedirectedConsole c(prog, {});
  Record r;
  r.attach(c);
  c.Run();
  // The first 1024 bytes end after the lead byte \304. It has to be held back until \343 arrives,
  // or the character would be decoded in two broken halves.
  EXPECT_EQ(r.out, std::string(1023, 'a') + "你\n");
  platform::replace_settings(platform::Settings());
}

TEST(RedirectedConsole, AProgramThatCannotStartRaisesNoEvent) {
  RedirectedConsole c("/nonexistent/tool", {"x"});
  Record r;
  r.attach(c);
  c.Run();
  EXPECT_FALSE(c.Started());
  // Not even the end event comes, so a handler cannot count on it for clean-up when the start
  // fails.
  EXPECT_TRUE(r.events.empty());
}

TEST(RedirectedConsole, ExitCodesAndSignals) {
  TempDir dir;
  RedirectedConsole a(script(dir / "a", "exit 7"), {});
  a.Run();
  EXPECT_EQ(a.ExitCode(), 7);
  // $$ is the shell's own process number, so the script ends itself by a signal instead of an exit
  // code.
  RedirectedConsole b(script(dir / "b", "kill -TERM $$"), {});
  b.Run();
  EXPECT_EQ(b.ExitSignal(), SIGTERM);
  // exec puts cat in the shell's place, so Terminate hits the endless process itself and no child
  // of the shell is left running.
  RedirectedConsole c(script(dir / "c", "exec cat /dev/zero > /dev/null"), {});
  // Terminate is called from inside a handler while Run is still busy, and Run must then return.
  c.SetOnRun([](RedirectedConsole& self) { self.Terminate(); });
  c.Run();
  EXPECT_EQ(c.ExitSignal(), SIGKILL);
}

TEST(Archiver, CommandLinesAreThoseOfTheToolConvention) {
  ArchiverComponent a(UpdaterLimits{});
  a.ZLibPath = "/opt/app";
  a.RARFileName = "/tmp/my files/a.zip";
  a.UnPath = "/opt/app/Skin dir/";
  EXPECT_EQ(a.UNCompressCommandLine(), "/opt/app/unzlib32.dll x -y \"/tmp/my files/a.zip\" \"/opt/app/Skin dir/\"");
  // The argument list needs no quotes: a path with spaces is one element. With a password set, the
  // list below has a bare -p where the command line text shows the password itself.
  EXPECT_EQ(a.UNCompressArguments(), (std::vector<std::string>{"x", "-y", "/tmp/my files/a.zip", "/opt/app/Skin dir/"}));
  a.Password = "s3cret";
  EXPECT_EQ(a.UNCompressCommandLine(),
            "/opt/app/unzlib32.dll x -y -ps3cret \"/tmp/my files/a.zip\" \"/opt/app/Skin dir/\"");
  EXPECT_EQ(a.UNCompressArguments(),
            (std::vector<std::string>{"x", "-y", "-p", "/tmp/my files/a.zip", "/opt/app/Skin dir/"}));
  a.SourceFiles = {"/a b/1.txt", "2.txt"};
  a.CompressLevel = 5;
  EXPECT_EQ(a.CompressCommandLine(),
            "/opt/app/zlib32.dll a -y-m5 -ps3cret -ep1 /tmp/my files/a.zip \"/a b/1.txt\" \"2.txt\" ");
  // A password of blanks counts as none, and the -p part disappears.
  a.Password = "  ";
  EXPECT_EQ(a.CompressCommandLine(), "/opt/app/zlib32.dll a -y-m5 -ep1 /tmp/my files/a.zip \"/a b/1.txt\" \"2.txt\" ");
}

TEST(Archiver, ToolPathPrefersWhatIsThere) {
  TempDir dir;
  // With neither file there, the flag decides: true gives the first name, false the second.
  EXPECT_EQ(ToolPath(dir.path(), true, "unzlib32.dll", "unzlib64.dll"), dir / "unzlib32.dll");
  EXPECT_EQ(ToolPath(dir.path(), false, "unzlib32.dll", "unzlib64.dll"), dir / "unzlib64.dll");
  write_bytes(dir / "unzlib32.dll", "x");
  // An existing file beats the flag: false asks for the second name, but only the first is there.
  // Once both exist, the flag decides again.
  EXPECT_EQ(ToolPath(dir.path(), false, "unzlib32.dll", "unzlib64.dll"), dir / "unzlib32.dll");
  write_bytes(dir / "unzlib64.dll", "x");
  EXPECT_EQ(ToolPath(dir.path(), false, "unzlib32.dll", "unzlib64.dll"), dir / "unzlib64.dll");
}

TEST(Archiver, ProgressParser) {
  // The figure is what stands before the first % once the backspaces are passed, so 5 wins over a
  // later 10. Text there that is not a plain number gives 0, as with the words before 99%, and a
  // chunk without any % gives no figure at all.
  const struct {
    std::string chunk;
    std::optional<int> percent;
  } cases[] = {
      {"   45%", 45},
      {"a\b\b\b\b 45%", 45},
      {"\b\b\b\b  5%\b\b\b\b 10%", 5},
      {"x%", 0},
      {"no percent", std::nullopt},
      {"Extracting a.txt   完成 99%", 0},
      {"Extracting a.txt\b\b\b\b100%\nAll OK", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiverComponent::ParseProgress(c.chunk), c.percent) << c.chunk;
}

class FakeTool : public ::testing::Test {
 protected:
  ArchiverComponent make() {
    ArchiverComponent a(UpdaterLimits{});
    a.ZLibPath = dir.path();
    // Both paths hold a space, which shows that they reach the tool as single arguments.
    a.RARFileName = (dir / "in put.zip").string();
    a.UnPath = (dir / "out dir").string();
    return a;
  }
  TempDir dir;
};

TEST_F(FakeTool, ArgumentsProgressAndPasswordOnStdin) {
  // The script notes its arguments one per line, then copies its input. That cat ends only at end
  // of file, so the component has to close the tool's input after the password.
  script(dir / "unzlib32.dll", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"; cat > \"$(dirname \"$0\")/stdin\"; "
                               "printf 'a.txt\\b\\b\\b\\b 50%%'; printf '\\b\\b\\b\\b100%%'");
  ArchiverComponent a = make();
  a.Password = "pw";
  std::vector<int> progress;
  std::vector<std::string> begin_end;
  a.SetOnCompressing([&](ArchiverComponent&, int p) { progress.push_back(p); });
  a.SetOnBegin([&](ArchiverComponent&, const std::string& t) { begin_end.push_back("begin" + t); });
  a.SetOnEnd([&](ArchiverComponent&, const std::string& t) { begin_end.push_back("end" + t); });
  ASSERT_TRUE(a.UNCompress()) << a.GetlastError();
  EXPECT_TRUE(a.BeOk());
  EXPECT_EQ(read_bytes(dir / "args"), "x\n-y\n-p\n" + a.RARFileName + "\n" + a.UnPath + "\n");
  // The password travels here, with a line end, and not in the arguments checked above.
  EXPECT_EQ(read_bytes(dir / "stdin"), "pw\n");
  ASSERT_FALSE(progress.empty());
  // The two writes may arrive as one chunk: the first figure counts.
  EXPECT_EQ(progress.front(), 50);
  EXPECT_EQ(begin_end, (std::vector<std::string>{"begin", "end"}));
  EXPECT_FALSE(a.IsRuning());
}

TEST_F(FakeTool, ErrorTextIsRaisedAndTheToolEnded) {
  // exec keeps the process number, so the one in the file is that of the sleeping tool. It would
  // run for 1000 seconds, so the error text has to end the call, not the tool's exit.
  script(dir / "unzlib32.dll", "echo $$ > \"$(dirname \"$0\")/pid\"; echo 'ERROR: broken archive' >&2; exec sleep 1000");
  ArchiverComponent a = make();
  try {
    a.UNCompress();
    ADD_FAILURE() << "no error raised";
  } catch (const ArchiverError& e) {
    EXPECT_EQ(std::string(e.what()), "ERROR: broken archive\n");
  }
  EXPECT_FALSE(a.BeOk());
  EXPECT_EQ(a.GetlastError(), "ERROR: broken archive\n");
  const pid_t pid = std::stoi(read_bytes(dir / "pid"));
  // Signal 0 only asks whether the process exists. A killed process that nobody has waited for
  // would still be found, so ESRCH proves both steps.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped: no such process
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(FakeTool, ExitCodesAndMissingTools) {
  script(dir / "unzlib32.dll", "exit 3");
  // One component serves all the cases, so each failure must also replace the error text of the
  // one before.
  ArchiverComponent a = make();
  EXPECT_FALSE(a.UNCompress());
  EXPECT_EQ(a.GetlastError(), "archiver exit code 3");
  script(dir / "unzlib32.dll", "kill -KILL $$");
  EXPECT_FALSE(a.UNCompress());
  EXPECT_EQ(a.GetlastError(), "archiver ended by signal 9");
  // The file is there but cannot be executed, which is reported differently from a missing file
  // below.
  write_bytes(dir / "unzlib32.dll", "not a program");
  ::chmod((dir / "unzlib32.dll").c_str(), 0644);
  EXPECT_FALSE(a.UNCompress());
  EXPECT_EQ(a.GetlastError(), "cannot start " + (dir / "unzlib32.dll").string());
  fs::remove(dir / "unzlib32.dll");
  EXPECT_FALSE(a.UNCompress());
  EXPECT_EQ(a.GetlastError(), "在当前目录没找到“" + (dir / "unzlib32.dll").string() + "”文件!");
  // Stopping with no tool running counts as success.
  EXPECT_TRUE(a.Stop());
}

}  // namespace
