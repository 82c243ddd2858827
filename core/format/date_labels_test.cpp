/*
 * Checks the date labels against fixed moments read in the Berlin zone; the fixture sets that zone
 * up and resets it to UTC afterwards. Cases are built with utc(...) as Unix seconds, and the
 * relative labels are compared with a fixed now_, so the expected strings depend neither on the
 * machine's clock nor on its zone. The table tests run every label function on each row, and
 * SCOPED_TRACE names the failing row.
 */
#include "core/format/date_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/format/test_zone.hpp"

namespace format {
namespace {

using testing::utc;
using testing::useZone;
using testing::wall;

class DateLabels : public ::testing::Test {
 protected:
  // Berlin has both an offset and daylight saving changes, so any wrong zone handling shows up in
  // the hours.
  void SetUp() override { useZone("Europe/Berlin"); }
  // Restores UTC so that later tests in the same process start from a known zone.
  void TearDown() override { useZone("UTC"); }
  // Friday 2024-03-15, 12:00 in Berlin (UTC+1).
  const WallTime now_ = wall(utc(2024, 3, 15, 11, 0));
};

TEST_F(DateLabels, FixedPatternsFollowTheLocalZone) {
  struct Case {
    boost::json::value seconds;
    const char* timestamp;
    const char* full;
    const char* event;
    const char* day;
  };
  // 5 January at 12:05:09 UTC is 13:05:09 in Berlin winter time (UTC+1), which gives "1:05 PM" and
  // "13:05:09". In the last row, -0.5 floors to -1, which is 23:59:59 UTC on 31 December 1969 and
  // 00:59:59 on 1 January 1970 in Berlin.
  const Case cases[] = {
      {utc(2024, 1, 5, 12, 5, 9), "1:05 PM", "05.01.2024 at 13:05:09", "01:05 pm ", "January 5, 2024"},
      // Midnight in summer time is 22:00 UTC of the day before.
      {utc(2024, 7, 4, 22, 0, 0), "12:00 AM", "05.07.2024 at 00:00:00", "12:00 am ", "July 5, 2024"},
      {utc(2024, 12, 31, 11, 59, 59), "12:59 PM", "31.12.2024 at 12:59:59", "12:59 pm ", "December 31, 2024"},
      {utc(1999, 9, 9, 8, 7, 6), "10:07 AM", "09.09.1999 at 10:07:06", "10:07 am ", "September 9, 1999"},
      // A fraction never rounds a label up into the next second.
      {static_cast<double>(utc(2024, 1, 5, 12, 5, 9)) + 0.999, "1:05 PM", "05.01.2024 at 13:05:09", "01:05 pm ",
       "January 5, 2024"},
      // Before 1970 the second is floored, not truncated towards zero.
      {-0.5, "12:59 AM", "01.01.1970 at 00:59:59", "12:59 am ", "January 1, 1970"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(formatTimestamp(c.seconds), c.timestamp);
    EXPECT_EQ(formateDateToString(c.seconds), c.full);
    EXPECT_EQ(formateDateToStringEvent(c.seconds), c.event);
    EXPECT_EQ(formateDateToStringDay(c.seconds), c.day);
  }
}

TEST_F(DateLabels, TheSameMomentReadsDifferentlyInAnotherZone) {
  useZone("UTC");
  EXPECT_EQ(formateDateToString(utc(2024, 1, 5, 12, 5, 9)), "05.01.2024 at 12:05:09");
  useZone("America/New_York");
  // New York is UTC-5 in January, so 12:05 UTC reads as 7:05 AM.
  EXPECT_EQ(formatTimestamp(utc(2024, 1, 5, 12, 5, 9)), "7:05 AM");
}

TEST_F(DateLabels, RelativeLabelsCompareLocalCalendarDays) {
  struct Case {
    std::int64_t seconds;
    const char* message;
    const char* date;
    const char* call;
    const char* day;
  };
  // now_ is 12:00 on 15 March in Berlin. 14 March 22:59 UTC is 23:59 local on the 14th, so
  // "Yesterday". 13 March 23:00 UTC is already midnight of the 14th, also "Yesterday", while
  // 22:59, one minute earlier, is still the 13th and gets a date.
  const Case cases[] = {
      {utc(2024, 3, 15, 12, 5), "1:05 PM", "Today, 01:05 PM", "Today", "Today"},
      // 00:30 in Berlin, still the 14th in UTC.
      {utc(2024, 3, 14, 23, 30), "12:30 AM", "Today, 12:30 AM", "Today", "Today"},
      {utc(2024, 3, 14, 22, 59), "Yesterday", "Yesterday, 11:59 PM", "Yesterday", "Yesterday"},
      {utc(2024, 3, 14, 12, 5), "Yesterday", "Yesterday, 01:05 PM", "Yesterday", "Yesterday"},
      {utc(2024, 3, 13, 23, 0), "Yesterday", "Yesterday, 12:00 AM", "Yesterday", "Yesterday"},
      {utc(2024, 3, 13, 22, 59), "Mar 13", "13.03.2024, 11:59 PM", "3/13/24", "Mar 13"},
      {utc(2024, 1, 5, 8, 5), "Jan 5", "05.01.2024, 09:05 AM", "1/5/24", "Jan 5"},
      {utc(2023, 12, 31, 22, 59), "Dec 31, 2023", "31.12.2023, 11:59 PM", "12/31/23", "Dec 31, 2023"},
      // 1 January of last year, local midnight.
      {utc(2022, 12, 31, 23, 0), "Jan 1, 2023", "01.01.2023, 12:00 AM", "1/1/23", "Jan 1, 2023"},
      {utc(2009, 11, 22, 12, 0), "Nov 22, 2009", "22.11.2009, 01:00 PM", "11/22/09", "Nov 22, 2009"},
      // Later this year is still "this year".
      {utc(2024, 12, 25, 9, 0), "Dec 25", "25.12.2024, 10:00 AM", "12/25/24", "Dec 25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(formatMessageDate(c.seconds, now_), c.message);
    EXPECT_EQ(formatDate(c.seconds, now_), c.date);
    // The call label takes a WallTime, so the seconds are wrapped with wall().
    EXPECT_EQ(formatDateCall(wall(c.seconds), now_), c.call);
    EXPECT_EQ(formatMessageDay(c.seconds, now_), c.day);
  }
}

TEST_F(DateLabels, SameDayMeansTheSameLocalCalendarDay) {
  struct Case {
    boost::json::value first;
    boost::json::value second;
    bool same;
  };
  // The quoted-number row is false even though its digits match, because a string is not read as a
  // date; the nullptr row is false for the same reason.
  const Case cases[] = {
      {utc(2024, 3, 14, 23, 0), utc(2024, 3, 15, 22, 59), true},    // 00:00 and 23:59 in Berlin
      {utc(2024, 3, 14, 22, 59), utc(2024, 3, 14, 23, 0), false},   // one minute apart, across local midnight
      {utc(2024, 3, 15, 12, 0), utc(2023, 3, 15, 12, 0), false},    // the same day of another year
      {utc(2024, 3, 15, 12, 0), utc(2024, 4, 15, 12, 0), false},
      {utc(2024, 3, 15, 12, 0), nullptr, false},
      {"1710504000", "1710504000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSameDay(c.first, c.second), c.same) << boost::json::serialize(c.first) << " " << boost::json::serialize(c.second);
    // Checked in both orders, since the answer must not depend on which value comes first.
    EXPECT_EQ(isSameDay(c.second, c.first), c.same);
  }
}

TEST_F(DateLabels, YesterdayIsTheCalendarDayBeforeAcrossDaylightSavingChanges) {
  struct Case {
    WallTime now;
    std::int64_t seconds;
    const char* date;
  };
  // Sunday 2024-03-31 has 23 hours in Berlin, Sunday 2024-10-27 has 25.
  const WallTime afterSpring = wall(utc(2024, 4, 1, 8, 0));    // Monday 10:00 summer time
  const WallTime afterAutumn = wall(utc(2024, 10, 28, 9, 0));  // Monday 10:00 winter time
  // afterSpring is Monday 1 April at 10:00. 30 March 23:30 UTC is 00:30 on the 31st in winter
  // time, the day before. 22:30 UTC is 23:30 on the 30th, two days back. After the autumn change,
  // 27 October 22:59 UTC is 23:59 winter time on the 27th.
  const Case cases[] = {
      {afterSpring, utc(2024, 3, 30, 23, 30), "Yesterday, 12:30 AM"},
      {afterSpring, utc(2024, 3, 30, 22, 30), "30.03.2024, 11:30 PM"},
      {afterSpring, utc(2024, 3, 31, 21, 59), "Yesterday, 11:59 PM"},
      {afterSpring, utc(2024, 3, 31, 22, 0), "Today, 12:00 AM"},
      {afterAutumn, utc(2024, 10, 26, 22, 30), "Yesterday, 12:30 AM"},
      {afterAutumn, utc(2024, 10, 27, 22, 59), "Yesterday, 11:59 PM"},
      {afterAutumn, utc(2024, 10, 26, 21, 59), "26.10.2024, 11:59 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(formatDate(c.seconds, c.now), c.date);
  }
}

TEST_F(DateLabels, CallDatesAcceptIsoText) {
  // 08:00Z is 09:00 on the 15th in Berlin, and 23:30 at +01:00 is 23:30 on the 14th. Text with no
  // offset still yields a short date, and free text yields kInvalidDate.
  EXPECT_EQ(formatDateCall("2024-03-15T08:00:00Z", now_), "Today");
  EXPECT_EQ(formatDateCall("2024-03-14T23:30:00+01:00", now_), "Yesterday");
  EXPECT_EQ(formatDateCall("2024-01-05T10:00:00", now_), "1/5/24");
  EXPECT_EQ(formatDateCall("last tuesday", now_), kInvalidDate);
}

TEST_F(DateLabels, FormateToDateKeepsTheMillisecondsOfTheMoment) {
  using std::chrono::milliseconds;
  EXPECT_EQ(formateToDate(1704456309), wall(1704456309));
  EXPECT_EQ(formateToDate(1704456309.25), wall(1704456309) + milliseconds(250));
  // -1.5 s is 2 s before 1970 plus 500 ms, so the milliseconds stay positive. The next check, 4e11
  // seconds, passes as a date but lies past WallTime's range, so the result is empty.
  EXPECT_EQ(formateToDate(-1.5), wall(-2) + milliseconds(500));
  // Valid as a date but past what the clock's time point can hold.
  EXPECT_EQ(formateToDate(4e11), std::nullopt);
}

TEST_F(DateLabels, ValuesThatAreNotDatesAnswerInvalidDate) {
  // A quoted number, a boolean, an array, an object, NaN, infinity, and values just past ±8.64e12
  // seconds (100,000,000 days) are all rejected by every label. The check after the loop shows
  // that 8.64e12 itself still reads as a date, in year 275760.
  const boost::json::value notDates[] = {
      nullptr, "1704456309", true, boost::json::array{1}, boost::json::object{}, std::nan(""), HUGE_VAL,
      8.64e12 + 1, -8.64e12 - 1,
  };
  for (const auto& value : notDates) {
    SCOPED_TRACE(boost::json::serialize(value));
    EXPECT_EQ(formateToDate(value), std::nullopt);
    EXPECT_EQ(formatMessageDate(value, now_), kInvalidDate);
    EXPECT_EQ(formatMessageDay(value, now_), kInvalidDate);
    EXPECT_EQ(formatTimestamp(value), kInvalidDate);
    EXPECT_EQ(formateDateToString(value), kInvalidDate);
    EXPECT_EQ(formateDateToStringEvent(value), kInvalidDate);
    EXPECT_EQ(formateDateToStringDay(value), kInvalidDate);
    EXPECT_EQ(formatDate(value, now_), kInvalidDate);
  }
  // The far ends of the range are still dates.
  EXPECT_EQ(formateDateToStringDay(8.64e12), "September 13, 275760");
}

}  // namespace
}  // namespace format
