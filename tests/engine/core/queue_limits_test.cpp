// The receive queue's bounds: each source's share in bodies and bytes, the
// flood event and what the engine does on it (one engine-log line; the IM
// connection dropped as lost; datagrams only dropped), the bounded burst
// while a backlog lasts, the pool giving blocks back afterwards, and the
// settings of the caps.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EngineLog.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/engine/core/EngineFixture.h"

namespace engine::testing {
namespace {

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Bodies of CMD_SYSTEM_MSG (id 1) carrying a number, handled by a recorder.
class QueueTest : public EngineTest {
 protected:
  explicit QueueTest(const std::function<void(HandlerOptions&)>& tune = {})
      : EngineTest(false, 1, tune), saved_(platform::settings()) {
    platform::replace_settings(saved_->with("Paths", "ProgramFolder", log_dir_.path().string()));
    EXPECT_TRUE(handler().SetHandler(1, [this](std::span<const uint8_t> b) { seen.push_back(u32_at({b.begin(), b.end()}, 4)); }));
  }
  ~QueueTest() override { platform::replace_settings(*saved_); }

  static std::vector<uint8_t> numbered(uint32_t n, size_t size = 8) {
    std::vector<uint8_t> b = body(1, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                      static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
    b.resize(std::max(size, b.size()), 0);
    return b;
  }
  // A whole IM packet around a body, as the hall hands it in.
  void from_im(const std::vector<uint8_t>& b) {
    const auto p = packet(b, 1, static_cast<uint32_t>(b.size()));
    engine->AddMessageToList(p.data(), static_cast<uint16_t>(p.size()));
  }
  std::string engine_log() {
    std::ifstream in(engine_log_path(clock, log_dir_.path()));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<uint32_t> seen;

 private:
  testing_support::TempDir log_dir_;
  std::shared_ptr<const platform::Settings> saved_;
};

// ---------------------------------------------------------------- the pace

// Ordinary traffic keeps one body a tick; a queue longer than the backlog
// mark is taken in bursts of the burst size, never more.
TEST_F(QueueTest, OneBodyATickUntilABacklogThenBoundedBursts) {
  struct Row {
    size_t queued;
    size_t first_tick;  // bodies the next tick handles
  };
  const Row rows[] = {{1, 1}, {3, 1}, {50, 1}, {51, 50}, {1000, 50}};
  uint32_t n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.queued);
    seen.clear();
    for (size_t i = 0; i < row.queued; ++i) ASSERT_TRUE(handler().AddMessageToList(numbered(++n)));
    ticks(1);
    EXPECT_EQ(seen.size(), row.first_tick);
    handler().ClearMessageList();
  }
  // A backlog of 1000 is gone after 19 bursts and then 50 single ticks, in
  // arrival order.
  seen.clear();
  for (uint32_t i = 0; i < 1000; ++i) handler().AddMessageToList(numbered(i));
  ticks(19);
  EXPECT_EQ(handler().queued(), 50u);
  ticks(50);
  EXPECT_EQ(handler().queued(), 0u);
  ASSERT_EQ(seen.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
}

TEST_F(QueueTest, ThePoolGivesTheBurstsBlocksBackOnceTheQueueIsEmpty) {
  const int32_t idle = handler().pool_length();
  for (uint32_t i = 0; i < 4000; ++i) handler().AddMessageToList(numbered(i));
  EXPECT_GE(handler().pool_length(), 4000);
  while (handler().queued() > 0) ticks(1);
  EXPECT_LE(handler().pool_length(), std::max(idle, HandlerOptions{}.pool_high_water_blocks));
  // The pool still serves.
  ASSERT_TRUE(handler().AddMessageToList(numbered(7)));
  seen.clear();
  ticks(1);
  EXPECT_EQ(seen, std::vector<uint32_t>{7});
}

// ---------------------------------------------------------------- shares and floods

class SmallShares : public QueueTest {
 protected:
  SmallShares()
      : QueueTest([](HandlerOptions& o) {
          o.max_queued_bodies = 10;
          o.max_queued_bytes = 200;
        }) {}
};

TEST_F(SmallShares, EachSourceHasItsOwnShareInBodiesAndBytes) {
  // Ten small room bodies fill the room's share by count.
  for (uint32_t i = 0; i < 10; ++i) EXPECT_TRUE(handler().AddMessageToList(numbered(i), BodySource::kRoom));
  EXPECT_FALSE(handler().AddMessageToList(numbered(10), BodySource::kRoom));
  // The other sources still go in: two IM bodies of 100 bytes fill the IM's
  // share by bytes.
  EXPECT_TRUE(handler().AddMessageToList(numbered(20, 100), BodySource::kIM));
  EXPECT_TRUE(handler().AddMessageToList(numbered(21, 100), BodySource::kIM));
  EXPECT_FALSE(handler().AddMessageToList(numbered(22, 4), BodySource::kIM));
  EXPECT_TRUE(handler().AddMessageToList(numbered(30), BodySource::kDatagram));
  EXPECT_EQ(handler().queued(), 13u);
  // Emptying the queue (a reconnection, a logout) ends a flood as well.
  handler().ClearMessageList();
  EXPECT_TRUE(handler().AddMessageToList(numbered(40), BodySource::kRoom));
}

TEST_F(SmallShares, TheFloodEventComesOnceATickWithTheRefusedCount) {
  std::vector<std::pair<BodySource, uint64_t>> floods;
  handler().SetOnFlood([&](BodySource s, uint64_t refused) { floods.emplace_back(s, refused); });
  for (uint32_t i = 0; i < 25; ++i) handler().AddMessageToList(numbered(i), BodySource::kDatagram);
  // Refused while the flood is reported, though a body went meanwhile.
  ticks(1);
  ASSERT_EQ(floods.size(), 1u);
  EXPECT_EQ(floods[0].first, BodySource::kDatagram);
  EXPECT_EQ(floods[0].second, 15u);
  // After the event the source is taken again, up to its share.
  EXPECT_TRUE(handler().AddMessageToList(numbered(99), BodySource::kDatagram));
  ticks(1);
  EXPECT_EQ(floods.size(), 1u);
}

TEST_F(SmallShares, AFloodingImConnectionIsDroppedAsLostForTheHallToReconnect) {
  for (uint32_t i = 0; i < 100; ++i) from_im(numbered(i));
  EXPECT_EQ(handler().queued(), 10u);
  EXPECT_EQ(im->drops(), 0);
  ticks(1);
  EXPECT_EQ(im->drops(), 1);
  EXPECT_EQ(occurrences(engine_log(), "IM连接接收队列已满"), 1u) << engine_log();
  EXPECT_NE(engine_log().find("丢弃90条"), std::string::npos) << engine_log();
  // What was queued is still handled; the room connection was left alone.
  while (handler().queued() > 0) ticks(1);
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_TRUE(room->connects().empty());
  EXPECT_EQ(room->disconnects(), 0);
}

TEST_F(SmallShares, FloodingDatagramsAreOnlyDropped) {
  for (uint32_t i = 0; i < 30; ++i) handler().AddMessageToList(numbered(i), BodySource::kDatagram);
  ticks(1);
  EXPECT_EQ(occurrences(engine_log(), "UDP消息接收队列已满"), 1u) << engine_log();
  EXPECT_EQ(im->drops(), 0);
  EXPECT_TRUE(room->connects().empty());
}

// ---------------------------------------------------------------- settings

TEST(QueueSettings, CapsComeFromTheEngineSectionWithinBounds) {
  const auto saved = platform::settings();
  struct Row {
    const char* bodies;
    const char* bytes;
    size_t want_bodies;
    size_t want_bytes;
  };
  const Row rows[] = {
      {nullptr, nullptr, 4096, 8388608},
      {"100", "65536", 100, 65536},
      {"0", "1023", 4096, 8388608},            // below the bounds
      {"1000001", "1073741825", 4096, 8388608},  // above them
      {"many", "", 4096, 8388608},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bodies ? row.bodies : "(none)");
    platform::Settings s = *saved;
    if (row.bodies) s = s.with("Engine", "QueueMaxBodies", row.bodies);
    if (row.bytes) s = s.with("Engine", "QueueMaxBytes", row.bytes);
    platform::replace_settings(s);
    const HandlerOptions o = HandlerOptions::from_settings();
    EXPECT_EQ(o.max_queued_bodies, row.want_bodies);
    EXPECT_EQ(o.max_queued_bytes, row.want_bytes);
  }
  platform::replace_settings(*saved);
}

}  // namespace
}  // namespace engine::testing
