/*
 * Keeps two JSON arrays, attachment entries and chunk states, as text fields of two local-store
 * records, and edits them by message and attachment. Each change parses the stored text with
 * readArray, finds a message by the text of its "message_id" and an attachment by its "id" under
 * "media", edits the parsed array and serialises it back through storeAttachments or storeChunks.
 * addMessage writes the entries differently: it adds the new message's JSON by hand after the
 * serialised old list, so each chunk's data URL is copied only once. finish and forgetMessage
 * write the chunk cache before the attachment cache.
 */
#include "files/attachment_caches.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/lenient/json.hpp"
#include "core/store/local_store.hpp"

namespace files {

namespace json = boost::json;

namespace {

// The array kept as JSON text under `key` of `record`; empty when absent or unreadable.
json::array readArray(store::LocalStore& store, const char* record, const char* key) {
  // Read in place: the attachment cache holds every chunk of every pending file, so no copy of the
  // text is made before parsing it.
  const auto* value = store.plainStore().find(record);
  const auto* object = value ? value->if_object() : nullptr;
  const auto* text = object ? object->if_contains(key) : nullptr;
  // A missing record, a non-object, a missing key, a non-string, unparsable text or a non-array
  // all give an empty array, so callers see no entries.
  if (!text || !text->is_string()) return {};
  boost::system::error_code error;
  auto parsed = json::parse(text->get_string(), error);
  if (error || !parsed.is_array()) return {};
  // The array is moved out of the parsed value, not copied.
  return std::move(parsed.get_array());
}

bool isMessage(const json::value& element, std::string_view messageId) {
  const auto* object = element.if_object();
  return object && lenient::text(*object, "message_id") == messageId;
}

json::object* messageIn(json::array& list, std::string_view messageId) {
  for (auto& element : list) {
    if (isMessage(element, messageId)) return &element.get_object();
  }
  return nullptr;
}

json::array* mediaOf(json::object& message) {
  auto* media = message.if_contains("media");
  if (!media || !media->is_array()) return nullptr;
  return &media->get_array();
}

json::object* attachmentIn(json::array& media, std::string_view attachmentId) {
  for (auto& element : media) {
    auto* object = element.if_object();
    if (object && lenient::text(*object, "id") == attachmentId) return object;
  }
  return nullptr;
}

// One message's entry for one attachment in a cache's list (either cache: both key by message,
// then by attachment id under "media").
json::object* entryIn(json::array& list, std::string_view messageId, std::string_view attachmentId) {
  auto* message = messageIn(list, messageId);
  auto* media = message ? mediaOf(*message) : nullptr;
  return media ? attachmentIn(*media, attachmentId) : nullptr;
}

void removeAttachment(json::array& media, std::string_view attachmentId) {
  // Only the first element with the id is removed. removeMessage, by contrast, removes every
  // element with the message id.
  for (auto at = media.begin(); at != media.end(); ++at) {
    const auto* object = at->if_object();
    if (object && lenient::text(*object, "id") == attachmentId) {
      media.erase(at);
      return;
    }
  }
}

void removeMessage(json::array& list, std::string_view messageId) {
  for (auto at = list.begin(); at != list.end();) {
    // erase returns the next element, so the iterator only steps forward when nothing was removed.
    at = isMessage(*at, messageId) ? list.erase(at) : at + 1;
  }
}

bool needsEscape(std::string_view text) {
  for (unsigned char c : text) {
    // Control bytes, quotes, backslashes and any non-ASCII byte send the text through
    // json::serialize; anything else can stand in a JSON string as it is.
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) return true;
  }
  return false;
}

void appendString(json::string& out, std::string_view text) {
  // Data URLs are plain ASCII: copied as they are, without a serialised copy first.
  if (needsEscape(text)) {
    out += json::serialize(json::string_view(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// Writes the same keys, in the same shape, as toJson. Each chunk is swapped with an empty string
// right after it is appended, which releases its buffer, so the entry's chunks_list ends as empty
// strings.
void appendEntryJson(json::string& out, AttachmentEntry& entry) {
  out += "{\"id\":";
  appendString(out, entry.id);
  out += ",\"type\":";
  appendString(out, entry.type);
  out += ",\"url\":";
  appendString(out, entry.url);
  out += ",\"chunks_list\":[";
  for (std::size_t i = 0; i < entry.chunks_list.size(); ++i) {
    if (i > 0) out += ',';
    appendString(out, entry.chunks_list[i]);
    std::string().swap(entry.chunks_list[i]);
  }
  out += "],\"file\":{\"name\":";
  appendString(out, entry.file.name);
  out += ",\"type\":";
  appendString(out, entry.file.type);
  out += "}}";
}

}  // namespace

AttachmentEntry AttachmentEntry::fromJson(const json::value& value) {
  AttachmentEntry entry;
  const auto* object = value.if_object();
  // A non-object gives an entry with every field empty, and a missing or non-array chunks_list
  // gives no chunks.
  if (!object) return entry;
  entry.id = lenient::text(*object, "id");
  entry.type = lenient::text(*object, "type");
  entry.url = lenient::text(*object, "url");
  if (const auto* chunks = lenient::field(*object, "chunks_list"); chunks && chunks->is_array()) {
    for (const auto& chunk : chunks->get_array()) entry.chunks_list.push_back(lenient::text(&chunk));
  }
  if (const auto* file = lenient::objectField(*object, "file")) {
    entry.file.name = lenient::text(*file, "name");
    entry.file.type = lenient::text(*file, "type");
  }
  return entry;
}

json::object AttachmentEntry::toJson() const {
  json::array chunks;
  chunks.reserve(chunks_list.size());
  for (const auto& chunk : chunks_list) chunks.emplace_back(chunk);
  return {{"id", id},
          {"type", type},
          {"url", url},
          {"chunks_list", std::move(chunks)},
          {"file", json::object{{"name", file.name}, {"type", file.type}}}};
}

AttachmentCaches::AttachmentCaches(store::LocalStore& store) : store_(store) {}

json::array AttachmentCaches::attachments() const {
  return readArray(store_, store::kLocalFilesAttachments, kAttachmentsLocal);
}

json::array AttachmentCaches::chunks() const {
  return readArray(store_, store::kLocalAttachmentsFilesChunk, kAttachmentsChunkLocal);
}

void AttachmentCaches::storeAttachments(const json::array& list) {
  store_.setLocalFilesAttachments(kAttachmentsLocal, json::value(std::string_view(json::serialize(list))));
}

void AttachmentCaches::storeChunks(const json::array& list) {
  store_.setLocalAttachmentsFilesChunk(kAttachmentsChunkLocal, json::value(std::string_view(json::serialize(list))));
}

// Every change below reads the stored arrays, changes them and writes them back with no wait in
// between: uploads of several items run at once on the one core loop, and each must change only
// its own part of what the others last wrote.
void AttachmentCaches::addMessage(const json::value& messageId, std::vector<AttachmentEntry> entries) {
  auto id = lenient::text(&messageId);
  json::array states;
  for (const auto& entry : entries) states.push_back(json::object{{"id", entry.id}, {"chunk_num", 0}});
  auto chunkList = chunks();
  // The message is removed first, so adding the same id twice leaves one element, the newest.
  removeMessage(chunkList, id);
  chunkList.push_back(json::object{{"message_id", messageId}, {"media", std::move(states)}});
  storeChunks(chunkList);

  auto list = attachments();
  removeMessage(list, id);
  // The entries' chunks are the file itself as text: they are written straight into the stored
  // text, which is sized once, and each chunk is let go as soon as it is written.
  json::string text(json::serialize(list));
  // The reservation is 64 bytes spare, plus 256 per entry for keys and punctuation along with its
  // fields, plus each chunk's length and 3 for its two quotes and comma. It is an estimate: a
  // chunk that needs escapes only makes the string grow again.
  std::size_t size = text.size() + 64;
  for (const auto& entry : entries) {
    size += 256 + entry.id.size() + entry.url.size() + entry.file.name.size() + entry.file.type.size();
    for (const auto& chunk : entry.chunks_list) size += chunk.size() + 3;
  }
  text.reserve(size);
  // Dropping the closing bracket leaves the old list open. "[]" becomes "[", and "[{…}]" becomes
  // "[{…}", which needs a comma before the new message.
  text.pop_back();  // "]"
  if (!list.empty()) text += ',';
  text += "{\"message_id\":";
  // messageId is serialised as the JSON value it was passed as, so a numeric id stays a number in
  // the stored text.
  text += json::serialize(messageId);
  text += ",\"media\":[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ',';
    appendEntryJson(text, entries[i]);
  }
  // Closes the media array, the message object and the outer array.
  text += "]}]";
  // By now the entries hold only emptied chunks; clearing them frees what is left before the text
  // goes to the store.
  entries.clear();
  store_.setLocalFilesAttachments(kAttachmentsLocal, json::value(std::move(text)));
}

std::optional<AttachmentEntry> AttachmentCaches::attachment(std::string_view messageId,
                                                            std::string_view attachmentId) const {
  auto list = attachments();
  auto* found = entryIn(list, messageId, attachmentId);
  if (!found) return std::nullopt;
  return AttachmentEntry::fromJson(*found);
}

std::optional<json::object> AttachmentCaches::attachmentJson(std::string_view messageId,
                                                              std::string_view attachmentId) const {
  auto list = attachments();
  auto* found = entryIn(list, messageId, attachmentId);
  if (!found) return std::nullopt;
  // Moved out of the parsed list, which is dropped: no copy of the chunks is made.
  return std::move(*found);
}

std::optional<std::int64_t> AttachmentCaches::chunkNum(std::string_view messageId, std::string_view attachmentId) const {
  auto list = chunks();
  auto* found = entryIn(list, messageId, attachmentId);
  if (!found) return std::nullopt;
  return lenient::number(*found, "chunk_num");
}

void AttachmentCaches::setChunkNum(std::string_view messageId, std::string_view attachmentId, std::int64_t chunkNum) {
  auto list = chunks();
  auto* message = messageIn(list, messageId);
  // Each missing level is created in turn (message, media array, attachment state), so an index is
  // recorded even for an attachment that addMessage never listed.
  if (!message) {
    list.push_back(json::object{{"message_id", messageId}, {"media", json::array{}}});
    message = &list.back().get_object();
  }
  auto* media = mediaOf(*message);
  if (!media) {
    (*message)["media"] = json::array{};
    media = mediaOf(*message);
  }
  auto* state = attachmentIn(*media, attachmentId);
  if (!state) {
    media->push_back(json::object{{"id", attachmentId}});
    state = &media->back().get_object();
  }
  (*state)["chunk_num"] = chunkNum;
  storeChunks(list);
}

void AttachmentCaches::forgetMessage(std::string_view messageId) {
  auto chunkList = chunks();
  const auto chunksBefore = chunkList.size();
  removeMessage(chunkList, messageId);
  // Each cache is written only when removeMessage dropped an element from it, judged by the array
  // size.
  if (chunkList.size() != chunksBefore) storeChunks(chunkList);
  auto list = attachments();
  const auto before = list.size();
  removeMessage(list, messageId);
  if (list.size() != before) storeAttachments(list);
}

void AttachmentCaches::finish(std::string_view messageId, std::string_view attachmentId) {
  auto list = attachments();
  auto* message = messageIn(list, messageId);
  auto* media = message ? mediaOf(*message) : nullptr;
  if (media) removeAttachment(*media, attachmentId);
  // done is true when the message is absent, has no media array or has no attachment left; the
  // message then leaves both lists. For example, with two attachments the first finish drops one
  // entry and its chunk state, and the second drops the whole message.
  bool done = !media || media->empty();

  auto chunkList = chunks();
  if (done) {
    removeMessage(chunkList, messageId);
    removeMessage(list, messageId);
  } else if (auto* states = messageIn(chunkList, messageId); states && mediaOf(*states)) {
    removeAttachment(*mediaOf(*states), attachmentId);
  }
  // Both caches are written even when nothing was found.
  storeChunks(chunkList);
  storeAttachments(list);
}

}  // namespace files
