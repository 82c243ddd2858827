#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include <boost/json/value.hpp>

namespace logging {

class Logger;

// Makes `logger` the one debugLog writes through; nullptr leaves debugLog only counting.
void install(Logger* logger);

// The client's logger: numbered entries with the caller's place, written only in debug mode or on a
// developer's machine, never carrying a token. Every step logs its answer through it.
void debugLog(const boost::json::value& value, std::string_view label = {},
              std::source_location where = std::source_location::current());

// Calls of debugLog so far in this run; the next entry is numbered one higher. Core thread only,
// like debugLog itself.
std::uint64_t logCount();

}  // namespace logging
