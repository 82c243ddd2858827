#include "core/app/call_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/api/request_error.hpp"
#include "core/app/testing/harness.hpp"

namespace app {
namespace {

using testing::Harness;

constexpr const char* kIntents = "/api-general/calls/v1/call-intents/";

std::size_t intentFetches(Harness& h) { return h.requestsTo(kIntents).size(); }

// Signed in as alice at `address`, with the calls channel open and authenticated.
void openListening(Harness& h, const std::string& address) {
  h.signIn("alice");
  h.open(address);
  ASSERT_TRUE(h.waitFor([&] { return h.service.pushTo("call-intent", "alice", "[]") == 1; }));
  h.settle();
}

TEST(CallWatch, AnIncomingCallOpensTheCallScreen) {
  Harness h;
  openListening(h, "/timeline");
  h.calls.addIntent({.fromUser = "bob", .toUser = "alice", .peerId = "peer-1", .callRecordName = "call_1_bob"});
  ASSERT_TRUE(h.waitFor([&] { return h.path() == "/calls/call?from=bob"; }));
  EXPECT_EQ(intentFetches(h), 1u);
}

TEST(CallWatch, WhereTheCallMustNotInterruptNothingIsFetchedOrShown) {
  struct Case {
    const char* address;
    bool fetches;
  };
  const Case cases[] = {
      {"/login", false},
      {"/onboarding/welcome", false},
      // Its path has no "/calls/call/": the intents are read, but the screen stays.
      {"/calls/call?from=carol", true},
  };
  for (const auto& c : cases) {
    Harness h;
    openListening(h, c.address);
    const auto shown = h.path();
    h.calls.addIntent({.fromUser = "bob", .toUser = "alice", .peerId = "peer-1", .callRecordName = "call_1_bob"});
    if (c.fetches) {
      ASSERT_TRUE(h.waitFor([&] { return intentFetches(h) == 1; })) << c.address;
    }
    h.settle();
    EXPECT_EQ(intentFetches(h), c.fetches ? 1u : 0u) << c.address;
    EXPECT_EQ(h.path(), shown) << c.address;
  }
}

TEST(CallWatch, TheUsersOwnCallAndNotesThatAreNotChangesDoNotNavigate) {
  Harness h;
  openListening(h, "/timeline");
  for (const char* text : {"Token is invalid or expired.", "null", "false", "not json"})
    ASSERT_EQ(h.service.pushTo("call-intent", "alice", text), 1u);
  h.settle();
  EXPECT_EQ(intentFetches(h), 0u);
  h.calls.addIntent({.fromUser = "alice", .toUser = "bob", .peerId = "peer-2", .callRecordName = "call_2_alice"});
  ASSERT_TRUE(h.waitFor([&] { return intentFetches(h) == 1; }));
  h.settle();
  EXPECT_EQ(h.path(), "/timeline");
}

TEST(CallWatch, ThreeClosesInARowLeaveExactlyOneOpenChannel) {
  Harness h;
  openListening(h, "/timeline");
  auto sockets = [&] { return h.service.channelSockets("call-intent"); };
  for (int close = 0; close < 3; ++close) {
    h.service.dropChannel("call-intent");
    ASSERT_TRUE(h.waitFor([&] { return sockets() == 0; }));
    h.settle();
    h.advance(kCallsReopenDelay);
    ASSERT_TRUE(h.waitFor([&] { return sockets() == 1; })) << "close " << close;
  }
  // Long enough for any channel reconnecting by itself to have come back.
  for (int i = 0; i < 8; ++i) {
    h.advance(base::Millis(5000));
    h.settle();
  }
  EXPECT_EQ(sockets(), 1u);
  // The one open channel is the watch's: a note on it still reaches the check.
  h.calls.addIntent({.fromUser = "bob", .toUser = "alice", .peerId = "peer-3", .callRecordName = "call_3_bob"});
  EXPECT_TRUE(h.waitFor([&] { return h.path() == "/calls/call?from=bob"; }));
}

TEST(CallWatch, AFailedOpeningIsTriedAgainAfterTheDelay) {
  Harness h;
  // No server answers when the watch starts, so there is none to open the channel on.
  const char* hosts[] = {"api0", "api1", "api2", "api3"};
  for (const char* host : hosts) h.service.setHostState(host, devservice::HostState::Dead);
  h.signIn("alice");
  h.open("/timeline");
  ASSERT_TRUE(h.waitFor([&] {
    return std::any_of(h.logged.begin(), h.logged.end(), [](const std::string& entry) {
      return entry.find("Failed to initialize WebSocket:") != std::string::npos;
    });
  }));
  EXPECT_EQ(h.service.channelSockets("call-intent"), 0u);
  for (const char* host : hosts) h.service.setHostState(host, devservice::HostState::Alive);
  h.advance(kCallsReopenDelay);
  EXPECT_TRUE(h.waitFor([&] { return h.service.channelSockets("call-intent") == 1; }));
}

// The caller's side of the double's intents, as the call screens will use them.
asio::awaitable<void> callerSteps(std::vector<int>& statuses, std::function<void()> created) {
  static const api::Op create{api::Post, "/calls/v1/call-intent/", api::Fields{"to_user", "peer_id", "call_record_name"}};
  static const api::Op accept{api::Get, "/calls/v1/call-intent/{peer_id}/accept/"};
  static const api::Op remove{api::Delete, "/calls/v1/call-intent/{peer_id}/delete/"};
  auto status = [&statuses](const std::optional<api::Answer>& answer) { statuses.push_back(answer ? answer->status : 0); };
  boost::json::object intent{{"to_user", "bob"}, {"peer_id", "peer 9"}, {"call_record_name", "call_9_alice"}};
  status(co_await create.call(intent));
  created();
  boost::json::object key{{"peer_id", "peer 9"}};
  try {
    co_await accept.call(key);
  } catch (const api::RequestError& error) {
    // Only the callee accepts.
    statuses.push_back(error.status());
  }
  auto removed = co_await remove.call(key);
  status(removed);
  statuses.push_back(removed && removed->json.at("call_record_name") == "call_9_alice" ? 1 : -1);
}

TEST(CallWatch, TheDoubleKeepsTheCallersIntentForBothPartiesUntilItIsDeleted) {
  Harness h;
  openListening(h, "/timeline");
  std::vector<int> statuses;
  // Bob's list is read right after the intent is made, before the caller's next requests.
  decltype(h.calls.intentsOf("bob")) bobs;
  std::function<void()> created = [&] { bobs = h.calls.intentsOf("bob"); };
  asio::co_spawn(h.gateway->transport().executor(), callerSteps(statuses, created), asio::detached);
  ASSERT_TRUE(h.waitFor([&] { return statuses.size() == 4; }));
  EXPECT_EQ(statuses, (std::vector<int>{201, 404, 200, 1}));
  ASSERT_EQ(bobs.size(), 1u);
  EXPECT_EQ(bobs[0].at("from_user"), "alice");
  EXPECT_TRUE(h.calls.intentsOf("alice").empty());
  EXPECT_TRUE(h.calls.intentsOf("bob").empty());
  // Alice's own intent was noted on her channel and read, without a call screen.
  EXPECT_TRUE(h.waitFor([&] { return intentFetches(h) >= 1; }));
  h.settle();
  EXPECT_EQ(h.path(), "/timeline");
}

}  // namespace
}  // namespace app
