// The game window program from its start to its page loaded, run as the
// client starts it (offscreen, a page served over loopback HTTP): the
// median of five starts. The program says "loaded" on standard error with
// GAME_TRACE=1; each run has folders of its own and is ended by SIGTERM.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/peer/HttpFixture.h"
#include "tests/support/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path bin_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string demo_game_page() {
  std::ifstream in(PEER_DEMO_DIR "/pages/game.html", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_GameStartToPageLoaded(benchmark::State& state) {
  fakepeer::HttpFixture http;
  http.put_page("/game/index.html", demo_game_page(), "text/html; charset=utf-8");
  std::string templ = (fs::temp_directory_path() / "chamberly-game-XXXXXX").string();
  const fs::path dir = ::mkdtemp(templ.data());
  int run = 0;
  for (auto _ : state) {
    const fs::path home = dir / std::to_string(++run);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const auto start = Clock::now();
    testsupport::ChildProgram game(
        {(bin_folder() / "game").string(), http.base_url() + "/game/index.html", "546", "341", "游戏",
         "BenchGame" + std::to_string(run)},
        {{"GAME_TRACE", "1"},
         {"QT_QPA_PLATFORM", "offscreen"},
         {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
         {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
         {"XDG_CONFIG_HOME", (home / "config").string()},
         {"XDG_DATA_HOME", (home / "data").string()},
         {"XDG_CACHE_HOME", (home / "cache").string()},
         {"XDG_RUNTIME_DIR", (home / "run").string()}});
    const auto loaded = game.read_line_starting("game: loaded", 120s);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    game.terminate();
    game.wait_exit(30s);
    if (!loaded) {
      state.SkipWithError("the game's page did not load");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_GameStartToPageLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
