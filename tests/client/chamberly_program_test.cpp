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

ProgramRun run_chamberly(const std::filesystem::path& settings_file, const std::filesystem::path& err_file) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CHAMBERLY_SETTINGS=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
      env_strings.emplace_back(*e);
  env_strings.push_back("CHAMBERLY_SETTINGS=" + settings_file.string());
  env_strings.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const std::string program = (platform::executable_folder() / "chamberly").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ProgramRun r;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.err = testing_support::read_bytes(err_file);
  return r;
}

}  // namespace

TEST(ChamberlyProgram, RunsTheStartUpStepsAndEndsWithZeroWhenLoginIsCancelled) {
  testing_support::TempDir dir;
  const auto program = dir / "program";
  const auto data = dir / "data";
  std::filesystem::create_directories(program);
  testing_support::write_bytes(dir / "chamberly.ini", "[Paths]\nProgramFolder=" + program.string() +
                                                        "\nDataFolder=" + data.string() +
                                                        "\n[Debug]\nTraceStartup=1\n");
  const ProgramRun r = run_chamberly(dir / "chamberly.ini", dir / "stderr.txt");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(program / "temp"));
  EXPECT_TRUE(std::filesystem::is_directory(program / "log"));
  EXPECT_TRUE(std::filesystem::is_directory(data / "Vantorel" / "Quillmar" / "Users"));
  for (const char* step : {"startup: 1 ", "startup: 2 ", "startup: 3 ", "startup: 4 ", "startup: 8 "})
    EXPECT_NE(r.err.find(step), std::string::npos) << step << " in " << r.err;

  // The program left its slot free (it never took one without a login).
  auto block = platform::SharedMemory::open(client::RegistryBlockName(u"Ovra直播"), sizeof(client::TShareMem));
  ASSERT_TRUE(block);
  auto lock = block->lock();
  const auto* shared = reinterpret_cast<const client::TShareMem*>(block->data());
  for (int i = 0; i < client::kRegistrySlots; ++i) EXPECT_EQ(uint32_t(shared->AppHandle[i]), 0u) << i;
}
