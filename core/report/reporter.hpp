#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api/gateway.hpp"
#include "core/base/asio.hpp"
#include "core/report/dsn.hpp"

namespace report {

struct ErrorReport {
  std::string type;  // "TypeError", "RequestError", ...; empty for a plain message
  std::string message;
  std::vector<std::string> stack;  // where each frame comes from, innermost first
};

// Sends error reports to the collector as envelopes. Reports whose message is one of the known
// harmless network texts, or whose innermost frame comes from the development server, the
// service's web hosts or a bare path, are dropped. No report ever carries a token.
class Reporter {
 public:
  struct Options {
    std::string environment;  // "production" or "development"
    std::vector<std::string> droppedOrigins;  // besides "localhost:8100" and any address starting with "/"
    std::string clientVersion;
    // The texts that must never leave: the stored tokens.
    std::function<std::vector<std::string>()> secrets;
  };

  Reporter(api::HttpTransport& transport, base::Clock& clock, base::Random& random, Dsn dsn, Options options);

  bool dropped(const ErrorReport& report) const;
  // The envelope text for `report`, or nothing when it is dropped.
  std::optional<std::string> envelope(const ErrorReport& report);
  // Answers whether the collector took the report.
  asio::awaitable<bool> send(ErrorReport report);

  const Options& options() const { return options_; }

 private:
  std::string scrub(std::string text) const;

  api::HttpTransport& transport_;
  base::Clock& clock_;
  base::Random& random_;
  Dsn dsn_;
  Options options_;
};

// Error reporting runs only away from a developer's machine (page host not "localhost") and when
// the build has a report address; answers nothing otherwise.
std::unique_ptr<Reporter> startErrorReports(api::Gateway& gateway);

}  // namespace report
