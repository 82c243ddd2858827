/*
 * Turns an ErrorReport into a collector envelope and posts it. dropped filters out known network
 * failures and reports whose innermost frame comes from a bare path, the development server or a
 * configured host. envelope passes every outgoing text through scrub, which replaces the currently
 * stored token values and any bearer credential, then builds the event JSON. send wraps the
 * envelope in a POST and answers whether a 2xx came back. startErrorReports builds the reporter
 * from the gateway's settings, and its secrets callback reads the gateway's tokens each time a
 * text is scrubbed.
 */
#include "core/report/reporter.hpp"

#include <ctime>

#include <boost/json/serialize.hpp>

#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"

namespace report {

namespace {

// Passed to the transport on every send as the request's time-out.
constexpr base::Millis kSendTimeout{10000};

// Failures of the network itself, which say nothing about the client.
constexpr const char* kDroppedMessages[] = {
    "TypeError: Failed to fetch",
    "TypeError: NetworkError when attempting to fetch resource.",
    "TypeError: Cancelled",
};
constexpr const char* kDevelopmentServer = "localhost:8100";

// Formats in UTC to whole seconds with a trailing "Z"; the 20 characters fit easily in the 32-byte
// buffer.
std::string isoTime(base::Clock::WallTime time) {
  auto seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A version-4 UUID with its hyphens removed.
std::string eventId(base::Random& random) {
  auto id = random.uuid4();
  std::erase(id, '-');
  return id;
}

// The search resumes just past the inserted text, so a replacement is never scanned again and a
// `with` that contains `secret` cannot loop. An empty secret would match at every position, hence
// the early return. Example: text "a=tok&b=tok" with secret "tok" becomes
// "a=[Filtered]&b=[Filtered]".
void replaceAll(std::string& text, const std::string& secret, std::string_view with) {
  if (secret.empty()) return;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + with.size())) {
    text.replace(at, secret.size(), with);
  }
}

// "Bearer <anything up to a blank or quote>" becomes "Bearer [Filtered]".
void filterBearer(std::string& text) {
  constexpr std::string_view kBearer = "Bearer ";
  // Each search restarts one past the last "Bearer ", so the inserted "[Filtered]" is not filtered
  // again. A trailing "Bearer " with nothing after it still gets "[Filtered]" appended, because
  // start then equals the size and end falls back to it.
  for (auto at = text.find(kBearer); at != std::string::npos; at = text.find(kBearer, at + 1)) {
    auto start = at + kBearer.size();
    auto end = text.find_first_of(" \"'\n\r\t,;}", start);
    if (end == std::string::npos) end = text.size();
    text.replace(start, end - start, "[Filtered]");
  }
}

}  // namespace

Reporter::Reporter(api::HttpTransport& transport, base::Clock& clock, base::Random& random, Dsn dsn, Options options)
    : transport_(transport), clock_(clock), random_(random), dsn_(std::move(dsn)), options_(std::move(options)) {}

bool Reporter::dropped(const ErrorReport& report) const {
  // A typed report is compared as "Type: message", an untyped one by its message alone, and the
  // bare message may also match. Example: type "TypeError" with message "Failed to fetch" gives
  // "TypeError: Failed to fetch", which is listed.
  const std::string full = report.type.empty() ? report.message : report.type + ": " + report.message;
  for (const char* message : kDroppedMessages) {
    if (full == message || report.message == message) return true;
  }
  if (report.stack.empty()) return false;
  // The stack is innermost first, so front() is where the error arose.
  const auto& origin = report.stack.front();
  if (origin.starts_with("/")) return true;
  if (origin.find(kDevelopmentServer) != std::string::npos) return true;
  for (const auto& host : options_.droppedOrigins) {
    // Empty hosts are skipped because finding an empty string would match every origin.
    if (!host.empty() && origin.find(host) != std::string::npos) return true;
  }
  return false;
}

// The secrets are fetched anew on each call, so a token refreshed after the reporter was made is
// still replaced. Stored secrets are replaced first, then bearer credentials.
std::string Reporter::scrub(std::string text) const {
  if (options_.secrets) {
    for (const auto& secret : options_.secrets()) replaceAll(text, secret, "[Filtered]");
  }
  filterBearer(text);
  return text;
}

