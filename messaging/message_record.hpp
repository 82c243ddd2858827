#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

// Messages as the service sends them. Every record is read leniently (a missing, null or wrongly
// typed field takes its fallback, never a throw) and keeps the JSON it came from, so that an
// update sends back the fields this client does not know, exactly as they arrived.
namespace messaging {

// The object a record was read from, less what its typed parts hold, kept so that an update sends
// back the fields this client does not read exactly as they arrived. A record that came alone (a
// live frame, the answer about one message) holds the object. A record of a history holds where it
// starts in the history's text, which all the history's records share, and the object is parsed
// from there when it is asked for: a history has thousands of records and few are ever sent back.
class ReceivedObject {
 public:
  // What is kept of the record that starts at an offset: the record less its content object, or
  // its content object less the media items.
  enum class Part { Record, Content };

  ReceivedObject() = default;
  ReceivedObject(boost::json::object object) : object_(std::move(object)) {}
  ReceivedObject(std::shared_ptr<const std::string> text, std::size_t offset, Part part)
      : text_(std::move(text)), offset_(offset), part_(part) {}

  boost::json::object object() const;

 private:
  boost::json::object object_;
  std::shared_ptr<const std::string> text_;
  std::size_t offset_ = 0;
  Part part_ = Part::Record;
};

// One attachment of a message's content.
struct MediaItem {
  std::string id;
  std::string type;    // "image", "video", "audio", "file"
  std::string url;
  std::string status;  // "uploading", "upload", or "" for items made with their final address
  std::string poster;  // a video's poster picture
  boost::json::object json;

  static MediaItem fromJson(boost::json::object object);
  boost::json::object toJson() const;
};

// The author of a quoted message, or the user an action message is about.
struct ContentUser {
  std::string username;
  std::string fullname;
  std::string avatar;
};

// What a quoting message quotes: the quoted message's text and, when that one quoted too, its
// content (read on demand with MessageContent::quoted).
struct Quote {
  std::string text;
  std::optional<boost::json::object> content;
};

struct LinkPreview {
  std::string url;
  std::string title;
  std::string description;
  std::string image;
};

// What a message says. A client writes it whole; the service keeps it as given and may add `ogp`.
struct MessageContent {
  std::optional<std::string> text;
  std::vector<MediaItem> media;
  std::optional<Quote> quote;
  std::optional<ContentUser> user;
  std::optional<std::int64_t> message_id;  // the quoted message
  std::optional<std::string> poll;         // the attached poll's id, as text
  std::vector<LinkPreview> ogp;
  std::optional<std::string> action;
  std::optional<std::string> timestamp;
  // The content as received, without `media` (held by the items above).
  ReceivedObject json;

  static MessageContent fromJson(boost::json::object object);
  static MessageContent fromJson(const boost::json::value& value);
  // The received object with every field above written over it.
  boost::json::object toJson() const;

  bool hasText() const { return text && !text->empty(); }
  bool hasMedia() const { return !media.empty(); }
  // The nested content of the quote, read the same way.
  std::optional<MessageContent> quoted() const;
};

struct Reaction {
  std::string emoji;
  std::int64_t count = 0;
  bool is_my = false;
};

struct Reader {
  std::string username;
  std::string user_avatar;
};

struct MessageRecord {
  std::int64_t message_id = 0;  // 0 when missing; ids grow with time
  std::string chat;             // the chat id as text
  std::string author;
  std::string author_avatar;
  std::int64_t creation_datetime = 0;
  bool has_content = false;     // the record carried a content object at all
  MessageContent content;
  bool is_edited = false;
  bool is_deleted = false;
  bool is_bookmarked = false;
  std::vector<Reaction> reactions;
  std::vector<Reader> readed_by;
  std::optional<boost::json::object> poll;  // the poll record, on poll messages
  std::string status;                       // "read" or "delivered", in chat-list summaries
  // The record as received, without `content` (held by `content`).
  ReceivedObject json;

  // Takes the object over without copying it: lists of thousands of messages are read this way.
  static MessageRecord fromJson(boost::json::object object);
  static MessageRecord fromJson(const boost::json::value& value);
  boost::json::object toJson() const;
};

// How a message is drawn, decided by its content; the first that applies wins.
enum class MessageKind {
  Deleted,      // deleted and without text
  DeletedPoll,  // names a poll the record no longer carries
  Ordinary,     // text, media or a quote (a quoting message, a poll message)
  Action,       // "left chat", "created chat", ...: one line about a user
  Empty,        // nothing to show
};
MessageKind kindOf(const MessageRecord& message);

// The records of a list answer, in order. Anything that is not an array is no messages; elements
// that are not objects are skipped.
std::vector<MessageRecord> messagesFrom(boost::json::value list);

// One entry of a message's edit history.
struct EditHistoryEntry {
  std::int64_t change_datetime = 0;
  MessageContent previous_content;

  static EditHistoryEntry fromJson(const boost::json::value& value);
};

// One reaction of the catalogue posts, comments and messages share.
struct ReactionCatalogueEntry {
  std::int64_t reaction_id = 0;
  std::string reaction_name;
  std::string emoji;  // reaction_data.emoji
  boost::json::object json;

  static ReactionCatalogueEntry fromJson(const boost::json::value& value);
};

struct TagEntry {
  std::string tag_name;  // without "#"

  static TagEntry fromJson(const boost::json::value& value);
};

std::vector<EditHistoryEntry> editHistoryFrom(const boost::json::value& list);
std::vector<ReactionCatalogueEntry> reactionCatalogueFrom(const boost::json::value& list);
std::vector<TagEntry> tagsFrom(const boost::json::value& list);

}  // namespace messaging
