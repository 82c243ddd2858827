#pragma once

#include <string>

#include <boost/json/value.hpp>

#include "core/format/local_time.hpp"

// Lengths of time as labels. Either end not being a date answers kInvalidDate.
namespace format {

// The length of an event in its largest whole unit: "( 59min)" (with the blank), "(23h)", "(1d)",
// "(1w)", "(1m)" (30 days), "(1y)" (365 days). The order of start and end does not matter.
std::string deltaStartEndEvent(const boost::json::value& start, const boost::json::value& end);

// Whole days, whole months and whole years from `seconds` to `now`, each counted on its own, as
// "days/months/years" ("400/13/1"). Counted on the local calendar: a month is complete once the
// same day of a later month (or that month's last day, if shorter) and time of day are reached.
// A date after `now` counts negative.
std::string formatAgeParts(const boost::json::value& seconds, WallTime now);

}  // namespace format
