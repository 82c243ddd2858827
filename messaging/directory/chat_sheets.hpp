#pragma once

#include <string>
#include <vector>

#include "core/ui/ui.hpp"
#include "messaging/chat_record.hpp"

namespace messaging::directory {

// Which sheet a row opens. In the directory it follows the list the row is shown in (a favourite
// follows its sub-list), so a public event chat opens the public sheet under Public and the event
// sheet under Events.
enum class ChatKind { Personal, Public, Event };

// What a row's sheet is computed from.
struct SheetFacts {
  ChatKind kind = ChatKind::Personal;
  bool savedMessages = false;  // the user's chat with themselves
  bool joined = false;
  bool favorite = false;
  bool muted = false;
  bool isPublic = false;
  bool creator = false;
  std::string chatId;  // as text: chat "1" is never offered for deletion from the public sheet
};

struct ChatSheet {
  std::string header;
  std::vector<ui::SheetEntry> entries;  // "Cancel" is added by the sheet itself, last
};

inline constexpr const char* kJumpToChat = "Jump to chat";
inline constexpr const char* kJumpToEvent = "Jump to related event";
inline constexpr const char* kMarkAsRead = "Mark as read";
inline constexpr const char* kAddToFavorites = "Add to favorites";
inline constexpr const char* kRemoveFromFavorites = "Remove from favorites";
inline constexpr const char* kMute = "Mute";
inline constexpr const char* kUnmute = "Unmute";
inline constexpr const char* kReportChat = "Report chat";
inline constexpr const char* kLeave = "Leave";
inline constexpr const char* kJoin = "Join";
inline constexpr const char* kDelete = "Delete";

// The facts of a chat for the signed-in user `username`, shown as `kind`.
SheetFacts sheetFacts(const ChatRecord& chat, ChatKind kind, const std::string& username);

// The row sheet of the directory.
ChatSheet directorySheet(const SheetFacts& facts);
// The row sheet of the search results: no event sheet, no report, "Mark as read" always.
ChatSheet searchSheet(const SheetFacts& facts);

// The toolbar's sheet.
inline constexpr const char* kListSheetHeader = "Actions in chat list";
inline constexpr const char* kCreatePersonal = "Create a new personal chat";
inline constexpr const char* kCreatePublic = "Create a new public chat";
inline constexpr const char* kSearchChat = "Search for a chat";
inline constexpr const char* kExplorePublic = "Explore public chats";
inline constexpr const char* kMarkAllAsRead = "Mark all as read";
std::vector<ui::SheetEntry> listSheetEntries();

}  // namespace messaging::directory
