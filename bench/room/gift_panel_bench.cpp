// The gift panel with a catalogue of 500 gifts (125 a group, 54 x 54
// pictures), offscreen, shown: one tab switch (the view refilled with its
// group) with the events it caused processed, layout and paint included.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTabBar>
#include <memory>

#include "client/room/gifts/GiftPanel.h"
#include "client/widgets/PictureList.h"

namespace {

constexpr int kGifts = 500;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_gift_panel";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

void BM_TabSwitch500Gifts(benchmark::State& state) {
  EnsureApplication();
  auto gifts = std::make_shared<client::room::GiftCatalogue>();
  client::PictureList pictures(QSize(54, 54));
  for (int i = 0; i < kGifts; ++i) {
    common::TGiftInfo g;
    g.GiftID = 1000 + i;
    g.GroupID = 1 + i % 4;
    g.GiftName = u"礼物";
    g.Price = 100 + i;
    gifts->push_back(g);
    QImage picture(54, 54, QImage::Format_ARGB32);
    picture.fill(QColor::fromHsv(i % 360, 200, 220));
    picture.setPixel(0, 0, qRgb(255, 255, 255));  // the masked corner
    pictures.AddStretched(picture);
  }
  client::room::GiftPanel panel;
  panel.resize(240, 260);
  panel.InitGive(1001, u"我", QString(), gifts, &pictures);
  panel.show();
  QApplication::processEvents();
  int tab = 0;
  for (auto _ : state) {
    tab = (tab + 1) % 4;
    panel.tabs()->setCurrentIndex(tab);
    panel.view()->viewport()->repaint();
    QApplication::processEvents();
  }
  state.counters["icons"] = static_cast<double>(panel.view()->model()->rowCount());
}
BENCHMARK(BM_TabSwitch500Gifts)->Unit(benchmark::kMillisecond);

}  // namespace
