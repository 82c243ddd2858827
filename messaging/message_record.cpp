/*
 * Reads message records and their nested content from Boost.JSON leniently, moving the fields it
 * understands into typed members and keeping the rest of each object in a ReceivedObject.
 * readMessage and readContent each make one pass over an object, then move `content` or `media`
 * out and erase it from the kept object, so those parts are held only once. toJson goes the other
 * way: it starts from the kept object and writes the typed values back over it.
 * ReceivedObject::object parses a history record from its shared text only when asked, and strips
 * the same parts under the same tests. The fields helpers are shared with the history reader, so
 * both paths read a record alike.
 */
#include "messaging/message_record.hpp"

#include <boost/json/stream_parser.hpp>

#include "core/api/answer.hpp"
#include "core/lenient/json.hpp"
#include "messaging/message_fields.hpp"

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

// Declared here because MessageContent::fromJson and MessageRecord::fromJson call these before
// their definitions further down.
void readContent(MessageContent& content, json::object object);
void readMessage(MessageRecord& message, json::object object);

// A field the code cleared goes from the answer; one it never understood stays as it came.
void putText(json::object& out, std::string_view name, const std::optional<std::string>& value) {
  if (value) {
    out[name] = *value;
    return;
  }
  // With no value, a string under the name must have been read into the optional (readContent
  // takes only strings) and cleared since, so it is dropped. A number or object under the name was
  // never read, so it stays.
  const auto* old = out.if_contains(name);
  if (old && old->is_string()) out.erase(name);
}

}  // namespace

