/*
 * Checks the row sheets that directorySheet and searchSheet build. Each case makes its SheetFacts
 * through the facts helper, computes a sheet, and compares its header and its entry texts, in
 * order, with the expected ones. The cases mix the personal, public and event kinds with the
 * joined, favourite, muted and creator flags, and also cover the chat with oneself and chat "1",
 * whose rules override the flags.
 */
#include "messaging/directory/chat_sheets.hpp"

#include <gtest/gtest.h>

namespace messaging::directory {
namespace {

using Entries = std::vector<std::string>;

// Turns a sheet into its entry texts in order, so one EXPECT_EQ compares a whole sheet and a
// mismatch prints both full lists.
Entries texts(const ChatSheet& sheet) {
  Entries out;
  for (const auto& entry : sheet.entries) out.push_back(entry.text);
  return out;
}

// savedMessages stays false and the chat id defaults to "7", so only the cases that pass "1" reach
// the chat-1 rule.
SheetFacts facts(ChatKind kind, bool joined, bool favorite = false, bool muted = false, bool creator = false,
                 std::string chatId = "7", bool isPublic = false) {
  SheetFacts f;
  f.kind = kind;
  f.joined = joined;
  f.favorite = favorite;
  f.muted = muted;
  f.creator = creator;
  f.chatId = std::move(chatId);
  // A Public kind always makes a public chat, as rows in the public list are. An event chat is
  // public only when a case asks for it, as "event, public, joined, creator" does.
  f.isPublic = isPublic || kind == ChatKind::Public;
  return f;
}

TEST(ChatSheets, DirectoryEntriesFollowTheRowFlagsInTheirFixedOrder) {
  struct Case {
    const char* name;
    SheetFacts facts;
    const char* header;
    Entries entries;
  };
  // The orders differ by kind. Personal sheets put reading before favourites, public sheets put
  // favourites before reading, and event sheets add the related-event jump second. "public chat 1,
  // creator" loses "Delete" even though its creator flag would otherwise add it.
  const Case cases[] = {
      {"personal, joined, creator", facts(ChatKind::Personal, true, false, false, true), "Actions for personal chat",
       {"Jump to chat", "Mark as read", "Add to favorites", "Mute", "Leave", "Delete"}},
      {"personal, not joined, favourite, muted", facts(ChatKind::Personal, false, true, true),
       "Actions for personal chat", {"Jump to chat", "Remove from favorites", "Unmute", "Join"}},
      {"public, joined, muted, creator", facts(ChatKind::Public, true, false, true, true),
       "Actions for the public chat",
       {"Jump to chat", "Add to favorites", "Mark as read", "Unmute", "Report chat", "Leave", "Delete"}},
      // Not joined: neither reading nor muting is offered.
      {"public, not joined, favourite", facts(ChatKind::Public, false, true), "Actions for the public chat",
       {"Jump to chat", "Remove from favorites", "Report chat", "Join"}},
      {"public chat 1, creator", facts(ChatKind::Public, true, false, false, true, "1"),
       "Actions for the public chat",
       {"Jump to chat", "Add to favorites", "Mark as read", "Mute", "Report chat", "Leave"}},
      {"event, public, joined, creator", facts(ChatKind::Event, true, true, false, true, "1", true),
       "Actions for the event chat",
       {"Jump to chat", "Jump to related event", "Mark as read", "Remove from favorites", "Mute", "Report chat",
        "Leave", "Delete"}},
      {"event, private, not joined", facts(ChatKind::Event, false), "Actions for the event chat",
       {"Jump to chat", "Jump to related event", "Add to favorites", "Mute", "Join"}},
  };
  for (const auto& c : cases) {
    auto sheet = directorySheet(c.facts);
    EXPECT_EQ(sheet.header, c.header) << c.name;
    EXPECT_EQ(texts(sheet), c.entries) << c.name;
  }
}

// Saved messages overrides every flag in both sheets, even with joined, favourite and creator all
// set, under each kind the row can be listed as.
TEST(ChatSheets, TheChatWithYourselfOffersOnlyTheJumpWhereverItIsListed) {
  for (auto kind : {ChatKind::Personal, ChatKind::Public, ChatKind::Event}) {
    auto f = facts(kind, true, true, false, true);
    f.savedMessages = true;
    for (const auto& sheet : {directorySheet(f), searchSheet(f)}) {
      EXPECT_EQ(sheet.header, "Actions for the chat with yourself");
      EXPECT_EQ(texts(sheet), Entries{"Jump to chat"});
    }
  }
}

// Unlike the directory, reading is offered even when not joined, and on a public sheet it comes
// before favourites, as in "public, not joined".
TEST(ChatSheets, SearchEntriesAlwaysOfferReadingAndNeverAReport) {
  struct Case {
    const char* name;
    SheetFacts facts;
    const char* header;
    Entries entries;
  };
  const Case cases[] = {
      {"personal, not joined, creator", facts(ChatKind::Personal, false, false, false, true),
       "Actions for personal chat", {"Jump to chat", "Mark as read", "Add to favorites", "Mute", "Join", "Delete"}},
      // Chat 1 can be deleted when it is personal: the exception is for the public chat.
      {"personal chat 1, creator", facts(ChatKind::Personal, true, true, true, true, "1"),
       "Actions for personal chat",
       {"Jump to chat", "Mark as read", "Remove from favorites", "Unmute", "Leave", "Delete"}},
      {"public, not joined", facts(ChatKind::Public, false), "Actions for the public chat",
       {"Jump to chat", "Mark as read", "Add to favorites", "Mute", "Join"}},
      {"public chat 1, creator", facts(ChatKind::Public, true, false, false, true, "1"), "Actions for the public chat",
       {"Jump to chat", "Mark as read", "Add to favorites", "Mute", "Leave"}},
  };
  for (const auto& c : cases) {
    auto sheet = searchSheet(c.facts);
    EXPECT_EQ(sheet.header, c.header) << c.name;
    EXPECT_EQ(texts(sheet), c.entries) << c.name;
  }
}

}  // namespace
}  // namespace messaging::directory
