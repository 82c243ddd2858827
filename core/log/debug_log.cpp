#include "core/log/debug_log.hpp"

#include "core/log/logger.hpp"

namespace logging {

namespace {

Logger* installed = nullptr;
// One numbering for the whole run, counted whether or not an entry is written or a logger installed.
std::uint64_t counter = 0;

}  // namespace

void install(Logger* logger) { installed = logger; }

std::uint64_t logCount() { return counter; }

void debugLog(const boost::json::value& value, std::string_view label, std::source_location where) {
  ++counter;
  if (installed) installed->write(counter, value, label, where);
}

}  // namespace logging
