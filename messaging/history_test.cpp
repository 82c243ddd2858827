/*
 * Checks that historyFrom, which reads the answer text directly, gives the same history as parsing
 * the answer into a tree and calling messagesFrom on its "data". Each record becomes a JSON
 * description of its typed fields, including nested quotes, its kind and what toJson sends back.
 * The serialized descriptions of the two paths are then compared record by record. Bodies that are
 * not JSON must be refused with the same error text and status that api::parseAnswerBody gives.
 * Copies of read records must keep their own edits and send back fields the typed record does not
 * know.
 */
#include "messaging/history.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/answer.hpp"
#include "core/api/request_error.hpp"
#include "core/lenient/json.hpp"

namespace messaging {
namespace {

namespace json = boost::json;

// The history as the records were read before there was a reader of the text: the answer parsed
// into a tree, then messagesFrom on its "data".
History fromTree(const std::string& text) {
  // Throws api::RequestError for a body that is not JSON, so only texts that parse may reach this
  // reference path.
  auto value = api::parseAnswerBody(200, text);
  History out;
  auto* object = value.if_object();
  // An answer that is an array, a text, null or a number gives no messages and an unread count of
  // 0.
  if (!object) return out;
  if (auto* data = object->if_contains("data")) out.messages = messagesFrom(std::move(*data));
  // Read leniently, so a text such as "7", null or an object still gives some count rather than an
  // error.
  out.unread = lenient::number(*object, "unread");
  return out;
}

// An absent optional becomes JSON null, so an absent field and an empty text ("" vs null) still
// compare as different.
json::value optionalValue(const std::optional<std::string>& text) {
  return text ? json::value(*text) : json::value(nullptr);
}

// Every typed field of a content, and what it sends back.
json::object describe(const MessageContent& content, int depth = 0) {
  // Both the typed reading and the kept raw object go into the description, so a difference in
  // either shows up in the comparison.
  json::object out{{"text", optionalValue(content.text)},
                   {"poll", optionalValue(content.poll)},
                   {"action", optionalValue(content.action)},
                   {"timestamp", optionalValue(content.timestamp)},
                   {"sent", content.toJson()}};
  out["message_id"] = content.message_id ? json::value(*content.message_id) : json::value(nullptr);
  json::array media;
  for (const auto& item : content.media) {
    media.push_back(json::object{{"id", item.id}, {"type", item.type}, {"url", item.url}, {"status", item.status},
                                 {"poster", item.poster}, {"sent", item.toJson()}});
  }
  out["media"] = std::move(media);
  if (content.quote) {
    out["quote"] = json::object{{"text", content.quote->text},
                                {"content", content.quote->content ? json::value(*content.quote->content) : nullptr}};
  }
  if (content.user) {
    out["user"] = json::object{
        {"username", content.user->username}, {"fullname", content.user->fullname}, {"avatar", content.user->avatar}};
  }
  json::array ogp;
  for (const auto& preview : content.ogp) ogp.push_back(json::array{preview.url, preview.title, preview.description, preview.image});
  out["ogp"] = std::move(ogp);
  // Only the first two quoted levels are described: the top content is depth 0, its quoted content
  // 1, and that one's quoted content 2, which stops here. Deeper levels are still compared through
  // each level's "sent".
  if (depth < 2) {
    if (auto quoted = content.quoted()) out["quoted"] = describe(*quoted, depth + 1);
  }
  return out;
}

// Includes kindOf as an integer and toJson, so a record that is classified differently, or that
// sends back different text, fails the test.
json::object describe(const MessageRecord& message) {
  json::array reactions;
  for (const auto& reaction : message.reactions) reactions.push_back(json::array{reaction.emoji, reaction.count, reaction.is_my});
  json::array readers;
  for (const auto& reader : message.readed_by) readers.push_back(json::array{reader.username, reader.user_avatar});
  return {{"message_id", message.message_id},
          {"chat", message.chat},
          {"author", message.author},
          {"author_avatar", message.author_avatar},
          {"creation_datetime", message.creation_datetime},
          {"has_content", message.has_content},
          {"content", describe(message.content)},
          {"is_edited", message.is_edited},
          {"is_deleted", message.is_deleted},
          {"is_bookmarked", message.is_bookmarked},
          {"reactions", std::move(reactions)},
          {"readed_by", std::move(readers)},
          {"poll", message.poll ? json::value(*message.poll) : json::value(nullptr)},
          {"status", message.status},
          {"kind", static_cast<int>(kindOf(message))},
          {"sent", message.toJson()}};
}

// Sizes are asserted before the loop, so indexing both lists by i stays in range. The label and
// the index name the record that differs.
void expectSameAsTree(const std::string& text, const std::string& label) {
  const auto expected = fromTree(text);
  const auto read = historyFrom(200, text);
  EXPECT_EQ(read.unread, expected.unread) << label;
  ASSERT_EQ(read.messages.size(), expected.messages.size()) << label;
  for (std::size_t i = 0; i < read.messages.size(); ++i) {
    // Serialized text is compared rather than values, so the keys of the sent objects must also
    // come out in the same order on both paths.
    EXPECT_EQ(json::serialize(describe(read.messages[i])), json::serialize(describe(expected.messages[i])))
        << label << ", message " << i;
  }
}

// Builds a record whose content quotes itself levels times. For levels = 2 the outer text is
// "level 1", its quote's content is "level 0", and that one quotes {"text": "deepest"}.
std::string nestedQuote(int levels) {
  std::string content = R"({"text": "deepest"})";
  // Each level adds two objects of nesting: the quote object and its content object.
  for (int i = 0; i < levels; ++i) content = R"({"text": "level )" + std::to_string(i) + R"(", "quote": {"text": "q", "content": )" + content + "}}";
  return R"({"data": [{"message_id": 1, "content": )" + content + "}]}";
}

// Puts levels empty nested arrays in an unknown field before "content". The document's depth is
// levels + 3 (answer object, data list, record), so kMaxAnswerDepth - 4 stays one below the limit.
// The "content" after it checks that the reader picks up again after skipping.
std::string nestedUnknownField(int levels) {
  return R"({"data": [{"message_id": 1, "thread": )" + std::string(levels, '[') + std::string(levels, ']') +
         R"(, "content": {"text": "after"}}]})";
}

TEST(History, ReadsEveryRecordAsTheParsedAnswerDoes) {
  struct Case {
    const char* label;
    std::string text;
  };
  std::string huge = R"({"data": [{"message_id": 7, "content": {"text": ")";
  for (int i = 0; i < 20000; ++i) huge += "line \\\"" + std::to_string(i) + "\\\"\\n\\u00e9 ";
  huge += R"("}}], "unread": 1})";
  // No case states its own outcome: whatever the tree path gives is what the reader must give.
  // This covers lenient types, containers in place of scalars, numbers at the limits, answers that
  // are not objects, repeated keys, escaped keys and whitespace.
  const Case cases[] = {
      {"a record as the service sends it",
       R"({"data": [{"message_id": 9, "chat": 11, "author": "alice", "author_avatar": "", "creation_datetime": 1797113717,
          "content": {"text": "Good morning, everyone! #1"}, "is_edited": false, "is_deleted": false, "is_bookmarked": false,
          "reactions": [], "readed_by": [{"username": "bob", "user_avatar": ""}, {"username": "carol", "user_avatar": "c.png"}]}],
          "unread": 25})"},
      {"wrong types everywhere",
       R"({"data": [{"message_id": "41", "chat": 9.0, "author": null, "author_avatar": 12, "creation_datetime": 1.7e9,
          "is_edited": "TRUE", "is_deleted": 1, "is_bookmarked": "yes", "status": true,
          "reactions": [null, {"emoji": "y", "count": "x", "is_my": "true"}, {"emoji": {"emoji": "z"}, "count": 2.5}],
          "readed_by": [{"username": 5, "user_avatar": {"a": 1}}, "x", [1], {"username": ["b"]}],
          "content": {"text": 5, "media": "none", "user": "bob", "message_id": "x", "poll": 8, "action": ["left"],
            "timestamp": {"t": 1}, "quote": [], "ogp": {}}}], "unread": "7"})"},
      {"fields as containers",
       R"({"data": [{"message_id": {}, "chat": [], "author": {"n": [1]}, "creation_datetime": [], "is_edited": {},
          "content": [], "reactions": {"emoji": "x"}, "readed_by": {"username": "a"}, "poll": [1], "status": {}}],
          "unread": {"n": 1}})"},
      {"numbers at the edges",
       R"({"data": [{"message_id": 18446744073709551615, "chat": 1.5, "creation_datetime": -9223372036854775808},
          {"message_id": 1.5e30, "chat": 1e300, "creation_datetime": "12 "}, {"message_id": -0.0, "chat": -0}],
          "unread": 2.9})"},
      {"what is not a message is skipped",
       R"({"data": [1, "x", null, [], {"message_id": 2}, {}, [{"message_id": 3}], true], "unread": null})"},
      {"data that is not a list", R"({"data": {"message_id": 1}, "unread": 3})"},
      {"data as text", R"({"data": "x", "unread": "x"})"},
      {"no data", R"({"unread": 4, "other": [{"message_id": 1}]})"},
      {"an array answer", R"([{"message_id": 1}])"},
      {"a text answer", R"("data")"},
      {"a null answer", "null"},
      {"a number answer", "12"},
      {"repeated fields: the last one counts",
       R"({"data": [{"message_id": 1, "message_id": "2", "content": {"text": "a"}, "content": "gone",
          "readed_by": [{"username": "a", "username": 3}], "readed_by": [{"username": "b"}],
          "reactions": [{"emoji": "x"}], "reactions": 4, "poll": {"id": 1}, "poll": null},
          {"content": {"text": "a", "text": 5, "media": [{"id": "m"}], "media": [], "quote": {"text": "q"}, "quote": 1,
            "user": {"username": "u"}, "user": null, "poll": 3, "poll": "", "ogp": [{"url": "u"}], "ogp": 1}},
          {"content": "first", "content": {"text": "second", "text": "third"}}], "unread": 1, "unread": "9"})"},
      {"data given twice", R"({"data": [{"message_id": 1}, {"message_id": 2}], "data": [{"message_id": 5, "chat": 1}]})"},
      {"repeated objects: the last one counts",
       R"({"data": [{"content": {"text": "a", "action": "x", "media": [{"id": 1}]}, "content": {"user": {"username": "u"}},
          "readed_by": [{"username": "a"}], "readed_by": [], "poll": {"id": 1}, "poll": {"options": []}}]})"},
      {"data given twice, the last not a list", R"({"data": [{"message_id": 1}], "data": null})"},
      {"content with every part",
       R"({"data": [{"message_id": 3, "content": {"text": "see <b>this</b>", "format": "v2",
          "media": [{"id": "1", "type": "image", "url": "u", "status": "uploading", "size": 4096, "meta": {"w": [1, 2]}},
            7, {"id": 2, "type": "video", "poster": "p.png"}],
          "quote": {"text": "earlier", "content": {"text": "older", "media": [{"id": "m", "extra": 1}]}},
          "user": {"username": "bob", "fullname": "Bob B", "avatar": 3}, "message_id": 2.0, "poll": "p1",
          "ogp": [{"url": "https://x", "title": "t", "description": null, "image": "i"}, "x"],
          "action": "left chat", "timestamp": "12:00"}, "poll": {"id": "p1", "options": [{"n": 1}]},
          "thread": {"depth": 2, "list": [true, null, 1.5]}}], "unread": 0})"},
      {"an empty media list stays in the content", R"({"data": [{"content": {"text": "", "media": []}}]})"},
      {"escapes in keys and texts",
       R"({"data": [{"message_id": 4, "te\u0078t": 1, "content": {"te\u0078t": "a\nb \"q\" \u00e9\ud83d\ude00",
          "\u0061ction": "x"}, "author": "\u0041lice", "readed_by": [{"\u0075sername": "b\u00f6b"}]}],
          "\u0064ata": [{"message_id": 99}]})"},
      {"a record whose first key begins with an escape",
       R"({"data": [{"message_id": 1, "content": {"text": "one"}}, {"\u006dessage_id": 2, "content": {"text": "two"}}]})"},
      {"white space between a record's brace and its first key",
       "{ \"data\" :\n\t[ {\r\n\t \"message_id\" : 5 , \"content\" : { \"text\" : \"t\" } } ,\n{\"message_id\":6} ] }\n"},
      {"a quote nested a hundred deep", nestedQuote(100)},
      {"an unknown field nested to the depth limit", nestedUnknownField(static_cast<int>(api::kMaxAnswerDepth) - 4)},
      {"a huge text with escapes", huge},
  };
  // expectSameAsTree only reports failures, so every case runs even after one of them fails.
  for (const auto& c : cases) expectSameAsTree(c.text, c.label);
}

