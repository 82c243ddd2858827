/*
 * Starts a DevService with two API hosts and its HTTP controls on, then drives it through the real
 * HTTP transport over TLS, trusting the double's own CA file. Each call runs one request to
 * completion on the test's io_context and returns the status with the parsed JSON body. The tests
 * check token lifetimes and single-use refresh tokens, and that injected failure statuses last for
 * their count while the request log keeps every request in arrival order.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/http_transport.hpp"
#include "core/api/tls.hpp"
#include "devservice/service.hpp"

namespace devservice {
namespace {

// The program's controls over HTTP, driven by a plain client that trusts the double's certificate.
struct ControlRoutesTest : ::testing::Test {
  static Options withControls() {
    Options options;
    options.apiHosts = 2;
    options.httpControls = true;
    return options;
  }

  ControlRoutesTest() : service(withControls()) {
    service.start();
    // Requests go to the second of the two API hosts.
    host = service.apiHosts()[1];
  }

  std::pair<int, boost::json::value> call(api::Method method, std::string target, boost::json::value body = nullptr,
                                          std::string bearer = {}) {
    api::HttpRequest request;
    request.method = method;
    request.endpoint = api::parseEndpoint(host);
    request.target = std::move(target);
    if (!body.is_null()) request.body = boost::json::serialize(body);
    if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
    std::optional<api::HttpResponse> response;
    asio::co_spawn(context, transport.send(std::move(request), nullptr),
                   [&](std::exception_ptr error, std::optional<api::HttpResponse> answer) {
                     // Rethrowing inside the completion handler makes a transport error escape
                     // from context.run() and fail the test.
                     if (error) std::rethrow_exception(error);
                     response = std::move(answer);
                   });
    // restart is needed because the previous run returned once its work was done, leaving the
    // context stopped.
    context.restart();
    context.run();
    return {response->status, boost::json::parse(response->body)};
  }

  DevService service;
  std::string host;
  asio::io_context context;
  base::ManualClock clock{context};
  // tls reads the service's CA file, so service must stay declared above it; members are built in
  // declaration order.
  boost::asio::ssl::context tls = api::makeClientTlsContext(service.caFile().string());
  api::HttpTransport transport{context.get_executor(), tls, clock};
};

TEST_F(ControlRoutesTest, TokensExpireAndRefreshAsIssued) {
  const std::string validate = "/api-general/auth/v1/token/validate/";
  auto [status, fresh] = call(api::Post, "/dev/v1/tokens/", {{"username", "alice"}, {"access_ttl", 0}});
  ASSERT_EQ(status, 200);
  // With access_ttl 0 the fresh access token is refused at once.
  EXPECT_EQ(call(api::Get, validate, nullptr, std::string(fresh.at("access").as_string())).first, 401);

  auto [refreshed, renewed] = call(api::Post, "/api-general/auth/v1/token/refresh/", {{"refresh", fresh.at("refresh")}});
  ASSERT_EQ(refreshed, 200);
  EXPECT_EQ(call(api::Get, validate, nullptr, std::string(renewed.at("access").as_string())).first, 200);
  // A refresh token is spent by its use.
  EXPECT_EQ(call(api::Post, "/api-general/auth/v1/token/refresh/", {{"refresh", fresh.at("refresh")}}).first, 401);
}

TEST_F(ControlRoutesTest, InjectedStatusesLastTheirCountAndTheLogKeepsOrder) {
  const std::string health = "/api-general/utils/v1/health-check/";
  EXPECT_EQ(call(api::Post, "/dev/v1/fail/", {{"path", health}, {"status", 503}, {"times", 2}}).first, 200);
  EXPECT_EQ(call(api::Get, health).first, 503);
  EXPECT_EQ(call(api::Get, health).first, 503);
  EXPECT_EQ(call(api::Get, health).first, 200);
  // An unknown host name is expected to be refused with 400.
  EXPECT_EQ(call(api::Post, "/dev/v1/hosts/", {{"host", "api7"}, {"state", "dead"}}).first, 400);

  auto [status, log] = call(api::Get, "/dev/v1/log/");
  ASSERT_EQ(status, 200);
  std::vector<std::string> seen;
  for (const auto& entry : log.as_array()) {
    seen.push_back(std::string(entry.at("method").as_string()) + " " + std::string(entry.at("path").as_string()));
  }
  // The log holds the control calls, the refused one and the log read itself, in the order they
  // arrived.
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /dev/v1/fail/", "GET " + health, "GET " + health, "GET " + health,
                                            "POST /dev/v1/hosts/", "GET /dev/v1/log/"}));
}

}  // namespace
}  // namespace devservice
