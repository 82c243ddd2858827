/*
 * Removes tokens from log text and JSON. Both public functions first drop empty secrets and order
 * the rest longest first. For text, each secret is then replaced everywhere; for JSON, the value
 * is walked recursively, token keys are dropped, secrets are replaced in keys and strings, and
 * non-finite doubles become null.
 */
#include "core/log/token_redaction.hpp"

#include <algorithm>
#include <cmath>

namespace logging {

namespace {

bool isTokenKey(std::string_view key) { return key == "access_token" || key == "refresh_token"; }

// An empty secret would match at every position, so it is left out.
std::vector<std::string> longestFirst(const std::vector<std::string>& secrets) {
  std::vector<std::string> ordered;
  for (const auto& secret : secrets) {
    if (!secret.empty()) ordered.push_back(secret);
  }
  // Longest first: with "abc" and "abcdef", replacing "abc" first would leave "def" behind.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return ordered;
}

std::string replaceAll(std::string text, std::string_view secret) {
  // Searching resumes after the inserted marker, so the marker itself is never searched. "abcabc"
  // with "abc" matches at 0, then searches from 15.
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size())) {
    text.replace(at, secret.size(), kRedacted);
  }
  return text;
}

std::string replaceEach(std::string text, const std::vector<std::string>& ordered) {
  for (const auto& secret : ordered) text = replaceAll(std::move(text), secret);
  return text;
}

// `secrets` already ordered longest first.
boost::json::value scrub(const boost::json::value& value, const std::vector<std::string>& secrets) {
  switch (value.kind()) {
    case boost::json::kind::object: {
      boost::json::object clean;
      for (const auto& [key, member] : value.get_object()) {
        // Token keys are dropped whole, so their values are never visited.
        if (isTokenKey(key)) continue;
        clean[replaceEach(std::string(key), secrets)] = scrub(member, secrets);
      }
      return clean;
    }
    case boost::json::kind::array: {
      boost::json::array clean;
      for (const auto& element : value.get_array()) clean.push_back(scrub(element, secrets));
      return clean;
    }
    case boost::json::kind::string:
      return boost::json::string(replaceEach(std::string(value.get_string()), secrets));
    case boost::json::kind::double_:
      // NaN and infinities become null, so the result always has a JSON text.
      if (!std::isfinite(value.get_double())) return nullptr;
      return value;
    default:
      return value;
  }
}

}  // namespace

std::string redactSecrets(std::string text, const std::vector<std::string>& secrets) {
  return replaceEach(std::move(text), longestFirst(secrets));
}

boost::json::value withoutTokens(const boost::json::value& value, const std::vector<std::string>& secrets) {
  return scrub(value, longestFirst(secrets));
}

}  // namespace logging
