#include "messaging/history.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value_stack.hpp>

#include "core/api/answer.hpp"
#include "core/lenient/json.hpp"
#include "messaging/message_fields.hpp"

namespace messaging {

namespace json = boost::json;

namespace {

using lenient::Scalar;

// What an open object or list of the answer is to the reader.
enum class Frame : std::uint8_t {
  Answer,    // the answer's object
  Messages,  // its "data" list
  Record,    // one message of the list
  Content,   // the message's content object
  Readers,   // the message's "readed_by" list
  Reader,    // one entry of it
  Captured,  // a rarer nested field, built as a value and read as a parsed answer's field is
  Skipped,   // what nothing reads
};

// The fields the reader knows, by the frame they are met in; `MessageId` and `Poll` are the
// record's and the content's alike.
enum class Field : std::uint8_t {
  Other,
  Data,
  Unread,
  MessageId,
  Chat,
  Author,
  AuthorAvatar,
  CreationDatetime,
  Content,
  IsEdited,
  IsDeleted,
  IsBookmarked,
  Reactions,
  ReadedBy,
  Poll,
  Status,
  Text,
  Media,
  Quote,
  User,
  Ogp,
  Action,
  Timestamp,
  Username,
  UserAvatar,
};

Field answerField(std::string_view key) {
  if (key == "data") return Field::Data;
  if (key == "unread") return Field::Unread;
  return Field::Other;
}

Field recordField(std::string_view key) {
  switch (key.size()) {
    case 4:
      if (key == "chat") return Field::Chat;
      if (key == "poll") return Field::Poll;
      break;
    case 6:
      if (key == "author") return Field::Author;
      if (key == "status") return Field::Status;
      break;
    case 7:
      if (key == "content") return Field::Content;
      break;
    case 9:
      if (key == "is_edited") return Field::IsEdited;
      if (key == "reactions") return Field::Reactions;
      if (key == "readed_by") return Field::ReadedBy;
      break;
    case 10:
      if (key == "message_id") return Field::MessageId;
      if (key == "is_deleted") return Field::IsDeleted;
      break;
    case 13:
      if (key == "author_avatar") return Field::AuthorAvatar;
      if (key == "is_bookmarked") return Field::IsBookmarked;
      break;
    case 17:
      if (key == "creation_datetime") return Field::CreationDatetime;
      break;
    default:
      break;
  }
  return Field::Other;
}

Field contentField(std::string_view key) {
  if (key == "text") return Field::Text;
  if (key == "media") return Field::Media;
  if (key == "quote") return Field::Quote;
  if (key == "user") return Field::User;
  if (key == "message_id") return Field::MessageId;
  if (key == "poll") return Field::Poll;
  if (key == "ogp") return Field::Ogp;
  if (key == "action") return Field::Action;
  if (key == "timestamp") return Field::Timestamp;
  return Field::Other;
}

Field readerField(std::string_view key) {
  if (key == "username") return Field::Username;
  if (key == "user_avatar") return Field::UserAvatar;
  return Field::Other;
}

std::optional<std::string> onlyText(const Scalar& value) {
  if (value.kind != Scalar::Kind::String) return std::nullopt;
  return std::string(value.string);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A message record of the service names at least its id, chat, author, time, content and flags.
constexpr std::size_t kLeastRecordBytes = 128;
constexpr std::size_t kMostRecordsReserved = 1 << 16;

// The parser's handler. The records are filled field by field as the parser reports them; a field
// met again starts over, so the last one counts, as in a parsed object. Where a record starts is
// taken from where its first key lies in the text.
class HistoryReader {
 public:
  // The limits of Boost.JSON's own tree building, so that the same texts are refused.
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  explicit HistoryReader(std::shared_ptr<const std::string> text)
      : text_(std::move(text)), begin_(text_->data()), end_(text_->data() + text_->size()) {
    // Records are large (about 750 bytes) and a history has thousands: grown one doubling at a
    // time the list was copied over and over and took twice its memory fresh from the system.
    // Room for as many records as the text can hold at the least a service record takes is
    // reserved at once; only the pages used are ever touched.
    messages_.reserve(std::min(text_->size() / kLeastRecordBytes, kMostRecordsReserved));
  }

  std::vector<MessageRecord> takeMessages() { return std::move(messages_); }
  std::int64_t unread() const { return unread_; }
  // A record's first key began with an escape: the parser handed it over from its own buffer, so
  // where the record starts is not known.
  bool startsLost() const { return startsLost_; }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) {
    open(true);
    return true;
  }
  bool on_object_end(std::size_t size, json::error_code&) {
    close(size, true);
    return true;
  }
  bool on_array_begin(json::error_code&) {
    open(false);
    return true;
  }
  bool on_array_end(std::size_t size, json::error_code&) {
    close(size, false);
    return true;
  }
  bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_chars(part);
    } else if (top() != Frame::Skipped) {
      noteRecordStart(part.data());
      key_.append(part.data(), part.size());
    }
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_key(part);
      return true;
    }
    if (top() == Frame::Skipped) return true;
    noteRecordStart(part.data());
    std::string_view key(part.data(), part.size());
    if (!key_.empty()) key = key_.append(key);
    field_ = fieldOf(top(), key);
    key_.clear();
    return true;
  }
  bool on_string_part(json::string_view part, std::size_t, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_chars(part);
    } else if (readsValues()) {
      string_.append(part.data(), part.size());
    }
    return true;
  }
  bool on_string(json::string_view part, std::size_t, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_string(part);
      return true;
    }
    if (!readsValues()) return true;
    Scalar value;
    value.kind = Scalar::Kind::String;
    value.string = std::string_view(part.data(), part.size());
    if (!string_.empty()) value.string = string_.append(value.string);
    scalar(value);
    string_.clear();
    return true;
  }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t number, json::string_view, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_int64(number);
    } else if (readsValues()) {
      Scalar value;
      value.kind = Scalar::Kind::Int64;
      value.int64 = number;
      scalar(value);
    }
    return true;
  }
  bool on_uint64(std::uint64_t number, json::string_view, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_uint64(number);
    } else if (readsValues()) {
      Scalar value;
      value.kind = Scalar::Kind::Uint64;
      value.uint64 = number;
      scalar(value);
    }
    return true;
  }
  bool on_double(double number, json::string_view, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_double(number);
    } else if (readsValues()) {
      Scalar value;
      value.kind = Scalar::Kind::Double;
      value.real = number;
      scalar(value);
    }
    return true;
  }
  bool on_bool(bool flag, json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_bool(flag);
    } else if (readsValues()) {
      Scalar value;
      value.kind = Scalar::Kind::Bool;
      value.boolean = flag;
      scalar(value);
    }
    return true;
  }
  bool on_null(json::error_code&) {
    if (top() == Frame::Captured) {
      captured_.push_null();
    } else if (readsValues()) {
      scalar(Scalar{});
    }
    return true;
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  struct Level {
    Frame frame;
    Field field;  // what the enclosing object called this one
  };

  Frame top() const { return levels_.empty() ? Frame::Skipped : levels_.back().frame; }

  // Frames whose plain values are read; in the lists only the objects count.
  bool readsValues() const {
    const Frame frame = top();
    return frame == Frame::Answer || frame == Frame::Record || frame == Frame::Content || frame == Frame::Reader;
  }

  Field fieldOf(Frame frame, std::string_view key) const {
    switch (frame) {
      case Frame::Answer: return answerField(key);
      case Frame::Record: return recordField(key);
      case Frame::Content: return contentField(key);
      case Frame::Reader: return readerField(key);
      default: return Field::Other;
    }
  }

  MessageRecord& record() { return messages_.back(); }

  void open(bool object) {
    Frame frame = Frame::Skipped;
    if (levels_.empty()) {
      if (object) frame = Frame::Answer;
    } else {
      switch (levels_.back().frame) {
        case Frame::Answer:
          if (field_ == Field::Data) {
            messages_.clear();
            if (!object) frame = Frame::Messages;
          } else if (field_ == Field::Unread) {
            unread_ = 0;
          }
          break;
        case Frame::Messages:
          if (object) {
            messages_.emplace_back();
            seekingStart_ = true;
            contentNamed_ = false;
            frame = Frame::Record;
          }
          break;
        case Frame::Record: frame = openInRecord(object); break;
        case Frame::Content: frame = openInContent(object); break;
        case Frame::Readers:
          if (object) {
            readers_.emplace_back();
            frame = Frame::Reader;
          }
          break;
        case Frame::Reader:
          if (field_ != Field::Other) scalar(Scalar{});
          break;
        case Frame::Captured: frame = Frame::Captured; break;
        case Frame::Skipped: break;
      }
    }
    if (frame == Frame::Captured && top() != Frame::Captured) captured_.reset(json::storage_ptr(&scratch_));
    levels_.push_back({frame, field_});
  }

  Frame openInRecord(bool object) {
    auto& message = record();
    switch (field_) {
      case Field::Content:
        resetContent();
        message.has_content = object;
        return object ? Frame::Content : Frame::Skipped;
      case Field::ReadedBy:
        message.readed_by.clear();
        readers_.clear();
        return object ? Frame::Skipped : Frame::Readers;
      case Field::Reactions:
        message.reactions.clear();
        return object ? Frame::Skipped : Frame::Captured;
      case Field::Poll:
        message.poll.reset();
        return object ? Frame::Captured : Frame::Skipped;
      case Field::Other: return Frame::Skipped;
      default:
        scalar(Scalar{});
        return Frame::Skipped;
    }
  }

  Frame openInContent(bool object) {
    auto& content = record().content;
    switch (field_) {
      case Field::Media:
        content.media.clear();
        return object ? Frame::Skipped : Frame::Captured;
      case Field::Quote:
        content.quote.reset();
        return object ? Frame::Captured : Frame::Skipped;
      case Field::User:
        content.user.reset();
        return object ? Frame::Captured : Frame::Skipped;
      case Field::Ogp:
        content.ogp.clear();
        return object ? Frame::Skipped : Frame::Captured;
      case Field::Other: return Frame::Skipped;
      default:
        scalar(Scalar{});
        return Frame::Skipped;
    }
  }

  void close(std::size_t size, bool object) {
    const Level level = levels_.back();
    levels_.pop_back();
    if (level.frame == Frame::Captured) {
      const bool whole = top() != Frame::Captured;
      if (whole && size == 0) {
        // Nothing to build: most messages have an empty list of reactions.
        json::value empty = object ? json::value(json::object()) : json::value(json::array());
        readCaptured(level.field, empty);
        return;
      }
      if (object) {
        captured_.push_object(size);
      } else {
        captured_.push_array(size);
      }
      if (whole) {
        json::value value = captured_.release();
        readCaptured(level.field, value);
        value = nullptr;
        scratch_.release();
      }
      return;
    }
    if (level.frame == Frame::Readers) {
      // Gathered first, so that the record's list is made once, at its size.
      record().readed_by.assign(std::make_move_iterator(readers_.begin()), std::make_move_iterator(readers_.end()));
      return;
    }
    if (level.frame == Frame::Record) {
      // A record with no key at all has nothing to keep.
      if (seekingStart_ || startsLost_) {
        seekingStart_ = false;
        return;
      }
      auto& message = record();
      message.json = ReceivedObject(text_, recordStart_, ReceivedObject::Part::Record);
      if (message.has_content) message.content.json = ReceivedObject(text_, recordStart_, ReceivedObject::Part::Content);
    }
  }

  // A record's content starts over when the record names it again.
  void resetContent() {
    if (contentNamed_) record().content = MessageContent{};
    contentNamed_ = true;
  }

  void readCaptured(Field field, json::value& value) {
    if (top() == Frame::Record) {
      auto& message = record();
      if (field == Field::Reactions) message.reactions = fields::reactionsFrom(&value);
      if (field == Field::Poll) message.poll = fields::pollFrom(value);
    } else {
      auto& content = record().content;
      switch (field) {
        case Field::Media:
          if (fields::mediaHeldApart(&value)) content.media = fields::mediaFrom(value.get_array());
          break;
        case Field::Quote: content.quote = fields::quoteFrom(value.get_object()); break;
        case Field::User: content.user = fields::userFrom(value.get_object()); break;
        case Field::Ogp: content.ogp = fields::previewsFrom(&value); break;
        default: break;
      }
    }
  }

  void scalar(const Scalar& value) {
    switch (top()) {
      case Frame::Answer:
        if (field_ == Field::Data) messages_.clear();
        if (field_ == Field::Unread) unread_ = lenient::optionalNumber(value).value_or(0);
        break;
      case Frame::Record: recordScalar(value); break;
      case Frame::Content: contentScalar(value); break;
      case Frame::Reader:
        if (field_ == Field::Username) readers_.back().username = lenient::text(value);
        if (field_ == Field::UserAvatar) readers_.back().user_avatar = lenient::text(value);
        break;
      default: break;
    }
  }

  void recordScalar(const Scalar& value) {
    auto& message = record();
    switch (field_) {
      case Field::MessageId: message.message_id = lenient::optionalNumber(value).value_or(0); break;
      case Field::Chat: message.chat = lenient::text(value); break;
      case Field::Author: message.author = lenient::text(value); break;
      case Field::AuthorAvatar: message.author_avatar = lenient::text(value); break;
      case Field::CreationDatetime: message.creation_datetime = lenient::optionalNumber(value).value_or(0); break;
      case Field::Content:
        resetContent();
        message.has_content = false;
        break;
      case Field::IsEdited: message.is_edited = lenient::flag(value); break;
      case Field::IsDeleted: message.is_deleted = lenient::flag(value); break;
      case Field::IsBookmarked: message.is_bookmarked = lenient::flag(value); break;
      case Field::Reactions: message.reactions.clear(); break;
      case Field::ReadedBy: message.readed_by.clear(); break;
      case Field::Poll: message.poll.reset(); break;
      case Field::Status: message.status = lenient::text(value); break;
      default: break;
    }
  }

  void contentScalar(const Scalar& value) {
    auto& content = record().content;
    switch (field_) {
      case Field::Text: content.text = onlyText(value); break;
      case Field::Media: content.media.clear(); break;
      case Field::Quote: content.quote.reset(); break;
      case Field::User: content.user.reset(); break;
      case Field::MessageId: content.message_id = lenient::optionalNumber(value); break;
      case Field::Poll: {
        auto id = lenient::text(value);
        if (id.empty()) {
          content.poll.reset();
        } else {
          content.poll = std::move(id);
        }
        break;
      }
      case Field::Ogp: content.ogp.clear(); break;
      case Field::Action: content.action = onlyText(value); break;
      case Field::Timestamp: content.timestamp = onlyText(value); break;
      default: break;
    }
  }

  // The first key of a record lies just after its opening quote, with only white space between
  // that and the record's brace. A key the parser hands over from its own buffer (one beginning
  // with an escape) does not lie in the text at all.
  void noteRecordStart(const char* key) {
    if (!seekingStart_ || top() != Frame::Record) return;
    seekingStart_ = false;
    const std::less<const char*> before;
    if (before(key, begin_ + 1) || !before(key, end_)) {
      startsLost_ = true;
      return;
    }
    const char* at = key - 1;
    if (*at != '"') {
      startsLost_ = true;
      return;
    }
    while (at != begin_) {
      const char c = *--at;
      if (c == '{') {
        recordStart_ = static_cast<std::size_t>(at - begin_);
        return;
      }
      if (!isSpace(c)) break;
    }
    startsLost_ = true;
  }

  std::shared_ptr<const std::string> text_;
  const char* begin_;
  const char* end_;
  std::vector<MessageRecord> messages_;
  std::int64_t unread_ = 0;
  std::vector<Reader> readers_;

  std::vector<Level> levels_;
  Field field_ = Field::Other;
  std::string key_;
  std::string string_;

  bool seekingStart_ = false;
  bool contentNamed_ = false;
  bool startsLost_ = false;
  std::size_t recordStart_ = 0;

  unsigned char scratchSpace_[4096];
  json::monotonic_resource scratch_{scratchSpace_, sizeof(scratchSpace_)};
  json::value_stack captured_;
};

}  // namespace

History historyFrom(int status, std::string body) {
  if (body.empty()) return {};
  auto text = std::make_shared<const std::string>(std::move(body));
  json::basic_parser<HistoryReader> parser(api::answerParseOptions(), text);
  json::error_code error;
  const auto used = parser.write_some(false, text->data(), text->size(), error);
  if (!error && used < text->size()) error = json::make_error_code(json::error::extra_data);
  if (error) throw api::notJson(status, *text, error);
  auto& reader = parser.handler();
  if (!reader.startsLost()) return {reader.takeMessages(), reader.unread()};

  // Read as any answer is: a tree, then the records from it.
  auto value = api::parseAnswerBody(status, *text);
  auto* object = value.if_object();
  if (!object) return {};
  History out;
  if (auto* data = object->if_contains("data")) out.messages = messagesFrom(std::move(*data));
  out.unread = lenient::number(*object, "unread");
  return out;
}

}  // namespace messaging
