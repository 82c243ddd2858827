/*
 * Checks the conversation's two action sheets against tables of cases. Each case gives the facts
 * of a chat or a message and the complete list of entries expected, so an added, dropped or
 * reordered entry fails that case. Each failure is reported with the case's name.
 */
#include "messaging/conversation/sheets.hpp"

#include <gtest/gtest.h>

namespace messaging::conversation {
namespace {

using Entries = std::vector<std::string>;

// Calls and creator-only entries (statistics, polls) follow the facts. The chat of two gets a call
// but no poll. The creator's chat of three gets a poll but no call. The chat of one has neither
// calls nor a coin transfer. A public chat that is not joined offers only a few entries, ending in
// join.
TEST(ChatSheet, EntriesFollowTheChatAndTheUsersPlaceInIt) {
  struct Case {
    const char* name;
    ChatSheetFacts facts;
    Entries entries;
  } cases[] = {
      {"private chat of two, joined",
       {.creator = false, .joined = true, .isPublic = false, .participants = 2},
       {kSearch, kChatDetails, kShare, kMarkAsRead, kScheduleCall, kCoinsTransfer, kMakeCall, kAddToFavorites, kMute,
        kInvite, kLeave}},
      {"creator of a private chat of three, favourite and muted",
       {.creator = true, .joined = true, .isPublic = false, .participants = 3, .favorite = true, .muted = true},
       {kSearch, kChatDetails, kShare, kStatistics, kMarkAsRead, kScheduleCall, kCoinsTransfer, kCreatePoll,
        kRemoveFromFavorites, kUnmute, kInvite, kLeave}},
      {"public chat not joined",
       {.creator = false, .joined = false, .isPublic = true, .participants = 2},
       {kSearch, kChatDetails, kShare, kAddToFavorites, kReportChat, kJoin}},
      {"own saved messages",
       {.creator = true, .joined = true, .isPublic = false, .participants = 1},
       {kSearch, kChatDetails, kShare, kStatistics, kMarkAsRead, kAddToFavorites, kMute, kInvite, kLeave}},
  };
  for (const auto& c : cases) EXPECT_EQ(chatSheetEntries(c.facts), c.entries) << c.name;
}

// A message from another user offers reply and report. An own message offers delete, plus edit
// when it has text. In a public chat a message adds share, tags and a bookmark toggle. Media that
// is not audio adds save media, and an edited message adds its history. A poll puts its own three
// entries in place of the rest.
TEST(MessageSheet, EntriesFollowTheMessage) {
  struct Case {
    const char* name;
    MessageSheetFacts facts;
    Entries entries;
  } cases[] = {
      {"someone else's text in a private chat",
       {.hasText = true},
       {kManageReactions, kCopyMessage, kQuoteMessage, kReplyToUser, kReportMessage}},
      {"own edited picture in a public chat",
       {.hasText = true, .own = true, .chatPublic = true, .hasMedia = true, .edited = true},
       {kManageReactions, kCopyMessage, kQuoteMessage, kShareMessage, kManageTags, kAddToBookmarks, kSaveMedia,
        kViewHistory, kEditMessage, kDeleteMessage}},
      {"own voice message, bookmarked",
       {.own = true, .chatPublic = true, .bookmarked = true, .hasMedia = true, .firstMediaAudio = true},
       {kManageReactions, kCopyMessage, kShareMessage, kManageTags, kRemoveFromBookmarks, kDeleteMessage}},
      {"a poll",
       {.hasText = true, .hasPoll = true, .own = true, .chatPublic = true, .edited = true},
       {kManageReactions, kCopyMessage, kDeletePoll, kEditPollOptions, kViewPollResults}},
  };
  for (const auto& c : cases) EXPECT_EQ(messageSheetEntries(c.facts), c.entries) << c.name;
}

}  // namespace
}  // namespace messaging::conversation
