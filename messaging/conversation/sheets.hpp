/*
 * Holds the labels and headers of the chat and message action sheets and the facts each sheet's
 * entries depend on. The functions declared here turn a facts struct into the labels to show and
 * decide whether the header offers a call.
 */
#pragma once

#include <string>
#include <vector>

// The entries of the conversation's two action sheets, in the order they are offered. "Cancel" is
// the overlay's own and not listed.
namespace messaging::conversation {

inline constexpr const char* kChatSheetHeader = "Actions for the chat";
inline constexpr const char* kSearch = "Search";
inline constexpr const char* kChatDetails = "Chat details";
inline constexpr const char* kShare = "Share";
inline constexpr const char* kStatistics = "Statistics";
inline constexpr const char* kMarkAsRead = "Mark as read";
// These two are added together, only for members of a private chat with more than one participant.
inline constexpr const char* kScheduleCall = "Schedule a call";
inline constexpr const char* kCoinsTransfer = "Tessary coins transfer";
inline constexpr const char* kCreatePoll = "Create a poll";
inline constexpr const char* kMakeCall = "Make a call";
inline constexpr const char* kRemoveFromFavorites = "Remove from favorites";
inline constexpr const char* kAddToFavorites = "Add to favorites";
inline constexpr const char* kUnmute = "Unmute";
inline constexpr const char* kMute = "Mute";
inline constexpr const char* kReportChat = "Report chat";
inline constexpr const char* kInvite = "Invite";
inline constexpr const char* kLeave = "Leave";
inline constexpr const char* kJoin = "Join";

inline constexpr const char* kMessageSheetHeader = "Actions for the message";
inline constexpr const char* kManageReactions = "Manage reactions";
inline constexpr const char* kCopyMessage = "Copy message";
inline constexpr const char* kQuoteMessage = "Quote message";
inline constexpr const char* kReplyToUser = "Reply to user";
inline constexpr const char* kShareMessage = "Share message";
inline constexpr const char* kManageTags = "Manage tags";
inline constexpr const char* kRemoveFromBookmarks = "Remove from bookmarks";
inline constexpr const char* kAddToBookmarks = "Add to bookmarks";
inline constexpr const char* kSaveMedia = "Save media to gallery";
inline constexpr const char* kViewHistory = "View message history";
inline constexpr const char* kEditMessage = "Edit message";
inline constexpr const char* kDeleteMessage = "Delete message";
inline constexpr const char* kReportMessage = "Report message";
inline constexpr const char* kDeletePoll = "Delete poll";
inline constexpr const char* kEditPollOptions = "Edit poll options";
inline constexpr const char* kViewPollResults = "View poll results";

// Facts about the chat that chatSheetEntries reads; participants is compared against 1 and 2.
struct ChatSheetFacts {
  bool creator = false;
  bool joined = false;
  bool isPublic = false;
  // Zero by default, which adds none of the entries that depend on the count.
  std::size_t participants = 0;
  bool favorite = false;
  bool muted = false;
};

// Facts about one message. hasPoll outweighs the rest: when set, only the two fixed entries and
// the three poll entries are offered.
struct MessageSheetFacts {
  bool hasText = false;
  bool hasPoll = false;
  bool own = false;
  bool chatPublic = false;
  bool bookmarked = false;
  bool hasMedia = false;
  // Only the first media item's kind counts; audio there removes saving and editing.
  bool firstMediaAudio = false;
  bool edited = false;
};

// Both return the label constants above, in the order they are to be shown.
std::vector<std::string> chatSheetEntries(const ChatSheetFacts& facts);
std::vector<std::string> messageSheetEntries(const MessageSheetFacts& facts);

// The phone button of the header: a private chat of exactly two.
bool callable(bool isPublic, std::size_t participants);

}  // namespace messaging::conversation
