#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "messaging/message_record.hpp"

// Chats as the chat lists, the chat request and the chat search answer them. Read leniently: a
// missing, null or wrongly typed field takes its fallback (empty text, false, 0, none) and never
// throws, so one odd record does not cost the user the whole list.
namespace messaging {

// The event an event chat belongs to.
struct ChatEvent {
  std::string event_id;    // as text, whatever JSON type it came in
  std::string event_type;  // "future", "past" or "repeatable"
};

// The signed-in user's side of a chat.
struct ChatAdditionalData {
  bool is_subscribed = false;  // joined
  bool is_favorite = false;
  bool is_muted = false;
  std::optional<MessageRecord> most_recent_message;
  std::optional<ChatEvent> event;
  std::optional<std::int64_t> last_message_id;  // the last message the user has read
  std::int64_t subscribers_count = 0;
};

struct ChatRecord {
  std::string chat_id;  // as text (see chat_id.hpp); "" when missing
  std::string chat_name;
  std::string chat_avatar;  // "" for the default avatar
  std::string chat_description;
  std::string creator;
  bool is_public = false;
  bool is_event = false;
  ChatAdditionalData additional_data;
  // Set by the client from the counters; the service never sends it.
  std::int64_t unread_messages = 0;
  // The record as received.
  boost::json::object json;

  static ChatRecord fromJson(const boost::json::value& value);

  // The user's chat with themselves.
  bool isSavedMessages() const { return chat_name == kSavedMessages; }
  // Seconds of the last message, 0 without one: chats without messages sort last.
  std::int64_t lastMessageTime() const;

  static constexpr const char* kSavedMessages = "Saved Messages";
};

// The records of a list answer, in the service's order. Anything but an array is no chats;
// elements that are not objects are skipped.
std::vector<ChatRecord> chatsFrom(const boost::json::value& list);

// A chat as the chat search answers it: the chat's own fields with the user's flags and the last
// message at the top level, where `chat.additional_data` takes them from (an `additional_data`
// the result may carry is not read).
struct ChatSearchResult {
  ChatRecord chat;
  std::int64_t no_read = 0;

  static ChatSearchResult fromJson(const boost::json::value& value);
};

// The `data` of a search answer.
std::vector<ChatSearchResult> searchResultsFrom(const boost::json::value& answer);

// One member of a chat.
struct ParticipantRecord {
  std::string id;
  std::string user;  // user name
  std::string avatar;    // user_data.avatar
  std::string fullname;  // user_data.fullname
  boost::json::object json;

  static ParticipantRecord fromJson(const boost::json::value& value);
};

std::vector<ParticipantRecord> participantsFrom(const boost::json::value& list);

}  // namespace messaging
