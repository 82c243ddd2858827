#include "messaging/directory/chat_row.hpp"

#include "core/format/date_labels.hpp"

namespace messaging::directory {

namespace {

StatusMark statusMark(const RowFacts& facts) {
  if (!facts.last) return StatusMark::None;
  if (facts.last->status == "read") return StatusMark::Read;
  if (facts.last->status == "delivered") return StatusMark::Delivered;
  return StatusMark::None;
}

// Both kinds of row share everything but the second line and the date.
RowContent commonRow(const RowFacts& facts, const std::string& defaultAvatar) {
  RowContent row;
  if (facts.name == kSavedMessages) {
    row.avatar = kSavedMessagesIcon;
    row.pinned = true;
  } else {
    row.avatar = facts.avatar.empty() ? defaultAvatar : facts.avatar;
  }
  row.star = facts.favorite;
  row.check = facts.publicRow && facts.joined;
  if (facts.joined && !facts.muted) row.badge = facts.unread;
  row.status = statusMark(facts);
  return row;
}

std::string directorySecondLine(const RowFacts& facts) {
  if (!facts.joined || !facts.last) return facts.description;
  if (!facts.last->text.empty()) return facts.last->text;
  if (!facts.last->hasMedia) return kDeletedMessage;
  return kMediaFiles;
}

}  // namespace

RowContent directoryRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now) {
  auto row = commonRow(facts, defaultAvatar);
  row.secondLine = directorySecondLine(facts);
  if (facts.joined && facts.last) row.date = format::formatMessageDate(facts.last->sentAt, now);
  return row;
}

RowContent searchRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now) {
  auto row = commonRow(facts, defaultAvatar);
  const bool showsMessage = facts.joined && facts.last;
  row.secondLine = showsMessage ? facts.last->text : facts.description;
  if (showsMessage) row.date = format::formatDate(facts.last->sentAt, now);
  return row;
}

}  // namespace messaging::directory
