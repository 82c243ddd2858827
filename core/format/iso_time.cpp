/*
 * Converts between Unix seconds and ISO 8601 texts. Parsing runs read, then readTime, then
 * readOffset, each consuming its part from the front of a string_view. plausible then checks
 * calendar ranges, and toUnixSeconds turns the Reading into seconds. With an explicit offset it
 * uses plain arithmetic on dayNumber; without one it goes through unixFromLocal and the process
 * time zone. Formatting takes a JSON value through dateSeconds and localTime and appends
 * offsetText.
 */
#include "core/format/iso_time.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/format/local_time.hpp"

namespace format {

namespace {

// Reads exactly `count` digits from the front of `text`.
std::optional<int> takeDigits(std::string_view& text, std::size_t count) {
  // On a short or non-digit prefix it answers empty and leaves text untouched, because
  // remove_prefix runs only after every digit has been checked.
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  text.remove_prefix(count);
  return value;
}

// Used both for required separators, where false fails the parse, and for optional ones whose
// result is ignored, such as the colon in an offset.
bool take(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

// Holds fields as read from the text, before any range check; offsetSeconds stays empty when no
// time part or no offset follows the date.
struct Reading {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool roundUp = false;
  std::optional<int> offsetSeconds;  // empty: local time
};

bool readTime(std::string_view& text, Reading& r) {
  const auto hour = takeDigits(text, 2);
  if (!hour || !take(text, ':')) return false;
  const auto minute = takeDigits(text, 2);
  if (!minute) return false;
  r.hour = *hour;
  r.minute = *minute;
  // Seconds and the fraction are optional: "12:05" stops here with second left at 0.
  if (!take(text, ':')) return true;
  const auto second = takeDigits(text, 2);
  if (!second) return false;
  r.second = *second;
  if (!take(text, '.')) return true;
  // A dot must be followed by at least one digit, so "09.Z" is rejected; the remaining digits are
  // skipped.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  // Only the first digit of the fraction decides rounding to the nearest second.
  r.roundUp = text.front() >= '5';
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') text.remove_prefix(1);
  return true;
}

bool readOffset(std::string_view& text, Reading& r) {
  if (text.empty()) return true;
  if (take(text, 'Z')) {
    r.offsetSeconds = 0;
    return true;
  }
  const char sign = text.front();
  if (sign != '+' && sign != '-') return false;
  text.remove_prefix(1);
  const auto hours = takeDigits(text, 2);
  if (!hours) return false;
  // The colon is optional, so "+01:00" and "+0100" both read as 3600 seconds, and "-05:00" reads
  // as -18000.
  take(text, ':');
  const auto minutes = takeDigits(text, 2);
  if (!minutes || *hours > 23 || *minutes > 59) return false;
  const int offset = (*hours * 60 + *minutes) * 60;
  r.offsetSeconds = sign == '-' ? -offset : offset;
  return true;
}

std::optional<Reading> read(std::string_view text) {
  Reading r;
  const auto year = takeDigits(text, 4);
  if (!year || !take(text, '-')) return std::nullopt;
  const auto month = takeDigits(text, 2);
  if (!month || !take(text, '-')) return std::nullopt;
  const auto day = takeDigits(text, 2);
  if (!day) return std::nullopt;
  r.year = *year;
  r.month = *month;
  r.day = *day;
  // A date alone is local midnight: no time is read and offsetSeconds stays empty.
  if (take(text, 'T') || take(text, ' ')) {
    if (!readTime(text, r)) return std::nullopt;
    if (!readOffset(text, r)) return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  return r;
}

bool plausible(const Reading& r) {
  if (r.month < 1 || r.month > 12) return false;
  if (r.day < 1 || r.day > daysInMonth(r.year, r.month)) return false;
  return r.hour <= 23 && r.minute <= 59 && r.second <= 59;
}

std::string twoDigits(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", value);
  return text;
}

std::string offsetText(long offsetSeconds) {
  if (offsetSeconds == 0) return "Z";
  const long minutes = std::labs(offsetSeconds) / 60;
  // For -19800 seconds this gives 330 minutes, written "-05:30".
  return (offsetSeconds < 0 ? "-" : "+") + twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60);
}

}  // namespace

std::string toIsoFromSeconds(const boost::json::value& seconds) {
  const auto unixSeconds = dateSeconds(seconds);
  if (!unixSeconds) return kInvalidDate;
  const auto t = localTime(*unixSeconds);
  if (!t) return kInvalidDate;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                t->second);
  return text + offsetText(t->offsetSeconds);
}

std::optional<std::int64_t> toUnixSeconds(std::string_view text) {
  const auto r = read(text);
  if (!r || !plausible(*r)) return std::nullopt;
  std::int64_t result = 0;
  if (r->offsetSeconds) {
    const auto days = dayNumber(r->year, r->month, r->day);
    // The reading is UTC plus the offset, so the offset is subtracted: 13:05:09+01:00 on day 19727
    // gives 19727*86400 + 47109 - 3600.
    result = days * 86400 + (r->hour * 60 + r->minute) * 60 + r->second - *r->offsetSeconds;
  } else {
    const auto local = unixFromLocal(r->year, r->month, r->day, r->hour, r->minute, r->second);
    if (!local) return std::nullopt;
    result = *local;
  }
  // The rounding second is added last, so 12:05:59.9Z lands on 12:06:00.
  return result + (r->roundUp ? 1 : 0);
}

}  // namespace format