namespace fields {

// A null, string or missing content is not held apart: it stays in the kept record and has_content
// stays false.
bool contentHeldApart(const json::value* content) { return content && content->is_object(); }

// An empty array fails this test, so `"media": []` stays in the kept content and goes back from
// there, since toJson writes media only when items exist.
bool mediaHeldApart(const json::value* media) { return media && media->is_array() && !media->get_array().empty(); }

ContentUser userFrom(const json::object& object) {
  return {text(object, "username"), text(object, "fullname"), text(object, "avatar")};
}

Quote quoteFrom(const json::object& quote) {
  Quote out{text(quote, "text"), std::nullopt};
  // Copied into the default memory resource, so the quote does not depend on the resource it was
  // parsed in.
  if (const auto* nested = objectField(quote, "content")) out.content.emplace(*nested, json::storage_ptr());
  return out;
}

std::vector<MediaItem> mediaFrom(json::array& items) {
  std::vector<MediaItem> out;
  out.reserve(items.size());
  for (auto& item : items) {
    // Builds each item in the default resource: the object is moved when its storage already
    // matches and copied otherwise. Non-object elements are dropped, and the caller erases the
    // list afterwards.
    if (item.is_object()) out.push_back(MediaItem::fromJson(json::object(std::move(item.get_object()), json::storage_ptr())));
  }
  return out;
}

std::optional<json::object> pollFrom(const json::value& value) {
  const auto* poll = value.if_object();
  if (!poll) return std::nullopt;
  return json::object(*poll, json::storage_ptr());
}

std::vector<LinkPreview> previewsFrom(const json::value* list) {
  std::vector<LinkPreview> out;
  // A null pointer or a non-array value gives an empty list, and entries that are not objects are
  // skipped.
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

}  // namespace fields

json::object ReceivedObject::object() const {
  // A record that came alone returns a copy of its held object.
  if (!text_) return object_;
  json::stream_parser parser({}, api::answerParseOptions());
  json::error_code error;
  // write_some stops at the end of the first complete value, so the later records of the shared
  // history text are not read.
  parser.write_some(text_->data() + offset_, text_->size() - offset_, error);
  // A parse error or a truncated record gives an empty object rather than throwing.
  if (error || !parser.done()) return {};
  auto value = parser.release();
  auto* record = value.if_object();
  if (!record) return {};
  // The same tests as readMessage and readContent, so a lazily parsed record keeps exactly what an
  // eagerly read one would.
  if (part_ == Part::Record) {
    if (fields::contentHeldApart(record->if_contains("content"))) record->erase("content");
    return std::move(*record);
  }
  auto* content = record->if_contains("content");
  if (!content || !content->is_object()) return {};
  auto& object = content->get_object();
  if (fields::mediaHeldApart(object.if_contains("media"))) object.erase("media");
  return std::move(object);
}

MediaItem MediaItem::fromJson(json::object object) {
  MediaItem item;
  item.id = text(object, "id");
  item.type = text(object, "type");
  item.url = text(object, "url");
  item.status = text(object, "status");
  item.poster = text(object, "poster");
  // The whole object is kept, including the fields just read, and toJson writes them back over it.
  item.json = std::move(object);
  return item;
}

json::object MediaItem::toJson() const {
  auto out = json;
  // A non-empty value overwrites the field. An empty one removes the field only if it holds a
  // string, so a non-string value under that name goes back unchanged.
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
  // A non-object gives a default MessageContent, whose kept object is empty.
  return object ? fromJson(*object) : MessageContent{};
}

MessageContent MessageContent::fromJson(json::object object) {
  MessageContent content;
  readContent(content, std::move(object));
  return content;
}

namespace {

// One pass over the fields, straight into place.
void readContent(MessageContent& content, json::object object) {
  // The media list is remembered and handled after the loop, because erasing from the object while
  // iterating it would invalidate the iteration.
  json::value* media = nullptr;
  for (auto& entry : object) {
    const auto key = entry.key();
    auto& value = entry.value();
    if (key == "text") {
      if (value.is_string()) content.text = std::string(value.get_string());
    } else if (key == "media") {
      media = &value;
    } else if (key == "quote") {
      if (const auto* quote = value.if_object()) content.quote = fields::quoteFrom(*quote);
    } else if (key == "user") {
      if (const auto* user = value.if_object()) content.user = fields::userFrom(*user);
    } else if (key == "message_id") {
      content.message_id = optionalNumber(&value);
    } else if (key == "poll") {
      // An empty result leaves poll unset rather than holding an empty id.
      auto id = lenient::text(&value);
      if (!id.empty()) content.poll = std::move(id);
    } else if (key == "ogp") {
      content.ogp = fields::previewsFrom(&value);
    } else if (key == "action") {
      if (value.is_string()) content.action = std::string(value.get_string());
    } else if (key == "timestamp") {
      if (value.is_string()) content.timestamp = std::string(value.get_string());
    }
  }
  // An empty list stays where it was, so that it goes back as it came.
  if (fields::mediaHeldApart(media)) {
    content.media = fields::mediaFrom(media->get_array());
    // The items have already been moved out, so the emptied list is removed from the kept object.
    object.erase("media");
  }
  content.json = std::move(object);
}

}  // namespace

json::object MessageContent::toJson() const {
  // For a history record this parses the record again from the shared text on each call.
  auto out = json.object();
  // Only text, media, action and timestamp are written over the kept object. quote, user,
  // message_id, poll and ogp go back as they were received.
  putText(out, "text", text);
  // No items means no media field is written, so a received `[]` in the kept object goes back
  // unchanged.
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
  // Both the quote and its nested content must be present. A quote holding only text gives
  // nullopt.
  if (!quote || !quote->content) return std::nullopt;
  return fromJson(*quote->content);
}

MessageRecord MessageRecord::fromJson(const json::value& value) {
  const auto* object = value.if_object();
  return object ? fromJson(*object) : MessageRecord{};
}

MessageRecord MessageRecord::fromJson(json::object object) {
  MessageRecord message;
  readMessage(message, std::move(object));
  return message;
}

namespace {

// One pass over the fields, as for the content.
void readMessage(MessageRecord& message, json::object object) {
  json::value* content = nullptr;
  for (auto& entry : object) {
    const auto key = entry.key();
    auto& value = entry.value();
    if (key == "message_id") {
      // A missing record leaves the default 0, and a non-numeric id becomes 0 as well.
      message.message_id = optionalNumber(&value).value_or(0);
    } else if (key == "chat") {
      message.chat = lenient::text(&value);
    } else if (key == "author") {
      message.author = lenient::text(&value);
    } else if (key == "author_avatar") {
      message.author_avatar = lenient::text(&value);
    } else if (key == "creation_datetime") {
      message.creation_datetime = optionalNumber(&value).value_or(0);
    } else if (key == "content") {
      content = &value;
    } else if (key == "is_edited") {
      message.is_edited = flag(&value);
    } else if (key == "is_deleted") {
      message.is_deleted = flag(&value);
    } else if (key == "is_bookmarked") {
      message.is_bookmarked = flag(&value);
    } else if (key == "reactions") {
      message.reactions = fields::reactionsFrom(&value);
    } else if (key == "readed_by") {
      message.readed_by = fields::readersFrom(&value);
    } else if (key == "poll") {
      // Copies the object into the default resource; anything else gives nullopt.
      message.poll = fields::pollFrom(value);
    } else if (key == "status") {
      message.status = lenient::text(&value);
    }
  }
  if (fields::contentHeldApart(content)) {
    message.has_content = true;
    // The content object is moved out of the record before it is erased, so the content is read
    // without a copy.
    readContent(message.content, std::move(content->get_object()));
    object.erase("content");
  }
  message.json = std::move(object);
}

}  // namespace

json::object MessageRecord::toJson() const {
  auto out = json.object();
  // Content goes out only if the record carried a content object. Otherwise whatever non-object
  // content the kept record holds goes back as it came.
  if (has_content) out["content"] = content.toJson();
  // A flag goes out only when it was changed here, so 1 or "true" sent by the service come back as they were.
  auto put = [&](std::string_view name, bool value) {
    // Example: a received `"is_deleted": 1` that is still true writes nothing, while clearing it
    // writes false.
    if (flag(out, name) != value) out[name] = value;
  };
  put("is_edited", is_edited);
  put("is_deleted", is_deleted);
  put("is_bookmarked", is_bookmarked);
  return out;
}

MessageKind kindOf(const MessageRecord& message) {
  const auto& content = message.content;
  // The order decides the kind. A deleted message that still has text skips Deleted and can become
  // Ordinary. A content naming a poll while the record carries none is DeletedPoll, even with
  // text.
  if (message.is_deleted && !content.hasText()) return MessageKind::Deleted;
  if (content.poll && !message.poll) return MessageKind::DeletedPoll;
  if (content.hasText() || content.hasMedia() || content.quote) return MessageKind::Ordinary;
  if (content.action) return MessageKind::Action;
  return MessageKind::Empty;
}

// The list is taken by value so each element's object can be moved into its record. emplace_back
// builds the record in place, so none is copied.
std::vector<MessageRecord> messagesFrom(json::value list) {
  std::vector<MessageRecord> out;
  auto* array = list.if_array();
  if (!array) return out;
  out.reserve(array->size());
  for (auto& element : *array) {
    if (!element.is_object()) continue;
    readMessage(out.emplace_back(), std::move(element.get_object()));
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
  // The whole object is copied, including the fields already read into members.
  entry.json = *object;
  return entry;
}

TagEntry TagEntry::fromJson(const json::value& value) {
  const auto* object = value.if_object();
  // A non-object gives an empty tag name.
  return TagEntry{object ? text(*object, "tag_name") : std::string()};
}

namespace {

template <class Entry>
std::vector<Entry> entriesFrom(const json::value& list) {
  std::vector<Entry> out;
  const auto* array = list.if_array();
  if (!array) return out;
  for (const auto& element : *array) {
    // Non-object elements are skipped rather than becoming default entries, and a non-array list
    // gives no entries.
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
