/*
 * Tests parseDsn and the error Reporter: which settings start reporting and in which environment,
 * which reports are dropped, the envelope's three lines and its token filtering, and when plain
 * messages carry threads. Most cases use a Gateway's transport with a manual clock and seeded
 * random. The sending test uses the testing Harness, signed in so that real token values exist to
 * look for in the body.
 */
#include "core/report/reporter.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/api/testing/harness.hpp"

namespace report {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Splits at '\n'; text after the last line break is not returned.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

TEST(Dsn, ReadsTheUsualFormAndRefusesOthers) {
  auto dsn = parseDsn(std::string("https://") + kKey + "@reports.example.org/42");
  ASSERT_TRUE(dsn);
  EXPECT_EQ(dsn->publicKey, kKey);
  EXPECT_EQ(dsn->host, "reports.example.org");
  EXPECT_EQ(dsn->envelopePath(), "/api/42/envelope/");
  EXPECT_EQ(parseDsn(std::string("https://") + kKey + "@h:8443/sub/7")->envelopePath(), "/sub/api/7/envelope/");
  // Each fails a different check: empty and http text, no '@', non-hex key "zz", empty id,
  // non-digit id, and '?' in the host.
  for (const char* bad : {"", "http://abc@h/1", "https://h/1", "https://zz@h/1", "https://abc@h/", "https://abc@h/x1",
                          "https://abc@h?x/1"}) {
    EXPECT_FALSE(parseDsn(bad)) << bad;
  }
}

TEST(Reporter, StartsOnlyAwayFromLocalhostAndWithAnAddress) {
  struct Case {
    const char* pageHost;
    std::string dsn;
    std::vector<std::string> apiHosts;
    const char* environment;  // nullptr: not started
  };
  const std::string dsn = std::string("https://") + kKey + "@reports.example.org/42";
  // Localhost never starts reporting, nor does an empty or unparsable address; in these cases, the
  // "test-api" host gives "development".
  const Case cases[] = {
      {"tessary.localhost", dsn, {"lb.example.org"}, "production"},
      {"tessary.localhost", dsn, {"test-api.example.org"}, "development"},
      {"localhost", dsn, {"lb.example.org"}, nullptr},
      {"tessary.localhost", "", {"lb.example.org"}, nullptr},
      {"tessary.localhost", "not an address", {"lb.example.org"}, nullptr},
  };
  asio::io_context context;
  base::ManualClock clock(context);
  base::SeededRandom random(3);
  api::MemoryTokenStore tokens;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pageHost) + " " + c.dsn);
    base::Settings settings;
    settings.pageHost = c.pageHost;
    settings.errorReportDsn = c.dsn;
    settings.apiHosts = c.apiHosts;
    api::Gateway gateway(context.get_executor(), settings, tokens, clock, random);
    auto reporter = startErrorReports(gateway);
    ASSERT_EQ(reporter != nullptr, c.environment != nullptr);
    if (reporter) {
      EXPECT_EQ(reporter->options().environment, c.environment);
    }
  }
}

