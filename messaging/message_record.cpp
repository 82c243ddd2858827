#include "messaging/message_record.hpp"

#include "messaging/lenient_json.hpp"

namespace messaging {

namespace json = boost::json;
using lenient::field;
using lenient::flag;
using lenient::number;
using lenient::objectField;
using lenient::optionalNumber;
using lenient::optionalText;
using lenient::text;

namespace {

// A field the code cleared goes from the answer; one it never understood stays as it came.
void putText(json::object& out, std::string_view name, const std::optional<std::string>& value) {
  if (value) {
    out[name] = *value;
    return;
  }
  const auto* old = out.if_contains(name);
  if (old && old->is_string()) out.erase(name);
}

ContentUser userFrom(const json::object& object) {
  return {text(object, "username"), text(object, "fullname"), text(object, "avatar")};
}

std::vector<LinkPreview> previewsFrom(const json::value* list) {
  std::vector<LinkPreview> out;
  const auto* array = list ? list->if_array() : nullptr;
  if (!array) return out;
  for (const auto& element : *array) {
    const auto* entry = element.if_object();
    if (!entry) continue;
    out.push_back({text(*entry, "url"), text(*entry, "title"), text(*entry, "description"), text(*entry, "image")});
  }
  return out;
}

std::vector<Reaction> reactionsFrom(const json::value* list) {
  std::vector<Reaction> out;
  const auto* array = list ? list->if_array() : nullptr;
  if (!array) return out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    const auto* entry = element.if_object();
    if (!entry) continue;
    Reaction reaction;
    // The emoji comes as an object of the catalogue; a bare character is taken as it is.
    if (const auto* emoji = objectField(*entry, "emoji")) {
      reaction.emoji = text(*emoji, "emoji");
    } else {
      reaction.emoji = text(*entry, "emoji");
    }
    reaction.count = number(*entry, "count");
    reaction.is_my = flag(*entry, "is_my");
    out.push_back(std::move(reaction));
  }
  return out;
}

std::vector<Reader> readersFrom(const json::value* list) {
  std::vector<Reader> out;
  const auto* array = list ? list->if_array() : nullptr;
  if (!array) return out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    const auto* entry = element.if_object();
    if (!entry) continue;
    out.push_back({text(*entry, "username"), text(*entry, "user_avatar")});
  }
  return out;
}

}  // namespace

MediaItem MediaItem::fromJson(json::object object) {
  MediaItem item;
  item.id = text(object, "id");
  item.type = text(object, "type");
  item.url = text(object, "url");
  item.status = text(object, "status");
  item.poster = text(object, "poster");
  item.json = std::move(object);
  return item;
}

json::object MediaItem::toJson() const {
  auto out = json;
  auto put = [&](std::string_view name, const std::string& value) {
    if (!value.empty()) {
      out[name] = value;
    } else if (const auto* old = out.if_contains(name); old && old->is_string()) {
      out.erase(name);
    }
  };
  put("id", id);
  put("type", type);
  put("url", url);
  put("status", status);
  put("poster", poster);
  return out;
}

MessageContent MessageContent::fromJson(const json::value& value) {
  const auto* object = value.if_object();
  return object ? fromJson(*object) : MessageContent{};
}

MessageContent MessageContent::fromJson(json::object object) {
  MessageContent content;
  content.text = optionalText(object, "text");
  if (auto* media = object.if_contains("media"); media && media->is_array()) {
    auto& items = media->get_array();
    content.media.reserve(items.size());
    for (auto& item : items) {
      if (item.is_object()) content.media.push_back(MediaItem::fromJson(std::move(item.get_object())));
    }
    // An empty list stays where it was, so that it goes back as it came.
    if (!items.empty()) object.erase("media");
  }
  if (const auto* quote = objectField(object, "quote")) {
    Quote out{lenient::text(*quote, "text"), std::nullopt};
    if (const auto* nested = objectField(*quote, "content")) out.content = *nested;
    content.quote = std::move(out);
  }
  if (const auto* user = objectField(object, "user")) content.user = userFrom(*user);
  content.message_id = optionalNumber(field(object, "message_id"));
  if (const auto* poll = field(object, "poll")) {
    auto id = lenient::text(poll);
    if (!id.empty()) content.poll = std::move(id);
  }
  content.ogp = previewsFrom(field(object, "ogp"));
  content.action = optionalText(object, "action");
  content.timestamp = optionalText(object, "timestamp");
  content.json = std::move(object);
  return content;
}

