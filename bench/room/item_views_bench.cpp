// The item pages of the room (offscreen, a real room window), each figure
// from child runs of this program with and without one renderer per site
// (the flag is read when the browser starts):
//   FirstShow  the emoticon picker's first show to its page loaded: cold
//              (the first in a fresh program; median of 10 programs) and
//              warm (a new picker in a program that has shown one; median
//              of 10);
//   TreeMemory the resident memory of the process tree (this program and
//              its WebEngine processes): the room window alone, then with
//              the emoticon picker and the seal picker open.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BrowserBench.h"
#include "client/base/SealList.h"
#include "client/room/RoomWindow.h"
#include "client/room/chat/ChatPageSetup.h"
#include "client/room/options/EmotionForm.h"
#include "client/room/options/SealHorn.h"
#include "client/widgets/HtmlItemView.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/support/EventLoopWait.h"

namespace {

namespace fs = std::filesystem;
using client::room::EmotionForm;
using client::room::EmotionWindow;
using client::room::RoomOptionParts;

constexpr int kRuns = 10;

// A picture folder as the demo's: a catalogue, a page of 40 links, 40 GIFs
// and a seal page.
const QTemporaryDir& Pictures() {
  static QTemporaryDir dir;
  static const bool made = [] {
    const fs::path base = dir.path().toStdString();
    std::ofstream(base / "EmConfig.Ini") << "[SysEmotion]\r\nName=默认\r\nCount=40\r\n";
    std::string page = "<html><body><table><tr>";
    const std::string gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==").toStdString();
    for (int i = 1; i <= 40; ++i) {
      std::ofstream(base / (std::to_string(i) + ".gif"), std::ios::binary) << gif;
      page += "<td><a href='vxp://Emotion=" + std::to_string(i) + "|x'><img src='" + std::to_string(i) +
              ".gif' width=24 height=24></a></td>";
    }
    std::ofstream(base / "11.html") << page << "</tr></table></body></html>";
    std::ofstream(base / "1.html") << "<html><body><a href='vxp://Seal=1|x'>1</a></body></html>";
    std::ofstream(base / "SealList.xml")
        << "<config><SealItem SealID=\"1\" SealName=\"s\" SealPrice=\"1\" ShowTime=\"1\" GroupID=\"1\"/></config>";
    return true;
  }();
  (void)made;
  return dir;
}

bool Loaded(client::HtmlItemView& view, const QString& page) {
  return testsupport::WaitServingEvents([&] { return view.url().toLocalFile().endsWith(page); }, 60000) &&
         testsupport::WaitServingEvents([&] { return !view.page()->isLoading(); }, 60000);
}

struct Room {
  Room() {
    client::room::RoomWindow::ChatSetup chat;
    chat.emotion_folder = Pictures().path() + "/";
    window.SetChatSetup(chat);
    client::room::OptionSetup options;
    options.seals = [this] { return seals; };
    window.SetOptionSetup(options);
    window.SetInterface(nullptr);
    window.resize(1050, 700);
    window.show();
    for (auto* v : {window.public_view(), window.private_view(), window.horn_view()})
      testsupport::WaitServingEvents([&] { return v->document_loaded(); }, 60000);
  }
  RoomOptionParts& parts() { return *window.option_parts(); }
  QWidget hall;
  std::shared_ptr<client::TSealManager> seals =
      std::make_shared<client::TSealManager>(fs::path(Pictures().path().toStdString()));
  client::room::RoomWindow window{&hall};
};

double ShowPickerMs(Room& room) {
  QElapsedTimer timer;
  timer.start();
  room.parts().emotion_picker()->Show(EmotionWindow::Chat, {100, 100});
  if (!Loaded(*room.parts().emotion_form()->wbvwxEmotion(), "11.html")) return -1;
  return timer.nsecsElapsed() / 1e6;
}

// A child run: "show" prints the cold time and the warm times; "memory"
// prints the tree's memory without and with both pickers.
int Child(const char* what) {
  Room room;
  if (std::strcmp(what, "show") == 0) {
    std::cout << "cold " << ShowPickerMs(room) << std::endl;
    room.parts().emotion_form()->hide();
    // Warm: a new picker in a program whose browser is up and has shown one.
    for (int i = 0; i < kRuns; ++i) {
      EmotionForm form(Pictures().path().toStdString());
      QElapsedTimer timer;
      timer.start();
      form.Show(EmotionWindow::Chat, {100, 100});
      const bool ok = Loaded(*form.wbvwxEmotion(), "11.html");
      std::cout << "warm " << (ok ? timer.nsecsElapsed() / 1e6 : -1.0) << std::endl;
    }
    return 0;
  }
  testsupport::WaitServingEvents([] { return false; }, 1000);  // settle
  std::cout << "alone " << benchsupport::TreeRssKb() << std::endl;
  if (ShowPickerMs(room) < 0) return 1;
  room.parts().ShowSealPicker(1);
  Loaded(*room.parts().seal_picker()->wbvwx1(), "1.html");
  testsupport::WaitServingEvents([] { return false; }, 1000);
  std::cout << "pickers " << benchsupport::TreeRssKb() << std::endl;
  return 0;
}

std::vector<double> RunChild(const char* what, bool per_site, const char* key) {
  const QString printed = benchsupport::RunChild({"--child", QString::fromLatin1(what)}, per_site, 300000);
  std::vector<double> out;
  for (const QString& line : printed.split('\n')) {
    const QStringList parts = line.split(' ');
    if (parts.size() == 2 && parts[0] == QLatin1String(key)) out.push_back(parts[1].toDouble());
  }
  return out;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void FirstShow(benchmark::State& state) {
  const bool per_site = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<double> cold;
    std::vector<double> warm;
    for (int run = 0; run < kRuns; ++run) {
      for (double ms : RunChild("show", per_site, "cold")) cold.push_back(ms);
      if (run == 0) warm = RunChild("show", per_site, "warm");
    }
    state.SetIterationTime(1);
    state.counters["cold_ms"] = Median(cold);
    state.counters["warm_ms"] = Median(warm);
  }
}

void TreeMemory(benchmark::State& state) {
  const bool per_site = state.range(0) != 0;
  for (auto _ : state) {
    const auto alone = RunChild("memory", per_site, "alone");
    const auto pickers = RunChild("memory", per_site, "pickers");
    state.SetIterationTime(1);
    state.counters["room_MB"] = alone.empty() ? -1 : alone[0] / 1024.0;
    state.counters["with_pickers_MB"] = pickers.empty() ? -1 : pickers[0] / 1024.0;
  }
}

BENCHMARK(FirstShow)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TreeMemory)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc > 2 && std::strcmp(argv[1], "--child") == 0;
  client::room::registerChatViewScheme();
  QApplication app(argc, argv);
  platform::qt::QtDispatcher dispatcher;
  if (child) return Child(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
