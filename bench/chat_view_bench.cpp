// The chat views under load, in a real offscreen page with the automatic
// clear on:
//   Formatted  10,000 formatter-made public lines (two user links and a
//              picture each), 20 per turn of the event loop: lines per second
//              until the page has applied them, line elements left;
//   FromWorker the same lines sent through the room's sink from a worker
//              thread: lines per second, the longest operation queue;
//   Memory     the resident memory of the process tree (this program and its
//              WebEngine processes) after 1,000 and after 10,000 lines, and
//              four views with and without one renderer per site (each in a
//              child run of this program, since the flag is read at start).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/room/chat/ChatPageSetup.h"
#include "client/room/chat/ChatView.h"
#include "client/room/RoomWindow.h"
#include "engine/html/HtmlFormat.h"
#include "platform/qt/QtDispatcher.h"
#include "bench/BrowserBench.h"
#include "tests/support/EventLoopWait.h"

namespace {

using benchsupport::TreeRssKb;
using client::room::ChatView;

constexpr int kLines = 10000;
constexpr int kPerTurn = 20;

bool Spin(const std::function<bool()>& pred, int ms) {
  if (testsupport::WaitServingEvents(pred, ms)) return true;
  std::cerr << "chat_view bench: a wait ran out" << std::endl;
  return false;
}


struct Levels final : html::ILevelNames {
  std::u16string UserLevelName(int) const override { return u"会员"; }
};

struct ShowIds final : html::IChatDisplayOptions {
  bool PublicChatShowID() const override { return true; }
  bool PrivateChatShowID() const override { return true; }
};

// Formatter-made public lines: two user links and a level picture each.
std::vector<std::u16string> MakeLines(const std::filesystem::path& pictures) {
  static html::THtmlFormat fmt;
  html::ImageFolders folders;
  folders.level = folders.tip = folders.gift = folders.seal = folders.emotion = pictures;
  fmt.SetImgPath(folders);
  fmt.SetUserManager(std::make_shared<Levels>());
  fmt.SetUserConfigManager(std::make_shared<ShowIds>());
  common::TUserInRoomInfo a{}, b{};
  a.UserID = 2002;
  a.NickName = u"股友甲";
  a.UserLevel.set_raw(5);
  b.UserID = 3003;
  b.NickName = u"股友乙";
  b.UserLevel.set_raw(6);
  common::TSysFontStyle font{};
  font.FontName = u"宋体";
  font.FontSize = 10;
  std::vector<std::u16string> lines;
  lines.reserve(kLines);
  for (int i = 0; i < kLines; ++i) {
    const std::u16string text = u"大盘今天怎么看？第" + QString::number(i).toStdU16String() + u"条";
    lines.push_back(fmt.FormatPublicChat(&a, &b, html::SafeHtml::FromEscaped(text), font, 1).str());
    if (lines.back().empty()) {
      std::cerr << "chat_view bench: the formatter made an empty line" << std::endl;
      std::exit(1);
    }
  }
  return lines;
}

// Waits until the page applied everything queued so far (a read answers
// after the operations before it) and answers the number of line elements.
int WaitApplied(ChatView& view) {
  int n = -1;
  view.ReadLines([&](const QStringList& l) { n = static_cast<int>(l.size()); });
  Spin([&] { return n >= 0; }, 180000);
  return n;
}

QTemporaryDir& PictureDir() {
  static QTemporaryDir dir;
  static bool made = [] {
    QFile f(dir.path() + "/5.gif");
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="));
    return true;
  }();
  (void)made;
  return dir;
}

void Formatted(benchmark::State& state) {
  const auto lines = MakeLines(PictureDir().path().toStdString());
  client::room::SetChatPicturePolicy({{PictureDir().path().toStdString()}, {}});
  for (auto _ : state) {
    ChatView view;
    view.resize(800, 600);
    view.show();
    Spin([&] { return view.document_loaded(); }, 60000);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLines; i += kPerTurn) {
      for (int k = i; k < i + kPerTurn; ++k) view.AppendHtml(lines[static_cast<size_t>(k)]);
      QCoreApplication::processEvents();
    }
    const int elements = WaitApplied(view);
    const double seconds = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = kLines / seconds;
    state.counters["line_elements"] = elements;
    state.counters["longest_queue"] = static_cast<double>(view.longest_queue());
    state.counters["script_calls"] = static_cast<double>(view.flushes());
  }
}

