// The message channel component on its own, against the service double over real TLS, with the
// manual clock driving the debounce and the scroll delay.
#include "messaging/message_feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/app/testing/harness.hpp"
#include "messaging/action_messages.hpp"
#include "messaging/chats_api.hpp"

namespace messaging {
namespace {

using app::testing::Harness;
namespace json = boost::json;

std::string frame(const json::object& record) { return json::serialize(record); }

asio::awaitable<void> callOperation(const api::Op& op, json::object args, base::Signal& signal) {
  co_await op.call(std::move(args), &signal);
}

struct MessageFeedTest : ::testing::Test {
  MessageFeedTest() {
    h.signIn("alice");
    chat = h.messaging.seedPublicChat("alice", {.name = "Talk", .others = {"bob"},
                                                .messages = {{"bob", "one"}, {"alice", "two"}, {"bob", "three"}}});
    other = h.messaging.seedPublicChat("alice", {.name = "Other", .others = {"bob"}});
    feed = std::make_unique<MessageFeed>(services, std::to_string(chat), hooks());
  }
  ~MessageFeedTest() override {
    feed.reset();
    h.ui.runUntilIdle();
  }

  MessageFeed::Hooks hooks() {
    MessageFeed::Hooks out;
    out.run = [this](asio::awaitable<void> step) {
      asio::co_spawn(h.ui.context(), std::move(step), [this](std::exception_ptr error) {
        if (error) ++failures;
      });
    };
    out.changed = [this] { ++changes; };
    out.chatDeleted = [this] { ++deleted; };
    out.chatReloaded = [this] { ++reloaded; };
    out.atEnd = [this] { return atEnd; };
    out.scrollToBottom = [this] { ++scrolls; };
    return out;
  }

  // Runs a step of the feed to its end.
  void finish(asio::awaitable<void> step) {
    bool done = false;
    asio::co_spawn(h.ui.context(), std::move(step), [&](std::exception_ptr error) {
      done = true;
      if (error) ++failures;
    });
    ASSERT_TRUE(h.waitFor([&] { return done; }));
  }
  void listen() {
    feed->willEnter();
    ASSERT_TRUE(h.waitFor([&] { return feed->listening(); }));
  }
  // Frames on one socket arrive in order: once this one is in, every frame before it was handled.
  void pushAndSettle(const std::string& text) {
    h.service.push("messages", text);
    const auto sentinel = ++sentinels;
    h.service.push("messages", frame({{"message_id", 900000 + sentinel}, {"chat", chat}, {"content", {{"text", "sentinel"}}}}));
    ASSERT_TRUE(h.waitFor([&] {
      const auto& all = feed->all_chat_messages();
      return !all.empty() && all.back().message_id == 900000 + sentinel;
    }));
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& message : feed->all_chat_messages()) {
      if (message.content.text != "sentinel") out.push_back(message.content.text.value_or("(none)"));
    }
    return out;
  }
  std::size_t lastReadRequests() { return h.requestsTo("/api-general/messages/v1/" + std::to_string(chat) + "/last-read/").size(); }

