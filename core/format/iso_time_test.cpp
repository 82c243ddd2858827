/*
 * Tests both directions of the ISO conversions under pinned time zones. Expected seconds come from
 * timegm through utc, so they share no arithmetic with the code under test. The fixture resets TZ
 * to UTC after each test, so a zone set in one test cannot leak into the next.
 */
#include "core/format/iso_time.hpp"

#include <gtest/gtest.h>

#include "core/format/local_time.hpp"
#include "core/format/test_zone.hpp"

namespace format {
namespace {

using testing::utc;
using testing::useZone;

class IsoTime : public ::testing::Test {
 protected:
  void TearDown() override { useZone("UTC"); }
};

TEST_F(IsoTime, LocalTextCarriesTheZoneOffset) {
  struct Case {
    const char* zone;
    std::int64_t seconds;
    const char* iso;
  };
  const std::int64_t winter = utc(2024, 1, 5, 12, 5, 9);
  const Case cases[] = {
      {"UTC", winter, "2024-01-05T12:05:09Z"},
      {"Europe/Berlin", winter, "2024-01-05T13:05:09+01:00"},
      {"Europe/Berlin", utc(2024, 7, 1, 12, 0), "2024-07-01T14:00:00+02:00"},
      {"America/New_York", winter, "2024-01-05T07:05:09-05:00"},
      {"Asia/Kolkata", winter, "2024-01-05T17:35:09+05:30"},
      {"Europe/Berlin", -1, "1970-01-01T00:59:59+01:00"},
  };
  // Every row is checked both ways, so each ISO text must be exactly what toIsoFromSeconds writes
  // and must parse back to the same second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    useZone(c.zone);
    EXPECT_EQ(toIsoFromSeconds(c.seconds), c.iso);
    EXPECT_EQ(toUnixSeconds(c.iso), c.seconds);
  }
  // A JSON string of digits is not a number, so it is no date.
  EXPECT_EQ(toIsoFromSeconds("1704456309"), kInvalidDate);
}

TEST_F(IsoTime, ParsesOffsetsLocalTimeAndRoundsFractions) {
  // In January this zone reads +01:00, so the offset-less rows differ from the Z rows by one hour.
  useZone("Europe/Berlin");
  struct Case {
    const char* text;
    std::int64_t seconds;
  };
  const std::int64_t moment = utc(2024, 1, 5, 12, 5, 9);
  const Case cases[] = {
      {"2024-01-05T12:05:09Z", moment},
      {"2024-01-05T13:05:09+01:00", moment},
      {"2024-01-05T07:05:09-0500", moment},
      {"2024-01-05T13:05:09", moment},  // no offset: local time
      {"2024-01-05 13:05:09", moment},
      {"2024-01-05T12:05:09.499Z", moment},
      {"2024-01-05T12:05:08.5Z", moment},
      {"2024-01-05T12:05:08.999999+00:00", moment},
      {"2024-01-05T12:05:59.9Z", utc(2024, 1, 5, 12, 6, 0)},
      {"2024-01-05T12:05Z", utc(2024, 1, 5, 12, 5, 0)},
      {"2024-07-01T14:00:00", utc(2024, 7, 1, 12, 0)},  // summer time
      {"2024-01-05", utc(2024, 1, 4, 23, 0)},           // local midnight
      {"1969-12-31T23:59:59Z", -1},
      {"1970-01-01T00:59:59", -1},  // the one local reading mktime answers -1 for
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toUnixSeconds(c.text), c.seconds);
  }
}

TEST_F(IsoTime, RejectsTextThatIsNotADate) {
  // Covers a single-digit month, a leading blank, a missing minute, trailing text, a fraction
  // without digits, a one-digit offset, a 24-hour offset, out-of-range months, days and times, and
  // 29 February in a non-leap year.
  const char* bad[] = {
      "",
      "yesterday",
      "2024-1-5",
      " 2024-01-05",
      "2024-01-05T12",
      "2024-01-05T12:05:09Zjunk",
      "2024-01-05T12:05:09.Z",
      "2024-01-05T12:05:09+1",
      "2024-01-05T12:05:09+24:00",
      "2024-13-01T00:00:00Z",
      "2024-00-10T00:00:00Z",
      "2024-02-30T00:00:00Z",
      "2023-02-29",
      "2024-01-05T24:00:00Z",
      "2024-01-05T12:60:00Z",
      "2024-01-05T12:05:60Z",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toUnixSeconds(text), std::nullopt);
  }
}

}  // namespace
}  // namespace format
