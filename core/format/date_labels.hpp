#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "core/format/local_time.hpp"

// Date and time labels of lists, messages, events and calls: English words, local time zone.
// Service dates arrive as Unix seconds and are passed as they came; a value that is not a date
// answers kInvalidDate. Labels that say "Today" or "Yesterday" compare local calendar days with
// `now` (callers pass clock.wallNow()).
namespace format {

// The moment itself; empty for a value that is not a date or lies beyond what WallTime holds
// (years 1678-2261).
std::optional<WallTime> formateToDate(const boost::json::value& seconds);

// Today "1:05 PM", yesterday "Yesterday", earlier this year "Jan 5", before that "Jan 5, 2023".
std::string formatMessageDate(const boost::json::value& seconds, WallTime now);

// A message list's day heading: "Today", then the day as formatMessageDate names it ("Yesterday",
// "Jan 5", "Jan 5, 2023").
std::string formatMessageDay(const boost::json::value& seconds, WallTime now);

// Whether two service dates fall on the same local calendar day; never when either is not a date.
bool isSameDay(const boost::json::value& first, const boost::json::value& second);

// "1:05 PM".
std::string formatTimestamp(const boost::json::value& seconds);

// "05.01.2024 at 13:05:09".
std::string formateDateToString(const boost::json::value& seconds);

// "01:05 pm " (the trailing blank belongs to the label).
std::string formateDateToStringEvent(const boost::json::value& seconds);

// "January 5, 2024".
std::string formateDateToStringDay(const boost::json::value& seconds);

// "Today, 12:30 AM", "Yesterday, 01:05 PM" or "05.01.2024, 01:05 PM".
std::string formatDate(const boost::json::value& seconds, WallTime now);

// "Today", "Yesterday" or the short date "1/5/24".
std::string formatDateCall(WallTime when, WallTime now);
// The same for an ISO 8601 text; text that is not one answers kInvalidDate.
std::string formatDateCall(std::string_view isoText, WallTime now);

}  // namespace format
