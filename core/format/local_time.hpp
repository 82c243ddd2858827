#pragma once

#include <cstdint>
#include <optional>

#include <boost/json/value.hpp>

#include "core/base/clock.hpp"

// Shared ground of the date labels: what counts as a date, and the local calendar through the C
// library (localtime_r / mktime follow TZ; the C++20 zone database is missing from this toolchain).
namespace format {

using WallTime = base::Clock::WallTime;

// What every date label answers for a value that is not a date.
inline constexpr const char* kInvalidDate = "Invalid Date";

// A moment as the local calendar shows it.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  long offsetSeconds = 0;  // east of UTC

  int secondOfDay() const { return (hour * 60 + minute) * 60 + second; }
};

// Unix milliseconds from a service value of Unix seconds as it came: a finite number within the
// range of a calendar date-time value (±8.64e12 s), fractions below a millisecond dropped like the
// service's other clients drop them. Anything else is not a date.
std::optional<std::int64_t> dateMillis(const boost::json::value& seconds);
// The whole second that moment falls in.
std::optional<std::int64_t> dateSeconds(const boost::json::value& seconds);

// The same moment for a wall-clock reading, floored to its second.
std::int64_t wallSeconds(WallTime when);

std::optional<LocalTime> localTime(std::int64_t unixSeconds);

// The moment a local calendar reading names. Readings in a daylight-saving gap or overlap resolve
// the way mktime resolves them.
std::optional<std::int64_t> unixFromLocal(int year, int month, int day, int hour, int minute, int second);

// Days since 1970-01-01 of a calendar date, so that "the day before" is plain subtraction.
std::int64_t dayNumber(int year, int month, int day);
int daysInMonth(int year, int month);

}  // namespace format
