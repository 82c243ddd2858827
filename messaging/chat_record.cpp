/*
 * Reads chat, search result and participant JSON into records through the lenient readers.
 * chatFields reads the fields that a chat and a search result share. ChatRecord::fromJson then
 * takes the user's flags from the nested additional_data, while ChatSearchResult::fromJson takes
 * them from the result's own top level. entriesFrom backs every list reader and keeps the object
 * elements in their order.
 */
#include "messaging/chat_record.hpp"

#include "core/lenient/json.hpp"
#include "messaging/chat_id.hpp"

namespace messaging {

namespace json = boost::json;
using lenient::field;
using lenient::flag;
using lenient::number;
using lenient::objectField;
using lenient::optionalNumber;
using lenient::text;

namespace {

// The fields a chat record and a search result share, the user's flags aside.
ChatRecord chatFields(const json::object& object) {
  ChatRecord chat;
  // at() throws on a missing key, so a missing chat_id is passed as a null value, which chatIdText
  // turns into "".
  chat.chat_id = chatIdText(object.contains("chat_id") ? object.at("chat_id") : json::value());
  chat.chat_name = text(object, "chat_name");
  chat.chat_avatar = text(object, "chat_avatar");
  chat.chat_description = text(object, "chat_description");
  chat.creator = text(object, "creator");
  chat.is_public = flag(object, "is_public");
  chat.is_event = flag(object, "is_event");
  // Keeps the whole object, including fields no member reads (such as "pinned" in the tests).
  chat.json = object;
  return chat;
}

std::optional<MessageRecord> recentMessage(const json::object& object) {
  const auto* message = objectField(object, "most_recent_message");
  // A missing or non-object most_recent_message leaves the optional empty; an empty object still
  // yields a message.
  if (!message) return std::nullopt;
  return MessageRecord::fromJson(*message);
}

// Entry must offer a static fromJson taking a json::value.
template <class Entry>
std::vector<Entry> entriesFrom(const json::value& list) {
  std::vector<Entry> out;
  const auto* array = list.if_array();
  if (!array) return out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    // Non-object elements are dropped, not read as defaults: [{...}, null, 5] gives one record.
    if (element.is_object()) out.push_back(Entry::fromJson(element));
  }
  return out;
}

}  // namespace

ChatRecord ChatRecord::fromJson(const json::value& value) {
  const auto* object = value.if_object();
  // A non-object value gives a default record whose json is empty.
  if (!object) return {};
  auto chat = chatFields(*object);
  const auto* data = objectField(*object, "additional_data");
  // Without an additional_data object, the user's side keeps its defaults: not subscribed, no
  // message and 0 subscribers.
  if (!data) return chat;
  auto& mine = chat.additional_data;
  mine.is_subscribed = flag(*data, "is_subscribed");
  mine.is_favorite = flag(*data, "is_favorite");
  mine.is_muted = flag(*data, "is_muted");
  mine.most_recent_message = recentMessage(*data);
  if (const auto* event = objectField(*data, "event")) {
    // Set only when event is an object; a numeric event_id 3 is read as "3".
    mine.event = ChatEvent{text(*event, "event_id"), text(*event, "event_type")};
  }
  // Read through optionalNumber, so the field can stay empty, unlike subscribers_count, which
  // falls back to 0.
  mine.last_message_id = optionalNumber(field(*data, "last_message_id"));
  mine.subscribers_count = number(*data, "subscribers_count");
  return chat;
}

std::int64_t ChatRecord::lastMessageTime() const {
  const auto& message = additional_data.most_recent_message;
  return message ? message->creation_datetime : 0;
}

std::vector<ChatRecord> chatsFrom(const json::value& list) { return entriesFrom<ChatRecord>(list); }

ChatSearchResult ChatSearchResult::fromJson(const json::value& value) {
  ChatSearchResult result;
  const auto* object = value.if_object();
  if (!object) return result;
  // The result's own additional_data is never read; event, last_message_id and subscribers_count
  // keep their defaults.
  result.chat = chatFields(*object);
  auto& mine = result.chat.additional_data;
  mine.is_subscribed = flag(*object, "is_subscribed");
  mine.is_favorite = flag(*object, "is_favorite");
  mine.is_muted = flag(*object, "is_muted");
  mine.most_recent_message = recentMessage(*object);
  // A non-numeric no_read, such as "x", reads as 0.
  result.no_read = number(*object, "no_read");
  return result;
}

std::vector<ChatSearchResult> searchResultsFrom(const json::value& answer) {
  const auto* object = answer.if_object();
  // data is looked up only in an object answer; an array answer gives no results.
  const auto* data = object ? object->if_contains("data") : nullptr;
  return data ? entriesFrom<ChatSearchResult>(*data) : std::vector<ChatSearchResult>{};
}

ParticipantRecord ParticipantRecord::fromJson(const json::value& value) {
  ParticipantRecord participant;
  const auto* object = value.if_object();
  if (!object) return participant;
  participant.id = text(*object, "id");
  participant.user = text(*object, "user");
  // avatar and fullname stay "" unless user_data is an object.
  if (const auto* data = objectField(*object, "user_data")) {
    participant.avatar = text(*data, "avatar");
    participant.fullname = text(*data, "fullname");
  }
  participant.json = *object;
  return participant;
}

std::vector<ParticipantRecord> participantsFrom(const json::value& list) {
  return entriesFrom<ParticipantRecord>(list);
}

}  // namespace messaging
