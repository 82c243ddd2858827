// The message operations against the service double, read back through the client's records.
#include "messaging/messages_api.hpp"

#include <gtest/gtest.h>

#include "core/api/request_error.hpp"
#include "core/api/testing/harness.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "messaging/message_record.hpp"

namespace messaging {
namespace {

namespace json = boost::json;

// Signs in alice and seeds a public chat in which bob and alice hold three messages: first,
// second, third.
struct MessagesApiTest : ::testing::Test {
  MessagesApiTest() {
    h.signIn("alice");
    chat = messaging.seedPublicChat("alice", {.name = "Talk", .others = {"bob"},
                                              .messages = {{"bob", "first"}, {"alice", "second"}, {"bob", "third"}}});
  }

  // A failed request surfaces as api::RequestError thrown from here. An empty answer is turned
  // into an exception so a test can never read a missing value.
  api::Answer call(const api::Op& op, json::object args = {}) {
    auto answer = h.run(op.call(std::move(args), &signal));
    if (!answer) throw std::runtime_error("no answer");
    return *answer;
  }
  // Reads the whole chat history from the answer's "data" array.
  std::vector<MessageRecord> history() { return messagesFrom(call(getChatMessages, {{"chat_id", chat}}).json.at("data")); }
  // Builds the arguments for a per-message operation; chat_id and message_id overwrite any keys of
  // the same name in `more`.
  json::object on(std::int64_t message, json::object more = {}) {
    more["chat_id"] = chat;
    more["message_id"] = message;
    return more;
  }

  // Declaration order is construction order: the harness exists before identity and messaging take
  // its service, and identity exists before messaging takes its address.
  api::testing::Harness h;
  devservice::Identity identity{h.service};
  devservice::Messaging messaging{h.service, &identity};
  base::Signal signal;
  std::int64_t chat = 0;
};

TEST_F(MessagesApiTest, HistoryIsOldestFirstWithTheUnreadCountUntilLastReadMovesOn) {
  auto answer = call(getChatMessages, {{"chat_id", chat}}).json;
  auto messages = messagesFrom(answer.at("data"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].content.text, "first");
  EXPECT_EQ(messages[0].chat, std::to_string(chat));
  EXPECT_LT(messages[0].message_id, messages[2].message_id);
  // Alice's own message reads as read up to it; bob's last one is new.
  EXPECT_EQ(answer.at("unread"), 1);
  // Marking the newest message as read clears the unread count.
  call(setLastReadMessage, {{"chat_id", chat}, {"last_message_read", messages[2].message_id}});
  EXPECT_EQ(call(getChatMessages, {{"chat_id", chat}}).json.at("unread"), 0);
  // Only last_message_read goes into the body; chat_id was consumed by the path.
  EXPECT_EQ(h.requestsTo("/api-general/messages/v1/" + std::to_string(chat) + "/last-read/").at(0).body,
            R"({"last_message_read":)" + std::to_string(messages[2].message_id) + "}");
}

TEST_F(MessagesApiTest, CreateUpdateAndDeleteKeepTheListInPlace) {
  json::object content{{"text", "fourth"}, {"format", "v2"}};
  auto created = MessageRecord::fromJson(call(createMessage, {{"chat_id", chat}, {"content", content}}).json);
  EXPECT_EQ(created.author, "alice");
  EXPECT_EQ(created.content.toJson().at("format"), "v2");

  // Index 1 is alice's "second", so the signed-in author may edit it.
  auto second = history()[1];
  second.content.text = "second, edited";
  // The old text is recorded before the update, which is why the history below holds exactly one
  // entry with "second".
  call(addMessageHistory, on(second.message_id, {{"previous_content", json::object{{"text", "second"}}}}));
  auto updated = MessageRecord::fromJson(
      call(updateMessage, on(second.message_id, {{"content", second.content.toJson()}})).json);
  EXPECT_TRUE(updated.is_edited);
  EXPECT_EQ(updated.content.text, "second, edited");
  auto edits = editHistoryFrom(call(getMessageHistory, on(second.message_id)).json);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].previous_content.text, "second");

