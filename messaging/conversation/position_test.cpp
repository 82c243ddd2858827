/*
 * Tests the opening position on a list of ten messages and the parsing of ids from fragments.
 */
#include "messaging/conversation/position.hpp"

#include <gtest/gtest.h>

namespace messaging::conversation {
namespace {

// Ids run upward from firstId, one per message, so with firstId 100 the id 105 sits at index 5.
std::vector<MessageRecord> history(std::int64_t firstId, int count) {
  std::vector<MessageRecord> messages(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) messages[static_cast<std::size_t>(i)].message_id = firstId + i;
  return messages;
}

TEST(FirstPosition, ChoosesUnreadThenFragmentThenBottom) {
  struct Case {
    const char* name;
    PositionFacts facts;
    std::optional<std::size_t> index;
  } cases[] = {
      {"three unread of ten", {true, 3, ""}, 7},
      {"nothing unread: the end", {true, 0, ""}, 9},
      {"more unread than loaded: the top", {true, 50, ""}, 0},
      {"no last read id: the bottom", {false, 3, ""}, 9},
      {"a fragment names an id, not an index", {true, 3, "105"}, 5},
      {"a fragment naming no message", {true, 3, "999"}, 9},
      {"a fragment that is no number", {false, 0, "abc"}, 9},
  };
  const auto messages = history(100, 10);
  for (const auto& c : cases) EXPECT_EQ(firstPosition(messages, c.facts), c.index) << c.name;
  // An empty history gives no position, whatever the facts.
  EXPECT_EQ(firstPosition({}, {true, 3, ""}), std::nullopt);
}

TEST(MessageIdFrom, TakesWholeDecimalNumbersOnly) {
  EXPECT_EQ(messageIdFrom("5"), 5);
  EXPECT_EQ(messageIdFrom("123"), 123);
  // Signs, spaces, decimals, trailing letters and a number past the int64 range are all refused.
  for (const char* bad : {"", "-5", "+5", "5a", "a5", " 5", "5.0", "99999999999999999999"})
    EXPECT_EQ(messageIdFrom(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace messaging::conversation