// The expected error text is taken from parseAnswerBody itself, so the test demands the same
// message rather than a fixed wording. The cases are trailing text, an unclosed object, a trailing
// comma, whitespace alone and nesting past the limit.
TEST(History, RefusesWhatIsNotJsonAsEveryAnswerIs) {
  const std::string cases[] = {
      R"({"data": [{"message_id": 1}]} x)",
      R"({"data": [{"message_id": 1})",
      R"({"data": [{"message_id": 1,}]})",
      "  ",
      nestedUnknownField(static_cast<int>(api::kMaxAnswerDepth)),
  };
  for (const auto& text : cases) {
    std::string expected;
    try {
      api::parseAnswerBody(200, text);
    } catch (const api::RequestError& error) {
      expected = error.what();
    }
    // Makes sure the tree path really refuses the case, so the expected text it produced is not
    // empty.
    ASSERT_FALSE(expected.empty()) << text.substr(0, 80);
    try {
      historyFrom(200, text);
      // Reached only if historyFrom returned instead of throwing.
      ADD_FAILURE() << "read: " << text.substr(0, 80);
    } catch (const api::RequestError& error) {
      EXPECT_EQ(error.what(), expected) << text.substr(0, 80);
      // The status passed to historyFrom must come back on the error.
      EXPECT_EQ(error.status(), 200);
    }
  }
  // An empty body is an empty history, while the whitespace-only body "  " above is refused.
  EXPECT_TRUE(historyFrom(200, "").messages.empty());
}

