/*
 * Formats and delivers log entries. write first takes the UTC time of day, then asks writing(),
 * then reads the current tokens and scrubs both the value and the label before building any text.
 * The console gets one or two calls per entry, and each on-screen subscriber gets one joined
 * entry, built only when a subscriber exists. Reading the debug setting or the tokens may throw,
 * and either failure ends in writing nothing rather than passing the exception to the caller.
 */
#include "core/log/logger.hpp"

#include <cstdio>
#include <exception>

#include <boost/json/serialize.hpp>

#include "core/log/token_redaction.hpp"

namespace logging {

namespace {

// Indent and marker open every location text; the tests match exactly 16 blanks before the marker.
constexpr std::string_view kIndent = "                ";  // 16 blanks
constexpr std::string_view kMarker = "=> tessary log: ";

void writeToStderr(std::string_view entry) {
  std::fwrite(entry.data(), 1, entry.size(), stderr);
  std::fputc('\n', stderr);
}

// Splits on either slash, so "core/log/a.cpp" and "core\\log\\a.cpp" both give "a.cpp"; a path
// with no separator comes back whole.
std::string_view lastPathSegment(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A message text shows as itself on the console; anything else as JSON text.
std::string consoleText(const boost::json::value& value) {
  if (value.is_string()) return std::string(value.get_string());
  return boost::json::serialize(value);
}

// "%02lld" pads to two digits, so 5 gives "05"; the values passed here are hours 0..23 and minutes
// or seconds 0..59.
std::string twoDigits(long long value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02lld", value);
  return text;
}

}  // namespace

std::string locationText(const std::source_location& where) {
  const std::string_view file = where.file_name();
  std::string text = std::string(kIndent) + std::string(kMarker);
  if (file.empty() || where.line() == 0) return text + std::string(file);
  return text + std::string(lastPathSegment(file)) + " Line: " + std::to_string(where.line()) +
         ", Column: " + std::to_string(where.column());
}

Logger::Logger(const base::Clock& clock, const base::Settings& settings,
               std::function<std::string()> debugModeSetting, std::function<std::vector<std::string>()> secrets)
    : clock_(clock),
      pageHost_(settings.pageHost),
      debugModeSetting_(std::move(debugModeSetting)),
      secrets_(std::move(secrets)),
      console_(writeToStderr) {}

void Logger::onScreenEntry(std::function<void(std::string)> subscriber) {
  subscribers_.push_back(std::move(subscriber));
}

void Logger::write(std::uint64_t logId, const boost::json::value& value, std::string_view label,
                   const std::source_location& where) {
  // The time is read before the write check, so the clock is asked even for entries that are
  // dropped.
  const std::string time = timeOfDay();
  if (!writing()) return;
  std::vector<std::string> secrets;
  try {
    // An empty secrets function, as the tests pass, leaves the list empty and nothing is redacted.
    if (secrets_) secrets = secrets_();
  } catch (const std::exception&) {
    // Without the current tokens no entry can be shown to be free of them.
    return;
  }
  const boost::json::value clean = withoutTokens(value, secrets);
  const std::string cleanLabel = redactSecrets(std::string(label), secrets);
  const std::string location = locationText(where);
  const std::string number = "[Log ID: " + std::to_string(logId) + "]";

  if (console_) {
    // Without a label the console gets one call; with a label it gets two, the header with the
    // label, then the value.
    if (cleanLabel.empty()) {
      console_(number + " - " + location + "\n" + consoleText(clean));
    } else {
      console_(number + " - " + location + "\n" + cleanLabel + "\n");
      console_(consoleText(clean));
    }
  }

  // With no subscriber the on-screen text, including the JSON serialization, is never built.
  if (subscribers_.empty()) return;
  std::string entry = number + " " + time + ": " + location + "\n";
  if (!cleanLabel.empty()) entry += cleanLabel + "\n";
  // The screen always gets JSON text, so a string value appears quoted here while the console
  // shows it bare.
  entry += boost::json::serialize(clean) + "\n" + std::string(kOnScreenRule);
  // By index: a subscriber may add another while being told.
  for (std::size_t i = 0; i < subscribers_.size(); ++i) subscribers_[i](entry);
}

bool Logger::writing() const {
  // Only the exact host "localhost" skips the setting; "tessary.localhost" or "localhost.example"
  // still depend on it.
  if (pageHost_ == "localhost") return true;
  try {
    return debugModeSetting_ && debugModeSetting_() == "true";
  } catch (const std::exception&) {
    // A store that cannot be read says nothing about debug mode; a log call must not fail the step.
    return false;
  }
}

std::string Logger::timeOfDay() const {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(clock_.wallNow()).time_since_epoch().count();
  // The double modulo keeps times before the epoch in 0..86399: -1 gives 86399, which is 23:59:59.
  // For example, 1710507909 % 86400 = 47109, giving 13 h, 5 min and 9 s.
  const long long ofDay = ((seconds % 86400) + 86400) % 86400;
  return twoDigits(ofDay / 3600) + ":" + twoDigits(ofDay / 60 % 60) + ":" + twoDigits(ofDay % 60);
}

}  // namespace logging
