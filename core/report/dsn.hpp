#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace report {

// The error-report address: scheme://PUBLIC_KEY@HOST[:PORT][/PATH]/PROJECT_ID.
struct Dsn {
  std::string text;
  std::string publicKey;
  std::string host;  // with the port when given
  std::string pathPrefix;  // "" or "/path"
  std::string projectId;

  // Where envelopes go, under https://host.
  std::string envelopePath() const { return pathPrefix + "/api/" + projectId + "/envelope/"; }
};

// Answers nothing for text that is not such an address (only https is accepted).
std::optional<Dsn> parseDsn(std::string_view text);

}  // namespace report
