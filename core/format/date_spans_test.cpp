/*
 * Tests both span labels against hand-worked cases. Event lengths sit at each unit boundary and
 * are checked in both orders. Age parts are read in the Berlin zone around month ends, leap days
 * and a daylight saving change.
 */
#include "core/format/date_spans.hpp"

#include <gtest/gtest.h>

#include "core/format/test_zone.hpp"

namespace format {
namespace {

using testing::utc;
using testing::useZone;
using testing::wall;

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

TEST(DeltaStartEndEvent, AnswersTheLargestWholeUnit) {
  struct Case {
    std::int64_t length;
    const char* label;
  };
  // Each boundary is checked from both sides: 59:59 stays in minutes and 60 minutes becomes
  // "(1h)". 29 days is 4 weeks because months start at 720 hours, and 364 days is 12 thirty-day
  // months.
  const Case cases[] = {
      {0, "( 0min)"},
      {59 * kMinute + 59, "( 59min)"},
      {60 * kMinute, "(1h)"},
      {23 * kHour + 59 * kMinute, "(23h)"},
      {24 * kHour, "(1d)"},
      {6 * kDay + 23 * kHour, "(6d)"},
      {8 * kDay, "(1w)"},
      {29 * kDay, "(4w)"},
      {30 * kDay, "(1m)"},
      {40 * kDay, "(1m)"},
      {364 * kDay, "(12m)"},
      {365 * kDay, "(1y)"},
      {400 * kDay, "(1y)"},
      {800 * kDay, "(2y)"},
  };
  const std::int64_t start = utc(2024, 5, 1, 18, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(deltaStartEndEvent(start, start + c.length), c.label);
    EXPECT_EQ(deltaStartEndEvent(start + c.length, start), c.label);
  }
}

TEST(DeltaStartEndEvent, CountsFractionsOfSecondsAndRejectsNonDates) {
  // 3599.9 seconds is just under an hour, so it reads in minutes; fractions are not rounded up.
  EXPECT_EQ(deltaStartEndEvent(1000.5, 1000.5 + 3599.9), "( 59min)");
  EXPECT_EQ(deltaStartEndEvent(1000.0, 4600.0), "(1h)");
  EXPECT_EQ(deltaStartEndEvent(nullptr, 1000), kInvalidDate);
  EXPECT_EQ(deltaStartEndEvent(1000, "2000"), kInvalidDate);
}

TEST(FormatAgeParts, CountsDaysMonthsAndYearsEachOnItsOwn) {
  useZone("Europe/Berlin");
  struct Case {
    std::int64_t then;
    std::int64_t now;
    const char* parts;
  };
  const std::int64_t now = utc(2024, 3, 15, 11, 0);  // 12:00 in Berlin
  // One second short of a full day or month before now drops that unit, as in 14 March 11:00:01
  // UTC. From 9 February 2023 to 15 March 2024 is 400 days, 13 months and 1 year.
  const Case cases[] = {
      {now, now, "0/0/0"},
      {utc(2024, 3, 14, 11, 0), now, "1/0/0"},
      {utc(2024, 3, 14, 11, 0, 1), now, "0/0/0"},
      {utc(2024, 2, 15, 11, 0), now, "29/1/0"},
      {utc(2024, 2, 15, 11, 0, 1), now, "28/0/0"},
      {utc(2023, 2, 9, 11, 0), now, "400/13/1"},
      {utc(2023, 3, 15, 11, 0), now, "366/12/1"},
      {utc(2023, 3, 15, 11, 0, 1), now, "365/11/0"},
      // A month from the 31st ends at the end of a shorter month; a year from 29 February on the 28th.
      {utc(2024, 1, 31, 11, 0), utc(2024, 2, 29, 11, 0), "29/1/0"},
      {utc(2020, 2, 29, 11, 0), utc(2021, 2, 28, 11, 0), "365/12/1"},
      // A date still to come counts backwards.
      {utc(2024, 3, 16, 11, 0), now, "-1/0/0"},
      {utc(2025, 4, 15, 11, 0), now, "-396/-13/-1"},
      // Local calendar days: from Saturday 10:00 winter time to Monday 10:00 summer time is two
      // days, though only 47 hours pass.
      {utc(2024, 3, 30, 9, 0), utc(2024, 4, 1, 8, 0), "2/0/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts);
    EXPECT_EQ(formatAgeParts(c.then, wall(c.now)), c.parts);
  }
  // A date string is rejected rather than parsed.
  EXPECT_EQ(formatAgeParts("2024-01-01", wall(now)), kInvalidDate);
  // Resets the zone set at the top, since this test has no fixture to do that; a failing EXPECT
  // still reaches this line.
  useZone("UTC");
}

}  // namespace
}  // namespace format
