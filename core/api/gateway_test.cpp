/*
 * Tests the gateway against a service double, driven by a harness with a manual clock. The tests
 * cover server choice by health check, probes shared between calls or cancelled, retries on server
 * errors, token refresh after a 401, and the route guard's outcome. Each test sets host states,
 * injected failures or delays on h.service, starts operations with h.start or h.run, and moves
 * h.clock to pass timeouts and waits. It then checks the outcomes against the service's request
 * log.
 */
#include "core/api/gateway.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/api/operation.hpp"
#include "core/api/request_error.hpp"
#include "core/api/testing/harness.hpp"

namespace api {
namespace {

using namespace std::chrono_literals;
using testing::Harness;
using testing::kHealthCheck;
using testing::kRefresh;

// The paths the double sees carry the /api-general prefix that the operations' own paths lack.
constexpr const char* kThing = "/api-general/test/v1/thing/";
constexpr const char* kMe = "/api-general/test/v1/me/";

const Op getThing{Get, "/test/v1/thing/"};
const Op getMe{Get, "/test/v1/me/"};

// A double with a plain route and one that needs a signed-in user.
struct GatewayTest : ::testing::Test {
  GatewayTest() {
    h.service.addRoute("GET", kThing, [](const devservice::Request&) {
      return devservice::Reply::json(200, {{"thing", 1}});
    });
    h.service.addRoute("GET", kMe, [this](const devservice::Request& request) {
      auto* user = h.service.authorizedUser(request);
      // Requests whose Authorization header names no known user get a 401 with this detail text.
      if (!user) return devservice::Reply::detail(401, "Authentication credentials were not provided.");
      return devservice::Reply::json(200, {{"username", user->username}});
    });
  }

  // Keeps only each logged request's host, in order, so tests can compare where calls went.
  std::vector<std::string> hostsOf(const std::vector<devservice::LoggedRequest>& entries) {
    std::vector<std::string> hosts;
    for (const auto& entry : entries) hosts.push_back(entry.host);
    return hosts;
  }

  // Path and host of every request, health checks included, in order.
  std::vector<std::string> trail() {
    std::vector<std::string> out;
    for (const auto& entry : h.service.requestLog()) out.push_back(entry.host + " " + entry.path);
    return out;
  }

