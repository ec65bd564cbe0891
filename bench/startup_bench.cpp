// The client program's start-up, step by step: runs build/bin/chamberly
// offscreen with Debug/TraceStartup and reads its "startup: <step> <ms>"
// lines. Each repetition is one program run; the aggregates give the median
// per step (counters step1_ms ...) and of the whole run (the time column).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path program_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "chamberly"; }

struct Work {
  fs::path dir;
  Work() {
    std::string templ = (fs::temp_directory_path() / "chamberly-startup-XXXXXX").string();
    dir = mkdtemp(templ.data());
    std::ofstream(dir / "chamberly.ini") << "[Paths]\nDataFolder=" << (dir / "data").string()
                                         << "\n[Debug]\nTraceStartup=1\n";
  }
  ~Work() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// One run; the steps' milliseconds, or empty when the program failed.
std::map<int, double> run_once(const Work& work) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CHAMBERLY_SETTINGS=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
      env.emplace_back(*e);
  env.push_back("CHAMBERLY_SETTINGS=" + (work.dir / "chamberly.ini").string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  const std::string program = program_path().string();
  const std::string err = (work.dir / "stderr.txt").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::map<int, double> steps;
  if (status != 0) return steps;
  std::ifstream in(err);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag;
    int step = 0;
    double ms = 0;
    if (words >> tag >> step >> ms && tag == "startup:") steps[step] = ms;
  }
  return steps;
}

void BM_StartUp(benchmark::State& state) {
  Work work;
  std::map<int, double> steps;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    steps = run_once(work);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (steps.empty()) {
      state.SkipWithError("chamberly failed");
      break;
    }
    state.SetIterationTime(took.count());
  }
  double sum = 0;
  for (const auto& [step, ms] : steps) {
    state.counters["step" + std::to_string(step) + "_ms"] = ms;
    sum += ms;
  }
  state.counters["steps_ms"] = sum;
}

BENCHMARK(BM_StartUp)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