// Fields the typed record does not read ("thread", "format", the media "x") must come back from
// toJson next to the edited ones.
TEST(History, RecordsSendBackTheirOwnFieldsAfterAnEdit) {
  auto history = historyFrom(200, R"({"data": [
      {"message_id": 1, "thread": {"n": 1}, "content": {"text": "one", "format": "v2", "media": [{"id": "a", "x": 1}]}},
      {"message_id": 2, "is_edited": 1, "content": {"text": "two"}}]})");
  ASSERT_EQ(history.messages.size(), 2u);
  // A copy. Records share places in the answer's text, yet the edits below must not reach
  // history.messages[0].
  auto first = history.messages[0];
  first.content.text = "edited";
  first.content.media[0].status = "upload";
  first.is_bookmarked = true;
  const auto sent = first.toJson();
  EXPECT_EQ(sent.at("thread"), json::parse(R"({"n": 1})"));
  EXPECT_EQ(sent.at("is_bookmarked"), true);
  // The new media status is sent inside the item along with the item's unknown field "x".
  EXPECT_EQ(sent.at("content"), json::parse(R"({"text": "edited", "format": "v2", "media": [{"id": "a", "x": 1, "status": "upload"}]})"));
  // The copy's change stays its own; the second record keeps its 1 as it came.
  EXPECT_EQ(history.messages[0].toJson().at("content").at("text"), "one");
  // is_edited is read leniently as a flag, but an untouched record sends back the 1 exactly as it
  // came.
  EXPECT_EQ(history.messages[1].toJson().at("is_edited"), 1);
}

}  // namespace
}  // namespace messaging