  Harness h;
  app::Services services{*h.store, *h.gateway, *h.channels, h.ui.clock(), h.random, h.settings, {}, false};
  std::int64_t chat = 0;
  std::int64_t other = 0;
  std::unique_ptr<MessageFeed> feed;
  int changes = 0, deleted = 0, reloaded = 0, scrolls = 0, failures = 0;
  int sentinels = 0;
  bool atEnd = false;
  base::Signal feed_signal;
};

TEST_F(MessageFeedTest, HistoryReplacesTheListAndKeepsTheUnreadCount) {
  finish(feed->getMessages());
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(feed->unread(), 1);
  EXPECT_EQ(failures, 0);
}

TEST_F(MessageFeedTest, FramesDuringTheHistoryRequestLandInTheEmptiedListThenGiveWayToTheAnswer) {
  finish(feed->getMessages());
  listen();
  h.service.delayPath("/api-general/messages/v1/" + std::to_string(chat) + "/all/", std::chrono::milliseconds(400));
  bool done = false;
  asio::co_spawn(h.ui.context(), feed->getMessages(), [&](std::exception_ptr) { done = true; });
  h.ui.runUntilIdle();
  EXPECT_TRUE(feed->all_chat_messages().empty());
  h.service.push("messages", frame({{"message_id", 500}, {"chat", chat}, {"content", {{"text", "live"}}}}));
  ASSERT_TRUE(h.waitFor([&] { return !feed->all_chat_messages().empty(); }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"live"}));
  EXPECT_FALSE(done);
  ASSERT_TRUE(h.waitFor([&] { return done; }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(MessageFeedTest, FramesOfThisChatAreAddedOrReplaceTheirMessageInPlace) {
  finish(feed->getMessages());
  listen();
  const auto first = feed->all_chat_messages()[0].message_id;
  // A message bob writes reaches alice through the service.
  h.messaging.postMessage(chat, "bob", json::object{{"text", "four"}});
  ASSERT_TRUE(h.waitFor([&] { return texts().size() == 4; }));
  EXPECT_EQ(texts().back(), "four");
  // Not added: another chat, frames that are not message records, records without content, an
  // emptied (deleted) content.
  h.messaging.postMessage(other, "bob", json::object{{"text", "elsewhere"}});
  for (const char* text : {"Token is invalid or expired.", "[]", "not json", "42", "[{\"message_id\": 1}]",
                           "{\"message_id\": 77, \"chat\": 1}", "{\"message_id\": 78, \"content\": \"text\"}"}) {
    pushAndSettle(text);
  }
  pushAndSettle(frame({{"message_id", first}, {"chat", chat}, {"content", json::object()}, {"is_deleted", true}}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three", "four"}));
  // The same id with new content replaces the message where it stands; the chat id may come as text.
  pushAndSettle(frame({{"message_id", first}, {"chat", std::to_string(chat)}, {"content", {{"text", "one, edited"}}}}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"one, edited", "two", "three", "four"}));
  // A quote alone is a message too; markup stays text.
  pushAndSettle(frame({{"message_id", 600}, {"chat", chat}, {"content", {{"quote", {{"text", "<i>two</i>"}}}}}}));
  ASSERT_EQ(feed->all_chat_messages().size(), 4u + 1u + static_cast<std::size_t>(sentinels));
  const auto& quoting = *std::find_if(feed->all_chat_messages().begin(), feed->all_chat_messages().end(),
                                      [](const auto& message) { return message.message_id == 600; });
  EXPECT_EQ(quoting.content.quote->text, "<i>two</i>");
  EXPECT_EQ(deleted + reloaded + failures, 0);
}

TEST_F(MessageFeedTest, AtTheListsEndAnyMessageFrameScrollsToTheBottomHalfASecondLater) {
  listen();
  h.service.push("messages", frame({{"message_id", 700}, {"chat", other}, {"content", {{"text", "elsewhere"}}}}));
  pushAndSettle(frame({{"message_id", 701}, {"chat", chat}, {"content", {{"text", "here"}}}}));
  h.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(scrolls, 0);  // scrolled up: nothing moves

  atEnd = true;
  // Another chat's message scrolls too: the rule looks at the list, not at the frame's chat. With
  // the sentinel behind it, two scrolls are due.
  pushAndSettle(frame({{"message_id", 702}, {"chat", other}, {"content", {{"text", "elsewhere"}}}}));
  h.advance(std::chrono::milliseconds(499));
  EXPECT_EQ(scrolls, 0);
  h.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(scrolls, 2);

  // The reader scrolls up within the half second: the view is his, nothing pulls it down.
  pushAndSettle(frame({{"message_id", 703}, {"chat", chat}, {"content", {{"text", "while scrolling"}}}}));
  h.advance(std::chrono::milliseconds(200));
  atEnd = false;
  h.advance(std::chrono::milliseconds(600));
  EXPECT_EQ(scrolls, 2);
}

TEST_F(MessageFeedTest, AnActionFrameReloadsTheChatThenItsParticipantsAndAddsNoRow) {
  finish(feed->getMessages());
  listen();
  h.service.clearRequestLog();
  // Bob leaves: his client posts the notice, which the service passes on to the members.
  h.messaging.postMessage(chat, "bob", json::object{{"action", "left chat"}, {"user", {{"username", "bob"}}},
                                                    {"timestamp", "1700000000"}});
  ASSERT_TRUE(h.waitFor([&] { return reloaded == 1; }));
  std::vector<std::string> paths;
  for (const auto& entry : h.service.requestLog()) {
    if (entry.method == "GET") paths.push_back(entry.path);
  }
  const auto base = "/api-general/chats/v1/chat/" + std::to_string(chat) + "/";
  EXPECT_EQ(paths, (std::vector<std::string>{base, base + "participants/"}));
  ASSERT_TRUE(feed->chat());
  EXPECT_EQ(feed->chat()->chat_name, "Talk");
  EXPECT_EQ(feed->participants().size(), 2u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(deleted, 0);
}

TEST_F(MessageFeedTest, ADeletedChatFrameClosesTheConversationWhicheverChatItNames) {
  listen();
  h.service.push("messages", frame({{"message_id", 800}, {"chat", other}, {"content", {{"action", "deleted chat"}}}}));
  ASSERT_TRUE(h.waitFor([&] { return deleted == 1; }));
  EXPECT_EQ(reloaded, 0);
  // The service's own notice when the creator deletes the chat.
  auto own = h.messaging.seedPublicChat("alice", {.name = "Mine", .others = {"bob"}});
  h.service.clearRequestLog();
  finish(callOperation(deleteChat, json::object{{"chat_id", own}}, feed_signal));
  ASSERT_TRUE(h.waitFor([&] { return deleted == 2; }));
  EXPECT_EQ(failures, 0);
}

TEST_F(MessageFeedTest, LastReadIsReportedAfterAQuietSecondOnlyForHigherIdsWhileJoined) {
  finish(feed->reloadChat());
  ASSERT_TRUE(feed->chat() && feed->chat()->additional_data.is_subscribed);
  auto reportsAfter = [&](std::vector<std::int64_t> ids, int quietMs) {
    const auto before = lastReadRequests();
    for (auto id : ids) {
      feed->sendLastReadMessage(id);
      h.ui.runUntilIdle();
      h.advance(std::chrono::milliseconds(300));
    }
    h.advance(std::chrono::milliseconds(quietMs));
    h.settle();
    return lastReadRequests() - before;
  };
  EXPECT_EQ(reportsAfter({10, 11, 12}, 699), 0u);  // the quiet second has not passed since 12
  h.advance(std::chrono::milliseconds(1));
  h.settle();
  ASSERT_EQ(lastReadRequests(), 1u);
  EXPECT_EQ(h.requestsTo("/api-general/messages/v1/" + std::to_string(chat) + "/last-read/")[0].body,
            R"({"last_message_read":12})");
  EXPECT_EQ(reportsAfter({12}, 1000), 0u);
  EXPECT_EQ(reportsAfter({5}, 1000), 0u);
  EXPECT_EQ(reportsAfter({13}, 1000), 1u);

  feed->chat()->additional_data.is_subscribed = false;
  EXPECT_EQ(reportsAfter({20}, 1000), 0u);
  feed->chat()->additional_data.is_subscribed = true;
  // Leaving drops a waiting report and forgets what was reported.
  feed->sendLastReadMessage(30);
  h.ui.runUntilIdle();
  feed->willLeave();
  EXPECT_EQ(reportsAfter({}, 2000), 0u);
  feed->willEnter();
  EXPECT_EQ(reportsAfter({5}, 1000), 1u);
  EXPECT_EQ(failures, 0);
}

TEST_F(MessageFeedTest, ActionMessagesCarryTheStoredProfileAndAFailureDoesNotStopTheCaller) {
  h.ui.clock().setWallNow(base::Clock::WallTime{std::chrono::seconds(1700000123)});
  const auto chatId = std::to_string(chat);
  finish(addChatLeaveMessage(services, chatId, feed_signal));
  auto created = h.requestsTo("/api-general/messages/v1/message/" + chatId + "/create/");
  ASSERT_EQ(created.size(), 1u);
  auto content = json::parse(created[0].body).at("content");
  // Alice has no third name: it counts as empty text between single spaces.
  EXPECT_EQ(content, json::parse(R"({"user": {"username": "alice", "fullname": "Alice  Archer", "avatar": ""},
                                     "action": "left chat", "timestamp": "1700000123"})"));

  const auto notJoined = std::to_string(h.messaging.seedPublicChat("bob", {.name = "Bob's"}));
  finish(addChatJoiningMessage(services, notJoined, feed_signal));
  finish(addChatCreationMessage(services, chatId, feed_signal));
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(h.requestsTo("/api-general/messages/v1/message/" + notJoined + "/create/").size(), 1u);
  EXPECT_EQ(json::parse(h.requestsTo("/api-general/messages/v1/message/" + chatId + "/create/")[1].body)
                .at("content").at("action"), "created chat");
}

// What the component listens to: the double sends a message to the joined members only, and tells
// the members whose unread counts changed on their "counters" channel.
TEST_F(MessageFeedTest, TheDoubleSendsMessagesToJoinedMembersAndCountersToThoseItConcerns) {
  std::vector<std::string> counters;
  std::shared_ptr<realtime::Channel> channel;
  // The handler goes on as the factory answers, before the channel can receive anything.
  finish([](realtime::ChannelFactory& factory, std::shared_ptr<realtime::Channel>& out,
            std::vector<std::string>& received) -> asio::awaitable<void> {
    std::string name = "counters";
    out = co_await factory.openChannel(std::move(name));
    if (out) out->onMessage([&received](const std::string& text) { received.push_back(text); });
  }(*h.channels, channel, counters));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(h.waitFor([&] { return !counters.empty(); }));  // the authentication answer
  listen();

  auto notJoined = h.messaging.seedPublicChat("bob", {.name = "Bob's", .messages = {{"bob", "x"}}});
  h.messaging.postMessage(notJoined, "bob", json::object{{"text", "not for alice"}});
  h.messaging.postMessage(chat, "alice", json::object{{"text", "mine"}});
  ASSERT_TRUE(h.waitFor([&] { return !texts().empty(); }));
  EXPECT_EQ(counters.size(), 1u);  // her own message changes none of her counts
  h.messaging.postMessage(chat, "bob", json::object{{"text", "for alice"}});
  ASSERT_TRUE(h.waitFor([&] { return counters.size() == 2; }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"mine", "for alice"}));
  h.settle();
  EXPECT_EQ(counters.size(), 2u);
  channel->close();
}

}  // namespace
}  // namespace messaging
