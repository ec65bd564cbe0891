/*
 * Checks the conversion between a day count held as a double and a millisecond time point, in both
 * directions. Day 0 is 30 December 1899, and the fraction is the time of day. Values outside the
 * years 1 to 9999, or not finite, must give an empty result.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace common;
using namespace std::chrono;

namespace {
DateTimeMs at(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return DateTimeMs{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min} + seconds{s} +
         milliseconds{ms};
}
}  // namespace

TEST(DateTime, KnownValuesBothWays) {
  struct Case {
    double value;
    DateTimeMs time;
  };
  // For -1.25 the whole part selects 29 December and 0.25 adds six hours; plain subtraction would
  // give 18:00 on the 28th.
  const Case cases[] = {
      {0.0, at(1899, 12, 30)},      {2.5, at(1900, 1, 1, 12)},      {1.0, at(1899, 12, 31)},
      {-1.25, at(1899, 12, 29, 6)},  // before the epoch the fraction still counts forwards
      {-2.0, at(1899, 12, 28)},     {45658.75, at(2025, 1, 1, 18)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto t = from_tdatetime(c.value);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.time);
    EXPECT_DOUBLE_EQ(to_tdatetime(c.time), c.value);
  }
}

TEST(DateTime, MillisecondsSurviveTheRoundTrip) {
  const DateTimeMs times[] = {at(2024, 2, 29, 23, 59, 59, 999), at(1970, 1, 1, 0, 0, 0, 1),
                              at(1899, 12, 29, 0, 0, 0, 1), at(9999, 12, 31, 23, 59, 59, 999), at(1, 1, 1)};
  for (const auto& t : times) {
    const auto back = from_tdatetime(to_tdatetime(t));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
  }
}

TEST(DateTime, ValuesNoDateCanHoldGiveNothing) {
  // The last two finite values are each one day outside the range: 2958465 is 31 December 9999 and
  // -693593 is 1 January of year 1.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e300,
                        -1e300,
                        2958466.0,
                        -693594.0};
  for (double v : bad) EXPECT_FALSE(from_tdatetime(v).has_value()) << v;
}
