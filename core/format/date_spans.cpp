/*
 * Measures spans between service dates in two ways. deltaStartEndEvent works on raw seconds and
 * picks one fixed-length unit. formatAgeParts reads both ends on the local calendar and counts
 * days, months and years separately. The calendar counts compare readings as (year, month, day,
 * second of day) tuples, so every comparison follows the calendar rather than elapsed seconds.
 */
#include "core/format/date_spans.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace format {

namespace {

std::optional<double> secondsValue(const boost::json::value& value) {
  // dateSeconds only validates here; the value is then read as a double, so fractions of a second
  // count towards the length.
  if (!dateSeconds(value)) return std::nullopt;
  return value.to_number<double>();
}

std::string wholeUnits(double seconds, double unit, const char* suffix) {
  // Floors the count, so 40 days over a 30-day unit gives 1.
  return "(" + std::to_string(static_cast<std::int64_t>(std::floor(seconds / unit))) + suffix + ")";
}

// A local reading with the day moved into another month, clamped to that month's length, so
// that Jan 31 plus one month is the end of February.
auto shiftedReading(const LocalTime& t, int year, int month) {
  const int day = std::min(t.day, daysInMonth(year, month));
  return std::make_tuple(year, month, day, t.secondOfDay());
}

auto reading(const LocalTime& t) { return std::make_tuple(t.year, t.month, t.day, t.secondOfDay()); }

std::int64_t wholeDays(const LocalTime& from, const LocalTime& to) {
  const auto days = dayNumber(to.year, to.month, to.day) - dayNumber(from.year, from.month, from.day);
  // One day less when the end's time of day has not yet reached the start's: from the 14th at
  // 12:00:01 to the 15th at 12:00 gives 0.
  return to.secondOfDay() < from.secondOfDay() ? days - 1 : days;
}

std::int64_t wholeMonths(const LocalTime& from, const LocalTime& to) {
  const std::int64_t months = (to.year - from.year) * 12 + (to.month - from.month);
  // The start is moved into the end's month; if it still lies after the end, the last month is
  // incomplete. From 31 January to 29 February, the shifted start is 29 February, equal to the
  // end, so the count is 1.
  return shiftedReading(from, to.year, to.month) > reading(to) ? months - 1 : months;
}

std::int64_t wholeYears(const LocalTime& from, const LocalTime& to) {
  const std::int64_t years = to.year - from.year;
  // Same as for months, but the start keeps its own month: from 29 February 2020 to 28 February
  // 2021, the shifted start is 28 February 2021, so the count is one year.
  return shiftedReading(from, to.year, from.month) > reading(to) ? years - 1 : years;
}

}  // namespace

std::string deltaStartEndEvent(const boost::json::value& start, const boost::json::value& end) {
  const auto startSeconds = secondsValue(start);
  const auto endSeconds = secondsValue(end);
  if (!startSeconds || !endSeconds) return kInvalidDate;
  const double s = std::fabs(*endSeconds - *startSeconds);
  const double h = s / 3600;
  // The minute label keeps a blank after the parenthesis, unlike the other units.
  if (h < 1) return "( " + std::to_string(static_cast<std::int64_t>(std::floor(s / 60))) + "min)";
  if (h < 24) return wholeUnits(s, 3600, "h");
  if (h < 168) return wholeUnits(s, 86400, "d");
  if (h < 720) return wholeUnits(s, 604800, "w");
  // The thresholds are in hours, while the units are in seconds: 720 hours is 30 days, the month
  // unit, and 8760 hours is 365 days.
  if (h < 8760) return wholeUnits(s, 2592000, "m");
  return wholeUnits(s, 31536000, "y");
}

std::string formatAgeParts(const boost::json::value& seconds, WallTime now) {
  const auto thenSeconds = dateSeconds(seconds);
  if (!thenSeconds) return kInvalidDate;
  const auto then = localTime(*thenSeconds);
  const auto current = localTime(wallSeconds(now));
  if (!then || !current) return kInvalidDate;
  // For a future date the two ends swap, so the helpers only ever count forwards, and the sign
  // turns each count negative.
  const bool future = reading(*then) > reading(*current);
  const LocalTime& from = future ? *current : *then;
  const LocalTime& to = future ? *then : *current;
  const int sign = future ? -1 : 1;
  return std::to_string(sign * wholeDays(from, to)) + "/" + std::to_string(sign * wholeMonths(from, to)) + "/" +
         std::to_string(sign * wholeYears(from, to));
}

}  // namespace format
