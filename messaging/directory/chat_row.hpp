#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "core/format/local_time.hpp"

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
  boost::json::value sentAt;    // creation_datetime as the service sent it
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
  std::int64_t badge = 0;  // 0: no badge
  StatusMark status = StatusMark::None;
  std::string secondLine;
  std::string date;  // empty: no date
};

// A directory row: the date by formatMessageDate, the second line by the last message's kind.
RowContent directoryRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now);
// A search result row: the date by formatDate, the second line the last message's text when joined.
RowContent searchRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now);

}  // namespace messaging::directory