std::optional<std::string> Reporter::envelope(const ErrorReport& report) {
  // A dropped report costs neither a random draw nor a clock read.
  if (dropped(report)) return std::nullopt;
  const bool production = options_.environment == "production";
  const auto id = eventId(random_);
  const auto now = clock_.wallNow();

  boost::json::array frames;
  // The collector lists frames outermost first.
  for (auto frame = report.stack.rbegin(); frame != report.stack.rend(); ++frame) {
    // Each frame name is scrubbed as well, since it also leaves the process.
    frames.push_back({{"filename", scrub(*frame)}, {"in_app", true}});
  }
  boost::json::object event{
      {"event_id", id},
      {"timestamp", isoTime(now)},
      {"platform", "native"},
      {"level", "error"},
      {"environment", options_.environment},
      {"sdk", boost::json::object{{"name", "tessary.client"}, {"version", options_.clientVersion}}},
  };
  // An untyped report becomes a message event; a typed one becomes an exception event that carries
  // its own trace.
  if (report.type.empty()) {
    event["message"] = boost::json::object{{"formatted", scrub(report.message)}};
    // Traces of plain messages help while developing and only add weight in production.
    if (!production && !frames.empty()) {
      boost::json::object thread{{"stacktrace", boost::json::object{{"frames", frames}}}};
      event["threads"] = boost::json::object{{"values", boost::json::array{thread}}};
    }
  } else {
    boost::json::object exception{{"type", scrub(report.type)}, {"value", scrub(report.message)}};
    // An empty stack leaves out the stacktrace key entirely.
    if (!frames.empty()) exception["stacktrace"] = boost::json::object{{"frames", frames}};
    event["exception"] = boost::json::object{{"values", boost::json::array{exception}}};
  }

  // The payload is serialised once and its byte size becomes the item length, so the length always
  // matches the bytes that follow.
  auto payload = boost::json::serialize(event);
  boost::json::object header{{"event_id", id}, {"dsn", dsn_.text}, {"sent_at", isoTime(now)}};
  boost::json::object item{{"type", "event"}, {"length", payload.size()}};
  // Three newline-terminated lines: the envelope header, the item header, then the event.
  return boost::json::serialize(header) + "\n" + boost::json::serialize(item) + "\n" + payload + "\n";
}

asio::awaitable<bool> Reporter::send(ErrorReport report) {
  auto body = envelope(report);
  // A dropped report answers false without making any request.
  if (!body) co_return false;
  api::HttpRequest request;
  request.method = api::Method::Post;
  request.endpoint = api::parseEndpoint(dsn_.host);
  request.target = dsn_.envelopePath();
  request.headers.emplace_back("Content-Type", "text/plain;charset=UTF-8");
  request.headers.emplace_back("X-Sentry-Auth", "Sentry sentry_version=7, sentry_key=" + dsn_.publicKey +
                                                    ", sentry_client=tessary/" + options_.clientVersion);
  request.body = std::move(*body);
  bool taken = false;
  try {
    // Only a 2xx answer counts. A missing answer or an api::RequestError counts as not taken; any
    // other exception leaves the coroutine.
    auto answer = co_await transport_.send(std::move(request), nullptr, kSendTimeout);
    taken = answer && answer->status >= 200 && answer->status < 300;
  } catch (const api::RequestError&) {
    taken = false;
  }
  if (options_.environment != "production") {
    logging::debugLog(boost::json::value(std::string("Error report ") + (taken ? "sent" : "not taken by the collector")));
  }
  co_return taken;
}

std::unique_ptr<Reporter> startErrorReports(api::Gateway& gateway) {
  const auto& settings = gateway.settings();
  // A missing or unparsable report address turns reporting off instead of failing.
  if (settings.pageHost == "localhost" || settings.errorReportDsn.empty()) return nullptr;
  auto dsn = parseDsn(settings.errorReportDsn);
  if (!dsn) {
    logging::debugLog("Error reports are off: the report address is not valid");
    return nullptr;
  }
  Reporter::Options options;
  options.environment = gateway.isProduction() ? "production" : "development";
  // The service's web host is dropped in addition to the built-in origins.
  if (!settings.webHost.empty()) options.droppedOrigins.push_back(settings.webHost);
  options.clientVersion = settings.version;
  auto& tokens = gateway.tokens();
  // Captures the gateway's token store by reference, so the gateway must outlive the reporter.
  // Each call returns whichever tokens are stored at that moment.
  options.secrets = [&tokens] {
    std::vector<std::string> secrets;
    if (auto access = tokens.accessToken()) secrets.push_back(*access);
    if (auto refresh = tokens.refreshToken()) secrets.push_back(*refresh);
    return secrets;
  };
  return std::make_unique<Reporter>(gateway.transport(), gateway.clock(), gateway.random(), std::move(*dsn),
                                    std::move(options));
}

}  // namespace report
