/*
 * Tests how message JSON is read into records and written back. Text goes through
 * MessageRecord::fromJson, is classified by kindOf, and returns through toJson. The list readers
 * (messagesFrom, editHistoryFrom, reactionCatalogueFrom, tagsFrom) turn arrays into entries. The
 * cases fix three rules: fields the record does not model survive a round trip, fields of the
 * wrong type fall back to empty or zero values without throwing, and list elements that are not
 * objects are skipped in every case shown.
 */
#include "messaging/message_record.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace messaging {
namespace {

namespace json = boost::json;

// json::parse throws on malformed text, so every case string must be valid JSON.
MessageRecord parsed(const char* text) { return MessageRecord::fromJson(json::parse(text)); }

// Each case pairs a message with the kind kindOf must give for it.
TEST(MessageKind, IsDecidedByContentFirstMatchWinning) {
  struct Case {
    const char* json;
    MessageKind kind;
  };
  // The cases show the precedence. is_deleted yields Deleted only while the content has no
  // non-empty text, even if media remains, and "still here" makes it Ordinary. A content poll with
  // no top-level "poll" object is DeletedPoll. An "action" gives Action. Empty text with an empty
  // media list, a content that is a string, or no content at all gives Empty.
  const Case cases[] = {
      {R"({"is_deleted": true, "content": {}})", MessageKind::Deleted},
      {R"({"is_deleted": true, "content": {"text": "", "media": [{"id": 1}]}})", MessageKind::Deleted},
      {R"({"is_deleted": true, "content": {"text": "still here"}})", MessageKind::Ordinary},
      {R"({"content": {"poll": 4, "text": "Please take the poll:"}})", MessageKind::DeletedPoll},
      {R"({"content": {"poll": 4, "text": "Please take the poll:"}, "poll": {"id": 4}})", MessageKind::Ordinary},
      {R"({"content": {"text": "hi"}})", MessageKind::Ordinary},
      {R"({"content": {"text": "", "media": [{"id": "a", "type": "image"}]}})", MessageKind::Ordinary},
      {R"({"content": {"quote": {"text": "earlier"}}})", MessageKind::Ordinary},
      {R"({"content": {"action": "left chat", "user": {"username": "bob"}}})", MessageKind::Action},
      {R"({"content": {"text": "", "media": []}})", MessageKind::Empty},
      {R"({"content": "hi"})", MessageKind::Empty},
      {R"({})", MessageKind::Empty},
  };
  // Streaming the JSON into the failure message names which case failed.
  for (const auto& c : cases) EXPECT_EQ(kindOf(parsed(c.json)), c.kind) << c.json;
}

TEST(MessageRecord, GoesBackAsItCameWithFieldsItDoesNotKnow) {
  // Carries fields the record has no member for (thread, ogp, format, a nested quote with its own
  // content and media) to check that they come back unchanged.
  const char* received = R"({"message_id": 12, "chat": "3", "author": "bob", "creation_datetime": 1700000000,
    "is_edited": 1, "thread": {"depth": 2}, "reactions": [{"emoji": {"emoji": "x"}, "count": 2, "is_my": true}],
    "content": {"text": "see <b>this</b>", "ogp": [{"url": "u", "title": "t"}], "format": "v2", "media": [],
      "quote": {"text": "q", "content": {"text": "older", "media": [{"id": "m", "extra": 1}]}}}})";
  // The parsed object is kept as the reference for both the whole record and its content.
  auto original = json::parse(received).as_object();
  auto message = MessageRecord::fromJson(json::value(original));
  EXPECT_EQ(message.toJson(), original);
  EXPECT_EQ(message.content.toJson(), original.at("content").as_object());
  // Markup in text is text: kept exactly, never interpreted.
  EXPECT_EQ(message.content.text, "see <b>this</b>");
  ASSERT_TRUE(message.content.quoted());
  // The quoted content is read into the same content type, so its media ids are read as well.
  EXPECT_EQ(message.content.quoted()->media.at(0).id, "m");

  // Only the text changes; the sent content must still carry the unknown "format" and the quote
  // exactly as received, because the content is sent back whole.
  message.content.text = "edited";
  auto sent = message.content.toJson();
  EXPECT_EQ(sent.at("text"), "edited");
  EXPECT_EQ(sent.at("format"), "v2");
  EXPECT_EQ(sent.at("quote"), original.at("content").at("quote"));
}

