#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "core/format/local_time.hpp"
#include "core/ui/node.hpp"
#include "messaging/chat_record.hpp"

namespace messaging::directory {

inline constexpr const char* kSavedMessages = "Saved Messages";
inline constexpr const char* kSavedMessagesIcon = "/images/chats/saved_messages.svg";
inline constexpr const char* kDeletedMessage = "Deleted message";
inline constexpr const char* kMediaFiles = "media file(s)";

// The last message as a row shows it.
struct LastMessageFacts {
  std::string text;
  bool hasMedia = false;
  std::string status;           // "read", "delivered" or anything else (no mark)
  boost::json::value sentAt;    // Unix seconds; null when the message carries no date: no date is shown
};

// What a row is drawn from, whichever list or answer it came from.
struct RowFacts {
  std::string name;
  std::string avatar;
  std::string description;
  bool publicRow = false;  // the check mark for joined chats is shown in public rows only
  bool joined = false;
  bool favorite = false;
  bool muted = false;
  std::int64_t unread = 0;
  std::optional<LastMessageFacts> last;
};

enum class StatusMark { None, Delivered, Read };

struct RowContent {
  std::string avatar;
  bool pinned = false;
  bool star = false;
  bool check = false;
  bool muted = false;
  std::int64_t badge = 0;  // 0: no badge
  StatusMark status = StatusMark::None;
  std::string secondLine;
  std::string date;  // empty: no date
};

// A directory row: the date by formatMessageDate, the second line by the last message's kind.
RowContent directoryRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now);
// A search result row: the date by formatDate, the second line the last message's text when joined.
RowContent searchRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now);

// The facts of a chat as the lists give them; `publicRow` for the rows of public lists.
RowFacts rowFacts(const ChatRecord& chat, bool publicRow);
// A search result: its unread count is the result's own `no_read`, since the directory's counters
// do not cover chats found by search.
RowFacts rowFacts(const ChatSearchResult& result);

struct RowActions {
  std::function<void()> open;
  std::function<void()> menu;
  bool menuDisabled = false;
};

// One chat row: the avatar and the text open the chat, the menu button opens its sheet. Every row
// has the same parts in the same places, so rows are one height whatever they show.
ui::Node chatRowNode(std::string key, const std::string& name, const RowContent& row, RowActions actions);

}  // namespace messaging::directory
