// The client program's start-up and login, run as a user starts it
// (offscreen, build/bin/chamberly with Debug/TraceStartup), and the hall's
// balancer stage:
//  - BM_StartUp: one program run to the login window shown (the mark
//    "login-window-shown"), then SIGTERM; counters: the median of each
//    start-up step (step1_ms ...) and of the mark (login_shown_ms).
//  - BM_LoginToHallPages: the account 1001 remembered with auto-login,
//    against the demo service: from the login window shown (the login
//    starts then) to the hall's home page asked of the demo's pages.
//  - BM_FreezeAllBalancersSilent: the balancer stage as the login window
//    starts it, with all three balancer hosts silent: how long the window's
//    thread does not answer (the time StartConnectBanlancer holds it; the
//    connects run on the hall logic's own thread), and how long the walk
//    takes until its failure comes back (counter walk_ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/HallLogin.h"
#include "client/shell/LoginForm.h"
#include "common/UserConfigStore.h"
#include "engine/transport/TcpClient.h"
#include "engine/udp/Addresses.h"
#include "platform/Settings.h"
#include "tests/peer/Demo.h"
#include "tests/support/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = 120s;

fs::path bin_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct Work {
  fs::path dir;
  Work() {
    std::string templ = (fs::temp_directory_path() / "chamberly-startup-XXXXXX").string();
    dir = mkdtemp(templ.data());
  }
  ~Work() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path ini() const { return dir / "chamberly.ini"; }
  fs::path data() const { return dir / "data"; }
};

std::unique_ptr<testsupport::ChildProgram> start_client(const Work& work) {
  return std::make_unique<testsupport::ChildProgram>(
      std::vector<std::string>{(bin_folder() / "chamberly").string()},
      std::map<std::string, std::optional<std::string>>{
          {"CHAMBERLY_SETTINGS", work.ini().string()},
          {"QT_QPA_PLATFORM", "offscreen"},
          {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
          {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
          {"XDG_CONFIG_HOME", (work.dir / "config").string()},
      });
}

// Ends a client at its login window or in its hall; false when it did not
// end with 0.
bool stop_client(testsupport::ChildProgram& client) {
  client.terminate();
  const auto code = client.wait_exit(kLimit);
  return code && *code == 0;
}

// "startup: <step> <ms>" and "startup: mark <name> <ms>".
struct Trace {
  std::map<std::string, double> values;  // "1" ... "8", and the marks' names
  void add(const std::string& line) {
    std::istringstream words(line);
    std::string tag, what, name;
    double ms = 0;
    if (!(words >> tag >> what) || tag != "startup:") return;
    if (what == "mark" && words >> name >> ms) values[name] = ms;
    if (what != "mark" && words >> ms) values[what] = ms;
  }
};

// Reads the client's lines until the login window's mark.
bool read_to_mark(testsupport::ChildProgram& client, Trace& trace) {
  const auto deadline = Clock::now() + kLimit;
  while (Clock::now() < deadline) {
    const auto line = client.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!line) return false;
    trace.add(*line);
    if (trace.values.count("login-window-shown")) return true;
  }
  return false;
}

void BM_StartUp(benchmark::State& state) {
  Work work;
  std::ofstream(work.ini()) << "[Paths]\nDataFolder=" << work.data().string() << "\n[Debug]\nTraceStartup=1\n";
  Trace trace;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto client = start_client(work);
    trace = {};
    if (!read_to_mark(*client, trace)) {
      state.SkipWithError("no login window");
      break;
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    if (!stop_client(*client)) {
      state.SkipWithError("chamberly did not end with 0");
      break;
    }
  }
  for (const auto& [what, ms] : trace.values) {
    state.counters[what == "login-window-shown" ? "login_shown_ms" : "step" + what + "_ms"] = ms;
  }
}

BENCHMARK(BM_StartUp)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_LoginToHallPages(benchmark::State& state) {
  fakepeer::DemoService demo(fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json"));
  Work work;
  const std::string site = "127.0.0.1:" + std::to_string(demo.http_port());
  std::ofstream(work.ini()) << "[Login]\nBalancerHost1=127.0.0.1\nBalancerPort1=" << demo.port(fakepeer::kBalancer)
                            << "\n[Sites]\nMainSiteHost=" << site << "\nRoomSiteHost=" << site
                            << "\nWorkSiteHost=" << site << "\nLoginSiteHost=" << site
                            << "\n[Paths]\nDataFolder=" << work.data().string() << "\n[Debug]\nTraceStartup=1\n";
  {
    common::TUserConfigManager store(work.data() / "Vantorel" / "Quillmar" / "Users");
    store.SetLastLoginUser(1001, 0);
    store.SetUserLoginConfig(1001, true, client::StoredPassword(u"E10ADC3949BA59ABBE56E057F20F883E", true), true);
  }
  size_t pages = 0;
  for (auto _ : state) {
    auto client = start_client(work);
    Trace trace;
    if (!read_to_mark(*client, trace)) {
      state.SkipWithError("no login window");
      break;
    }
    const auto shown = Clock::now();
    if (!demo.http().wait_count("/indexuc.aspx", ++pages, kLimit)) {
      state.SkipWithError("the hall's pages were not asked for");
      break;
    }
    const std::chrono::duration<double> took = demo.http().requests("/indexuc.aspx").back().time - shown;
    state.SetIterationTime(took.count());
    if (!stop_client(*client)) {
      state.SkipWithError("chamberly did not end with 0");
      break;
    }
  }
}

BENCHMARK(BM_LoginToHallPages)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FreezeAllBalancersSilent(benchmark::State& state) {
  fakepeer::FakeService silent;
  const uint16_t port = silent.silent_port();
  client::HallLoginPorts ports;
  // The client's transport as the hall makes it, with the settings' connect time-out.
  ports.make_socket = [] {
    return platform::RefPtr<engine::IClientSocket>(
        transport::TcpClient::create(transport::TcpClientOptions::from_settings(transport::kClientProfile)));
  };
  ports.resolve = [](const std::string& host) -> std::optional<uint32_t> {
    const std::u16string ip = engine::GetHostIP(host);
    if (ip.empty()) return std::nullopt;
    return engine::IPToCardinal(ip);
  };
  // The result comes back on the connect thread here: no window to post to.
  ports.post = [](std::function<void()> fn) {
    fn();
    return true;
  };
  ports.connect_thread = true;
  for (auto& b : ports.balancers) b = {"127.0.0.1", port};
  client::HallLogin hall(std::move(ports));
  hall.Bind();
  double walk_ms = 0;
  for (auto _ : state) {
    std::promise<bool> done;
    const auto start = std::chrono::steady_clock::now();
    hall.StartConnectBanlancer([&](bool ok) { done.set_value(ok); });
    const auto returned = std::chrono::steady_clock::now();
    const bool connected = done.get_future().get();
    walk_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
    if (connected) {
      state.SkipWithError("a silent host answered");
      break;
    }
  }
  hall.Shutdown();
  state.counters["walk_ms"] = walk_ms;
  state.counters["connect_timeout_ms"] =
      double(platform::settings()->milliseconds("Timing", "ConnectTimeoutMs", 5000ms).count());
}

BENCHMARK(BM_FreezeAllBalancersSilent)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
