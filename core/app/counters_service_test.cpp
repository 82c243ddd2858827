#include "core/app/counters_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/parse.hpp>

#include "core/app/testing/harness.hpp"

namespace app {
namespace {

using testing::Harness;
namespace json = boost::json;

constexpr const char* kGetAll = "/api-general/counters/v1/get/all/";

asio::awaitable<void> markRead(std::string chatId) {
  static const api::Op markChatAsRead{api::Get, "/chats/v1/chat/{chat_id}/mark-as-read/"};
  json::object args{{"chat_id", chatId}};
  co_await markChatAsRead.call(std::move(args));
}

std::size_t fetches(Harness& h) { return h.requestsTo(kGetAll).size(); }

// Signed in as alice on the timeline, with the mount's fetch answered and the channel listening.
void openListening(Harness& h) {
  h.signIn("alice");
  h.open("/timeline");
  ASSERT_TRUE(h.waitFor([&] { return fetches(h) == 1 && h.service.channelSockets("counters") == 1; }));
  h.settle();
}

TEST(CountersService, EveryParseableTruthyNoteFetchesAllCountersAgain) {
  struct Case {
    const char* text;
    bool fetches;
  };
  const Case cases[] = {
      {"[]", true},
      {R"({"counters":"changed"})", true},
      {"{}", true},
      {"1", true},
      {"Token is invalid or expired.", false},
      {"not json", false},
      {"null", false},
      {"false", false},
      {"0", false},
      {R"("")", false},
      {"Authentication successful.", false},
  };
  Harness h;
  openListening(h);
  for (const auto& c : cases) {
    const auto before = fetches(h);
    ASSERT_EQ(h.service.pushTo("counters", "alice", c.text), 1u);
    // A note that fetches is followed by one that surely does, so each case ends on a known count.
    ASSERT_EQ(h.service.pushTo("counters", "alice", "[]"), 1u);
    const auto expected = before + (c.fetches ? 2 : 1);
    ASSERT_TRUE(h.waitFor([&] { return fetches(h) >= expected; })) << c.text;
    h.settle();
    EXPECT_EQ(fetches(h), expected) << c.text;
  }
}

TEST(CountersService, AnAnswerIsStoredAndMergedKeepingOtherChatsEntries) {
  Harness h;
  // Chats 1 to 4 are bob's alone; alice takes part in chat 5 only, with one unread message.
  for (int i = 0; i < 4; ++i) h.messaging.seedPublicChat("bob", {.name = "bob's " + std::to_string(i)});
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}});
  ASSERT_EQ(chat, 5);
  h.messaging.postMessage(chat, "bob", json::object{{"text", "hello"}});
  h.signIn("alice");
  h.open("/timeline");
  h.root().shared().countersStore.updateCounters(json::parse(R"({"each_chat":{"3":{"messages":4}}})").as_object());
  ASSERT_TRUE(h.waitFor([&] { return h.root().shared().countersStore.count("chats") == 1; }));
  const auto& eachChat = h.root().shared().countersStore.value().at("each_chat").as_object();
  EXPECT_EQ(eachChat.at("3").at("messages"), 4);
  EXPECT_EQ(eachChat.at("5").at("messages"), 1);
  // The store keeps the answer as it came; only the shared object merges.
  auto stored = h.store->getLocalUserData("counters");
  ASSERT_TRUE(stored && stored->is_object());
  EXPECT_EQ(stored->at("chats"), 1);
  EXPECT_FALSE(stored->at("each_chat").as_object().contains("3"));
}

asio::awaitable<void> recalculate() { co_await recalculateCounters.call({}); }

TEST(CountersService, AnAnswerArrivingAfterSigningOutIsNotStored) {
  Harness h;
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}});
  openListening(h);
  h.store->removeLocalUserData("counters");
  h.service.delayPath(kGetAll, std::chrono::milliseconds(300));
  h.messaging.postMessage(chat, "bob", json::object{{"text", "hello"}});
  ASSERT_TRUE(h.waitFor([&] { return fetches(h) == 2; }));
  // Signing out deletes every record while the fetch is on its way.
  h.store->removeAllLocalData();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  h.settle();
  EXPECT_FALSE(h.store->getLocalUserData("counters"));
}

TEST(CountersService, RecalculatingMakesTheServiceNoteAChange) {
  Harness h;
  openListening(h);
  asio::co_spawn(h.gateway->transport().executor(), recalculate(), asio::detached);
  ASSERT_TRUE(h.waitFor([&] { return fetches(h) == 2; }));
  EXPECT_EQ(h.requestsTo("/api-general/counters/v1/sync/").size(), 1u);
}

TEST(CountersService, AFailedFetchKeepsTheOldCounters) {
  Harness h;
  openListening(h);
  h.root().shared().countersStore.updateCounters(json::parse(R"({"chats":7})").as_object());
  // Not a 5xx: those are tried again on another host, which would answer.
  h.service.failPath(kGetAll, 400, 1);
  ASSERT_EQ(h.service.pushTo("counters", "alice", "[]"), 1u);
  ASSERT_TRUE(h.waitFor([&] { return fetches(h) == 2; }));
  h.settle();
  EXPECT_EQ(h.root().shared().countersStore.count("chats"), 7);
}

TEST(CountersService, AMessageFromAnotherUserRaisesTheChatsBadgeAndReadingClearsIt) {
  Harness h;
  const auto chat = h.messaging.seedPersonalChat("alice", {.name = "with bob", .others = {"bob"}, .read = true});
  openListening(h);
  auto badge = [&] { return h.ui.byKey("bottom-menu").byKey("chats").badge(); };
  EXPECT_EQ(badge(), "");
  h.messaging.postMessage(chat, "bob", json::object{{"text", "hello"}});
  ASSERT_TRUE(h.waitFor([&] { return badge() == "1"; }));
  // Reading marks the chat read at the service, whose counters note clears the badge.
  asio::co_spawn(h.gateway->transport().executor(), markRead(std::to_string(chat)), asio::detached);
  ASSERT_TRUE(h.waitFor([&] { return badge().empty(); }));
}

}  // namespace
}  // namespace app
