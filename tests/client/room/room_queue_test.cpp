// Where fragments go, and the gift-line queue: lines queued on engine
// threads are shown once each, in order, by drains on the room's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/room/InfoRouting.h"
#include "client/room/RoomController.h"
#include "client/room/RoomSinkAdapter.h"
#include "platform/FakeUiThread.h"
#include "tests/client/room/RecordingPorts.h"

namespace client::room {
namespace {

using testing::RecordingPorts;

TEST(InfoRouting, EachKindGoesToItsViews) {
  struct Row {
    uint8_t kind;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {2, {"public.append(k)"}},
      {7, {"horn.append(k)"}},
      {18, {"public.append(k)"}},
      {26, {"private.append(k)", "tome.append(k)"}},
      {1, {"private.append(k)"}},
      {0, {}},
      {27, {}},
      {128, {}},
      {255, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    RecordingPorts ports;
    GiftLineQueue queue;
    RoomController room(nullptr, ports.ports(), queue, nullptr);
    room.On(AddInfoToViewMsg{u"k", row.kind});
    EXPECT_EQ(ports.log.calls(), row.calls);
  }
  // Every kind from 1 to 26 is shown somewhere, none above.
  for (int kind = 1; kind <= 255; ++kind) {
    // The loop counts in int and converts here: a uint8_t counter would wrap from 255 to 0 and the
    // loop would never end.
    EXPECT_EQ(RouteInfo(static_cast<uint8_t>(kind)) != kNoView, kind <= 26) << kind;
  }
}

// A public view that queues one more line the first time it is written to,
// as the engine thread would while the drain runs.
TEST(GiftQueue, ALineQueuedDuringADrainIsShownByIt) {
  RecordingPorts ports;
  GiftLineQueue queue;
  struct Injecting final : IChatViewPort {
    GiftLineQueue* queue;
    std::vector<std::u16string> lines;
    // Starts as true, so the EXPECT_FALSE below also proves that the nested Enqueue ran.
    bool post_asked = true;
    void AppendHtml(std::u16string_view html) override {
      lines.emplace_back(html);
      // Only the first line adds another; doing so for every line would keep the drain running for
      // ever. Enqueue returns false while a drain is running, since that drain will take the line,
      // and true when a drain has to be posted.
      if (lines.size() == 1) post_asked = queue->Enqueue(u"late");
    }
    void ClearView() override {}
  } view;
  view.queue = &queue;
  struct Centre final : ChatCentre {
    IChatViewPort* v;
    IChatViewPort& PublicView() override { return *v; }
    IChatViewPort& PrivateView() override { return *v; }
    IChatViewPort& ToMeView() override { return *v; }
    void ClearView() override {}
  } centre;
  centre.v = &view;
  RoomPorts p = ports.ports();
  p.chat_centre = &centre;
  RoomController drained(nullptr, p, queue, nullptr);

  EXPECT_TRUE(queue.Enqueue(u"first"));
  EXPECT_TRUE(queue.Enqueue(u""));  // empty lines are skipped
  EXPECT_TRUE(queue.Enqueue(u"second"));
  // One drain shows first and second, skips the empty line between them and goes on until the
  // queue is empty, so late comes third.
  drained.On(DisplayGiftMsg{});
  EXPECT_FALSE(view.post_asked);  // the running drain took it
  EXPECT_EQ(view.lines, (std::vector<std::u16string>{u"first", u"second", u"late"}));
  EXPECT_FALSE(queue.processing());
  // A drain that finds nothing does nothing.
  drained.On(DisplayGiftMsg{});
  EXPECT_EQ(view.lines.size(), 3u);
}

// Wraps the DisplayGift handler to count it.
struct DrainCounter final : IRoomHandlers {
  // Must be set before the first message arrives, because every On passes through forward, which
  // calls the room.
  RoomController* room = nullptr;
  // Incremented on the UI thread and read on the test's thread, hence atomic.
  std::atomic<int> drains{0};
#define CHAMBERLY_ROOM_FORWARD(Name)     \
  void On(const Name##Msg& m) override { \
    forward(m);                          \
  }
  CHAMBERLY_ROOM_MESSAGES(CHAMBERLY_ROOM_FORWARD)
#undef CHAMBERLY_ROOM_FORWARD
  template <class M>
  void forward(const M& m) {
    if constexpr (std::is_same_v<M, DisplayGiftMsg>) drains.fetch_add(1);
    room->On(m);
  }
};

TEST(GiftQueue, TwoProducersLinesAreEachShownOnceInProducerOrder) {
  constexpr int kPerProducer = 10000;
  constexpr int kBursts = 10;
  platform::FakeUiThread ui;
  RecordingPorts ports;
  GiftLineQueue queue;
  RoomController room(nullptr, ports.ports(), queue, nullptr);
  DrainCounter counter;
  counter.room = &room;
  RoomSinkAdapter adapter({&counter, &queue, nullptr, nullptr, nullptr});
  platform::MessageTarget target(ui.dispatcher(),
                                 [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  adapter.set_target(target.handle());

  for (int burst = 0; burst < kBursts; ++burst) {
    const int drains_before = counter.drains.load();
    auto produce = [&](int producer) {
      for (int i = 0; i < kPerProducer / kBursts; ++i) {
        // The numbers run on from burst to burst: kPerProducer / kBursts is 1000, so burst 3 with
        // i = 5 gives 3005, and producer 1 sends 1:3005. The literal 1000 must change together
        // with the two constants.
        const std::string text = std::to_string(producer) + ":" + std::to_string(burst * 1000 + i);
        const std::u16string line(text.begin(), text.end());
        // The string dies at the end of each round, possibly before a drain shows it, so the queue
        // needs its own copy of the text.
        adapter.DisplaySendGift(line.c_str());
      }
    };
    std::thread a(produce, 0), b(produce, 1);
    a.join();
    b.join();
    ui.run([] {});  // runs after the drains posted so far
    // One drain may take many lines, so the number of drains is not fixed, but a burst that starts
    // on an idle queue must cause at least one.
    EXPECT_GT(counter.drains.load(), drains_before) << "burst " << burst;
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.processing());
  }

  std::map<int, int> next = {{0, 0}, {1, 0}};
  ASSERT_EQ(ports.public_view.lines.size(), 2u * kPerProducer);
  for (const auto& line : ports.public_view.lines) {
    const std::string text(line.begin(), line.end());
    const int producer = std::stoi(text.substr(0, 1));
    const int n = std::stoi(text.substr(2));
    // A lost, repeated or swapped line of one producer breaks its count here, while the way the
    // two producers interleave is left open.
    ASSERT_EQ(n, next[producer]) << text;
    ++next[producer];
  }
  EXPECT_EQ(next[0], kPerProducer);
  EXPECT_EQ(next[1], kPerProducer);
}

}  // namespace
}  // namespace client::room
