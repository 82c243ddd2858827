/*
 * Checks routePushNotification against a table of notification types and tapped actions. Each case
 * reuses one sample payload with only "notificationType" changed. It states the expected link and
 * the chat to mark read, then asserts the result twice: once for the payload as a JSON object and
 * once for that object serialized into a single JSON string. A second test expects an empty
 * PushRoute for text that is not JSON, for a null value, for a payload without a type, and for
 * payloads lacking an id their type needs.
 */
#include "core/app/push_routing.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace app {
namespace {

namespace json = boost::json;

// The ids the expected links are built from: chat 3, message "41" (a string, unlike the others),
// blog 5, post 7, comment 9 and event 11. It also holds "bob" as the sender, used by incoming
// calls, and "carol" as the username, used by call back.
constexpr const char* kData =
    R"({"chat_id":3,"message_id":"41","blog_id":5,"post_id":7,"comment_id":9,"event_id":11,)"
    R"("sender":"bob","username":"carol"})";

// The data of kData with its notification type.
json::value dataOf(const char* type) {
  // Each call parses anew, so setting the type on one case's copy never reaches another case.
  auto data = json::parse(kData);
  data.as_object()["notificationType"] = type;
  return data;
}

TEST(PushRouting, EveryTypeAndActionLeadsWhereTheTableSays) {
  struct Case {
    const char* type;
    const char* action;
    const char* link;  // nullptr: no screen
    // Stays null unless the case names a chat; only the mark-as-read action of new_message expects
    // chat "3".
    const char* markRead = nullptr;
  };
  const Case cases[] = {
      {"new_message", "", "/chats/chat/3"},
      {"new_message", "new_chat_message_go_to_message", "/chats/chat/3#41"},
      {"new_message", "new_chat_message_mark_as_read", nullptr, "3"},
      {"new_comment", "", "/blogs/blog/5/post/7"},
      {"new_comment", "new_post_comment_go_to_comment", "/blogs/blog/5/post/7#9"},
      {"new_invite_blog", "", "/timeline"},
      {"new_invite_blog", "blog_invite_accept", "/blogs/blog/5"},
      {"new_invite_blog", "blog_invite_decline", nullptr},
      {"new_invite_event", "", "/events/event/11"},
      {"new_invite_event", "event_invite_accept", "/events/event/11"},
      {"new_invite_chat", "", "/timeline"},
      {"new_invite_chat", "chat_invite_accept", "/chats/chat/3"},
      {"incomming_call", "", "/calls/call?from=bob"},
      {"incomming_call", "incoming_call_accept", "/calls/call?from=bob"},
      {"incomming_call", "incoming_call_decline", nullptr},
      {"missed_call", "", "/calls"},
      {"missed_call", "missed_call_call_back", "/calls/call?to=carol"},
      {"missed_call", "missed_call_dismiss", nullptr},
      {"event_will_begin", "", "/events/event/11"},
      {"event_will_begin", "event_will_begin_go_to_event", "/events/event/11"},
      {"event_will_begin", "event_will_begin_do_not_remind", nullptr},
      {"event_started", "", "/events/event/11"},
      {"event_started", "go_to_event", "/events/event/11"},
      {"event_started", "event_dismiss", nullptr},
      // An action of another type leads nowhere.
      {"new_message", "chat_invite_accept", nullptr},
      {"unknown_type", "", nullptr},
  };
  for (const auto& c : cases) {
    // A default PushRoute is the "nowhere" result, and fields are filled only when the case names
    // them. A case with both fields null therefore expects neither a link nor a chat to mark.
    PushRoute expected;
    if (c.link) expected.link = c.link;
    if (c.markRead) expected.markReadChatId = c.markRead;
    const auto data = dataOf(c.type);
    EXPECT_EQ(routePushNotification(data, c.action), expected) << c.type << " / " << c.action;
    // The same data as text, as some platforms deliver it.
    const json::value asText(json::serialize(data));
    EXPECT_EQ(routePushNotification(asText, c.action), expected) << "text: " << c.type << " / " << c.action;
  }
}

TEST(PushRouting, UnreadableDataOrAMissingFieldLeadsNowhere) {
  const PushRoute nowhere;
  EXPECT_EQ(routePushNotification(json::value("{not json"), ""), nowhere);
  EXPECT_EQ(routePushNotification(json::value(nullptr), ""), nowhere);
  // An id alone is not enough: without "notificationType" nothing is chosen.
  EXPECT_EQ(routePushNotification(json::parse(R"({"chat_id":3})"), ""), nowhere);
  EXPECT_EQ(routePushNotification(json::parse(R"({"notificationType":"new_message"})"), ""), nowhere);
  // new_comment needs post_id as well; a payload with only blog_id gives no partial link.
  EXPECT_EQ(routePushNotification(json::parse(R"({"notificationType":"new_comment","blog_id":5})"), ""), nowhere);
}

}  // namespace
}  // namespace app