void FromWorker(benchmark::State& state) {
  const auto lines = MakeLines(PictureDir().path().toStdString());
  for (auto _ : state) {
    QWidget hall;
    client::room::RoomWindow room(&hall);
    room.SetInterface(nullptr);
    room.resize(1050, 700);
    room.show();
    ChatView& view = *room.public_view();
    Spin([&] { return view.document_loaded(); }, 60000);
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> sent{false};
    std::thread worker([&] {
      for (const auto& line : lines) room.sink().AddInfoToView(line.c_str(), 2);
      sent = true;
    });
    Spin([&] { return sent.load(); }, 120000);
    worker.join();
    const int elements = WaitApplied(view);
    const double seconds = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = kLines / seconds;
    state.counters["longest_queue"] = static_cast<double>(view.longest_queue());
    state.counters["line_elements"] = elements;
  }
}

void Memory(benchmark::State& state) {
  const auto lines = MakeLines(PictureDir().path().toStdString());
  for (auto _ : state) {
    ChatView view;
    view.resize(800, 600);
    view.show();
    Spin([&] { return view.document_loaded(); }, 60000);
    for (int i = 0; i < 1000; ++i) view.AppendHtml(lines[static_cast<size_t>(i)]);
    WaitApplied(view);
    const long after_1k = TreeRssKb();
    for (int i = 1000; i < kLines; ++i) {
      view.AppendHtml(lines[static_cast<size_t>(i)]);
      if (i % kPerTurn == 0) QCoreApplication::processEvents();
    }
    WaitApplied(view);
    const long after_10k = TreeRssKb();
    state.SetIterationTime(1);
    state.counters["tree_MB_1k"] = after_1k / 1024.0;
    state.counters["tree_MB_10k"] = after_10k / 1024.0;
    state.counters["growth_pct"] = 100.0 * (after_10k - after_1k) / after_1k;
  }
}

// A child run: four views with 100 lines each, then the tree's memory.
int FourViewsChild() {
  const auto lines = MakeLines(PictureDir().path().toStdString());
  std::vector<std::unique_ptr<ChatView>> views;
  for (int v = 0; v < 4; ++v) {
    views.push_back(std::make_unique<ChatView>());
    views.back()->resize(400, 300);
    views.back()->show();
  }
  for (auto& view : views) {
    Spin([&] { return view->document_loaded(); }, 60000);
    for (int i = 0; i < 100; ++i) view->AppendHtml(lines[static_cast<size_t>(i)]);
  }
  for (auto& view : views) WaitApplied(*view);
  std::cout << "tree_kb " << TreeRssKb() << std::endl;
  return 0;
}

void FourViews(benchmark::State& state) {
  const bool per_site = state.range(0) != 0;
  for (auto _ : state) {
    const QString out = benchsupport::RunChild({"--four-views-child"}, per_site, 180000);
    const qsizetype at = out.indexOf("tree_kb ");
    const long kb = at < 0 ? 0 : out.mid(at + 8).trimmed().toLong();
    state.SetIterationTime(1);
    state.counters["tree_MB"] = kb / 1024.0;
  }
}

BENCHMARK(Formatted)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromWorker)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Memory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FourViews)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc > 1 && std::strcmp(argv[1], "--four-views-child") == 0;
  if (!child) {
    // The other measurements run with one renderer for the views, as the program does.
    client::room::AddChromiumFlag("--process-per-site");
  }
  client::room::registerChatViewScheme();
  QApplication app(argc, argv);
  platform::qt::QtDispatcher dispatcher;
  if (child) return FourViewsChild();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
