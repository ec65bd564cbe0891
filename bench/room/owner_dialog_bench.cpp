// The room owner's dialog with a long manager list, offscreen, shown:
//   Parse       the lookup's JSON body into entries (the lookup worker's
//               share, never the window's);
//   LoadShow    the window thread's share: the entries loaded (each id once)
//               into the dialog's rows, its captions set, the events this
//               caused processed (layout and paint included);
//   RowClick    one row's check toggled by a press on it, events processed.
// At 80,000 and 320,000 managers (the lookup accepts up to 16 MB; 320,000 is
// about 16 MB of JSON). The goal for LoadShow is 100 ms at 320,000.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTest>
#include <string>
#include <vector>

#include "client/room/admin/AdminLookups.h"
#include "client/room/admin/RoomOwnerDialog.h"

namespace {

using client::room::admin::AdminLookupPort;
using client::room::admin::OwnerEntry;
using client::room::admin::ParseOwnerEntries;
using client::room::admin::RoomOwnerDialog;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_owner_dialog";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

// The service's answer: `count` managers (a few named twice) and two vice
// owners.
std::string Body(size_t count) {
  std::string body = "[";
  body.reserve(count * 56 + 128);
  for (size_t i = 0; i < count; ++i) {
    const size_t id = 100000 + (i % 1000 == 999 ? i - 1 : i);
    body += std::string(i ? "," : "") + R"({"Type":12,"UserName":"管理员)" + std::to_string(i) + R"(","UserID":)" +
            std::to_string(id) + "}";
  }
  return body + R"(,{"Type":3,"UserName":"副室甲","UserID":8201},{"Type":3,"UserName":"副室乙","UserID":8202}])";
}

// Answers the manager lookup at once with entries parsed beforehand.
class ReadyLookups final : public AdminLookupPort {
 public:
  void Address(Kind, std::u16string, std::function<void(std::u16string)>) override {}
  void RelayRooms(uint32_t, std::function<void(std::vector<common::TLiveTransRoomInfo>)>) override {}
  void RelayRoom(uint32_t, std::function<void(std::optional<common::TGetTransRoomInfo>)>) override {}
  void Managers(uint32_t, std::function<void(std::vector<OwnerEntry>)> done) override { done(entries); }
  void Cancel(Kind) override {}
  std::vector<OwnerEntry> entries;
};

void Parse(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto entries = ParseOwnerEntries(body);
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}

void LoadShow(benchmark::State& state) {
  EnsureApplication();
  ReadyLookups lookups;
  lookups.entries = ParseOwnerEntries(Body(static_cast<size_t>(state.range(0))));
  RoomOwnerDialog dialog(&lookups);
  dialog.show();
  (void)QTest::qWaitForWindowExposed(&dialog);
  for (auto _ : state) {
    dialog.InitRoomMng(7001);
    QApplication::processEvents();
    benchmark::DoNotOptimize(dialog.lvRoomMng()->model()->rowCount());
  }
}

void RowClick(benchmark::State& state) {
  EnsureApplication();
  ReadyLookups lookups;
  lookups.entries = ParseOwnerEntries(Body(static_cast<size_t>(state.range(0))));
  RoomOwnerDialog dialog(&lookups);
  dialog.InitRoomMng(7001);
  dialog.show();
  (void)QTest::qWaitForWindowExposed(&dialog);
  QListView* list = dialog.lvRoomMng();
  const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
  for (auto _ : state) {
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
}

BENCHMARK(Parse)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadShow)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);
BENCHMARK(RowClick)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);

}  // namespace
