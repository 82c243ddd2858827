#include "messaging/conversation/message_row.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <boost/json/object.hpp>

namespace messaging::conversation {
namespace {

namespace json = boost::json;

int countKey(const ui::Node& node, const std::string& key) {
  int found = node.key() == key ? 1 : 0;
  for (const auto& child : node.children()) found += countKey(child, key);
  return found;
}

// A message quoting a message quoting ... `depth` times, built without a parser's depth limit.
MessageRecord deeplyQuoting(int depth) {
  json::object content{{"text", "bottom"}};
  for (int i = 0; i < depth; ++i) {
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
  EXPECT_EQ(countKey(messageRow(deeplyQuoting(2), context, false), "quote"), 2);
  EXPECT_EQ(countKey(messageRow(deeplyQuoting(100), context, false), "quote"), kMaxQuoteDepth);
}

TEST(MessageRow, AQuotedAuthorOpensTheirProfileWithoutTheAtSign) {
  std::string opened;
  RowContext context;
  context.currentUser = "alice";
  context.actions.openProfile = [&](std::string name) { opened = std::move(name); };
  auto row = messageRow(deeplyQuoting(1), context, false);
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
  name->handlers()->tap();
  EXPECT_EQ(opened, "bob");
}

TEST(MessageRow, DeletedAndActionMessagesAreOneLine) {
  RowContext context;
  context.currentUser = "alice";
  auto deleted = MessageRecord::fromJson(json::object{{"message_id", 3}, {"author", "alice"}, {"is_deleted", true},
                                                      {"content", json::object{}}});
  auto row = messageRow(deleted, context, true);
  EXPECT_EQ(countKey(row, "deleted"), 1);
  EXPECT_EQ(countKey(row, "receipts"), 0);
  auto action = MessageRecord::fromJson(json::object{
      {"message_id", 4},
      {"content", json::object{{"action", "left chat"}, {"timestamp", "0"},
                               {"user", json::object{{"username", "bob"}, {"fullname", ""}}}}}});
  auto line = messageRow(action, context, false);
  ASSERT_EQ(countKey(line, "action"), 1);
  EXPECT_EQ(line.children().front().children().front().text(), "bob left chat");
}

}  // namespace
}  // namespace messaging::conversation