json::object MessageContent::toJson() const {
  auto out = json;
  putText(out, "text", text);
  if (!media.empty()) {
    json::array items;
    items.reserve(media.size());
    for (const auto& item : media) items.push_back(item.toJson());
    out["media"] = std::move(items);
  }
  putText(out, "action", action);
  putText(out, "timestamp", timestamp);
  return out;
}

std::optional<MessageContent> MessageContent::quoted() const {
  if (!quote || !quote->content) return std::nullopt;
  return fromJson(*quote->content);
}

MessageRecord MessageRecord::fromJson(const json::value& value) {
  const auto* object = value.if_object();
  return object ? fromJson(*object) : MessageRecord{};
}

MessageRecord MessageRecord::fromJson(json::object object) {
  MessageRecord message;
  message.message_id = number(object, "message_id");
  message.chat = text(object, "chat");
  message.author = text(object, "author");
  message.author_avatar = text(object, "author_avatar");
  message.creation_datetime = number(object, "creation_datetime");
  if (auto* content = object.if_contains("content"); content && content->is_object()) {
    message.has_content = true;
    message.content = MessageContent::fromJson(std::move(content->get_object()));
    object.erase("content");
  }
  message.is_edited = flag(object, "is_edited");
  message.is_deleted = flag(object, "is_deleted");
  message.is_bookmarked = flag(object, "is_bookmarked");
  message.reactions = reactionsFrom(field(object, "reactions"));
  message.readed_by = readersFrom(field(object, "readed_by"));
  if (const auto* poll = objectField(object, "poll")) message.poll = *poll;
  message.status = text(object, "status");
  message.json = std::move(object);
  return message;
}

json::object MessageRecord::toJson() const {
  auto out = json;
  if (has_content) out["content"] = content.toJson();
  // A flag goes out only when it was changed here, so 1 or "true" sent by the service come back as they were.
  auto put = [&](std::string_view name, bool value) {
    if (flag(out, name) != value) out[name] = value;
  };
  put("is_edited", is_edited);
  put("is_deleted", is_deleted);
  put("is_bookmarked", is_bookmarked);
  return out;
}

MessageKind kindOf(const MessageRecord& message) {
  const auto& content = message.content;
  if (message.is_deleted && !content.hasText()) return MessageKind::Deleted;
  if (content.poll && !message.poll) return MessageKind::DeletedPoll;
  if (content.hasText() || content.hasMedia() || content.quote) return MessageKind::Ordinary;
  if (content.action) return MessageKind::Action;
  return MessageKind::Empty;
}

std::vector<MessageRecord> messagesFrom(json::value list) {
  std::vector<MessageRecord> out;
  auto* array = list.if_array();
  if (!array) return out;
  out.reserve(array->size());
  for (auto& element : *array) {
    if (element.is_object()) out.push_back(MessageRecord::fromJson(std::move(element.get_object())));
  }
  return out;
}

EditHistoryEntry EditHistoryEntry::fromJson(const json::value& value) {
  EditHistoryEntry entry;
  const auto* object = value.if_object();
  if (!object) return entry;
  entry.change_datetime = number(*object, "change_datetime");
  if (const auto* previous = objectField(*object, "previous_content")) {
    entry.previous_content = MessageContent::fromJson(*previous);
  }
  return entry;
}

ReactionCatalogueEntry ReactionCatalogueEntry::fromJson(const json::value& value) {
  ReactionCatalogueEntry entry;
  const auto* object = value.if_object();
  if (!object) return entry;
  entry.reaction_id = number(*object, "reaction_id");
  entry.reaction_name = text(*object, "reaction_name");
  if (const auto* data = objectField(*object, "reaction_data")) entry.emoji = text(*data, "emoji");
  entry.json = *object;
  return entry;
}

TagEntry TagEntry::fromJson(const json::value& value) {
  const auto* object = value.if_object();
  return TagEntry{object ? text(*object, "tag_name") : std::string()};
}

namespace {

template <class Entry>
std::vector<Entry> entriesFrom(const json::value& list) {
  std::vector<Entry> out;
  const auto* array = list.if_array();
  if (!array) return out;
  for (const auto& element : *array) {
    if (element.is_object()) out.push_back(Entry::fromJson(element));
  }
  return out;
}

}  // namespace

std::vector<EditHistoryEntry> editHistoryFrom(const json::value& list) { return entriesFrom<EditHistoryEntry>(list); }
std::vector<ReactionCatalogueEntry> reactionCatalogueFrom(const json::value& list) {
  return entriesFrom<ReactionCatalogueEntry>(list);
}
std::vector<TagEntry> tagsFrom(const json::value& list) { return entriesFrom<TagEntry>(list); }

}  // namespace messaging
