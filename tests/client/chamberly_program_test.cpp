// Runs the client program as a user would start it (offscreen), with its
// folders in a temporary place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/shell/InstanceRegistry.h"
#include "platform/Folders.h"
#include "platform/NamedObjects.h"
#include "tests/common/TempDir.h"

extern char** environ;

namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string err;
};

// Starts the program with its standard error on a pipe; once the trace says
// step 5 ran (the hall; the login window comes next) the program gets SIGTERM, which
// closes the login window as its close button does.
ProgramRun run_chamberly(const std::filesystem::path& settings_file) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CHAMBERLY_SETTINGS=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
        std::strncmp(*e, "QTWEBENGINE_", 12) != 0 && std::strncmp(*e, "XDG_", 4) != 0)
      env_strings.emplace_back(*e);
  env_strings.push_back("CHAMBERLY_SETTINGS=" + settings_file.string());
  // The user's keys, browser data and caches stay out of reach.
  const auto home = settings_file.parent_path();
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env_strings.push_back(std::string(name) + "=" + (home / name).string());
  env_strings.push_back("QT_QPA_PLATFORM=offscreen");
  // The hall's browsers: no sandbox (tests may run as root), no GPU.
  env_strings.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
  env_strings.push_back("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu");
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const std::string program = (platform::executable_folder() / "chamberly").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  ProgramRun r;
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  if (!started) {
    ::close(err_pipe[0]);
    return r;
  }
  bool signalled = false;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0) {
    r.err.append(buffer, static_cast<size_t>(n));
    if (!signalled && r.err.find("startup: 5 ") != std::string::npos) {
      ::kill(pid, SIGTERM);
      signalled = true;
    }
  }
  ::close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace

TEST(ChamberlyProgram, RunsTheStartUpStepsAndEndsWithZeroWhenTheLoginWindowIsClosed) {
  testing_support::TempDir dir;
  const auto program = dir / "program";
  const auto data = dir / "data";
  std::filesystem::create_directories(program);
  // A registry block of the test's own: the user's clients are never seen.
  const std::string registry = "chamberly-test-" + std::to_string(::getpid());
  testing_support::write_bytes(dir / "chamberly.ini", "[Paths]\nProgramFolder=" + program.string() +
                                                        "\nDataFolder=" + data.string() +
                                                        "\n[Debug]\nTraceStartup=1\n[Instances]\nRegistryName=" +
                                                        registry + "\n");
  const ProgramRun r = run_chamberly(dir / "chamberly.ini");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(program / "temp"));
  EXPECT_TRUE(std::filesystem::is_directory(program / "log"));
  EXPECT_TRUE(std::filesystem::is_directory(data / "Vantorel" / "Quillmar" / "Users"));
  for (const char* step : {"startup: 1 ", "startup: 2 ", "startup: 3 ", "startup: 4 ", "startup: 5 ", "startup: 7 ",
                           "startup: 8 "})
    EXPECT_NE(r.err.find(step), std::string::npos) << step << " in " << r.err;

  // The program left its slot free (it never took one without a login).
  const std::string block_name = client::RegistryBlockName(std::u16string(registry.begin(), registry.end()));
  auto block = platform::SharedMemory::open(block_name, sizeof(client::TShareMem));
  ASSERT_TRUE(block);
  {
    auto lock = block->lock();
    const auto* shared = reinterpret_cast<const client::TShareMem*>(block->data());
    for (int i = 0; i < client::kRegistrySlots; ++i) EXPECT_EQ(uint32_t(shared->AppHandle[i]), 0u) << i;
  }
  platform::SharedMemory::remove(block_name);
}
