#include "core/app/live_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <boost/json/object.hpp>

#include "core/app/testing/harness.hpp"

namespace app {
namespace {

using testing::Harness;
namespace json = boost::json;

constexpr const char* kGetAll = "/api-general/counters/v1/get/all/";
constexpr const char* kIntents = "/api-general/calls/v1/call-intents/";

std::size_t fetches(Harness& h) { return h.requestsTo(kGetAll).size(); }
std::string chatsBadge(Harness& h) { return h.ui.byKey("bottom-menu").byKey("chats").badge(); }

bool bothChannelsOpen(Harness& h) {
  return h.service.channelSockets("counters") == 1 && h.service.channelSockets("call-intent") == 1;
}
bool bothChannelsClosed(Harness& h) {
  return h.service.channelSockets("counters") == 0 && h.service.channelSockets("call-intent") == 0;
}
// Whether `user`'s own channels are open: the double reaches only sockets that user authenticated.
bool listeningAs(Harness& h, const std::string& user) {
  return h.service.pushTo("counters", user, "Authentication successful.") == 1 &&
         h.service.pushTo("call-intent", user, "Authentication successful.") == 1;
}

std::size_t loggedWith(Harness& h, const std::string& text) {
  return std::count_if(h.logged.begin(), h.logged.end(),
                       [&](const std::string& entry) { return entry.find(text) != std::string::npos; });
}

// The tokens are not the service's any more: the guard's check at the next screen ends on "/out".
void loseTheSession(Harness& h) {
  h.store->setLocalUserData("refresh_token", "refresh-unknown");
  h.store->setLocalUserData("access_token", "access-unknown");
  h.root().push("/calls");
  // A refresh already under way makes the next wait for it in half-second steps of the clock.
  for (int i = 0; i < 40 && h.path() != "/out"; ++i) {
    h.waitFor([&] { return h.path() == "/out"; }, std::chrono::milliseconds(250));
    h.advance(base::Millis(500));
  }
}

TEST(LiveServices, NothingRunsUntilAUserSignsInAndThenEverythingStartsOnce) {
  Harness h;
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}});
  h.messaging.postMessage(chat, "bob", json::object{{"text", "hello"}});
  h.open("/login");
  h.settle();
  h.advance(kCallsReopenDelay);
  h.advance(kCallsReopenDelay);
  h.settle();
  EXPECT_EQ(fetches(h), 0u);
  EXPECT_TRUE(bothChannelsClosed(h));
  EXPECT_EQ(loggedWith(h, "Failed to initialize WebSocket:"), 0u) << "no calls channel is tried without a user";
  EXPECT_FALSE(h.root().live().running());

  // What a confirmed sign-in leaves in the store, and the screen it then shows.
  h.signIn("alice");
  h.root().setRoot("/timeline");
  ASSERT_TRUE(h.waitFor([&] { return fetches(h) == 1 && bothChannelsOpen(h); }));
  ASSERT_TRUE(h.waitFor([&] { return chatsBadge(h) == "1"; }));
  EXPECT_EQ(loggedWith(h, "Error during OneSignal initialization"), 1u);

  // Screen changes of the same user open nothing more.
  h.root().push("/calls");
  h.root().push("/wallet");
  h.root().handleGoBack();
  h.settle();
  EXPECT_EQ(fetches(h), 1u);
  EXPECT_TRUE(bothChannelsOpen(h));
  EXPECT_EQ(loggedWith(h, "Error during OneSignal initialization"), 1u);

  ASSERT_TRUE(h.waitFor([&] { return listeningAs(h, "alice"); }));
  h.messaging.postMessage(chat, "bob", json::object{{"text", "again"}});
  EXPECT_TRUE(h.waitFor([&] { return chatsBadge(h) == "2"; }));
}

TEST(LiveServices, ALostSessionClosesTheChannelsAndClearsTheCountsAndTheNextUserGetsTheirOwn) {
  Harness h;
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}});
  h.messaging.postMessage(chat, "bob", json::object{{"text", "hello"}});
  h.signIn("alice");
  h.open("/timeline");
  ASSERT_TRUE(h.waitFor([&] { return bothChannelsOpen(h) && chatsBadge(h) == "1"; }));

  loseTheSession(h);
  ASSERT_EQ(h.path(), "/out");
  EXPECT_TRUE(h.waitFor([&] { return bothChannelsClosed(h); }));
  EXPECT_FALSE(h.root().live().running());
  EXPECT_EQ(h.root().shared().countersStore.count("chats"), 0);
  EXPECT_TRUE(h.root().shared().countersStore.value().at("each_chat").as_object().empty());

  // Bob has nothing unread: alice's count must not come back with him.
  h.signIn("bob");
  h.root().setRoot("/timeline");
  ASSERT_TRUE(h.waitFor([&] { return listeningAs(h, "bob"); }));
  ASSERT_TRUE(h.waitFor([&] { return fetches(h) == 2; }));
  h.settle();
  EXPECT_FALSE(listeningAs(h, "alice"));
  EXPECT_EQ(chatsBadge(h), "");
}

TEST(LiveServices, SigningInAsAnotherUserMovesTheChannelsToThatUser) {
  Harness h;
  h.signIn("alice");
  h.open("/timeline");
  ASSERT_TRUE(h.waitFor([&] { return listeningAs(h, "alice"); }));

  h.root().setRoot("/login");
  h.signIn("bob");
  h.root().setRoot("/timeline");
  ASSERT_TRUE(h.waitFor([&] { return listeningAs(h, "bob"); }));
  EXPECT_TRUE(h.waitFor([&] { return bothChannelsOpen(h); })) << "alice's channels are closed";
  EXPECT_FALSE(listeningAs(h, "alice"));

  // The call watch knows who it watches for: bob's own outgoing call does not ring.
  h.calls.addIntent({.fromUser = "bob", .toUser = "carol", .peerId = "peer-1", .callRecordName = "call_1_bob"});
  ASSERT_TRUE(h.waitFor([&] { return h.requestsTo(kIntents).size() == 1; }));
  h.settle();
  EXPECT_EQ(h.path(), "/timeline");
}

}  // namespace
}  // namespace app
