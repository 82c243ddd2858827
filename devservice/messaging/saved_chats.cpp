/*
 * Converts a chat, with its members and messages, to and from the JSON form the state folder
 * keeps. Writing goes through the putIf overloads, which leave out a field at its default. Reading
 * goes through text, number, flag and texts, which turn an absent field back into that default, so
 * an omitted field and a default one read the same. Members are saved as an object keyed by user
 * and messages as an array in list order. Reading throws when a required field is missing or is
 * the wrong JSON kind, and when message ids do not strictly increase.
 */
#include "devservice/messaging/saved_chats.hpp"

#include <boost/json.hpp>

namespace devservice::chats {

namespace json = boost::json;

namespace {

// A missing field reads as the empty string; a present one that is not a string makes value_to
// throw.
std::string text(const json::object& fields, const char* name) {
  const auto* value = fields.if_contains(name);
  return value ? json::value_to<std::string>(*value) : std::string();
}

// A missing field reads as 0; a present one that to_number cannot turn into an int64 throws.
std::int64_t number(const json::object& fields, const char* name) {
  const auto* value = fields.if_contains(name);
  return value ? value->to_number<std::int64_t>() : 0;
}

// A missing field reads as false; a present one that is not a bool makes as_bool throw.
bool flag(const json::object& fields, const char* name) {
  const auto* value = fields.if_contains(name);
  return value && value->as_bool();
}

// A missing field reads as an empty list; every element must be a string.
std::vector<std::string> texts(const json::object& fields, const char* name) {
  const auto* value = fields.if_contains(name);
  return value ? json::value_to<std::vector<std::string>>(*value) : std::vector<std::string>{};
}

// The four putIf overloads are the writers' half of the readers above: false, 0, an empty string
// and an empty list are not written, and each reads back as that same default.
void putIf(json::object& out, const char* name, bool value) {
  if (value) out[name] = true;
}

void putIf(json::object& out, const char* name, std::int64_t value) {
  if (value != 0) out[name] = value;
}

void putIf(json::object& out, const char* name, const std::string& value) {
  if (!value.empty()) out[name] = value;
}

void putIf(json::object& out, const char* name, const std::vector<std::string>& values) {
  if (!values.empty()) out[name] = json::value_from(values);
}

// A member whose fields are all at their defaults saves as an empty object, yet it is still kept
// under its user's key.
json::value savedMember(const Member& member) {
  json::object out;
  putIf(out, "participant", member.participant);
  putIf(out, "joined", member.joined);
  putIf(out, "favorite", member.favorite);
  putIf(out, "muted", member.muted);
  putIf(out, "last_read", member.lastRead);
  putIf(out, "favorite_since", member.favoriteSince);
  putIf(out, "serial", member.serial);
  return out;
}

Member memberFromSaved(const json::object& fields) {
  Member member;
  member.participant = flag(fields, "participant");
  member.joined = flag(fields, "joined");
  member.favorite = flag(fields, "favorite");
  member.muted = flag(fields, "muted");
  member.lastRead = number(fields, "last_read");
  member.favoriteSince = number(fields, "favorite_since");
  member.serial = number(fields, "serial");
  return member;
}

// Id, author, created and content are always written; the other fields only when set. Reactions
// are kept as [user, id] pairs in an array, which keeps their order and any repeated user that a
// map keyed by user would merge.
json::value savedMessage(const Message& message) {
  json::object out{{"id", message.id}, {"author", message.author}, {"created", message.created},
                   {"content", message.content}};
  putIf(out, "edited", message.edited);
  putIf(out, "deleted", message.deleted);
  if (!message.history.empty()) {
    json::array history;
    for (const auto& entry : message.history)
      history.push_back(json::object{{"time", entry.changeDatetime}, {"content", entry.previousContent}});
    out["history"] = std::move(history);
  }
  if (!message.reactions.empty()) {
    json::array reactions;
    for (const auto& [user, id] : message.reactions) reactions.push_back(json::array{json::value(user), id});
    out["reactions"] = std::move(reactions);
  }
  putIf(out, "tags", message.tags);
  putIf(out, "bookmarked_by", message.bookmarkedBy);
  return out;
}

// The chat id is not stored with each message; the caller passes the enclosing chat's id.
Message messageFromSaved(const json::object& fields, std::int64_t chatId) {
  Message message;
  // A message without id or content, or with content that is not an object, throws.
  message.id = fields.at("id").to_number<std::int64_t>();
  message.chat = chatId;
  message.author = text(fields, "author");
  message.created = number(fields, "created");
  message.content = fields.at("content").as_object();
  message.edited = flag(fields, "edited");
  message.deleted = flag(fields, "deleted");
  if (const auto* history = fields.if_contains("history")) {
    // Each history entry needs both time and content, or reading throws.
    for (const auto& entry : history->as_array())
      message.history.push_back({entry.at("time").to_number<std::int64_t>(), entry.at("content").as_object()});
  }
  if (const auto* reactions = fields.if_contains("reactions")) {
    // Each reaction must be an array whose first element is a string and whose second is a number.
    for (const auto& entry : reactions->as_array()) {
      const auto& pair = entry.as_array();
      message.reactions.emplace_back(json::value_to<std::string>(pair.at(0)), pair.at(1).to_number<std::int64_t>());
    }
  }
  message.tags = texts(fields, "tags");
  message.bookmarkedBy = texts(fields, "bookmarked_by");
  return message;
}

}  // namespace

// Id, name, creator and created are always written. Members and messages are always present, even
// when empty, because chatFromSaved requires both.
json::value savedChat(const Chat& chat) {
  json::object out{{"id", chat.id}, {"name", chat.name}, {"creator", chat.creator}, {"created", chat.created}};
  putIf(out, "description", chat.description);
  putIf(out, "avatar", chat.avatar);
  putIf(out, "is_public", chat.isPublic);
  putIf(out, "is_event", chat.isEvent);
  putIf(out, "event_id", chat.eventId);
  putIf(out, "event_type", chat.eventType);
  json::object members;
  for (const auto& [user, member] : chat.members) members[user] = savedMember(member);
  out["members"] = std::move(members);
  json::array messages;
  messages.reserve(chat.messages.size());
  for (const auto& message : chat.messages) messages.push_back(savedMessage(message));
  out["messages"] = std::move(messages);
  return out;
}

// Unlike the optional fields, members and messages must be present and of the right kind, or
// reading throws.
Chat chatFromSaved(const json::value& saved) {
  const auto& fields = saved.as_object();
  Chat chat;
  chat.id = fields.at("id").to_number<std::int64_t>();
  chat.name = text(fields, "name");
  chat.description = text(fields, "description");
  chat.avatar = text(fields, "avatar");
  chat.creator = text(fields, "creator");
  chat.isPublic = flag(fields, "is_public");
  chat.isEvent = flag(fields, "is_event");
  chat.eventId = number(fields, "event_id");
  chat.eventType = text(fields, "event_type");
  chat.created = number(fields, "created");
  for (const auto& [user, member] : fields.at("members").as_object())
    chat.members[std::string(user)] = memberFromSaved(member.as_object());
  const auto& messages = fields.at("messages").as_array();
  chat.messages.reserve(messages.size());
  // Each message is compared with the one before it, so ids must strictly increase: the ids 3, 5,
  // 5 throw when the second 5 is read.
  for (const auto& message : messages) {
    chat.messages.push_back(messageFromSaved(message.as_object(), chat.id));
    // Look-ups by id search the list in order.
    if (chat.messages.size() > 1 && chat.messages[chat.messages.size() - 2].id >= chat.messages.back().id)
      throw std::runtime_error("the messages of chat " + std::to_string(chat.id) + " are out of order");
  }
  return chat;
}

}  // namespace devservice::chats
