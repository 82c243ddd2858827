/*
 * Feeds literal JSON to the chat, search and participant readers. Checks each field read, the
 * fallbacks for odd types, and how lists filter and order their elements.
 */
#include "messaging/chat_record.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace messaging {
namespace {

namespace json = boost::json;

TEST(ChatRecord, ReadsAFullRecordAndKeepsWhatItReceived) {
  auto value = json::parse(R"({
    "chat_id": 7, "chat_name": "News", "chat_avatar": "https://cdn/a.png", "chat_description": "About",
    "creator": "bob", "is_public": true, "is_event": false, "pinned": {"x": 1},
    "additional_data": {"is_subscribed": true, "is_favorite": true, "is_muted": false,
      "most_recent_message": {"message_id": 90, "chat": "7", "creation_datetime": 1700000000,
                              "status": "read", "content": {"text": "hi", "media": []}},
      "event": {"event_id": 3, "event_type": "past"}, "last_message_id": 88, "subscribers_count": 12}})");
  auto chat = ChatRecord::fromJson(value);
  EXPECT_EQ(chat.chat_id, "7");
  EXPECT_EQ(chat.chat_name, "News");
  EXPECT_EQ(chat.chat_avatar, "https://cdn/a.png");
  EXPECT_EQ(chat.creator, "bob");
  EXPECT_TRUE(chat.is_public);
  EXPECT_TRUE(chat.additional_data.is_subscribed);
  EXPECT_TRUE(chat.additional_data.is_favorite);
  ASSERT_TRUE(chat.additional_data.most_recent_message);
  EXPECT_EQ(chat.additional_data.most_recent_message->content.text, "hi");
  EXPECT_EQ(chat.additional_data.most_recent_message->status, "read");
  // The time comes from most_recent_message.creation_datetime.
  EXPECT_EQ(chat.lastMessageTime(), 1700000000);
  ASSERT_TRUE(chat.additional_data.event);
  // The numeric event_id 3 comes back as text.
  EXPECT_EQ(chat.additional_data.event->event_id, "3");
  EXPECT_EQ(chat.additional_data.event->event_type, "past");
  EXPECT_EQ(chat.additional_data.last_message_id, 88);
  EXPECT_EQ(chat.additional_data.subscribers_count, 12);
  // json holds the record as received, including "pinned", which no field reads.
  EXPECT_EQ(chat.json, value.as_object());
}

// Every field odd in some way: the record still reads, with its fallbacks.
TEST(ChatRecord, OddFieldsTakeTheirFallbacks) {
  struct Case {
    const char* json;
    const char* chatId;
    const char* name;
    bool isPublic;
    bool joined;
    bool hasLastMessage;
    std::int64_t subscribers;
  };
  // Row three: chat_name 5 reads "5", is_public 1 reads true, and an array additional_data is
  // ignored. Row four: is_public "true" reads true, is_subscribed "yes" stays false,
  // subscribers_count "4" reads 4, and a text most_recent_message gives none. Row five: an object
  // chat_id gives "", is_subscribed 1 reads true, an empty message object still counts, and 2.9
  // subscribers truncates to 2.
  const Case cases[] = {
      {R"({})", "", "", false, false, false, 0},
      {R"({"chat_id": null, "chat_name": null, "is_public": null, "additional_data": null})", "", "", false, false, false, 0},
      {R"({"chat_id": "12", "chat_name": 5, "is_public": 1, "additional_data": []})", "12", "5", true, false, false, 0},
      {R"({"chat_id": 12.0, "chat_name": ["x"], "is_public": "true",
           "additional_data": {"is_subscribed": "yes", "most_recent_message": "gone", "subscribers_count": "4"}})",
       "12", "", true, false, false, 4},
      {R"({"chat_id": {}, "chat_name": "A", "is_public": false,
           "additional_data": {"is_subscribed": 1, "most_recent_message": {}, "subscribers_count": 2.9}})",
       "", "A", false, true, true, 2},
  };
  // Streaming c.json names the failing row.
  for (const auto& c : cases) {
    auto chat = ChatRecord::fromJson(json::parse(c.json));
    EXPECT_EQ(chat.chat_id, c.chatId) << c.json;
    EXPECT_EQ(chat.chat_name, c.name) << c.json;
    EXPECT_EQ(chat.is_public, c.isPublic) << c.json;
    EXPECT_EQ(chat.additional_data.is_subscribed, c.joined) << c.json;
    EXPECT_EQ(chat.additional_data.most_recent_message.has_value(), c.hasLastMessage) << c.json;
    EXPECT_EQ(chat.additional_data.subscribers_count, c.subscribers) << c.json;
  }
}

