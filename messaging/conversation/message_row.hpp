#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/format/local_time.hpp"
#include "core/ui/node.hpp"
#include "messaging/message_record.hpp"

namespace messaging::conversation {

// Quotes inside quotes are drawn this many levels deep; deeper ones are left out, so a message
// quoting itself a hundred times over cannot make a row the window chokes on.
inline constexpr int kMaxQuoteDepth = 8;
// Past this many readers the receipts row ends in "...".
inline constexpr std::size_t kShownReaders = 3;

inline constexpr const char* kDeletedMessageText = "Deleted message";
inline constexpr const char* kDeletedPollText = "Deleted poll";
inline constexpr const char* kEditedText = "Edited";
inline constexpr const char* kPollText = "Please take the poll:";
inline constexpr const char* kDownloadFile = "Download File";
inline constexpr const char* kNoVideo = "Your browser does not support the video tag.";
// The inline audio player's buttons; the page shows the times ("0:00 - 0:00" until it has loaded).
inline constexpr const char* kPlayText = "PLAY";
inline constexpr const char* kPauseText = "PAUSE";
inline constexpr const char* kReplayText = "REPLAY";

// What a message row calls back; each gets the message's id (or the user name for profiles).
struct RowActions {
  std::function<void(std::int64_t)> openMenu;
  std::function<void(std::string username)> openProfile;
  std::function<void(std::int64_t)> removeReaction;
  std::function<void(std::int64_t)> openHistory;
  // An image or a video tapped: the full-screen viewer, with the item's type and address.
  std::function<void(std::string type, std::string url)> openViewer;
  // Swipe actions by entry: quote, reply, edit, delete.
  std::function<void(std::int64_t, std::string action)> swipe;
};

// What rows need to know about the screen around them.
struct RowContext {
  std::string currentUser;
  bool joined = false;
  bool enablePreview = false;
  std::optional<std::int64_t> lastReadId;  // the divider goes after this message
  std::int64_t unread = 0;
  // "by @name" under others' messages: only where more than two take part, since in a chat of two
  // every message not one's own is the other's.
  bool showAuthors = false;
  format::WallTime now{};
  std::string defaultAvatar;
  // The shared progress of the attachment uploads, drawn on every item still uploading.
  double uploadValue = 0;
  double uploadBuffer = 0;
  RowActions actions;
};

inline constexpr const char* kSwipeQuote = "Quote";
inline constexpr const char* kSwipeReply = "Reply";
inline constexpr const char* kSwipeEdit = "Edit";
inline constexpr const char* kSwipeDelete = "Delete";

// Past this many emoji a message of emoji alone is drawn at the text's size.
inline constexpr std::size_t kMaxLargeEmoji = 3;

// The row of one message, keyed by its id: the day's heading above it when its day is not the
// day of `previous` (the message before it, none for the first), and the read receipts when it
// is `lastOfList`.
ui::Node messageRow(const MessageRecord& message, const MessageRecord* previous, const RowContext& context,
                    bool lastOfList);
// The heading above `message`, or empty where its day goes on from `previous`. A message without
// a date (0) starts no day.
std::string dayHeading(const MessageRecord& message, const MessageRecord* previous, format::WallTime now);
// A content as the edit history shows it: media, quote, text (media still uploading wait).
ui::Node contentView(const MessageContent& content, const RowContext& context);
// The divider after the last read message.
std::string unviewedText(std::int64_t unread);

}  // namespace messaging::conversation
