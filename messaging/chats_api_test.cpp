// The chat operations against the service double: what each request changes, as the lists and
// records then read through the client's own records.
#include "messaging/chats_api.hpp"

#include <gtest/gtest.h>

#include "core/api/request_error.hpp"
#include "core/api/testing/harness.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "messaging/chat_record.hpp"

namespace messaging {
namespace {

namespace json = boost::json;
using devservice::ChatSeed;

// Each test starts signed in as alice; the constructor body runs after every member is built, so
// signIn can use the harness.
struct ChatsApiTest : ::testing::Test {
  ChatsApiTest() { h.signIn("alice"); }

  // Runs the request to completion on the harness. An empty answer throws, so a test never reads a
  // missing answer; a RequestError passes on to the test.
  api::Answer call(const api::Op& op, json::object args = {}) {
    auto answer = h.run(op.call(std::move(args), &signal));
    if (!answer) throw std::runtime_error("no answer");
    return *answer;
  }
  std::vector<ChatRecord> list(const api::Op& op) { return chatsFrom(call(op).json); }
  ChatRecord chat(std::int64_t id) { return ChatRecord::fromJson(call(getChat, {{"chat_id", id}}).json); }
  // Returns the status of the failed request, or 0 when the request succeeds, so an unexpected
  // success shows as 0.
  int failureStatus(const api::Op& op, json::object args) {
    try {
      call(op, std::move(args));
    } catch (const api::RequestError& error) {
      return error.status();
    }
    return 0;
  }
  void signInAs(const std::string& user) { h.signIn(user); }

  api::testing::Harness h;
  // Declared after h because both services take h.service; moving them above h would use the
  // service before it is built.
  devservice::Identity identity{h.service};
  devservice::Messaging messaging{h.service, &identity};
  base::Signal signal;
};

std::vector<std::string> names(const std::vector<ChatRecord>& chats) {
  std::vector<std::string> out;
  for (const auto& chat : chats) out.push_back(chat.chat_name);
  return out;
}

TEST_F(ChatsApiTest, EachListHoldsItsKindWithTheUsersOwnFlags) {
  // Only alice's own personal chats are listed; bob's chat with carol must not appear.
  messaging.seedPersonalChat("alice", {.name = "With Bob", .others = {"bob"}});
  messaging.seedPersonalChat("bob", {.name = "Bob and Carol", .others = {"carol"}});
  messaging.seedPublicChat("bob", {.name = "News", .favorite = true});
  messaging.seedPublicChat("alice", {.name = "Club", .joined = false, .muted = true});
  // eventId 40 comes back as the text "40".
  messaging.seedEventChat("alice", {.name = "Meetup", .eventType = "past", .eventId = 40});
  // The only favourite that counts for alice; the favourite on "News" belongs to bob.
  messaging.seedPersonalChat("alice", {.name = "Later favourite", .favorite = true});

  EXPECT_EQ(names(list(getPersonalChats)), (std::vector<std::string>{"With Bob", "Later favourite"}));
  auto publicChats = list(getPublicChats);
  ASSERT_EQ(names(publicChats), (std::vector<std::string>{"News", "Club"}));
  // "News" was seeded for bob: alice sees it, but not bob's flags.
  EXPECT_FALSE(publicChats[0].additional_data.is_favorite);
  EXPECT_FALSE(publicChats[0].additional_data.is_subscribed);
  EXPECT_TRUE(publicChats[1].additional_data.is_muted);
  EXPECT_TRUE(publicChats[1].is_public);
  auto events = list(getEventsChats);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].is_event);
  ASSERT_TRUE(events[0].additional_data.event);
  EXPECT_EQ(events[0].additional_data.event->event_id, "40");
  EXPECT_EQ(events[0].additional_data.event->event_type, "past");
  EXPECT_EQ(names(list(getFavoriteChats)), (std::vector<std::string>{"Later favourite"}));
}

