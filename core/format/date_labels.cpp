/*
 * Turns service dates into English labels by reading them as a local calendar time and formatting
 * the fields by hand in en-US style. Each public function reads its value through localDate, or
 * localTime for WallTime and ISO input. It answers kInvalidDate when that reading yields nothing.
 * The labels that depend on the day compare local day numbers of the moment and of now, so
 * "Yesterday" means the previous calendar day, not 24 hours earlier.
 */
#include "core/format/date_labels.hpp"

#include <array>
#include <cstdio>

#include "core/format/iso_time.hpp"

namespace format {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

// Expects a month from 1 to 12; the array index is not checked.
std::string monthName(int month) { return kMonthNames[month - 1]; }
// The first three letters of the full name, so "September" gives "Sep".
std::string monthAbbreviation(int month) { return monthName(month).substr(0, 3); }

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string fourDigitYear(int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", year);
  return text;
}

// Hour 0 reads as 12 AM, hour 12 as 12 PM, and hour 13 as 1.
int hourOf12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }
bool isAfternoon(int hour) { return hour >= 12; }

// The short time of the English (United States) locale: "1:05 PM".
std::string shortTime(const LocalTime& t) {
  return std::to_string(hourOf12(t.hour)) + ":" + twoDigits(t.minute) + (isAfternoon(t.hour) ? " PM" : " AM");
}

// "01:05 PM": the hour padded as well.
std::string paddedTime(const LocalTime& t) {
  return twoDigits(hourOf12(t.hour)) + ":" + twoDigits(t.minute) + (isAfternoon(t.hour) ? " PM" : " AM");
}

enum class Day { Today, Yesterday, Other };

Day dayRelativeTo(const LocalTime& t, const LocalTime& today) {
  // Day numbers make the difference a count of calendar days, whatever the hours between them:
  // 00:30 today and 23:59 yesterday differ by one. A negative difference, meaning a date after
  // today, falls to Other.
  const auto difference = dayNumber(today.year, today.month, today.day) - dayNumber(t.year, t.month, t.day);
  if (difference == 0) return Day::Today;
  if (difference == 1) return Day::Yesterday;
  return Day::Other;
}

std::optional<LocalTime> localDate(const boost::json::value& seconds) {
  const auto unixSeconds = dateSeconds(seconds);
  if (!unixSeconds) return std::nullopt;
  return localTime(*unixSeconds);
}

std::optional<LocalTime> localNow(WallTime now) { return localTime(wallSeconds(now)); }

// "Today", "Yesterday" or the en-US short date "1/5/24".
std::string callDay(const LocalTime& t, const LocalTime& today) {
  switch (dayRelativeTo(t, today)) {
    case Day::Today:
      return "Today";
    case Day::Yesterday:
      return "Yesterday";
    case Day::Other:
      break;
  }
  // The year is reduced modulo 100 and shifted by 100, so a negative year still gives two digits:
  // 2024 gives 24 and 2009 gives 09.
  return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + twoDigits(((t.year % 100) + 100) % 100);
}

}  // namespace

std::optional<WallTime> formateToDate(const boost::json::value& seconds) {
  const auto millis = dateMillis(seconds);
  if (!millis) return std::nullopt;
  using std::chrono::milliseconds;
  // The limit is the largest millisecond count the duration holds, less a second of margin, and it
  // is mirrored for negative values. A larger count would overflow in the cast below.
  constexpr auto kLimit = std::chrono::duration_cast<milliseconds>(WallTime::duration::max()).count() - 1000;
  if (*millis > kLimit || *millis < -kLimit) return std::nullopt;
  // Converting through milliseconds keeps the fraction of a date: 1704456309.25 becomes that
  // second plus 250 ms.
  return WallTime(std::chrono::duration_cast<WallTime::duration>(milliseconds(*millis)));
}

