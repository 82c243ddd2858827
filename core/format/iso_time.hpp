#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

// ISO 8601 texts, for the service fields that carry dates as text.
namespace format {

// Local date-time with its offset: "2024-01-05T13:05:09+01:00", or "...Z" where the offset is 0.
// A value that is not a date answers kInvalidDate.
std::string toIsoFromSeconds(const boost::json::value& seconds);

// Unix seconds of "YYYY-MM-DD", optionally followed by "T" (or a blank) and "hh:mm", ":ss" and a
// fraction, then "Z", "±hh:mm", "±hhmm" or nothing (local time). Fractions round to the nearest
// second, a half upwards. Empty for anything else, including impossible dates such as 02-30.
std::optional<std::int64_t> toUnixSeconds(std::string_view text);

}  // namespace format
