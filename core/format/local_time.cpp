/*
 * Provides the calendar primitives the date labels share. It turns a service JSON number of
 * seconds into checked milliseconds and whole seconds. It reads and writes the local calendar
 * through localtime_r and mktime, so results follow TZ. It also offers pure-arithmetic helpers for
 * day numbers and month lengths.
 */
#include "core/format/local_time.hpp"

#include <cmath>
#include <ctime>

namespace format {

namespace {

// 8.64e15 ms is ±8.64e12 seconds, the bound the header names; beyond it a value is not a date.
constexpr double kMaxDateMillis = 8.64e15;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  // C++ division truncates toward zero, so inexact negative quotients are stepped down: -1 ms
  // floors to second -1 rather than 0.
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

std::optional<std::int64_t> checkedMillis(double millis) {
  if (!std::isfinite(millis) || std::fabs(millis) > kMaxDateMillis) return std::nullopt;
  // Truncation toward zero drops sub-millisecond parts: 1.0009 s becomes 1000 ms, and -1.0009 s
  // becomes -1000 ms.
  return static_cast<std::int64_t>(std::trunc(millis));
}

}  // namespace

std::optional<std::int64_t> dateMillis(const boost::json::value& seconds) {
  if (seconds.is_int64()) return checkedMillis(static_cast<double>(seconds.get_int64()) * 1000.0);
  if (seconds.is_uint64()) return checkedMillis(static_cast<double>(seconds.get_uint64()) * 1000.0);
  if (seconds.is_double()) return checkedMillis(seconds.get_double() * 1000.0);
  return std::nullopt;
}

std::optional<std::int64_t> dateSeconds(const boost::json::value& seconds) {
  const auto millis = dateMillis(seconds);
  if (!millis) return std::nullopt;
  return floorDiv(*millis, 1000);
}

std::int64_t wallSeconds(WallTime when) {
  return std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
}

std::optional<LocalTime> localTime(std::int64_t unixSeconds) {
  const std::time_t time = static_cast<std::time_t>(unixSeconds);
  std::tm fields{};
  if (!localtime_r(&time, &fields)) return std::nullopt;
  LocalTime local;
  local.year = fields.tm_year + 1900;
  local.month = fields.tm_mon + 1;
  local.day = fields.tm_mday;
  local.hour = fields.tm_hour;
  local.minute = fields.tm_min;
  local.second = fields.tm_sec;
  // tm_gmtoff carries the offset east of UTC in force at that moment, daylight saving included.
  local.offsetSeconds = fields.tm_gmtoff;
  return local;
}

std::optional<std::int64_t> unixFromLocal(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // -1 leaves it to mktime to decide daylight saving from the zone rules.
  fields.tm_isdst = -1;
  // mktime answers -1 both for failure and for the last second of 1969; only a success fills in
  // the weekday.
  fields.tm_wday = -1;
  const std::time_t time = std::mktime(&fields);
  if (time == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return std::nullopt;
  return static_cast<std::int64_t>(time);
}

// Howard Hinnant's days_from_civil.
std::int64_t dayNumber(int year, int month, int day) {
  // Years are counted from March so the leap day falls at the end of the year; January and
  // February belong to the year before.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The subtraction makes 1970-01-01 day 0; for example, 2024-01-05 gives 19727.
  return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Expects a month from 1 to 12; plausible checks the month before calling this.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace format