TEST(Reporter, DropsHarmlessNetworkMessagesAndForeignOrigins) {
  asio::io_context context;
  base::ManualClock clock(context);
  base::SeededRandom random(3);
  base::Settings settings;
  api::MemoryTokenStore tokens;
  api::Gateway gateway(context.get_executor(), settings, tokens, clock, random);
  Reporter reporter(gateway.transport(), clock, random, *parseDsn(std::string("https://") + kKey + "@r.example.org/1"),
                    {"production", {"web.example.org", "test-web.example.org"}, "1.0", {}});
  struct Case {
    ErrorReport report;
    bool dropped;
  };
  // Dropped: the fetch network messages, the exact "Cancelled", and frames only from localhost,
  // the listed web hosts or "/assets". A frame from the app's own sources keeps a report.
  const Case cases[] = {
      {{"TypeError", "Failed to fetch", {}}, true},
      {{"", "TypeError: NetworkError when attempting to fetch resource.", {}}, true},
      {{"TypeError", "Cancelled", {}}, true},
      {{"TypeError", "Cancelled twice", {}}, false},
      {{"Error", "boom", {"http://localhost:8100/main.js:3:1"}}, true},
      {{"Error", "boom", {"https://web.example.org/assets/a.js:1:1"}}, true},
      {{"Error", "boom", {"https://test-web.example.org/a.js:1:1"}}, true},
      {{"Error", "boom", {"/assets/index.js:10:2"}}, true},
      {{"Error", "boom", {"messaging/chats_screen.cpp:42", "/assets/index.js:10:2"}}, false},
      {{"RequestError", "Request failed with status code 500", {"core/api/client.cpp:120"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reporter.dropped(c.report), c.dropped) << c.report.type << ": " << c.report.message;
    EXPECT_EQ(!reporter.envelope(c.report).has_value(), c.dropped);
  }
}

TEST(Reporter, SendsAnEnvelopeThatCarriesNoToken) {
  api::testing::Harness h;
  h.signIn("alice");
  auto settings = h.settings;
  // The address uses the harness's API host, so the envelope shows up in requestsTo.
  const std::string dsn = std::string("https://") + kKey + "@" + settings.apiHosts[0] + "/42";
  settings.errorReportDsn = dsn;
  api::Gateway gateway(h.context.get_executor(), settings, h.tokens, h.clock, h.random);
  auto reporter = startErrorReports(gateway);
  ASSERT_TRUE(reporter);

  const auto access = *h.tokens.accessToken();
  const auto refresh = *h.tokens.refreshToken();
  ErrorReport report{"RequestError", "sent Authorization: Bearer " + access + " then refresh=" + refresh,
                     {"core/api/client.cpp:120", "messaging/chats_screen.cpp:42?t=" + access}};
  EXPECT_TRUE(h.run(reporter->send(report)));

  auto sent = h.requestsTo("/api/42/envelope/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].header("X-Sentry-Auth").find(std::string("sentry_key=") + kKey), std::string::npos);
  EXPECT_EQ(sent[0].body.find(access), std::string::npos);
  EXPECT_EQ(sent[0].body.find(refresh), std::string::npos);

  auto parts = lines(sent[0].body);
  // Three lines: the envelope header, the item header and the event.
  ASSERT_EQ(parts.size(), 3u);
  auto header = boost::json::parse(parts[0]).as_object();
  auto item = boost::json::parse(parts[1]).as_object();
  auto event = boost::json::parse(parts[2]).as_object();
  EXPECT_EQ(std::string(header.at("dsn").as_string()), dsn);
  EXPECT_EQ(header.at("event_id").as_string().size(), 32u);
  EXPECT_EQ(event.at("event_id"), header.at("event_id"));
  EXPECT_TRUE(header.contains("sent_at"));
  EXPECT_EQ(item.at("type"), "event");
  // The item's length must equal the byte size of the event line.
  EXPECT_EQ(item.at("length").to_number<std::size_t>(), parts[2].size());
  EXPECT_EQ(event.at("environment"), "production");
  auto exception = event.at("exception").at("values").at(0);
  EXPECT_EQ(exception.at("type"), "RequestError");
  // The reporter marks tokens "[Filtered]", not with the logger's marker.
  EXPECT_EQ(exception.at("value"), "sent Authorization: Bearer [Filtered] then refresh=[Filtered]");
  auto frames = exception.at("stacktrace").at("frames").as_array();
  ASSERT_EQ(frames.size(), 2u);
  // The second frame holds the first listed place.
  EXPECT_EQ(frames[1].at("filename"), "core/api/client.cpp:120");
}

TEST(Reporter, PlainMessagesCarryTheirTraceOnlyInDevelopment) {
  asio::io_context context;
  base::ManualClock clock(context);
  base::SeededRandom random(3);
  base::Settings settings;
  api::MemoryTokenStore tokens;
  api::Gateway gateway(context.get_executor(), settings, tokens, clock, random);
  auto dsn = *parseDsn(std::string("https://") + kKey + "@r.example.org/1");
  ErrorReport message{"", "Chat list did not load", {"messaging/chats_screen.cpp:42"}};
  for (const char* environment : {"production", "development"}) {
    Reporter reporter(gateway.transport(), clock, random, dsn, {environment, {}, "1.0", {}});
    auto event = boost::json::parse(lines(*reporter.envelope(message)).at(2)).as_object();
    EXPECT_EQ(event.at("message").at("formatted"), "Chat list did not load");
    // A thread trace is expected only in development.
    EXPECT_EQ(event.contains("threads"), std::string(environment) == "development") << environment;
  }
}

}  // namespace
}  // namespace report
