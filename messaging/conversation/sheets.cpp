/*
 * Builds the labels of the chat and message action sheets from plain facts, appending them in a
 * fixed order so the same facts always give the same sheet.
 */
#include "messaging/conversation/sheets.hpp"

namespace messaging::conversation {

bool callable(bool isPublic, std::size_t participants) { return !isPublic && participants == 2; }

std::vector<std::string> chatSheetEntries(const ChatSheetFacts& facts) {
  // Every chat sheet starts with these three and ends with Invite and Leave for members or Join
  // for others. The favorites toggle is always present.
  std::vector<std::string> entries{kSearch, kChatDetails, kShare};
  if (facts.creator) entries.emplace_back(kStatistics);
  if (facts.joined) entries.emplace_back(kMarkAsRead);
  if (facts.joined && !facts.isPublic && facts.participants > 1) {
    entries.emplace_back(kScheduleCall);
    entries.emplace_back(kCoinsTransfer);
  }
  // A poll needs a creator and more than two participants, while a call needs exactly two in a
  // private chat.
  if (facts.participants > 2 && facts.creator) entries.emplace_back(kCreatePoll);
  if (callable(facts.isPublic, facts.participants)) entries.emplace_back(kMakeCall);
  entries.emplace_back(facts.favorite ? kRemoveFromFavorites : kAddToFavorites);
  if (facts.joined) entries.emplace_back(facts.muted ? kUnmute : kMute);
  if (facts.isPublic) entries.emplace_back(kReportChat);
  if (facts.joined) {
    entries.emplace_back(kInvite);
    entries.emplace_back(kLeave);
  } else {
    entries.emplace_back(kJoin);
  }
  return entries;
}

std::vector<std::string> messageSheetEntries(const MessageSheetFacts& facts) {
  // A poll message gets only these two and the three poll entries, since every other entry needs
  // plain. An own, text-only, unedited message in a private chat gets Manage reactions, Copy
  // message, Quote message, Edit message and Delete message.
  std::vector<std::string> entries{kManageReactions, kCopyMessage};
  const bool plain = !facts.hasPoll;
  if (facts.hasText && plain) entries.emplace_back(kQuoteMessage);
  if (!facts.own && plain) entries.emplace_back(kReplyToUser);
  if (facts.chatPublic && plain) {
    entries.emplace_back(kShareMessage);
    entries.emplace_back(kManageTags);
    entries.emplace_back(facts.bookmarked ? kRemoveFromBookmarks : kAddToBookmarks);
  }
  if (facts.hasMedia && !facts.firstMediaAudio && plain) entries.emplace_back(kSaveMedia);
  if (facts.edited && plain) entries.emplace_back(kViewHistory);
  // Messages whose first media is audio can be neither edited nor saved to the gallery.
  if (facts.own && !facts.firstMediaAudio && plain) entries.emplace_back(kEditMessage);
  if (facts.own && plain) entries.emplace_back(kDeleteMessage);
  if (!facts.own && plain) entries.emplace_back(kReportMessage);
  if (facts.hasPoll) {
    entries.emplace_back(kDeletePoll);
    entries.emplace_back(kEditPollOptions);
    entries.emplace_back(kViewPollResults);
  }
  return entries;
}

}  // namespace messaging::conversation
