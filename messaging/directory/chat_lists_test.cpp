/*
 * Tests the list helpers on records parsed from JSON text: the sort order of personal and public
 * lists, the split of events and favourites, counters reaching every list, and flag changes and
 * removals reaching every copy of a chat. ids() reduces a list to its chat ids so whole orders can
 * be compared at once.
 */
#include "messaging/directory/chat_lists.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace messaging::directory {
namespace {

namespace json = boost::json;
using Ids = std::vector<std::string>;

Chats chats(const char* text) { return chatsFrom(json::parse(text)); }

Ids ids(const Chats& list) {
  Ids out;
  for (const auto& chat : list) out.push_back(chat.chat_id);
  return out;
}

TEST(ChatLists, PersonalChatsNewestFirstAndChatsWithoutMessagesLast) {
  // The times are 0 (chat 1, no message), 100, 300, 0 (chat 4, no additional_data), 200 and 0
  // (null message). Newest first gives 3, 5, 2, then the three zeros in input order. Chat 3's id
  // is a string and chat 5's time a numeric string, and both are read like numbers.
  auto sorted = sortedPersonal(chats(R"([
    {"chat_id": 1, "additional_data": {}},
    {"chat_id": 2, "additional_data": {"most_recent_message": {"creation_datetime": 100}}},
    {"chat_id": "3", "additional_data": {"most_recent_message": {"creation_datetime": 300}}},
    {"chat_id": 4},
    {"chat_id": 5, "additional_data": {"most_recent_message": {"creation_datetime": "200"}}},
    {"chat_id": 6, "additional_data": {"most_recent_message": null}}
  ])"));
  EXPECT_EQ(ids(sorted), (Ids{"3", "5", "2", "1", "4", "6"}));
}

TEST(ChatLists, PublicChatsJoinedFirstEachGroupNewestFirst) {
  // Chats 2, 3 and 4 are joined, so they come first as 4 (50), 2 (10), 3 (no message, 0). Then
  // come 5 (950, with no is_subscribed, so not joined) and 1 (900).
  auto sorted = sortedPublic(chats(R"([
    {"chat_id": 1, "additional_data": {"is_subscribed": false, "most_recent_message": {"creation_datetime": 900}}},
    {"chat_id": 2, "additional_data": {"is_subscribed": true, "most_recent_message": {"creation_datetime": 10}}},
    {"chat_id": 3, "additional_data": {"is_subscribed": true}},
    {"chat_id": 4, "additional_data": {"is_subscribed": true, "most_recent_message": {"creation_datetime": 50}}},
    {"chat_id": 5, "additional_data": {"most_recent_message": {"creation_datetime": 950}}}
  ])"));
  EXPECT_EQ(ids(sorted), (Ids{"4", "2", "3", "5", "1"}));
}

TEST(ChatLists, EventsAndFavoritesSplitKeepingTheServiceOrder) {
  ChatLists lists;
  // Chat 5's event_type is a number and chat 6 has no event, so both fall to otherEvents. The
  // service's order holds within futureEvents (2, 4).
  lists.setEvents(chats(R"([
    {"chat_id": 1, "is_event": true, "additional_data": {"event": {"event_id": 7, "event_type": "past"}}},
    {"chat_id": 2, "is_event": true, "additional_data": {"event": {"event_id": 8, "event_type": "future"}}},
    {"chat_id": 3, "is_event": true, "additional_data": {"event": {"event_id": 9, "event_type": "repeatable"}}},
    {"chat_id": 4, "is_event": true, "additional_data": {"event": {"event_id": 10, "event_type": "future"}}},
    {"chat_id": 5, "is_event": true, "additional_data": {"event": {"event_type": 3}}},
    {"chat_id": 6, "is_event": true}
  ])"));
  EXPECT_EQ(ids(lists.futureEvents), (Ids{"2", "4"}));
  EXPECT_EQ(ids(lists.pastEvents), (Ids{"1"}));
  EXPECT_EQ(ids(lists.repeatableEvents), (Ids{"3"}));
  EXPECT_EQ(ids(lists.otherEvents), (Ids{"5", "6"})) << "unknown kinds of event are kept, not dropped";

  // Chat 1 is public and an event, and public wins. Chat 4's is_public is the string "true" and
  // still counts as public. Chat 3, with no flags, is personal.
  lists.setFavorites(chats(R"([
    {"chat_id": 1, "is_public": true, "is_event": true},
    {"chat_id": 2, "is_public": false, "is_event": true},
    {"chat_id": 3},
    {"chat_id": 4, "is_public": "true"},
    {"chat_id": 5, "is_public": false, "is_event": false}
  ])"));
  EXPECT_EQ(ids(lists.favoritePersonal), (Ids{"3", "5"}));
  EXPECT_EQ(ids(lists.favoritePublic), (Ids{"1", "4"}));
  EXPECT_EQ(ids(lists.favoriteEvents), (Ids{"2"}));
  EXPECT_TRUE(lists.hasFavorites());
  // An empty list clears every favourites sub-list.
  lists.setFavorites({});
  EXPECT_FALSE(lists.hasFavorites());
}

TEST(ChatLists, CountersReachEveryListAndSubList) {
  ChatLists lists;
  // Chat 12 appears once as a string-id personal row without a last message. It appears twice with
  // one, in the public list and in the public favourites.
  const char* twelve = R"([{"chat_id": 12, "is_public": true,
      "additional_data": {"most_recent_message": {"content": {"text": "old"}, "creation_datetime": 5}}}])";
  lists.personal = chats(R"([{"chat_id": "12"}, {"chat_id": 13, "additional_data": {}}, {"chat_id": 14}])");
  lists.publics = chats(twelve);
  lists.favoritePublic = chats(twelve);
  lists.pastEvents = chats(R"([{"chat_id": 13}])");
  // Set by hand so the test can see that chat 14's non-object entry leaves the count untouched.
  lists.personal[2].unread_messages = 9;
  auto counters = json::parse(R"({
    "12": {"messages": 4, "last_message": {"content": {"text": "new", "media": []}}},
    "13": {"last_message": {"content": {"text": "ignored"}}},
    "99": {"messages": 1}, "14": "not an entry"
  })").as_object();
  lists.applyCounters(counters);

  // Chat 12's personal row takes the count but, having no last message, gets none from the entry.
  EXPECT_EQ(lists.personal[0].unread_messages, 4);
  EXPECT_FALSE(lists.personal[0].additional_data.most_recent_message) << "no last message to replace";
  for (auto* copy : {&lists.publics[0], &lists.favoritePublic[0]}) {
    EXPECT_EQ(copy->unread_messages, 4);
    EXPECT_EQ(copy->additional_data.most_recent_message->content.text, "new");
    EXPECT_EQ(copy->lastMessageTime(), 5) << "only the content is replaced";
  }
  // Chat 13's entry has no messages, so its count becomes 0 in both lists it is in. Its
  // last_message content is dropped because those rows have no last message.
  EXPECT_EQ(lists.personal[1].unread_messages, 0) << "an entry without messages means none";
  EXPECT_EQ(lists.pastEvents[0].unread_messages, 0);
  EXPECT_EQ(lists.personal[2].unread_messages, 9) << "an entry that is not an object is no entry";
}

