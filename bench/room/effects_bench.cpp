// The firework effect and the prize scroller, offscreen, on the demo's
// frames (twelve 240 x 240 PNGs):
// (a) one tick of the effect, frames kept for the run beside decoding the
//     file at every tick;
// (b) the process's CPU time (from /proc) over four plays at 90 ms beside the
//     same window idle for as long, with the frames per second reached and
//     the longest interval between two ticks;
// (c) the scroller with 500 lines stepping at 30 ms, CPU time per second.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "client/room/gifts/effects/BonusWindow.h"
#include "client/room/gifts/effects/SlideEffect.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/peer/pictures/DemoPictures.h"

namespace {

using client::room::SlideEffect;
using client::room::SlideEnvironment;
using client::room::SlideWindow;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_effects";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
  new platform::qt::QtDispatcher();
}

// The demo's program folder, drawn once per run.
const std::filesystem::path& Frames() {
  static const std::filesystem::path folder = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("chamberly-bench-effects-" + std::to_string(::getpid()));
    demo_pictures::write_all(dir, u"bench key");
    return dir;
  }();
  return folder;
}

// CPU seconds of this process (user + system) from /proc.
double CpuSeconds() {
  std::ifstream stat("/proc/self/stat");
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Room {
  QWidget host;
  QWidget* chat = nullptr;
  std::unique_ptr<SlideEffect> effect;
  Room() {
    host.resize(1050, 511);
    chat = new QWidget(&host);
    chat->setGeometry(232, 0, 818, 511);
    host.show();
    effect = std::make_unique<SlideEffect>(SlideEnvironment{&host, [] { return false; }, [] { return false; }},
                                           [this] { return chat; }, 0);
  }
  ~Room() { SlideWindow::CloseSlidForm(); }
};

void Tick(benchmark::State& state, bool cache) {
  EnsureApplication();
  Room room;
  room.effect->InitSlidForm(Frames() / "Res" / "fire", 90);
  room.effect->SetBottomText(u"小明放了3个大烟花");
  room.effect->ShowSlidForm(1'000'000);
  SlideWindow* slide = SlideWindow::Instance();
  slide->set_cache_frames(cache);
  slide->timer()->stop();
  for (auto _ : state) {
    slide->OnTimer();
    slide->timer()->stop();
    slide->repaint();
  }
}
void BM_SlideTickCached(benchmark::State& state) { Tick(state, true); }
void BM_SlideTickDecodingEachTick(benchmark::State& state) { Tick(state, false); }
BENCHMARK(BM_SlideTickCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlideTickDecodingEachTick)->Unit(benchmark::kMicrosecond);

// Runs the event loop for `ms` and answers the CPU seconds it took.
double CpuOver(int ms) {
  const double before = CpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return CpuSeconds() - before;
}

void BM_FourPlaysCpu(benchmark::State& state) {
  EnsureApplication();
  for (auto _ : state) {
    Room room;
    QApplication::processEvents();
    // Four plays of twelve frames and an empty tick each: 52 ticks of 90 ms.
    const int run_ms = 52 * 90;
    const double idle = CpuOver(run_ms);
    room.effect->InitSlidForm(Frames() / "Res" / "fire", 90);
    room.effect->SetBottomText(u"小明放了3个大烟花");
    room.effect->ShowSlidForm(4);
    SlideWindow* slide = SlideWindow::Instance();
    int ticks = 0;
    qint64 longest = 0;
    QElapsedTimer since;
    since.start();
    QObject::connect(slide->timer(), &QTimer::timeout, slide, [&] {
      ++ticks;
      longest = std::max(longest, since.restart());
    });
    QElapsedTimer wall;
    wall.start();
    const double before = CpuSeconds();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (SlideWindow::Instance() == nullptr) loop.quit();
    });
    poll.start(5);
    loop.exec();
    const double busy = CpuSeconds() - before;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    state.counters["cpu_pct_playing"] = 100.0 * busy / seconds;
    state.counters["cpu_pct_idle"] = 100.0 * idle / (run_ms / 1000.0);
    state.counters["ticks_per_s"] = ticks / seconds;
    state.counters["longest_interval_ms"] = static_cast<double>(longest);
  }
}
BENCHMARK(BM_FourPlaysCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Scroller500LinesCpu(benchmark::State& state) {
  EnsureApplication();
  std::vector<client::room::PrizeLine> lines(500);
  for (auto& l : lines) {
    l.parts.push_back({client::room::PrizePart::Kind::Text, u"", "", 1, 0, 20, 28});
    l.parts.push_back({client::room::PrizePart::Kind::Text, u"恭喜 小明 送出 玫瑰 中了", "", 1, 2, 170, 28});
    l.parts.push_back({client::room::PrizePart::Kind::Text, u"500倍", "", 1, 5, 50, 28});
  }
  for (auto _ : state) {
    client::room::BonusWindow bonus(lines);
    bonus.show();
    const double cpu = CpuOver(3000);
    state.counters["cpu_pct"] = 100.0 * cpu / 3.0;
    state.counters["line_reached"] = bonus.scroller()->model().item_index();
  }
}
BENCHMARK(BM_Scroller500LinesCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
