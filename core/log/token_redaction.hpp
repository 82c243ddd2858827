#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

// Keeps access and refresh tokens out of log entries.
namespace logging {

// What stands in a logged text where a known token was.
inline constexpr std::string_view kRedacted = "[token removed]";

// `text` with every occurrence of the given secrets replaced by kRedacted. Empty secrets are
// ignored; longer ones are replaced first, so a token that contains another leaves no remnant.
std::string redactSecrets(std::string text, const std::vector<std::string>& secrets);

// A copy of `value` fit for a log entry: the keys "access_token" and "refresh_token" dropped from
// every object at any depth, secrets replaced in every text and key, and numbers that JSON cannot
// hold (NaN, infinities) written as null.
boost::json::value withoutTokens(const boost::json::value& value, const std::vector<std::string>& secrets);

}  // namespace logging
