// The chat input under load (offscreen):
//   Codec        decode and encode 10,000 units holding 500 tokens;
//   Filter       10,000 units against 1,000 filter words;
//   Paste        10,000 and 1,000,000 units pasted into an empty input;
//   GetTextEx    an input of 100 pictures between words;
//   Keystroke    one typed character into 10,000 units with 50 pictures;
//   Animations   the process CPU share while 50 different GIFs move in a
//                shown input for two seconds (counter cpu_percent).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/room/chat/ChatInput.h"
#include "client/room/chat/EmoticonCodec.h"
#include "client/room/chat/RichEditEx.h"
#include "tests/client/room/TestGif.h"

namespace {

using client::room::EmoticonCodec;
using client::room::RichEditEx;

// Makes the one QApplication that the widget benchmarks share. Each of them calls this before
// creating a widget; the object is never deleted, so later calls find it and return.
void EnsureApplication() {
  // QApplication refers to argc and argv for its whole life, so these must outlive this call.
  static int argc = 1;
  static char name[] = "bench_chat_input";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  // Qt reads the variable while the application is constructed, so it is set first; a platform
  // already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

// A folder of 50 two-frame GIFs, 1.gif … 50.gif.
const QString& GifFolder() {
  // Declared before folder, whose initialiser writes into it; the directory is removed when the
  // program exits.
  static QTemporaryDir dir;
  static const QString folder = [] {
    const QString path = dir.path() + "/";
    for (int i = 1; i <= 50; ++i) {
      client::room::testing::WriteTestGif((path + QString::number(i) + ".gif").toStdString(), 24, 24,
                                          {0x100000u * static_cast<uint32_t>(i), 0x00FF00});
    }
    return path;
  }();
  return folder;
}

// The token count only sets the spacing and must not be zero; the loop itself stops on length.
std::u16string TokenText(size_t units, int tokens) {
  std::u16string text;
  const size_t gap = units / static_cast<size_t>(tokens);
  for (int i = 0; text.size() < units; ++i) {
    // The gap is unsigned, so subtracting 8 from a smaller one would wrap to a huge count; one
    // filler unit is used instead.
    text.append(gap > 8 ? gap - 8 : 1, u'字');
    text += u"[" + std::u16string(1, char16_t(u'1' + i % 9)) + u".gif]";
  }
  // The last round may overshoot, and the callers' throughput figures count on the exact length.
  text.resize(units);
  return text;
}

void BM_Codec(benchmark::State& state) {
  const std::u16string text = TokenText(10000, 500);
  // Accepts every name without touching the disk, which keeps file access out of the timing.
  const auto exists = [](const std::u16string&) { return true; };
  for (auto _ : state) {
    const auto items = EmoticonCodec::Decode(text, u"emo/", exists);
    benchmark::DoNotOptimize(EmoticonCodec::Encode(items));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Codec);

void BM_Filter(benchmark::State& state) {
  std::vector<std::u16string> words;
  for (int i = 0; i < 1000; ++i) words.push_back(u"词" + std::u16string(1, char16_t(0x4E00 + i)));
  std::u16string text;
  // Cycles through U+4E00 to U+59B7. The first character of each word, U+8BCD, lies outside that
  // range, so nothing matches and the whole text is searched.
  for (int i = 0; text.size() < 10000; ++i) text += std::u16string(1, char16_t(0x4E00 + i % 3000));
  for (auto _ : state) benchmark::DoNotOptimize(client::room::FilterWords(text, words));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Filter);

void BM_Paste(benchmark::State& state) {
  EnsureApplication();
  const QString text(static_cast<qsizetype>(state.range(0)), u'字');
  for (auto _ : state) {
    // A fresh input and clipboard are prepared off the clock, so each paste starts from empty.
    state.PauseTiming();
    RichEditEx edit;
    // The clipboard takes ownership in setMimeData, hence a new object each time and no delete.
    auto* data = new QMimeData;
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
    state.ResumeTiming();
    edit.paste();
    benchmark::DoNotOptimize(edit.Length());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Paste)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GetTextEx(benchmark::State& state) {
  EnsureApplication();
  RichEditEx edit;
  edit.SetFilePath(GifFolder());
  QString text;
  for (int i = 0; i < 100; ++i) text += QStringLiteral("word %1 [%2.gif] ").arg(i).arg(i % 50 + 1);
  edit.SetTextEx(text);
  // Without its pictures the input would time plain text, so a wrong count ends the run before the
  // loop.
  if (edit.GetOleCount() != 100) state.SkipWithError("pictures missing");
  for (auto _ : state) benchmark::DoNotOptimize(edit.GetTextEx());
}
BENCHMARK(BM_GetTextEx)->Unit(benchmark::kMicrosecond);

void BM_Keystroke(benchmark::State& state) {
  EnsureApplication();
  RichEditEx edit;
  edit.SetFilePath(GifFolder());
  QString text;
  // 199 characters and one picture make 200 positions, and 50 rounds make 10,000.
  for (int i = 0; i < 50; ++i) text += QString(199, u'字') + QStringLiteral("[%1.gif]").arg(i + 1);
  edit.SetTextEx(text);
  edit.show();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // Nothing removes the typed letters, so the text grows by one with each iteration. Processing
  // events puts the pending layout and paint into the time.
  for (auto _ : state) {
    QApplication::sendEvent(&edit, &key);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

void BM_Animations(benchmark::State& state) {
  EnsureApplication();
  RichEditEx edit;
  edit.SetFilePath(GifFolder());
  QString text;
  for (int i = 1; i <= 50; ++i) text += QStringLiteral("[%1.gif]").arg(i);
  edit.SetTextEx(text);
  edit.resize(600, 200);
  edit.show();
  double share = 0;
  for (auto _ : state) {
    const std::clock_t cpu = std::clock();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    // CPU time of all threads over wall time: 0.1 s of CPU in 2 s gives 5, and several busy
    // threads can pass 100.
    share = 100.0 * (double(std::clock() - cpu) / CLOCKS_PER_SEC) / (double(wall.elapsed()) / 1000.0);
  }
  state.counters["cpu_percent"] = share;
}
// One iteration is enough: its length is fixed by the timer, and the result is the counter.
BENCHMARK(BM_Animations)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