  Harness h;
};

// api0 is slow, so the probe waits on the clock. At 2999 ms the choice is still pending; the next
// millisecond gives up on api0 and picks api1.
TEST_F(GatewayTest, SlowFirstHostIsLeftAfterThreeSecondsAndTheSecondIsCached) {
  h.service.setHostState("api0", devservice::HostState::Slow);
  auto chosen = h.start(h.gateway->getAvailableServer());
  // Waits until the probe's timeout is registered on the manual clock, so the advance below
  // actually affects it.
  ASSERT_TRUE(h.runUntil([&] { return h.clock.pendingWaits() == 1; }));
  h.runFor(50ms);
  h.clock.advance(2999ms);
  h.runFor(50ms);
  EXPECT_FALSE(chosen->done);
  h.clock.advance(1ms);
  ASSERT_TRUE(h.runUntil([&] { return chosen->done; }));
  ASSERT_FALSE(chosen->error);
  EXPECT_EQ(*chosen->value, h.settings.apiHosts[1]);

  h.signIn("alice");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(h.run(getThing.call({})));
  // One health check in all shows that both later calls reused the cached api1 without probing.
  EXPECT_EQ(hostsOf(h.requestsTo(kHealthCheck)), (std::vector<std::string>{"api1"}));
  EXPECT_EQ(hostsOf(h.requestsTo(kThing)), (std::vector<std::string>{"api1", "api1"}));
}

// Four calls started together see a single health check, to api0, and all four get a 200.
TEST_F(GatewayTest, CallsThatAskAtOnceShareOneProbe) {
  h.signIn("alice");
  std::vector<std::shared_ptr<testing::Outcome<std::optional<Answer>>>> calls;
  for (int i = 0; i < 4; ++i) calls.push_back(h.start(getThing.call({})));
  ASSERT_TRUE(h.runUntil([&] { return std::all_of(calls.begin(), calls.end(), [](auto& call) { return call->done; }); }));
  for (const auto& call : calls) {
    ASSERT_FALSE(call->error);
    ASSERT_TRUE(call->value && *call->value);
    EXPECT_EQ((*call->value)->status, 200);
  }
  EXPECT_EQ(hostsOf(h.requestsTo(kHealthCheck)), (std::vector<std::string>{"api0"}));
  EXPECT_EQ(h.requestsTo(kThing).size(), 4u);
}

TEST_F(GatewayTest, CallsThatWaitedForAProbeFindingNoServerFailWithIt) {
  // 100 injected 503s are more than the four hosts' probes can use up, so every host fails its
  // health check.
  h.service.failPath(kHealthCheck, 503, 100);
  h.signIn("alice");
  std::vector<std::shared_ptr<testing::Outcome<std::optional<Answer>>>> calls;
  for (int i = 0; i < 3; ++i) calls.push_back(h.start(getThing.call({})));
  ASSERT_TRUE(h.runUntil([&] { return std::all_of(calls.begin(), calls.end(), [](auto& call) { return call->done; }); }));
  for (const auto& call : calls) {
    ASSERT_TRUE(call->error);
    try {
      std::rethrow_exception(call->error);
    } catch (const RequestError& error) {
      EXPECT_STREQ(error.what(), "No available of fast servers found");
    }
  }
  // Each host was probed once, in order, and every waiting call failed with that probe's error
  // rather than starting its own.
  EXPECT_EQ(hostsOf(h.requestsTo(kHealthCheck)), (std::vector<std::string>{"api0", "api1", "api2", "api3"}));
}

// The first call is cancelled while probing the slow api0. The waiting call must then probe on its
// own rather than inherit the cancellation.
TEST_F(GatewayTest, ACallWaitingForACancelledProbeProbesItself) {
  h.service.setHostState("api0", devservice::HostState::Slow);
  h.signIn("alice");
  base::Signal first;
  auto cancelled = h.start(getThing.call({}, &first));
  ASSERT_TRUE(h.runUntil([&] { return h.clock.pendingWaits() == 1; }));
  auto waiting = h.start(getThing.call({}));
  h.runFor(50ms);
  EXPECT_FALSE(waiting->done);
  first.cancel();
  ASSERT_TRUE(h.runUntil([&] { return cancelled->done; }));
  EXPECT_FALSE(cancelled->error);
  // The cancelled call ends with no answer and no error.
  EXPECT_FALSE(cancelled->value && *cancelled->value);
  // The waiting call's own probe meets the slow host again and leaves it after three seconds.
  ASSERT_TRUE(h.runUntil([&] { return h.clock.pendingWaits() == 1; }));
  h.runFor(50ms);
  EXPECT_FALSE(waiting->done);
  h.clock.advance(3000ms);
  ASSERT_TRUE(h.runUntil([&] { return waiting->done; }));
  ASSERT_FALSE(waiting->error);
  EXPECT_EQ((*waiting->value)->status, 200);
  EXPECT_EQ(hostsOf(h.requestsTo(kHealthCheck)), (std::vector<std::string>{"api1"}));
  EXPECT_EQ(hostsOf(h.requestsTo(kThing)), (std::vector<std::string>{"api1"}));
}

// With every host dead, the error has status 0. Once api2 is alive again, the next call probes
// again instead of reusing the earlier failure.
TEST_F(GatewayTest, NoLiveHostFailsWithTheNoServerTextAndTheNextCallProbesAgain) {
  for (const char* host : {"api0", "api1", "api2", "api3"}) h.service.setHostState(host, devservice::HostState::Dead);
  h.signIn("alice");
  try {
    h.run(getThing.call({}));
    FAIL() << "expected a RequestError";
  } catch (const RequestError& error) {
    EXPECT_STREQ(error.what(), "No available of fast servers found");
    EXPECT_EQ(error.status(), 0);
  }
  h.service.setHostState("api2", devservice::HostState::Alive);
  EXPECT_EQ(h.run(getThing.call({}))->status, 200);
  EXPECT_EQ(hostsOf(h.requestsTo(kThing)), (std::vector<std::string>{"api2"}));
}

// After one 502, the trail shows a second health check starting again from api0, followed by
// exactly one repeat of the request.
TEST_F(GatewayTest, A502ClearsTheCacheProbesFromTheFirstHostAndRepeatsOnce) {
  h.signIn("alice");
  h.service.failPath(kThing, 502, 1);
  auto answer = h.run(getThing.call({}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->json, boost::json::parse(R"({"thing":1})"));
  EXPECT_EQ(trail(), (std::vector<std::string>{"api0 /api-general/utils/v1/health-check/", "api0 /api-general/test/v1/thing/",
                                               "api0 /api-general/utils/v1/health-check/", "api0 /api-general/test/v1/thing/"}));
}

TEST_F(GatewayTest, ServerFailuresAreRepeatedThreeTimesThenReachTheCaller) {
  h.signIn("alice");
  // Ten injected failures outlast the retries, so the fourth send, made after three repeats, still
  // gets a 503, and its body reaches the caller.
  h.service.failPath(kThing, 503, 10);
  try {
    h.run(getThing.call({}));
    FAIL() << "expected a RequestError";
  } catch (const RequestError& error) {
    EXPECT_EQ(error.status(), 503);
    EXPECT_EQ(error.body(), boost::json::parse(R"({"detail":"Injected failure"})"));
  }
  EXPECT_EQ(h.requestsTo(kThing).size(), 4u);
}

// A stale access token gets a 401. One refresh with the stored refresh token follows, then a
// repeat that carries the new access token, and both tokens are replaced.
TEST_F(GatewayTest, A401RefreshesOnceAndRepeatsWithTheNewToken) {
  auto issued = h.service.seedUser("alice");
  h.tokens.setAccessToken("stale-access");
  h.tokens.setRefreshToken(issued.refresh);

  auto answer = h.run(getMe.call({}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json.at("username"), "alice");

  auto me = h.requestsTo(kMe);
  auto refreshes = h.requestsTo(kRefresh);
  ASSERT_EQ(me.size(), 2u);
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(me[0].header("Authorization"), "Bearer stale-access");
  EXPECT_EQ(boost::json::parse(refreshes[0].body), boost::json::parse(R"({"refresh":")" + issued.refresh + R"("})"));
  EXPECT_EQ(me[1].header("Authorization"), "Bearer " + *h.tokens.accessToken());
  EXPECT_NE(*h.tokens.accessToken(), "stale-access");
  EXPECT_NE(*h.tokens.refreshToken(), issued.refresh);
}

TEST_F(GatewayTest, ASecond401GoesToTheCaller) {
  h.signIn("alice");
  // Two 401s: the refresh happens once, and the repeat's 401 is thrown to the caller instead of
  // starting a second refresh.
  h.service.failPath(kMe, 401, 2);
  try {
    h.run(getMe.call({}));
    FAIL() << "expected a RequestError";
  } catch (const RequestError& error) {
    EXPECT_EQ(error.status(), 401);
  }
  EXPECT_EQ(h.requestsTo(kMe).size(), 2u);
  EXPECT_EQ(h.requestsTo(kRefresh).size(), 1u);
}

TEST_F(GatewayTest, Three401sTogetherRefreshOneAfterAnother) {
  auto issued = h.service.seedUser("alice");
  h.tokens.setAccessToken("stale-access");
  h.tokens.setRefreshToken(issued.refresh);

  std::vector<std::shared_ptr<testing::Outcome<std::optional<Answer>>>> calls;
  for (int i = 0; i < 3; ++i) calls.push_back(h.start(getMe.call({})));
  auto allDone = [&] {
    for (auto& call : calls) {
      if (!call->done) return false;
    }
    return true;
  };
  // Each step runs 30 ms of I/O and then passes 500 ms on the clock, so callers sleeping in
  // tokensRefresh wake. Forty steps bound the loop.
  for (int step = 0; step < 40 && !allDone(); ++step) {
    h.runFor(30ms);
    h.clock.advance(500ms);
  }
  ASSERT_TRUE(allDone());
  for (auto& call : calls) {
    ASSERT_FALSE(call->error);
    EXPECT_EQ((*call->value)->json.at("username"), "alice");
  }

  // Each refresh spends the refresh token the previous one stored; a spent one would be refused.
  auto refreshes = h.requestsTo(kRefresh);
  // Three refreshes ran one after another, one for each caller.
  ASSERT_EQ(refreshes.size(), 3u);
  std::vector<std::string> sent;
  for (auto& refresh : refreshes) sent.emplace_back(boost::json::parse(refresh.body).at("refresh").as_string());
  EXPECT_EQ(sent[0], issued.refresh);
  EXPECT_NE(sent[1], sent[0]);
  EXPECT_NE(sent[2], sent[1]);
  // Once every caller is done, the flag is clear and nobody is left sleeping on the clock.
  EXPECT_FALSE(h.gateway->refreshing());
  EXPECT_EQ(h.clock.pendingWaits(), 0u);
}

TEST_F(GatewayTest, ACallerThatGoesWhileItsRequestWaitsForARefreshGetsNothingAndIsNotRepeated) {
  auto issued = h.service.seedUser("alice");
  h.tokens.setAccessToken("stale-access");
  h.tokens.setRefreshToken(issued.refresh);
  // Slow enough that both 401s arrive while the first refresh is still on its way.
  h.service.delayPath(kRefresh, 300ms);
  auto signal = std::make_unique<base::Signal>();
  auto staying = h.start(getMe.call({}));
  auto going = h.start(getMe.call({}, signal.get()));
  // Both have their 401: one refreshes, the other waits for it on the clock.
  ASSERT_TRUE(h.runUntil([&] {
    // Both /me requests are logged, a refresh is running, and exactly one clock wait is pending:
    // the second caller's 500 ms sleep.
    return h.requestsTo(kMe).size() == 2 && h.gateway->refreshing() && h.clock.pendingWaits() == 1;
  }));
  // Destroying the signal while its caller waits for the refresh must end that caller with
  // nothing.
  signal.reset();
  for (int step = 0; step < 40 && !(staying->done && going->done); ++step) {
    h.runFor(30ms);
    h.clock.advance(500ms);
  }
  ASSERT_TRUE(staying->done && going->done);
  ASSERT_FALSE(staying->error);
  EXPECT_EQ((*staying->value)->json.at("username"), "alice");
  EXPECT_FALSE(going->error);
  EXPECT_FALSE(*going->value);
  // Three /me requests in all: the two first attempts and one repeat for the staying caller.
  EXPECT_EQ(h.requestsTo(kMe).size(), 3u) << "only the staying caller's request is sent again";
}

TEST_F(GatewayTest, ARefusedRefreshKeepsBothTokensAndBlocksNoOne) {
  h.service.seedUser("alice");
  h.tokens.setAccessToken("stale-access");
  // The double refuses this refresh token, so the refresh throws.
  h.tokens.setRefreshToken("spent-refresh");
  try {
    h.run(getMe.call({}));
    FAIL() << "expected a RequestError";
  } catch (const RequestError& error) {
    EXPECT_EQ(error.status(), 401);
  }
  // One refused refresh: the 401 reaches the caller, both tokens stay as they were, and the flag
  // is cleared.
  EXPECT_EQ(h.requestsTo(kRefresh).size(), 1u);
  EXPECT_EQ(*h.tokens.accessToken(), "stale-access");
  EXPECT_EQ(*h.tokens.refreshToken(), "spent-refresh");
  EXPECT_FALSE(h.gateway->refreshing());

  // The next refresh starts at once, without waiting for the failed one.
  h.signIn("alice");
  EXPECT_TRUE(h.run(h.gateway->tokensRefresh()));
  // No pending waits shows this refresh did not sleep behind the refused one.
  EXPECT_EQ(h.clock.pendingWaits(), 0u);
}

TEST_F(GatewayTest, WithoutAnAccessTokenNothingIsSentAndNothingAnswered) {
  // general, storage and ipfs all answer nothing without a token, and the empty log shows nothing
  // was sent.
  EXPECT_FALSE(h.run(getThing.call({})));
  EXPECT_FALSE(h.run(h.gateway->storageAPI()));
  EXPECT_FALSE(h.run(h.gateway->ipfsAPI()));
  EXPECT_TRUE(h.service.requestLog().empty());
  // The guest client needs no token.
  EXPECT_TRUE(h.run(h.gateway->guestAPI()));
}

TEST_F(GatewayTest, CancellingAPendingRequestAnswersNothingWithoutError) {
  h.signIn("alice");
  // A 5 s delay holds the request open long enough to cancel it after it has been sent.
  h.service.delayPath(kThing, 5s);
  base::Signal signal;
  auto call = h.start(getThing(signal));
  ASSERT_TRUE(h.runUntil([&] { return h.requestsTo(kThing).size() == 1; }));
  signal.cancel();
  // The call must end within 1 s of run time after the cancel, not after the delay.
  ASSERT_TRUE(h.runUntil([&] { return call->done; }, 1s));
  EXPECT_FALSE(call->error);
  EXPECT_FALSE(*call->value);
}

TEST_F(GatewayTest, TokenValidateEndsAtOutOnlyWhenTheTokensCannotBeRenewed) {
  struct Case {
    const char* name;
    bool validAccess;
    bool validRefresh;
    int validateFailures;  // injected 500s
    bool redirected;
    bool tokensKept;
  };
  // Four injected 500s outlast the client's repeats, so tokenValidate sees a 500, not a 401, and
  // neither refreshes nor redirects.
  const Case cases[] = {
      {"valid token", true, true, 0, false, true},
      {"renewable token", false, true, 0, false, true},
      {"unrenewable token", false, false, 0, true, false},
      {"server failure", true, true, 4, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case seeds the user again and sets its own tokens, so cases do not depend on each
    // other.
    auto issued = h.service.seedUser("alice");
    h.tokens.setAccessToken(c.validAccess ? issued.access : "stale-access");
    h.tokens.setRefreshToken(c.validRefresh ? issued.refresh : "spent-refresh");
    h.service.failPath("/api-general/auth/v1/token/validate/", 500, c.validateFailures);
    std::vector<std::string> redirects;
    // Records every redirect, so a case that must not redirect can check for an empty list.
    h.gateway->setRedirect([&](std::string_view path) { redirects.emplace_back(path); });
    base::Signal signal;
    h.run(h.gateway->tokenValidate(&signal));
    EXPECT_EQ(redirects, c.redirected ? std::vector<std::string>{"/out"} : std::vector<std::string>{});
    EXPECT_EQ(h.tokens.accessToken().has_value(), c.tokensKept);
    EXPECT_EQ(h.tokens.refreshToken().has_value(), c.tokensKept);
  }
}

TEST(IsProduction, OnlyATestApiFirstHostMeansDevelopment) {
  struct Case {
    std::vector<std::string> hosts;
    bool production;
  };
  // Only the first host decides: the first case has a test host second and is still production,
  // and the third matches "test-api" inside a longer name.
  const Case cases[] = {
      {{"lb.example.org", "test-api1.example.org"}, true},
      {{"test-api.example.org", "api1.example.org"}, false},
      {{"eu-test-api-2.example.org"}, false},
  };
  asio::io_context context;
  base::ManualClock clock(context);
  base::SeededRandom random(1);
  MemoryTokenStore tokens;
  for (const auto& c : cases) {
    base::Settings settings;
    settings.apiHosts = c.hosts;
    // A fresh gateway for each case reads its own settings copy, while the tokens, clock and
    // random source are shared.
    Gateway gateway(context.get_executor(), settings, tokens, clock, random);
    EXPECT_EQ(gateway.isProduction(), c.production) << c.hosts.front();
  }
}

}  // namespace
}  // namespace api
