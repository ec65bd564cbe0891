// The send queue of one connection, with a writer that never finishes its
// writes unless told: one send in flight, then the line fills up.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "engine/transport/Profile.h"
#include "engine/transport/SendQueue.h"

namespace transport {
namespace {

class FakeWriter final : public SendQueue::Writer {
 public:
  void start_write(std::span<const uint8_t> bytes) override {
    started.emplace_back(bytes.begin(), bytes.end());
  }
  void close_for_overflow() override { ++closes; }
  std::vector<std::vector<uint8_t>> started;
  int closes = 0;
};

struct Case {
  const char* name;
  Profile profile;
  size_t expected_limit;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SendQueueLimit : public ::testing::TestWithParam<Case> {};

TEST_P(SendQueueLimit, OneInFlightPlusLimitWaitingThenTheNextCloses) {
  const Case& k = GetParam();
  ASSERT_EQ(k.profile.send_queue_limit, k.expected_limit);
  FakeWriter writer;
  SendQueue queue(k.profile.send_queue_limit, writer);
  EXPECT_TRUE(queue.send({0}));  // goes out at once
  EXPECT_EQ(writer.started.size(), 1u);
  for (size_t i = 1; i <= k.expected_limit; ++i) EXPECT_TRUE(queue.send({static_cast<uint8_t>(i)}));
  EXPECT_EQ(queue.waiting(), k.expected_limit);
  EXPECT_EQ(writer.started.size(), 1u);  // the rest wait behind the one in flight
  EXPECT_EQ(writer.closes, 0);
  EXPECT_FALSE(queue.send({0xFF}));
  EXPECT_EQ(writer.closes, 1);
  EXPECT_FALSE(queue.in_flight());
}

TEST_P(SendQueueLimit, FinishedWritesMakeRoomInOrder) {
  const Case& k = GetParam();
  FakeWriter writer;
  SendQueue queue(k.profile.send_queue_limit, writer);
  for (size_t i = 0; i <= k.expected_limit; ++i) ASSERT_TRUE(queue.send({static_cast<uint8_t>(i)}));
  queue.written();  // the first is out; the second starts, one place is free
  EXPECT_TRUE(queue.send({0xEE}));
  EXPECT_EQ(writer.closes, 0);
  while (queue.in_flight()) queue.written();
  ASSERT_EQ(writer.started.size(), k.expected_limit + 2);
  for (size_t i = 0; i <= k.expected_limit; ++i) EXPECT_EQ(writer.started[i][0], static_cast<uint8_t>(i));
  EXPECT_EQ(writer.started.back()[0], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SendQueueLimit,
                         ::testing::Values(Case{"Client", kClientProfile, 10},
                                           Case{"Engine", kEngineProfile, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transport