std::string formatMessageDate(const boost::json::value& seconds, WallTime now) {
  const auto t = localDate(seconds);
  const auto today = localNow(now);
  if (!t || !today) return kInvalidDate;
  switch (dayRelativeTo(*t, *today)) {
    case Day::Today:
      return shortTime(*t);
    case Day::Yesterday:
      return "Yesterday";
    case Day::Other:
      break;
  }
  const auto monthDay = monthAbbreviation(t->month) + " " + std::to_string(t->day);
  // Any date in the current local year leaves out the year, whether it lies before or after today.
  if (t->year == today->year) return monthDay;
  return monthDay + ", " + std::to_string(t->year);
}

std::string formatMessageDay(const boost::json::value& seconds, WallTime now) {
  const auto t = localDate(seconds);
  const auto today = localNow(now);
  if (!t || !today) return kInvalidDate;
  // Only today differs from formatMessageDate, which would give the time there. Every other case
  // is handed back to it, and it reads the value and now a second time.
  if (dayRelativeTo(*t, *today) == Day::Today) return "Today";
  return formatMessageDate(seconds, now);
}

bool isSameDay(const boost::json::value& first, const boost::json::value& second) {
  const auto a = localDate(first);
  const auto b = localDate(second);
  // Compares fields rather than day numbers; when either value is not a date, the result is false.
  return a && b && a->year == b->year && a->month == b->month && a->day == b->day;
}

std::string formatTimestamp(const boost::json::value& seconds) {
  const auto t = localDate(seconds);
  if (!t) return kInvalidDate;
  return shortTime(*t);
}

std::string formateDateToString(const boost::json::value& seconds) {
  const auto t = localDate(seconds);
  if (!t) return kInvalidDate;
  // Uses the 24-hour clock, unlike the other labels here.
  return twoDigits(t->day) + "." + twoDigits(t->month) + "." + fourDigitYear(t->year) + " at " + twoDigits(t->hour) +
         ":" + twoDigits(t->minute) + ":" + twoDigits(t->second);
}

std::string formateDateToStringEvent(const boost::json::value& seconds) {
  const auto t = localDate(seconds);
  if (!t) return kInvalidDate;
  // Lower case, with a trailing blank, unlike shortTime.
  return twoDigits(hourOf12(t->hour)) + ":" + twoDigits(t->minute) + (isAfternoon(t->hour) ? " pm " : " am ");
}

std::string formateDateToStringDay(const boost::json::value& seconds) {
  const auto t = localDate(seconds);
  if (!t) return kInvalidDate;
  return monthName(t->month) + " " + std::to_string(t->day) + ", " + fourDigitYear(t->year);
}

std::string formatDate(const boost::json::value& seconds, WallTime now) {
  const auto t = localDate(seconds);
  const auto today = localNow(now);
  if (!t || !today) return kInvalidDate;
  switch (dayRelativeTo(*t, *today)) {
    case Day::Today:
      return "Today, " + paddedTime(*t);
    case Day::Yesterday:
      return "Yesterday, " + paddedTime(*t);
    case Day::Other:
      break;
  }
  // Both older and future dates reach this line.
  return twoDigits(t->day) + "." + twoDigits(t->month) + "." + fourDigitYear(t->year) + ", " + paddedTime(*t);
}

std::string formatDateCall(WallTime when, WallTime now) {
  const auto t = localTime(wallSeconds(when));
  const auto today = localNow(now);
  if (!t || !today) return kInvalidDate;
  return callDay(*t, *today);
}

// The ISO text becomes Unix seconds first and is then read in the local zone, as in the WallTime
// overload. A failure at either step answers kInvalidDate.
std::string formatDateCall(std::string_view isoText, WallTime now) {
  const auto unixSeconds = toUnixSeconds(isoText);
  const auto today = localNow(now);
  if (!unixSeconds || !today) return kInvalidDate;
  const auto t = localTime(*unixSeconds);
  if (!t) return kInvalidDate;
  return callDay(*t, *today);
}

}  // namespace format
