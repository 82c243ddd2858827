/*
 * Tests the row rules through directoryRow and searchRow: the second line, the unread badge, the
 * avatar and marks, and the dates. joinedChat gives a joined chat named Team with a description.
 * message() gives a delivered text sent an hour before kNow, so each case changes only what it
 * tests.
 */
#include "messaging/directory/chat_row.hpp"

#include <gtest/gtest.h>

#include "core/format/test_zone.hpp"

namespace messaging::directory {
namespace {

constexpr const char* kDefault = "https://res.test/avatars/default-avatar-45.webp";

using format::testing::utc;
const format::WallTime kNow = format::testing::wall(utc(2024, 3, 10, 12));

LastMessageFacts message(std::string text, bool media = false, std::string status = "delivered",
                         std::int64_t at = utc(2024, 3, 10, 11)) {
  // The time is wrapped as a JSON number, as lastMessageFacts stores it.
  return LastMessageFacts{std::move(text), media, std::move(status), boost::json::value(at)};
}

RowFacts joinedChat(std::optional<LastMessageFacts> last) {
  RowFacts facts;
  facts.name = "Team";
  facts.description = "the team's chat";
  facts.joined = true;
  facts.last = std::move(last);
  return facts;
}

TEST(ChatRow, SecondLineTakesTheFirstRuleThatMatches) {
  struct Case {
    const char* name;
    RowFacts facts;
    const char* line;
  };
  auto notJoined = joinedChat(message("hello"));
  notJoined.joined = false;
  // One case per rule, listed in the order of the rules, so a reordering of the rules shows up as
  // a wrong line.
  const Case cases[] = {
      {"joined, text", joinedChat(message("hello")), "hello"},
      {"joined, text and media", joinedChat(message("look", true)), "look"},
      {"joined, neither text nor media", joinedChat(message("")), "Deleted message"},
      {"joined, media only", joinedChat(message("", true)), "media file(s)"},
      {"not joined", notJoined, "the team's chat"},
      {"no last message", joinedChat(std::nullopt), "the team's chat"},
  };
  for (const auto& c : cases) EXPECT_EQ(directoryRow(c.facts, kDefault, kNow).secondLine, c.line) << c.name;
}

TEST(ChatRow, UnreadBadgeOnlyForJoinedChatsThatAreNotMuted) {
  struct Case {
    bool joined;
    bool muted;
    std::int64_t unread;
    std::int64_t badge;
  };
  // Each row is {joined, muted, unread, expected badge}. Only a joined, unmuted chat with a
  // nonzero count shows that count, and both kinds of row must agree.
  const Case cases[] = {{true, false, 4, 4}, {true, true, 4, 0}, {false, false, 4, 0}, {true, false, 0, 0}};
  for (const auto& c : cases) {
    auto facts = joinedChat(message("hi"));
    facts.joined = c.joined;
    facts.muted = c.muted;
    facts.unread = c.unread;
    EXPECT_EQ(directoryRow(facts, kDefault, kNow).badge, c.badge) << c.joined << c.muted << c.unread;
    EXPECT_EQ(searchRow(facts, kDefault, kNow).badge, c.badge) << c.joined << c.muted << c.unread;
  }
}

TEST(ChatRow, AvatarStarCheckAndStatusMark) {
  // The name alone makes this the saved messages row: its own avatar URL is replaced by the fixed
  // icon.
  auto saved = joinedChat(message("note", false, "read"));
  saved.name = "Saved Messages";
  saved.avatar = "https://res.test/a.png";
  auto row = directoryRow(saved, kDefault, kNow);
  EXPECT_EQ(row.avatar, "/images/chats/saved_messages.svg");
  EXPECT_TRUE(row.pinned);
  EXPECT_EQ(row.status, StatusMark::Read);

  auto plain = joinedChat(message("hi", false, "delivered"));
  plain.favorite = true;
  row = directoryRow(plain, kDefault, kNow);
  EXPECT_EQ(row.avatar, kDefault);
  EXPECT_FALSE(row.pinned);
  EXPECT_TRUE(row.star);
  EXPECT_FALSE(row.check) << "the check mark belongs to public rows";
  EXPECT_EQ(row.status, StatusMark::Delivered);

  plain.publicRow = true;
  plain.avatar = "https://res.test/b.png";
  // A status other than read or delivered gives no mark.
  plain.last->status = "sent";
  row = directoryRow(plain, kDefault, kNow);
  EXPECT_EQ(row.avatar, "https://res.test/b.png");
  EXPECT_TRUE(row.check);
  EXPECT_EQ(row.status, StatusMark::None);
  plain.joined = false;
  EXPECT_FALSE(directoryRow(plain, kDefault, kNow).check);
}

TEST(ChatRow, DatesShowForJoinedChatsWithALastMessage) {
  // Fixes the zone so the formatted hours do not depend on the machine's zone.
  format::testing::useZone("UTC");
  auto facts = joinedChat(message("hi", false, "read", utc(2024, 3, 10, 11)));
  // On the same day as kNow, the directory shows only the time and the search row prefixes
  // "Today".
  EXPECT_EQ(directoryRow(facts, kDefault, kNow).date, "11:00 AM");
  EXPECT_EQ(searchRow(facts, kDefault, kNow).date, "Today, 11:00 AM");
  facts.last->sentAt = utc(2024, 3, 9, 11);
  // A day earlier, the directory shows only "Yesterday" and the search row adds the time.
  EXPECT_EQ(directoryRow(facts, kDefault, kNow).date, "Yesterday");
  EXPECT_EQ(searchRow(facts, kDefault, kNow).date, "Yesterday, 11:00 AM");

  // A chat that is not joined shows no date in either row, and the search row falls back to the
  // description.
  facts.joined = false;
  EXPECT_EQ(directoryRow(facts, kDefault, kNow).date, "");
  EXPECT_EQ(searchRow(facts, kDefault, kNow).date, "");
  EXPECT_EQ(searchRow(facts, kDefault, kNow).secondLine, "the team's chat");
  facts = joinedChat(std::nullopt);
  auto row = directoryRow(facts, kDefault, kNow);
  EXPECT_EQ(row.date, "");
  EXPECT_EQ(row.status, StatusMark::None);
}

}  // namespace
}  // namespace messaging::directory
