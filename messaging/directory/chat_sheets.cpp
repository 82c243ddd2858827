/*
 * Builds the menu sheets for one chat in the directory and in search, and the sheet of list-wide
 * actions. sheetFacts reads a record once. directorySheet or searchSheet then pick a header and
 * entries from those facts alone. Saved messages get a one-entry sheet in both.
 */
#include "messaging/directory/chat_sheets.hpp"

namespace messaging::directory {

namespace {

constexpr const char* kSavedHeader = "Actions for the chat with yourself";
constexpr const char* kPersonalHeader = "Actions for personal chat";
constexpr const char* kPublicHeader = "Actions for the public chat";
constexpr const char* kEventHeader = "Actions for the event chat";

const char* favoriteToggle(const SheetFacts& facts) { return facts.favorite ? kRemoveFromFavorites : kAddToFavorites; }
const char* muteToggle(const SheetFacts& facts) { return facts.muted ? kUnmute : kMute; }
const char* membership(const SheetFacts& facts) { return facts.joined ? kLeave : kJoin; }
// Delete is always built with "destructive" and is placed last in every sheet that has it.
ui::SheetEntry deleteEntry() { return ui::SheetEntry(kDelete, "destructive"); }

ChatSheet savedMessagesSheet() { return {kSavedHeader, {kJumpToChat}}; }

ChatSheet personalSheet(const SheetFacts& facts) {
  ChatSheet sheet{kPersonalHeader, {kJumpToChat}};
  // Mark-as-read appears only for joined chats, ahead of the toggles.
  if (facts.joined) sheet.entries.emplace_back(kMarkAsRead);
  sheet.entries.emplace_back(favoriteToggle(facts));
  sheet.entries.emplace_back(muteToggle(facts));
  sheet.entries.emplace_back(membership(facts));
  if (facts.creator) sheet.entries.push_back(deleteEntry());
  return sheet;
}

ChatSheet publicSheet(const SheetFacts& facts) {
  ChatSheet sheet{kPublicHeader, {kJumpToChat}};
  // Here the favourite toggle comes before the joined-only entries, and mute is offered only to
  // joined chats. Report is offered whether the chat is joined or not.
  sheet.entries.emplace_back(favoriteToggle(facts));
  if (facts.joined) {
    sheet.entries.emplace_back(kMarkAsRead);
    sheet.entries.emplace_back(muteToggle(facts));
  }
  sheet.entries.emplace_back(kReportChat);
  sheet.entries.emplace_back(membership(facts));
  // The creator is not offered Delete for the chat whose id is "1".
  if (facts.creator && facts.chatId != "1") sheet.entries.push_back(deleteEntry());
  return sheet;
}

ChatSheet eventSheet(const SheetFacts& facts) {
  // Event sheets add a jump to the event and offer report only for public event chats.
  ChatSheet sheet{kEventHeader, {kJumpToChat, kJumpToEvent}};
  if (facts.joined) sheet.entries.emplace_back(kMarkAsRead);
  sheet.entries.emplace_back(favoriteToggle(facts));
  sheet.entries.emplace_back(muteToggle(facts));
  if (facts.isPublic) sheet.entries.emplace_back(kReportChat);
  sheet.entries.emplace_back(membership(facts));
  if (facts.creator) sheet.entries.push_back(deleteEntry());
  return sheet;
}

}  // namespace

SheetFacts sheetFacts(const ChatRecord& chat, ChatKind kind, const std::string& username) {
  SheetFacts facts;
  facts.kind = kind;
  facts.savedMessages = chat.isSavedMessages();
  facts.joined = chat.additional_data.is_subscribed;
  facts.favorite = chat.additional_data.is_favorite;
  facts.muted = chat.additional_data.is_muted;
  facts.isPublic = chat.is_public;
  // A chat without a creator is nobody's to delete, even for a user whose name could not be read.
  facts.creator = !chat.creator.empty() && chat.creator == username;
  facts.chatId = chat.chat_id;
  return facts;
}

ChatSheet directorySheet(const SheetFacts& facts) {
  // Saved messages are checked before the kind, so their sheet is the same whatever kind they are
  // listed under.
  if (facts.savedMessages) return savedMessagesSheet();
  switch (facts.kind) {
    case ChatKind::Public:
      return publicSheet(facts);
    case ChatKind::Event:
      return eventSheet(facts);
    case ChatKind::Personal:
      break;
  }
  // Personal, and any kind value outside the three listed, gets the personal sheet.
  return personalSheet(facts);
}

ChatSheet searchSheet(const SheetFacts& facts) {
  if (facts.savedMessages) return savedMessagesSheet();
  const bool isPublic = facts.kind == ChatKind::Public;
  // Search always offers mark-as-read and has no event sheet: an event chat gets the personal
  // header. The "1" exception holds only for public chats.
  ChatSheet sheet{isPublic ? kPublicHeader : kPersonalHeader, {kJumpToChat, kMarkAsRead}};
  sheet.entries.emplace_back(favoriteToggle(facts));
  sheet.entries.emplace_back(muteToggle(facts));
  sheet.entries.emplace_back(membership(facts));
  if (facts.creator && !(isPublic && facts.chatId == "1")) sheet.entries.push_back(deleteEntry());
  return sheet;
}

// Entries for the list as a whole, not for one chat.
std::vector<ui::SheetEntry> listSheetEntries() {
  return {kCreatePersonal, kCreatePublic, kSearchChat, kExplorePublic, kMarkAllAsRead};
}

}  // namespace messaging::directory