TEST(ChatLists, FlagChangesReachEveryCopyAndRemovalsEveryList) {
  ChatLists lists;
  lists.personal = chats(R"([{"chat_id": 5}, {"chat_id": 6}])");
  lists.futureEvents = chats(R"([{"chat_id": 5, "is_event": true}])");
  lists.favoritePersonal = chats(R"([{"chat_id": 5, "additional_data": {"is_favorite": true}}])");

  lists.setMuted("5", true);
  EXPECT_TRUE(lists.personal[0].additional_data.is_muted);
  EXPECT_TRUE(lists.futureEvents[0].additional_data.is_muted);
  EXPECT_TRUE(lists.favoritePersonal[0].additional_data.is_muted);
  EXPECT_FALSE(lists.personal[1].additional_data.is_muted);

  lists.setFavorite("5", true);
  // setFavorite(true) marks only the listed copies. removeFavorite then drops the favourite row,
  // and setFavorite(false) clears the listed flags.
  lists.removeFavorite("5");
  lists.setFavorite("5", false);
  EXPECT_TRUE(lists.favoritePersonal.empty());
  EXPECT_FALSE(lists.personal[0].additional_data.is_favorite);
  EXPECT_FALSE(lists.futureEvents[0].additional_data.is_favorite);

  // The second add replaces the first, leaving one row. The chat is an event and not public, so it
  // goes to favoriteEvents.
  lists.addFavorite(lists.futureEvents[0]);
  lists.addFavorite(lists.futureEvents[0]);
  EXPECT_EQ(ids(lists.favoriteEvents), (Ids{"5"})) << "added once, to the sub-list of its kind";
  EXPECT_TRUE(lists.favoriteEvents[0].additional_data.is_favorite);

  lists.removeEverywhere("5");
  EXPECT_EQ(ids(lists.personal), (Ids{"6"}));
  EXPECT_TRUE(lists.futureEvents.empty());
  EXPECT_FALSE(lists.hasFavorites());
  EXPECT_FALSE(lists.hasEvents());
}

}  // namespace
}  // namespace messaging::directory