// The non-object media element 7 is dropped, leaving one item; the unmodelled "size" must survive
// edits to status and url.
TEST(MessageRecord, MediaItemsKeepTheirOwnUnknownFields) {
  auto content = MessageContent::fromJson(json::parse(
      R"({"text": "", "media": [{"id": "1", "type": "image", "url": "u", "status": "uploading", "size": 4096}, 7]})"));
  ASSERT_EQ(content.media.size(), 1u);
  content.media[0].status = "upload";
  content.media[0].url = "https://files/1.png";
  auto sent = content.toJson();
  auto& item = sent.at("media").at(0).as_object();
  EXPECT_EQ(item.at("status"), "upload");
  EXPECT_EQ(item.at("url"), "https://files/1.png");
  EXPECT_EQ(item.at("size"), 4096);
}

TEST(MessageRecord, OddFieldsTakeTheirFallbacks) {
  // Every field here has an unexpected type, and each assertion below pins the fallback it takes.
  auto message = parsed(R"({"message_id": "41", "chat": 9, "author": null, "creation_datetime": 1.7e9,
    "is_deleted": "true", "reactions": [null, {"emoji": "y", "count": "x"}], "readed_by": {"a": 1},
    "content": {"text": 5, "media": "none", "user": "bob", "message_id": "x", "poll": 8, "action": ["left"]}})");
  // The number-like string "41" becomes 41, the number 9 becomes the chat string "9", null becomes
  // an empty author, and the whole double 1.7e9 becomes 1700000000.
  EXPECT_EQ(message.message_id, 41);
  EXPECT_EQ(message.chat, "9");
  EXPECT_EQ(message.author, "");
  EXPECT_EQ(message.creation_datetime, 1700000000);
  // The string "true" still reads as deleted.
  EXPECT_TRUE(message.is_deleted);
  // The null reaction is skipped; the non-numeric count "x" becomes 0.
  ASSERT_EQ(message.reactions.size(), 1u);
  EXPECT_EQ(message.reactions[0].emoji, "y");
  EXPECT_EQ(message.reactions[0].count, 0);
  EXPECT_TRUE(message.readed_by.empty());
  // The content object exists, so has_content is true even though none of its fields have usable
  // types; the optional fields stay unset, while poll 8 is read as the string "8".
  EXPECT_TRUE(message.has_content);
  EXPECT_FALSE(message.content.text);
  EXPECT_TRUE(message.content.media.empty());
  EXPECT_FALSE(message.content.user);
  EXPECT_FALSE(message.content.message_id);
  EXPECT_EQ(message.content.poll, "8");
  EXPECT_FALSE(message.content.action);

  // A null content means no content at all.
  EXPECT_FALSE(parsed(R"({"message_id": 1, "content": null})").has_content);
  // 1.5e30 is beyond the 64-bit integer range, so the id falls back to 0.
  EXPECT_EQ(parsed(R"({"message_id": 1.5e30})").message_id, 0);
}

TEST(MessageRecord, ListsKeepOrderAndSkipWhatIsNotAMessage) {
  // Non-object elements are skipped, and the survivors keep their order.
  auto messages = messagesFrom(json::parse(R"([{"message_id": 1}, "x", null, {"message_id": 3}])"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].message_id, 3);
  // A top-level object is not a list, so nothing is read.
  EXPECT_TRUE(messagesFrom(json::parse(R"({"data": []})")).empty());
}

TEST(MessageEntries, HistoryCatalogueAndTagsRead) {
  // The non-object 3 is skipped; the entry with a string date keeps its place with date 0 and no
  // previous text.
  auto history = editHistoryFrom(json::parse(
      R"([{"change_datetime": 17, "previous_content": {"text": "before"}}, {"change_datetime": "x"}, 3])"));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].change_datetime, 17);
  EXPECT_EQ(history[0].previous_content.text, "before");
  EXPECT_EQ(history[1].change_datetime, 0);
  EXPECT_FALSE(history[1].previous_content.text);

  auto catalogue = reactionCatalogueFrom(json::parse(
      R"([{"reaction_id": 2, "reaction_name": "love", "reaction_data": {"emoji": "\u2764"}}, {"reaction_data": 1}])"));
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue[0].reaction_id, 2);
  EXPECT_EQ(catalogue[0].emoji, "\u2764");
  EXPECT_EQ(catalogue[1].emoji, "");

  // A null tag name is kept as an empty name, not dropped.
  auto tags = tagsFrom(json::parse(R"([{"tag_name": "work"}, {"tag_name": null}])"));
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].tag_name, "work");
  EXPECT_EQ(tags[1].tag_name, "");
}

}  // namespace
}  // namespace messaging