  call(deleteMessage, on(created.message_id));
  // Three seeded messages plus the created one; the deleted message keeps its place at index 3 and
  // reads as Deleted.
  auto messages = history();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1].content.text, "second, edited");
  EXPECT_EQ(kindOf(messages[3]), MessageKind::Deleted);
  // Only the author edits.
  auto first = messages[0];
  EXPECT_THROW(call(updateMessage, on(first.message_id, {{"content", first.content.toJson()}})), api::RequestError);
}

TEST_F(MessagesApiTest, ReactionsAreEachUsersOwnAndRemovalNamesChatThenMessage) {
  auto catalogue = reactionCatalogueFrom(call(getAllReactions).json);
  ASSERT_GE(catalogue.size(), 2u);
  auto target = history()[0].message_id;
  // Wraps the returned reactions array in an object so it is read by the same code that reads a
  // message's reactions.
  auto reactions = [](const api::Answer& answer) {
    std::vector<Reaction> out;
    for (const auto& entry : MessageRecord::fromJson(json::object{{"reactions", answer.json.at("reactions")}}).reactions)
      out.push_back(entry);
    return out;
  };
  auto after = reactions(call(addReaction, on(target, {{"reaction", catalogue[0].reaction_id}})));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].emoji, catalogue[0].emoji);
  EXPECT_TRUE(after[0].is_my);
  // A second reaction from the same user replaces the first instead of adding to it.
  after = reactions(call(addReaction, on(target, {{"reaction", catalogue[1].reaction_id}})));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].emoji, catalogue[1].emoji);

  EXPECT_TRUE(reactions(call(removeReaction, on(target))).empty());
  // The request log confirms the removal path order, chat and then message.
  auto removal = h.service.requestLog().back();
  EXPECT_EQ(removal.method, "DELETE");
  EXPECT_EQ(removal.path, "/api-general/messages/v1/message/" + std::to_string(chat) + "/reaction/" +
                              std::to_string(target) + "/delete/");
}

TEST_F(MessagesApiTest, SearchFindsTextsInTheAskedOrder) {
  auto texts = [&](int oldestFirst) {
    std::vector<std::string> out;
    // "IR" matches "first" and "third" but not "second", so matching ignores case.
    auto answer = call(searchMessages, {{"chat_id", chat}, {"search_term", "IR"}, {"oldest_first", oldestFirst}});
    // Dereferencing the text is valid only because every matched message has text.
    for (const auto& message : messagesFrom(answer.json.at("data"))) out.push_back(*message.content.text);
    return out;
  };
  EXPECT_EQ(texts(1), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(texts(0), (std::vector<std::string>{"third", "first"}));
}

TEST_F(MessagesApiTest, ATagGoesOnOnceAndTheSecondTimeSaysItIsThere) {
  auto target = history()[2].message_id;
  call(addMessageTag, {{"message_id", target}, {"tag", "work"}});
  try {
    call(addMessageTag, {{"message_id", target}, {"tag", "work"}});
    FAIL() << "the second assignment was accepted";
  } catch (const api::RequestError& error) {
    // The second assignment is rejected with status 400, and its detail equals the shared constant
    // callers compare against.
    EXPECT_EQ(error.status(), 400);
    EXPECT_EQ(error.body().at("detail"), kTagAlreadyAssigned);
  }
  // A tag name with a blank and digits is passed as the tag path argument.
  call(addMessageTag, {{"message_id", target}, {"tag", "plans 2025"}});
  auto tags = tagsFrom(call(getMessageTags, {{"message_id", target}}).json);
  ASSERT_EQ(tags.size(), 2u);
  // Tags come back in the order they were assigned.
  EXPECT_EQ(tags[1].tag_name, "plans 2025");
  call(removeMessageTag, {{"message_id", target}, {"tag", "work"}});
  // The service double's own state is checked, so the removal is verified without going through
  // getMessageTags.
  EXPECT_EQ(messaging.tagsOf(target), (std::vector<std::string>{"plans 2025"}));
}

}  // namespace
}  // namespace messaging