TEST_F(ChatsApiTest, FlagRequestsChangeTheUsersSideOfTheChat) {
  // Seeded for bob, so alice starts with every flag false.
  auto id = messaging.seedPublicChat("bob", {.name = "News"});
  struct Step {
    const api::Op* op;
    bool joined;
    bool favorite;
    bool muted;
  };
  // The flags build up step by step: after leaveChat, favorite and muted are still true, so
  // leaving clears only the subscription.
  const Step steps[] = {
      {&joinChat, true, false, false},           {&addChatToFavorites, true, true, false},
      {&muteChat, true, true, true},             {&leaveChat, false, true, true},
      {&removeChatFromFavorites, false, false, true}, {&unmuteChat, false, false, false},
  };
  for (const auto& step : steps) {
    call(*step.op, {{"chat_id", id}});
    auto record = chat(id);
    // Streaming the path names the failing step.
    EXPECT_EQ(record.additional_data.is_subscribed, step.joined) << step.op->path();
    EXPECT_EQ(record.additional_data.is_favorite, step.favorite) << step.op->path();
    EXPECT_EQ(record.additional_data.is_muted, step.muted) << step.op->path();
  }
  // Bob's side never moved.
  auto bobs = messaging.membership(id, "bob");
  ASSERT_TRUE(bobs);
  EXPECT_TRUE(bobs->joined);
}

TEST_F(ChatsApiTest, SearchFindsNamesOfChatsTheUserMaySeeWithFlagsOnTop) {
  messaging.seedPublicChat("bob", {.name = "Tessary news", .favorite = true});
  messaging.seedPersonalChat("alice", {.name = "news with Bob", .others = {"bob"}, .muted = true});
  messaging.seedPersonalChat("bob", {.name = "Bob's private news"});
  messaging.seedPublicChat("bob", {.name = "Cooking"});
  // The term is upper case while the names are not, so the match ignores case. "Bob's private
  // news" is left out because alice is not in it, and "Cooking" does not match.
  auto results = searchResultsFrom(call(searchChats, {{"search_term", "NEWS"}}).json);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].chat.chat_name, "Tessary news");
  EXPECT_TRUE(results[0].chat.is_public);
  // The favourite flag on this chat was bob's, not alice's.
  EXPECT_FALSE(results[0].chat.additional_data.is_favorite);
  EXPECT_EQ(results[1].chat.chat_name, "news with Bob");
  EXPECT_FALSE(results[1].chat.is_public);
  EXPECT_TRUE(results[1].chat.additional_data.is_muted);
  // The request goes out under the /api-general prefix with the term in the query string.
  EXPECT_EQ(h.requestsTo("/api-general/chats/v1/search/").back().path, "/api-general/chats/v1/search/?search_term=NEWS");
}

TEST_F(ChatsApiTest, OnlyTheCreatorDeletesAChatAndChatOneStays) {
  auto first = messaging.seedPublicChat("alice", {.name = "General"});
  auto bobs = messaging.seedPublicChat("bob", {.name = "Bob's"});
  auto mine = messaging.seedPublicChat("alice", {.name = "Mine"});
  // The test relies on the first seeded chat getting id 1, because chat one refuses deletion even
  // by its creator.
  ASSERT_EQ(first, 1);
  EXPECT_EQ(failureStatus(deleteChat, {{"chat_id", first}}), 403);
  EXPECT_EQ(failureStatus(deleteChat, {{"chat_id", bobs}}), 403);
  // An unknown id gives 404, not 403.
  EXPECT_EQ(failureStatus(deleteChat, {{"chat_id", 999}}), 404);
  // The id is sent as text here, and the path takes it just as a number.
  call(deleteChat, {{"chat_id", std::to_string(mine)}});
  EXPECT_FALSE(messaging.chatExists(mine));
  // The remaining chats keep their order after the deletion.
  EXPECT_EQ(names(list(getPublicChats)), (std::vector<std::string>{"General", "Bob's"}));
}

