// The engine's threads: run under ThreadSanitizer (the tsan preset).

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "tests/engine/core/EngineFixture.h"

namespace engine::testing {
namespace {

// An engine whose dispatch thread runs by itself, fast.
class LiveEngineTest : public EngineTest {
 protected:
  LiveEngineTest() : EngineTest(/*autostart=*/true) {}

  // Installs a handler for CMD_SYSTEM_MSG bodies.
  void on_body(std::function<void(std::span<const uint8_t>)> fn) {
    ASSERT_TRUE(handler().SetHandler(1, std::move(fn)));
  }
  void send_body(uint8_t tag = 0) { handler().AddMessageToList(body(1, {tag})); }
};

TEST_F(LiveEngineTest, SinksRunOnTheDispatchThread) {
  auto context = engine->context();
  on_body([context](auto) { context->hall_sink.call([](IClientHallViewSink& s) { s.ShowSysteMsg(u"hi"); }); });
  send_body();
  ASSERT_TRUE(hall->record.wait_for("ShowSysteMsg"));
  EXPECT_EQ(hall->record.named("ShowSysteMsg")[0].thread, handler().dispatch_thread_id());
  EXPECT_NE(handler().dispatch_thread_id(), std::this_thread::get_id());
}

TEST(EngineStopTest, TearDownDoesNotWaitForTheNextTick) {
  EngineOptions options;
  options.handler.tick_period = std::chrono::hours(1);
  options.load_udp = false;
  options.make_room_socket = [] { return platform::RefPtr<IClientSocket>(FakeSocket::create()); };
  auto engine = ClientEngine::create(std::move(options));
  // The loop sleeps an hour between ticks; a stop that waited for it would
  // hang this test.
  engine->SetSinkNil();
  EXPECT_EQ(engine->handler(), nullptr);
}

TEST_F(LiveEngineTest, TearDownOnTheUiThreadWhileDispatchWaitsForIt) {
  platform::FakeUiThread ui;
  std::atomic<int> served{0};
  platform::MessageTarget* target = nullptr;
  ui.run([&] { target = new platform::MessageTarget(ui.dispatcher(), [&](uint32_t, uintptr_t, intptr_t) {
                 ++served;
                 return intptr_t{1};
               }); });
  const platform::WindowHandle window = target->handle();
  std::latch in_sink(1);
  // The sink forwards to the window synchronously, as the room window does.
  hall->record.set_hook([&](const SinkCall&) {
    in_sink.count_down();
    platform::SendMessage(window, platform::WM_USER, 0, 0);
  });
  auto context = engine->context();
  on_body([context](auto) { context->hall_sink.call([](IClientHallViewSink& s) { s.ShowSysteMsg(u"x"); }); });
  ui.run([&] {
    send_body();
    in_sink.wait();      // dispatch is now blocked sending to this very thread
    engine->SetSinkNil();  // joins it while serving that send
  });
  EXPECT_EQ(served.load(), 1);
  EXPECT_EQ(engine->handler(), nullptr);
  ui.run([&] { delete target; });
}

TEST_F(LiveEngineTest, ASinkMayCallBackIntoTheEngine) {
  // The hook may still be running its last round when the waits below
  // return: it keeps its own counter, never one on this test's stack.
  auto rounds = std::make_shared<std::atomic<int>>(0);
  auto* e = engine.get();
  hall->record.set_hook([rounds, e](const SinkCall&) {
    // Getters, sends and queueing from inside a callback on the dispatch thread.
    (void)e->GetMyInHallInfo();
    (void)e->GetMyInRoomInfo();
    e->SendRoomPack(body(50));
    if (++*rounds < 5) e->handler()->AddMessageToList(body(1));
  });
  auto context = engine->context();
  on_body([context](auto) { context->hall_sink.call([](IClientHallViewSink& s) { s.ShowSysteMsg(u"x"); }); });
  send_body();
  ASSERT_TRUE(hall->record.wait_for("ShowSysteMsg", 5));
  EXPECT_TRUE(room->wait_sent(5));
}

// A sink that ends the engine on the dispatch thread, as a hall that closes
// on a failed room entry may: the loop it runs in must outlive the call, and
// the loop's own last steps (the rest of the tick, the block in hand) must
// run on a live handler. Each row: where the sink is called from, and how
// it ends the engine (SetSinkNil, or that and the last release).
struct EndFromSinkRow {
  const char* name;
  const char* sink_call;  // the hall call that ends the engine
  bool release_last;      // the sink also drops the last engine reference
};

class EndFromSinkTest : public LiveEngineTest, public ::testing::WithParamInterface<EndFromSinkRow> {};

TEST_P(EndFromSinkTest, TheLoopOutlivesTheSinkThatEndsTheEngine) {
  const EndFromSinkRow& row = GetParam();
  std::weak_ptr<MessageHandler> weak = engine->handler();
  // Only used before the sink runs: the test holds no reference of its own.
  MessageHandler* const raw = engine->handler().get();
  // 1: the handler was still alive when the sink returned from ending the
  // engine; 2: it was already gone.
  auto seen = std::make_shared<std::atomic<int>>(0);
  auto holder = std::make_shared<platform::RefPtr<ClientEngine>>(engine);
  if (row.release_last) engine = nullptr;
  const std::string call = row.sink_call;
  hall->record.set_hook([holder, weak, seen, call](const SinkCall& c) {
    if (c.name != call || !*holder) return;
    (*holder)->SetSinkNil();
    holder->reset();
    seen->store(weak.expired() ? 2 : 1);
  });
  auto context = holder->get()->context();
  if (call == "ShowSysteMsg") {
    ASSERT_TRUE(raw->SetHandler(1, [context](auto) {
      context->hall_sink.call([](IClientHallViewSink& s) { s.ShowSysteMsg(u"bye"); });
    }));
    // The second is still queued when the engine ends: it goes with the queue.
    raw->AddMessageToList(body(1, {0}));
    raw->AddMessageToList(body(1, {1}));
  } else {
    // The room-information request is about to time out.
    raw->with_state([](MessageHandler::RoomState& s) {
      s.room_info_getting = true;
      s.logining_tick = MessageHandler::kRoomInfoTimeoutTicks - 5;
    });
  }
  ASSERT_TRUE(hall->record.wait_for(call));
  MessageHandler::WaitForEndedLoops();
  EXPECT_EQ(seen->load(), 1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(hall->record.named(call).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EndFromSinkTest,
    ::testing::Values(EndFromSinkRow{"RoomInfoTimeOut", "RoomLoginFailed", false},
                      EndFromSinkRow{"DispatchedBody", "ShowSysteMsg", false},
                      EndFromSinkRow{"RoomInfoTimeOutLastRelease", "RoomLoginFailed", true},
                      EndFromSinkRow{"DispatchedBodyLastRelease", "ShowSysteMsg", true}),
    [](const ::testing::TestParamInfo<EndFromSinkRow>& info) { return std::string(info.param.name); });

TEST_F(LiveEngineTest, GettersSeeWholeRecordsWhileAHandlerWrites) {
  auto context = engine->context();
  std::atomic<bool> done{false};
  on_body([context, &done](std::span<const uint8_t> b) {
    if (b[4] == 0xFF) {
      done = true;
      return;
    }
    for (uint32_t i = 1; i <= 2000; ++i) {
      context->records.write([i](EngineRecords& r) {
        r.my_room.UserID = i;
        r.my_room.SessionID = i;
        r.base_room.RoomID = i;
      });
    }
  });
  send_body(1);
  send_body(0xFF);
  int reads = 0;
  while (!done) {
    const auto mine = engine->GetMyInRoomInfo();
    ASSERT_EQ(uint32_t{mine.UserID}, uint32_t{mine.SessionID});
    (void)engine->GetBaseRoomInfo();
    ++reads;
  }
  EXPECT_GT(reads, 0);
}

TEST_F(LiveEngineTest, ASinkSwappedDuringCallsIsNeverTorn) {
  auto other = RecordingHallSink::create();
  auto context = engine->context();
  std::atomic<int> handled{0};
  on_body([context, &handled](auto) {
    context->hall_sink.call([](IClientHallViewSink& s) { s.ShowSysteMsg(u"x"); });
    ++handled;
  });
  std::thread swapper([&] {
    for (int i = 0; i < 2000; ++i) {
      hall_slot.store(i % 2 == 0 ? platform::RefPtr<IClientHallViewSink>(other)
                                 : platform::RefPtr<IClientHallViewSink>(hall));
      if (i % 10 == 0) send_body();
    }
  });
  swapper.join();
  // Every body reached exactly one of the two sinks.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (handled.load() < 200 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_EQ(handled.load(), 200);
  EXPECT_EQ(hall->record.calls().size() + other->record.calls().size(), 200u);
}

}  // namespace
}  // namespace engine::testing
