// Glass to glass: the demo lecturer's pictures through the relay, a loss
// link (seeded; 0 % and 5 % dropped each way), the receive engine on the
// real clock and its display, until the paint that shows each stamp. 30 s a
// run; reports the latency from encoding to the paint (p50, p95, p99, max,
// and the same less the cache's delay), the frames shown of those sent, and
// the waits for a key frame after a loss. Baseline: encode, decode and paint
// in one thread, per frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "client/av/core/ReceiveEngine.h"
#include "client/av/core/VideoDecoding.h"
#include "client/av/ui/VideoDisplay.h"
#include "platform/Clock.h"
#include "tests/peer/DemoLecturer.h"
#include "tests/peer/LossyLink.h"
#include "tests/peer/MediaBytes.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Relay.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Both benchmarks need a QApplication before they make a widget. It keeps references to argc and
// argv for its whole life, so these are static, and it is left alive for the next benchmark to
// reuse.
void ensure_app() {
  static int argc = 1;
  static char name[] = "bench_av_receive";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Reads the stamp back from painted pixels. read_stamp gets rows bottom-up, so row y goes to row
// 239 - y: the top row lands at byte 239 * 960 = 229440. The picture must be at least 320 x 240;
// 960 is 320 pixels of 3 bytes.
std::optional<fakepeer::Stamp> painted_stamp(const QImage& painted) {
  const QImage img = painted.convertToFormat(QImage::Format_BGR888);
  std::vector<uint8_t> bottom_up(320 * 240 * 3);
  for (int y = 0; y < 240; ++y) std::memcpy(bottom_up.data() + static_cast<size_t>(239 - y) * 960, img.constScanLine(y), 960);
  return fakepeer::read_stamp(bottom_up.data());
}

// Takes its own copy to sort, so the caller's order stays. With 300 values, p = 0.5 picks index
// 150; the min keeps p = 1 inside the vector, and an empty one gives 0.
double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Keeps the low 24 bits, so the count wraps after about 4.6 hours, far beyond a 30 s run.
uint32_t ms_since(Steady::time_point t0) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count() & 0xFFFFFF);
}

// `less` is a fixed delay to take off the percentiles; 0 leaves those two counters out.
void report(benchmark::State& state, const std::vector<double>& lat, double less) {
  state.counters["p50_ms"] = pct(lat, 0.5);
  state.counters["p95_ms"] = pct(lat, 0.95);
  state.counters["p99_ms"] = pct(lat, 0.99);
  state.counters["max_ms"] = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
  if (less > 0) {
    state.counters["p50_less_delay"] = pct(lat, 0.5) - less;
    state.counters["p99_less_delay"] = pct(lat, 0.99) - less;
  }
}