TEST(ChatRecord, ListsSkipWhatIsNotARecordAndKeepTheirOrder) {
  // null, 5, "x" and [] are skipped; the two objects keep their order.
  auto chats = chatsFrom(json::parse(R"([{"chat_id": 2}, null, 5, "x", {"chat_id": "1"}, []])"));
  ASSERT_EQ(chats.size(), 2u);
  EXPECT_EQ(chats[0].chat_id, "2");
  EXPECT_EQ(chats[1].chat_id, "1");
  // An object answer is no list, even when it holds a data array.
  EXPECT_TRUE(chatsFrom(json::parse(R"({"data": []})")).empty());
  // A default json value is null, so it gives no chats.
  EXPECT_TRUE(chatsFrom(json::value()).empty());
}

TEST(ChatSearchResult, TakesTheFlagsFromTheTopLevel) {
  // The first result's additional_data contradicts its top-level flags; the top-level ones must
  // win.
  auto results = searchResultsFrom(json::parse(R"({"data": [
    {"chat_id": 4, "chat_name": "Book club", "is_public": true, "is_subscribed": true, "is_favorite": false,
     "is_muted": true, "no_read": 3, "most_recent_message": {"message_id": 1, "content": {"text": "t"}},
     "additional_data": {"is_subscribed": false, "is_muted": false}},
    {"chat_id": "5", "is_public": false, "no_read": "x"}]})"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].chat.chat_id, "4");
  EXPECT_TRUE(results[0].chat.additional_data.is_subscribed);
  EXPECT_TRUE(results[0].chat.additional_data.is_muted);
  EXPECT_EQ(results[0].no_read, 3);
  ASSERT_TRUE(results[0].chat.additional_data.most_recent_message);
  EXPECT_EQ(results[0].chat.additional_data.most_recent_message->content.text, "t");
  EXPECT_FALSE(results[1].chat.is_public);
  // no_read "x" falls back to 0.
  EXPECT_EQ(results[1].no_read, 0);
  // searchResultsFrom needs an object whose data is an array; an array answer and a text data both
  // give nothing.
  EXPECT_TRUE(searchResultsFrom(json::parse("[]")).empty());
  EXPECT_TRUE(searchResultsFrom(json::parse(R"({"data": "none"})")).empty());
}

TEST(ParticipantRecord, ReadsUserAndUserData) {
  // Second entry: the text id is kept, a null user gives "", and a non-object user_data leaves
  // avatar and fullname empty.
  auto people = participantsFrom(json::parse(R"([
    {"id": 3, "user": "bob", "user_data": {"avatar": "/a.png", "fullname": "Bob Baker"}},
    {"id": "x", "user": null, "user_data": "none"}])"));
  ASSERT_EQ(people.size(), 2u);
  EXPECT_EQ(people[0].id, "3");
  EXPECT_EQ(people[0].user, "bob");
  EXPECT_EQ(people[0].avatar, "/a.png");
  EXPECT_EQ(people[0].fullname, "Bob Baker");
  EXPECT_EQ(people[1].id, "x");
  EXPECT_EQ(people[1].user, "");
  EXPECT_EQ(people[1].fullname, "");
}

}  // namespace
}  // namespace messaging