TEST_F(ChatsApiTest, CountersCountUnreadMessagesOfJoinedChatsUntilRead) {
  // Only messages from others count: alice's "hi" is left out, so Talk has 2.
  auto talk = messaging.seedPersonalChat("alice", {.name = "Talk", .others = {"bob"},
                                                   .messages = {{"alice", "hi"}, {"bob", "hello"}, {"bob", "there?"}}});
  auto quiet = messaging.seedPublicChat("alice", {.name = "Quiet", .others = {"bob"}, .muted = true,
                                                  .messages = {{"bob", "news"}}});
  const api::Op getCounters{api::Get, "/counters/v1/get/all/"};
  auto counters = call(getCounters).json.as_object();
  EXPECT_EQ(counters.at("chats_personal"), 2);
  // The muted chat adds nothing to chats_public, yet each_chat still counts its 1 message.
  EXPECT_EQ(counters.at("chats_public"), 0);  // muted
  auto& each = counters.at("each_chat").as_object();
  // each_chat is keyed by the chat id as text.
  EXPECT_EQ(each.at(std::to_string(talk)).at("messages"), 2);
  EXPECT_EQ(each.at(std::to_string(talk)).at("last_message").at("content").at("text"), "there?");
  EXPECT_EQ(each.at(std::to_string(quiet)).at("messages"), 1);

  // Marking one chat as read zeroes both its own count and the personal total.
  call(r_markChatAsRead, {{"chat_id", talk}});
  counters = call(getCounters).json.as_object();
  EXPECT_EQ(counters.at("chats_personal"), 0);
  EXPECT_EQ(counters.at("each_chat").at(std::to_string(talk)).at("messages"), 0);
  // Marking all chats as read also clears the muted chat.
  call(markAllChatsAsRead);
  EXPECT_EQ(call(getCounters).json.at("each_chat").at(std::to_string(quiet)).at("messages"), 0);
}

TEST_F(ChatsApiTest, CreatedChatsListTheirParticipantsAndOnlyTheCreatorUpdatesThem) {
  // No description or avatar is sent; the chat is still created.
  json::object args{{"chat_name", "Trip"}, {"participants", json::array{"bob", "carol"}}, {"is_public", false}};
  auto created = ChatRecord::fromJson(call(createChat, args).json);
  ASSERT_FALSE(created.chat_id.empty());
  EXPECT_EQ(created.creator, "alice");
  auto people = participantsFrom(call(getChatParticipants, {{"chat_id", created.chat_id}}).json);
  // Three participants: the creator plus bob and carol, with bob second.
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[1].user, "bob");
  // The full name comes from the identity double, not from the create request.
  EXPECT_EQ(people[1].fullname, "Bob Baker");

  // Only the description is sent, so the name must stay "Trip".
  auto updated = ChatRecord::fromJson(
      call(updateChat, {{"chat_id", created.chat_id}, {"chat_description", "Summer"}}).json);
  EXPECT_EQ(updated.chat_name, "Trip");
  EXPECT_EQ(updated.chat_description, "Summer");
  call(deleteChatParticipant, {{"chat_id", created.chat_id}, {"username", "carol"}});
  EXPECT_EQ(participantsFrom(call(getChatParticipants, {{"chat_id", created.chat_id}}).json).size(), 2u);

  // As a participant, bob now lists Trip among his personal chats, but as a non-creator he gets
  // 403 when updating it.
  signInAs("bob");
  EXPECT_EQ(names(list(getPersonalChats)), (std::vector<std::string>{"Trip"}));
  EXPECT_EQ(failureStatus(updateChat, {{"chat_id", created.chat_id}, {"chat_name", "Mine"}}), 403);
  // Lists the chats bob shares with alice.
  EXPECT_EQ(names(chatsFrom(call(getPersonalChatsWithUser, {{"username", "alice"}}).json)),
            (std::vector<std::string>{"Trip"}));
}

}  // namespace
}  // namespace messaging