void GlassToGlass(benchmark::State& state) {
  ensure_app();
  const double drop = static_cast<double>(state.range(0)) / 100.0;
  for (auto _ : state) {
    fakepeer::Relay relay;
    fakepeer::MediaCentre centre(&relay);
    fakepeer::MediaCentre::Knobs k;
    k.token = 7;
    centre.set_knobs(k);
    fakepeer::LossyLink link(relay.address(), 35);
    link.set_rates(fakepeer::LossyLink::Dir::Up, {drop, 0, 0});
    link.set_rates(fakepeer::LossyLink::Dir::Down, {drop, 0, 0});
    // The centre names the link's client side, not the relay itself, so that the media crosses the
    // lossy link.
    centre.set_relay_address(link.client_side());

    QWidget host;
    host.resize(320, 240);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    av::VideoDisplayModel model;
    av::VideoDisplay display(&host, model);
    auto log = std::make_shared<avnet::RecordingMediaLog>();
    av::TAVReceEngine::Options o;
    o.log = log;
    av::TAVReceEngine engine(model, o);
    const uint32_t delay = o.settings.cache_delay_ms;
    engine.Open(centre.address().ip, centre.address().port, 0, 7);
    // Sending starts once the relay knows a receiver, so the first frames are not lost to a late
    // registration; after 10 s the run goes on regardless.
    const auto wait_until = Steady::now() + 10s;
    while (relay.receivers().empty() && Steady::now() < wait_until) std::this_thread::yield();

    // Sender and painter both count from this moment, which makes their difference a latency.
    const auto t0 = Steady::now();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
      fakepeer::LecturerVideo video;
      uint32_t last = platform::system_clock().tick_ms();
      auto next = Steady::now();
      while (!stop.load()) {
        const auto f = video.next(ms_since(t0));
        const uint32_t tick = platform::system_clock().tick_ms();
        // Slice numbers must keep rising even if the clock has not moved. With last = 1000 and
        // tick = 1000, first is 1001; a 2000-byte frame reserves 3 numbers, so last becomes 1003.
        // The signed difference survives a wrap of the tick.
        const uint32_t first = static_cast<int32_t>(tick - last) > 0 ? tick : last + 1;
        const uint32_t slices = static_cast<uint32_t>(f.data.size() / 900 + 1);
        last = first + slices - 1;
        for (const auto& s : fakepeer::video_slices_of(f.number, first, f.key, f.data)) relay.SourcePayload(1, s);
        ++sent;
        // An absolute deadline, so the time spent encoding does not slow the ten frames a second.
        next += 100ms;
        std::this_thread::sleep_until(next);
      }
    });
    QImage target(320, 240, QImage::Format_RGB32);
    std::map<uint16_t, double> shown;
    std::vector<double> latency;
    auto next = Steady::now();
    while (Steady::now() - t0 < 30s) {
      engine.StepVideo(platform::system_clock().tick_ms());
      {
        // The inner scope ends the painter before the image is read.
        QPainter p(&target);
        display.paint(p);
      }
      // A picture stays up over several 30 ms paints; only the first sight of a frame counts.
      if (const auto s = painted_stamp(target); s && shown.count(s->frame) == 0) {
        const double now = ms_since(t0);
        shown[s->frame] = now;
        latency.push_back(now - static_cast<double>(s->ms));
      }
      next += 30ms;
      std::this_thread::sleep_until(next);
    }
    // The thread uses locals of this iteration by reference, so it must be joined before they go;
    // the join also makes `sent` final.
    stop = true;
    sender.join();
    engine.Close();
    // The last 1.5 s of sent frames could not be shown yet.
    const int could = std::max(1, sent.load() - static_cast<int>(delay / 100) - 1);
    report(state, latency, delay);
    // With a delay of 1500 ms and 300 frames sent, the divisor is 300 - 15 - 1 = 284.
    state.counters["shown_pct"] = 100.0 * static_cast<double>(shown.size()) / could;
    state.counters["sent"] = sent.load();
    size_t waits = 0;
    // Counts the log lines that begin with this text, which must match the engine's wording.
    for (const auto& l : log->console_lines()) {
      if (l.rfind("丢失帧", 0) == 0) ++waits;
    }
    state.counters["key_waits"] = static_cast<double>(waits);
  }
}

void Baseline(benchmark::State& state) {
  ensure_app();
  for (auto _ : state) {
    QWidget host;
    host.resize(320, 240);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    av::VideoDisplayModel model;
    av::VideoDisplay display(&host, model);
    model.Open();
    av::TVDeCode dec;
    fakepeer::LecturerVideo video;
    QImage target(320, 240, QImage::Format_RGB32);
    std::vector<uint8_t> out(230677);
    std::vector<double> lat;
    for (int i = 0; i < 300; ++i) {
      const auto start = Steady::now();
      const auto f = video.next(static_cast<uint32_t>(i) * 100);
      int32_t key = 0;
      const int32_t n = dec.decode(f.data.data(), static_cast<int32_t>(f.data.size()), out.data(), 230677, key);
      // A frame that gives no full picture is not added, but its paint is still timed.
      if (n == av::kPictureBytes) model.AddFrame(out.data(), n);
      QPainter p(&target);
      display.paint(p);
      lat.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    report(state, lat, 0);
  }
}

}  // namespace

// The argument is the loss in percent. One iteration is enough, as each lasts 30 s and overwrites
// the counters of the one before.
BENCHMARK(GlassToGlass)->Arg(0)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);
