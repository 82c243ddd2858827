#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "core/base/clock.hpp"
#include "core/base/settings.hpp"

namespace logging {

// Every on-screen entry ends with this line; the debug panel draws it as a horizontal rule.
inline constexpr std::string_view kOnScreenRule = "---\n";

// "                => tessary log: chats_screen.cpp Line: 42, Column: 7": the caller's file (its
// last path segment), line and column. A place without a file name or line is given raw.
std::string locationText(const std::source_location& where);

// The client's logger. Entries are numbered by debugLog and written only on a developer's machine
// (page host "localhost") or in debug mode, to the console and to whoever shows the on-screen
// debug console. Tokens never reach either: when the current tokens cannot be read, the entry is
// not written. Used from the core thread only.
class Logger {
 public:
  // Console entries, one call each; by default written to stderr.
  using Console = std::function<void(std::string_view entry)>;

  // `debugModeSetting` answers the stored "debugModeValue" and is asked at every entry, so
  // switching debug mode takes effect at once. `secrets` answers the tokens currently stored.
  Logger(const base::Clock& clock, const base::Settings& settings, std::function<std::string()> debugModeSetting,
         std::function<std::vector<std::string>()> secrets);

  void setConsole(Console console) { console_ = std::move(console); }

  // Receives every written entry as the debug panel shows it: "[Log ID: 7] 12:00:05: " and the
  // location, a line break, the label and a line break when there is one, the value as JSON text,
  // a line break, and kOnScreenRule. The panel shows it as plain text. Every value has a JSON text:
  // numbers JSON cannot hold (NaN, infinities) are written as null.
  void onScreenEntry(std::function<void(std::string)> subscriber);

  // Writes entry number `logId` if entries are written at the moment.
  void write(std::uint64_t logId, const boost::json::value& value, std::string_view label,
             const std::source_location& where);

 private:
  bool writing() const;
  std::string timeOfDay() const;

  const base::Clock& clock_;
  std::string pageHost_;
  std::function<std::string()> debugModeSetting_;
  std::function<std::vector<std::string>()> secrets_;
  Console console_;
  std::vector<std::function<void(std::string)>> subscribers_;
};

}  // namespace logging
