/*
 * Turns chat records and search results into the facts and content of one chat row, and builds the
 * row's node. rowFacts reads a record, directoryRow and searchRow decide what is shown, and
 * chatRowNode draws it. This lets the rules be tested without building nodes.
 */
#include "messaging/directory/chat_row.hpp"

#include "core/format/date_labels.hpp"
#include "core/ui/builders.hpp"

namespace messaging::directory {

namespace {

StatusMark statusMark(const RowFacts& facts) {
  // Only the exact strings "read" and "delivered" give a mark; any other status, or no last
  // message, gives none.
  if (!facts.last) return StatusMark::None;
  if (facts.last->status == "read") return StatusMark::Read;
  if (facts.last->status == "delivered") return StatusMark::Delivered;
  return StatusMark::None;
}

// Both kinds of row share everything but the second line and the date.
RowContent commonRow(const RowFacts& facts, const std::string& defaultAvatar) {
  RowContent row;
  // Recognised by the chat's name alone. Its fixed icon replaces any avatar the chat has, and the
  // row is pinned.
  if (facts.name == kSavedMessages) {
    row.avatar = kSavedMessagesIcon;
    row.pinned = true;
  } else {
    row.avatar = facts.avatar.empty() ? defaultAvatar : facts.avatar;
  }
  row.star = facts.favorite;
  // The check needs both a public row and a joined chat.
  row.check = facts.publicRow && facts.joined;
  row.muted = facts.muted;
  // A muted or unjoined chat shows no badge whatever its count. A badge of 0 also means no badge,
  // so a joined chat with 0 unread has none.
  if (facts.joined && !facts.muted) row.badge = facts.unread;
  row.status = statusMark(facts);
  return row;
}

std::string directorySecondLine(const RowFacts& facts) {
  // The rules are tried in order: no join or no last message gives the description, then the text,
  // then "Deleted message" for neither text nor media, else "media file(s)".
  if (!facts.joined || !facts.last) return facts.description;
  if (!facts.last->text.empty()) return facts.last->text;
  if (!facts.last->hasMedia) return kDeletedMessage;
  return kMediaFiles;
}

// sentAt is null when the creation time was 0, so such a message shows no date.
bool hasDate(const RowFacts& facts) { return facts.joined && facts.last && !facts.last->sentAt.is_null(); }

std::optional<LastMessageFacts> lastMessageFacts(const ChatRecord& chat) {
  const auto& message = chat.additional_data.most_recent_message;
  if (!message) return std::nullopt;
  LastMessageFacts last;
  // A message without text yields the empty string, which the second-line rules treat as no text.
  last.text = message->content.text.value_or(std::string());
  last.hasMedia = message->content.hasMedia();
  last.status = message->status;
  // A creation time of 0 is taken as no date and leaves sentAt null.
  if (message->creation_datetime != 0) last.sentAt = message->creation_datetime;
  return last;
}

ui::Node statusIcon(StatusMark status) {
  // Called only for Read or Delivered: Read gets the double check and Delivered the single.
  return ui::icon(status == StatusMark::Read ? "checkmark-done-outline" : "checkmark-outline").cls("chat-row-status").key("status");
}

}  // namespace

RowContent directoryRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now) {
  auto row = commonRow(facts, defaultAvatar);
  row.secondLine = directorySecondLine(facts);
  if (hasDate(facts)) row.date = format::formatMessageDate(facts.last->sentAt, now);
  return row;
}

RowContent searchRow(const RowFacts& facts, const std::string& defaultAvatar, format::WallTime now) {
  auto row = commonRow(facts, defaultAvatar);
  const bool showsMessage = facts.joined && facts.last;
  // Unlike the directory row, the search row shows the text even when it is empty, with no deleted
  // or media wording.
  row.secondLine = showsMessage ? facts.last->text : facts.description;
  if (hasDate(facts)) row.date = format::formatDate(facts.last->sentAt, now);
  return row;
}

RowFacts rowFacts(const ChatRecord& chat, bool publicRow) {
  RowFacts facts;
  facts.name = chat.chat_name;
  facts.avatar = chat.chat_avatar;
  facts.description = chat.chat_description;
  facts.publicRow = publicRow;
  facts.joined = chat.additional_data.is_subscribed;
  facts.favorite = chat.additional_data.is_favorite;
  facts.muted = chat.additional_data.is_muted;
  facts.unread = chat.unread_messages;
  facts.last = lastMessageFacts(chat);
  return facts;
}

RowFacts rowFacts(const ChatSearchResult& result) {
  // The public check follows the chat's own is_public, since a result has no list to say so.
  auto facts = rowFacts(result.chat, result.chat.is_public);
  facts.unread = result.no_read;
  return facts;
}

ui::Node chatRowNode(std::string key, const std::string& name, const RowContent& row, RowActions actions) {
  using namespace ui;
  // Each part left out of the row stays an empty optional and is passed to its box as it is.
  std::optional<Node> pin;
  if (row.pinned) pin = icon("pin").cls("chat-row-mark").key("pin");
  std::optional<Node> star;
  if (row.star) star = icon("star").cls("chat-row-mark chat-row-star").key("star");
  std::optional<Node> check;
  if (row.check) check = icon("checkmark-circle").cls("chat-row-mark chat-row-check").key("check");
  std::optional<Node> muted;
  if (row.muted) muted = icon("notifications-off").cls("chat-row-mark").key("muted");
  std::optional<Node> status;
  if (row.status != StatusMark::None) status = statusIcon(row.status);
  std::optional<Node> date;
  if (!row.date.empty()) date = note(row.date).cls("chat-row-date").key("date");
  std::optional<Node> unread;
  if (row.badge != 0) unread = badge(std::to_string(row.badge)).color("danger").cls("chat-row-unread").key("unread");

  // Copied because both the avatar and the text open the chat: the copy goes to the avatar and the
  // original is moved into the text.
  auto open = actions.open;
  return item(startSlot(box(avatar(row.avatar, name)).cls("chat-row-avatar").key("avatar").onTap(open)),
              label("").cls("chat-row-text").key("text").onTap(std::move(open))
                  .add(box(std::move(pin), span(name).cls("chat-row-name").key("name"), std::move(star), std::move(check),
                           std::move(muted))
                           .cls("chat-row-title")
                           .key("title"))
                  .add(box(std::move(status), span(row.secondLine).cls("chat-row-preview").key("second-line"))
                           .cls("chat-row-line")
                           .key("line")),
              endSlot(box(std::move(date), std::move(unread)).cls("chat-row-meta").key("meta")),
              endSlot(iconButton("ellipsis-vertical").cls("chat-row-menu").key("menu").disabled(actions.menuDisabled).onTap(std::move(actions.menu))))
      .cls("chat-row")
      .key(std::move(key));
}

}  // namespace messaging::directory
