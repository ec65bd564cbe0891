#pragma once

// TDateTime: a double counting days since 1899-12-30 00:00, whose fraction is
// the time of day. Before that day the whole part is negative and the
// fraction still counts forwards from midnight (-1.25 is 1899-12-29 06:00).

#include <chrono>
#include <optional>

namespace common {

using DateTimeMs = std::chrono::sys_time<std::chrono::milliseconds>;

// 1899-12-30 00:00 as a system time.
inline constexpr std::chrono::sys_days kDateTimeEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

// To a system time, rounded to the millisecond. A value that is not finite or
// lies outside the years 1 to 9999 (any double can arrive) gives nothing.
std::optional<DateTimeMs> from_tdatetime(double value);

// From a system time.
double to_tdatetime(DateTimeMs time);

}  // namespace common
