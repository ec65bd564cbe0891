#include "common/DateTime.h"

#include <cmath>
#include <cstdint>

namespace common {

namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;
// 0001-01-01 and 9999-12-31 as TDateTime days.
constexpr double kMinDays = -693593.0;
constexpr double kMaxDays = 2958466.0;
}  // namespace

std::optional<DateTimeMs> from_tdatetime(double value) {
  if (!std::isfinite(value) || value < kMinDays || value >= kMaxDays) return std::nullopt;
  const double whole = std::trunc(value);
  const double fraction = std::fabs(value - whole);
  auto time_of_day = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
  if (time_of_day >= kMsPerDay) time_of_day = kMsPerDay - 1;
  const auto days = std::chrono::days{static_cast<std::int64_t>(whole)};
  return DateTimeMs{kDateTimeEpoch + days} + std::chrono::milliseconds{time_of_day};
}

double to_tdatetime(DateTimeMs time) {
  const auto since = time - DateTimeMs{kDateTimeEpoch};
  const auto days = std::chrono::floor<std::chrono::days>(since);
  const auto time_of_day = std::chrono::duration_cast<std::chrono::milliseconds>(since - days);
  const double fraction = static_cast<double>(time_of_day.count()) / static_cast<double>(kMsPerDay);
  const auto d = static_cast<double>(days.count());
  // Negative days keep a forward time of day: the value moves away from zero.
  return d < 0 ? d - fraction : d + fraction;
}

}  // namespace common
