// The event-loop wait of the UI tests: it answers whether the condition was
// seen, also when the condition held only for a moment (a level bar that the
// next picture clears) and no longer holds at the wait's last look.
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <ostream>
#include <string>

namespace {

struct Case {
  const char* name;
  int true_from;  // the first call of the condition that answers true (0: none)
  bool moment;    // true at that call only, false after it
  bool seen;
  int calls;      // how many times the condition is asked
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every case that is met ends as the condition answers, long before this;
// the one that never holds waits kNeverMs and is asked at least twice.
constexpr int kLongMs = 60000;
constexpr int kNeverMs = 50;

constexpr Case kCases[] = {
    {"FirstLook", 1, true, true, 1},
    // Seen at a poll, then the last look after the loop.
    {"OnePollOnly", 3, true, true, 4},
    {"FromAPollOn", 3, false, true, 4},
    {"Never", 0, false, false, -1},
};

class EventLoopWait : public ::testing::TestWithParam<Case> {};

TEST_P(EventLoopWait, AnswersWhetherTheConditionWasSeen) {
  const Case c = GetParam();
  int calls = 0;
  const auto condition = [&] {
    ++calls;
    if (c.true_from == 0) return false;
    return c.moment ? calls == c.true_from : calls >= c.true_from;
  };
  const bool seen = testsupport::WaitServingEvents(condition, c.true_from == 0 ? kNeverMs : kLongMs);
  EXPECT_EQ(seen, c.seen);
  if (c.calls >= 0) {
    EXPECT_EQ(calls, c.calls);
  } else {
    EXPECT_GE(calls, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Conditions, EventLoopWait, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
