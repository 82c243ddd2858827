#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "core/format/local_time.hpp"

// Test support: date labels depend on the process's time zone and on "now", so tests pin both.
namespace format::testing {

inline void useZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// Unix seconds of a UTC reading, worked out by the C library rather than by the code under test.
inline std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&fields));
}

inline WallTime wall(std::int64_t unixSeconds) { return WallTime(std::chrono::seconds(unixSeconds)); }

}  // namespace format::testing
