/*
 * Checks message rows by walking the node tree for keys. It covers the quote cap, the profile a
 * quoted author opens, one-line deleted and action rows, the large-emoji class and where day
 * headings fall. Records come from MessageRecord::fromJson on hand-built JSON objects. The
 * day-heading test switches the time zone and sets UTC back at its end.
 */
#include "messaging/conversation/message_row.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <boost/json/object.hpp>

#include "core/format/test_zone.hpp"

namespace messaging::conversation {
namespace {

namespace json = boost::json;

// Counts the node itself and every descendant with this key, so each nested quote adds one.
int countKey(const ui::Node& node, const std::string& key) {
  int found = node.key() == key ? 1 : 0;
  for (const auto& child : node.children()) found += countKey(child, key);
  return found;
}

// A message quoting a message quoting ... `depth` times, built without a parser's depth limit.
MessageRecord deeplyQuoting(int depth) {
  // Built from the inside out: each pass wraps the content so far as the content of a new quote,
  // so level depth - 1 ends up outermost.
  json::object content{{"text", "bottom"}};
  for (int i = 0; i < depth; ++i) {
    // Both names carry an '@' so the profile test can see it stripped.
    json::object outer{{"text", "level " + std::to_string(i)},
                       {"user", json::object{{"username", "@bob"}, {"fullname", "@bob"}}},
                       {"quote", json::object{{"text", "quoted " + std::to_string(i)}, {"content", std::move(content)}}}};
    content = std::move(outer);
  }
  json::object record{{"message_id", 1}, {"author", "bob"}, {"content", std::move(content)}};
  return MessageRecord::fromJson(std::move(record));
}

TEST(MessageRow, QuotesAreDrawnRecursivelyUpToTheCap) {
  RowContext context;
  context.currentUser = "alice";
  // Two levels give two quote boxes, and a hundred stop at the cap of eight.
  EXPECT_EQ(countKey(messageRow(deeplyQuoting(2), nullptr, context, false), "quote"), 2);
  EXPECT_EQ(countKey(messageRow(deeplyQuoting(100), nullptr, context, false), "quote"), kMaxQuoteDepth);
}

TEST(MessageRow, AQuotedAuthorOpensTheirProfileWithoutTheAtSign) {
  std::string opened;
  RowContext context;
  context.currentUser = "alice";
  context.actions.openProfile = [&](std::string name) { opened = std::move(name); };
  auto row = messageRow(deeplyQuoting(1), nullptr, context, false);
  // Finds the first quote box depth first and returns the last child of its author box, which is
  // the name span.
  std::function<const ui::Node*(const ui::Node&)> author = [&](const ui::Node& node) -> const ui::Node* {
    if (node.key() == "quote") {
      for (const auto& child : node.children())
        if (child.key() == "author") return &child.children().back();
    }
    for (const auto& child : node.children())
      if (auto* found = author(child)) return found;
    return nullptr;
  };
  const auto* name = author(row);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "@bob");
  // Tapping the name calls openProfile with the '@' removed.
  name->handlers()->tap();
  EXPECT_EQ(opened, "bob");
}

TEST(MessageRow, DeletedAndActionMessagesAreOneLine) {
  RowContext context;
  context.currentUser = "alice";
  auto deleted = MessageRecord::fromJson(json::object{{"message_id", 3}, {"author", "alice"}, {"is_deleted", true},
                                                      {"content", json::object{}}});
  auto row = messageRow(deleted, nullptr, context, true);
  EXPECT_EQ(countKey(row, "deleted"), 1);
  // The deleted row has no receipts even though it is the current user's own and the last of the
  // list.
  EXPECT_EQ(countKey(row, "receipts"), 0);
  auto action = MessageRecord::fromJson(json::object{
      {"message_id", 4},
      {"content", json::object{{"action", "left chat"}, {"timestamp", "0"},
                               {"user", json::object{{"username", "bob"}, {"fullname", ""}}}}}});
  auto line = messageRow(action, nullptr, context, false);
  ASSERT_EQ(countKey(line, "action"), 1);
  // With no creation date there is no day heading, and with no avatar there is no picture. The
  // row's first child is then the action line, and that line's first child is its text.
  EXPECT_EQ(line.children().front().children().front().text(), "bob left chat");
}

// creation_datetime defaults to 0, which is a message without a date.
MessageRecord said(std::int64_t id, std::string text, std::int64_t at = 0) {
  return MessageRecord::fromJson(json::object{{"message_id", id},
                                              {"author", "bob"},
                                              {"creation_datetime", at},
                                              {"content", json::object{{"text", std::move(text)}}}});
}

const ui::Node* findKey(const ui::Node& node, const std::string& key) {
  if (node.key() == key) return &node;
  for (const auto& child : node.children())
    if (const auto* found = findKey(child, key)) return found;
  return nullptr;
}

TEST(MessageRow, AFewEmojiAloneAreDrawnLarge) {
  struct Case {
    const char* text;
    bool large;
  };
  const Case cases[] = {
      {"\U0001F44D", true},
      {"\U0001F525 \U0001F525 \U0001F525", true},
      {"\U0001F525\U0001F525\U0001F525\U0001F525", false},
      {"ok \U0001F44D", false},
      {"www.example.org", false},
  };
  RowContext context;
  context.currentUser = "alice";
  for (const auto& c : cases) {
    auto row = messageRow(said(1, c.text), nullptr, context, false);
    const auto* text = findKey(row, "text");
    ASSERT_NE(text, nullptr) << c.text;
    const auto* look = text->prop("class");
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->text(), c.large ? "message-text emoji-only" : "message-text") << c.text;
  }
}

TEST(MessageRow, ADayHeadingStandsWhereTheLocalDayChanges) {
  using format::testing::utc;
  // Berlin is an hour ahead of UTC in mid-March, which moves some UTC times onto another local
  // day.
  format::testing::useZone("Europe/Berlin");
  const auto now = format::testing::wall(utc(2024, 3, 15, 11, 0));
  struct Case {
    const char* name;
    std::int64_t previous;  // -1: no message before
    std::int64_t at;
    const char* heading;
  };
  // 23:00 UTC on the 13th is 00:00 on the 14th in Berlin, the day before now, hence "Yesterday".
  // 23:30 UTC on the 14th is 00:30 on the 15th, hence "Today", though the previous message is on
  // the same UTC day.
  const Case cases[] = {
      {"the first message of the list", -1, utc(2024, 3, 15, 9, 0), "Today"},
      {"later the same day", utc(2024, 3, 15, 9, 0), utc(2024, 3, 15, 10, 0), ""},
      // 23:59 and 00:00 in Berlin: one minute, two days.
      {"past local midnight", utc(2024, 3, 13, 22, 59), utc(2024, 3, 13, 23, 0), "Yesterday"},
      {"the same UTC day, another local one", utc(2024, 3, 14, 22, 0), utc(2024, 3, 14, 23, 30), "Today"},
      {"after a message without a date", 0, utc(2024, 3, 1, 12, 0), "Mar 1"},
      {"a message without a date", utc(2024, 3, 1, 12, 0), 0, ""},
  };
  for (const auto& c : cases) {
    // With no message before, `before` is still built, but only a null pointer is passed.
    const auto before = said(1, "before", c.previous < 0 ? 0 : c.previous);
    EXPECT_EQ(dayHeading(said(2, "this", c.at), c.previous < 0 ? nullptr : &before, now), c.heading) << c.name;
  }
  // Sets UTC back so later tests do not run in Berlin time.
  format::testing::useZone("UTC");
}

}  // namespace
}  // namespace messaging::conversation
