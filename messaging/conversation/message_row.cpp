/*
 * Turns one message record into a tree of UI nodes. messageRow stacks an optional day heading, the
 * row chosen by the message's kind and an optional unviewed divider, while contentView draws
 * content alone. An ordinary row puts the menu button, media, quote or text, edited mark, poll,
 * receipts, time, author line and reactions in a sliding item with a swipe option on each side.
 * Each tap handler copies the callback it needs out of RowContext, so the nodes do not depend on
 * the context staying alive, and an unset callback makes the tap do nothing.
 */
#include "messaging/conversation/message_row.hpp"

#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include "core/format/date_labels.hpp"
#include "core/format/emoji_text.hpp"
#include "core/format/media_size.hpp"
#include "core/ui/builders.hpp"
#include "messaging/conversation/linkify.hpp"

namespace messaging::conversation {

namespace json = boost::json;

namespace {

std::string idText(std::int64_t id) { return std::to_string(id); }

// Drops every '@', not only a leading one: "@bob" becomes "bob", the name openProfile is called
// with.
std::string withoutAt(std::string name) {
  std::erase(name, '@');
  return name;
}

// Text after the last '/': "a/b/c.jpg" gives "c.jpg", and an address with no slash comes back
// whole. Image and video sizes are read from this segment.
std::string lastPathSegment(const std::string& url) {
  auto slash = url.find_last_of('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

// A count of zero does not count as emoji alone. With kMaxLargeEmoji at 3, three still qualify and
// four fall back to the text's size.
bool fewEmojiOnly(const std::string& text) {
  const auto count = format::emojiOnlyCount(text);
  return count > 0 && count <= kMaxLargeEmoji;
}

// Linkify's pieces that have an address become links and the rest plain spans. The large-emoji
// class is judged on the whole text, not per piece.
ui::Node textWithLinks(const std::string& text) {
  ui::Node paragraph(ui::Kind::Text);
  for (auto& piece : Linkify(text)) {
    if (piece.href.empty()) paragraph.add(ui::span(std::move(piece.text)));
    else paragraph.add(ui::textLink(std::move(piece.text), std::move(piece.href)));
  }
  return std::move(paragraph).cls(fewEmojiOnly(text) ? "message-text emoji-only" : "message-text").key("text");
}

// One media item; nothing for an item that has no address to show.
std::optional<ui::Node> mediaItem(const MediaItem& item, std::size_t index, const RowContext& context) {
  using namespace ui;
  // Keys carry the item's position in content.media, so dropped items leave gaps rather than
  // shifting the keys of the items after them.
  const auto key = "media-" + std::to_string(index);
  // Both in-flight states draw the context's one shared progress, not a figure of their own.
  if (item.status == "uploading" || item.status == "loading") {
    return progress(context.uploadValue, context.uploadBuffer).key(key);
  }
  // An empty status or "upload" goes on to be drawn; any other status gives nothing.
  if (!item.status.empty() && item.status != "upload") return std::nullopt;
  if (item.url.empty()) return std::nullopt;
  // The callback, type and address are copied into the tap, so it outlives both context and item.
  // Only images and videos get this tap.
  auto view = context.actions.openViewer;
  auto url = item.url;
  auto type = item.type;
  auto tap = [view, type, url] {
    if (view) view(type, url);
  };
  if (item.type == "image") {
    auto size = format::formatMediaWidthHeight(lastPathSegment(item.url));
    return image(item.url, size.width, size.height).key(key).onTap(tap);
  }
  if (item.type == "video") {
    auto size = format::formatMediaWidthHeight(lastPathSegment(item.url));
    // The span is the text shown where the player cannot run. Width and height are set only when a
    // width came out of the file name.
    auto player = video(item.url).key(key).add(span(kNoVideo)).onTap(tap);
    if (!item.poster.empty()) player.prop("poster", item.poster);
    if (!size.width.empty()) player.prop("width", size.width).prop("height", size.height);
    return player;
  }
  if (item.type == "audio") {
    // Played in the page, waveform and all: where a listener is matters to nothing the core keeps.
    return audio(item.url).key(key).prop("waveform", true).prop("play", kPlayText).prop("pause", kPauseText).prop(
        "replay", kReplayText);
  }
  // Files and kinds this client does not know are offered for download alike.
  return textLink(kDownloadFile, item.url).key(key);
}

// Nothing when there is no media or when every item was dropped, so the body never gets an empty
// carousel.
std::optional<ui::Node> mediaCarousel(const std::vector<MediaItem>& media, const RowContext& context) {
  if (media.empty()) return std::nullopt;
  std::vector<ui::Node> items;
  for (std::size_t i = 0; i < media.size(); ++i) {
    if (auto node = mediaItem(media[i], i, context)) items.push_back(std::move(*node));
  }
  if (items.empty()) return std::nullopt;
  return ui::carousel(std::move(items)).prop("interval", 3000).cls("message-media").key("media");
}

ui::Node quoteAuthor(const ContentUser& user, const RowContext& context) {
  using namespace ui;
  // The full name is shown when present, else the user name as given, '@' included; only the
  // profile call strips it.
  const std::string& shownName = user.fullname.empty() ? user.username : user.fullname;
  auto open = context.actions.openProfile;
  auto username = withoutAt(user.username);
  auto tap = [open, username] {
    if (open) open(username);
  };
  // Avatar and name open the same profile. An author with no picture gets the context's default
  // avatar.
  return box(avatar(user.avatar.empty() ? context.defaultAvatar : user.avatar, shownName).key("avatar").onTap(tap),
             span(shownName).key("name").onTap(tap))
      .cls("quote-author")
      .key("author");
}

// The quote of `content`, then the quote that one carried, down to kMaxQuoteDepth levels.
ui::Node quoteBlock(const MessageContent& content, const RowContext& context, int depth) {
  using namespace ui;
  // Depth starts at 0, and a level recurses only while depth + 1 is below kMaxQuoteDepth. Depths 0
  // to 7 therefore give at most 8 nested quote boxes, and a chain of 100 stops there.
  auto block = box().cls("quote").key("quote");
  if (content.user) block.add(quoteAuthor(*content.user, context));
  if (content.quote) block.add(span(content.quote->text).cls("quoted-text").key("quoted-text"));
  // Recursion also stops when this level quotes nothing, or when its quote carries no content of
  // its own.
  if (depth + 1 >= kMaxQuoteDepth || !content.quote || !content.quote->content) return block;
  auto nested = content.quoted();
  if (!nested) return block;
  // The nested content adds a box only if it too has a quote, so the innermost message, which
  // quotes nothing, adds none.
  if (nested->quote) block.add(quoteBlock(*nested, context, depth + 1));
  return block;
}

std::optional<ui::Node> linkPreviews(const MessageContent& content, const RowContext& context) {
  using namespace ui;
  // Previews need both the context's switch and at least one entry. addContent asks for them only
  // on messages that have text and no quote.
  if (!context.enablePreview || content.ogp.empty()) return std::nullopt;
  auto previews = box().cls("link-previews").key("previews");
  for (std::size_t i = 0; i < content.ogp.size(); ++i) {
    const auto& ogp = content.ogp[i];
    // Entries without an address are skipped, but keys keep the original index, so "preview-2"
    // stays on the third entry.
    if (ogp.url.empty()) continue;
    auto link = textLink("", ogp.url).cls("link-preview").key("preview-" + std::to_string(i));
    if (!ogp.image.empty()) link.add(image(ogp.image).key("image"));
    // Title and description come as a pair: either one being set adds both spans, one of them
    // possibly empty.
    if (!ogp.title.empty() || !ogp.description.empty()) {
      link.add(span(ogp.title).cls("preview-title").key("title"));
      link.add(span(ogp.description).cls("preview-description").key("description"));
    }
    previews.add(std::move(link));
  }
  return previews;
}

// Media always comes first. A quoting message then shows the quote chain and its own text, with no
// link previews. Otherwise any previews go above the text, and content with no text ends after the
// media.
void addContent(ui::Node& body, const MessageContent& content, const RowContext& context) {
  if (auto media = mediaCarousel(content.media, context)) body.add(std::move(*media));
  if (content.quote) {
    body.add(quoteBlock(content, context, 0));
    if (content.hasText()) body.add(textWithLinks(*content.text));
    return;
  }
  if (!content.hasText()) return;
  if (auto previews = linkPreviews(content, context)) body.add(std::move(*previews));
  body.add(textWithLinks(*content.text));
}

std::optional<ui::Node> readReceipts(const MessageRecord& message, const RowContext& context, bool lastOfList) {
  using namespace ui;
  // Receipts sit only under the last message of the list, only when the current user wrote it, and
  // only if it is not deleted.
  if (!lastOfList || message.author != context.currentUser || message.is_deleted) return std::nullopt;
  auto row = box().cls("receipts").key("receipts");
  std::size_t shown = 0;
  for (const auto& reader : message.readed_by) {
    // The writer's own read is never shown and does not use up one of the kShownReaders places.
    if (reader.username == context.currentUser) continue;
    if (shown == kShownReaders) break;
    row.add(avatar(reader.user_avatar.empty() ? context.defaultAvatar : reader.user_avatar, reader.username)
                .key("reader-" + reader.username));
    ++shown;
  }
  // The "..." is judged on every entry in readed_by, the current user's included.
  if (message.readed_by.size() > kShownReaders) row.add(span("...").key("more"));
  // Nothing when no other reader was added, so no empty receipts box is drawn.
  if (row.children().empty()) return std::nullopt;
  return row;
}

std::optional<ui::Node> authorLine(const MessageRecord& message, const RowContext& context) {
  using namespace ui;
  // Hidden on one's own messages and whenever the context turns authors off.
  if (!context.showAuthors || message.author == context.currentUser) return std::nullopt;
  auto open = context.actions.openProfile;
  auto author = message.author;
  auto tap = [open, author] {
    if (open) open(author);
  };
  return box(span("by").cls("author-by").key("by"),
             avatar(message.author_avatar.empty() ? context.defaultAvatar : message.author_avatar, message.author)
                 .cls("author-avatar")
                 .key("avatar")
                 .onTap(tap),
             span(" @" + message.author).cls("author-name").key("name").onTap(tap))
      .cls("author")
      .key("author");
}

std::optional<ui::Node> reactionsRow(const MessageRecord& message, const RowContext& context) {
  using namespace ui;
  if (message.reactions.empty()) return std::nullopt;
  auto row = box().cls("reactions").key("reactions");
  for (std::size_t i = 0; i < message.reactions.size(); ++i) {
    const auto& reaction = message.reactions[i];
    // The label is the emoji, a space and the count, and keys follow the reaction's index.
    auto chipNode = chip(reaction.emoji + " " + std::to_string(reaction.count)).key("reaction-" + std::to_string(i));
    // Only the user's own reactions can be tapped. The tap hands removeReaction the message id,
    // not the reaction.
    if (reaction.is_my) {
      auto remove = context.actions.removeReaction;
      auto id = message.message_id;
      chipNode.cls("own").onTap([remove, id] {
        if (remove) remove(id);
      });
    }
    row.add(std::move(chipNode));
  }
  return row;
}

// One option per side, keyed "options-start" or "options-end". The tap passes the message id and
// the option's label, which is also its key.
ui::Node swipeOptions(const char* side, std::int64_t id, const char* action, const RowContext& context) {
  auto swipe = context.actions.swipe;
  std::string name = action;
  auto option = ui::itemOption(name).key(name).onTap([swipe, id, name] {
    if (swipe) swipe(id, name);
  });
  return ui::Node(ui::Kind::ItemOptions).key(std::string("options-") + side).prop("side", side).add(std::move(option));
}

ui::Node ordinaryRow(const MessageRecord& message, const RowContext& context, bool lastOfList) {
  using namespace ui;
  const bool own = message.author == context.currentUser;
  const auto id = message.message_id;
  // Others' messages leave room at the start for the author's picture where it is drawn.
  const char* look = own ? "message own" : context.showAuthors ? "message authored" : "message";
  auto body = box().cls(look).key("body");
  // The menu button is offered only to members of the chat.
  if (context.joined) {
    auto open = context.actions.openMenu;
    body.add(iconButton("ellipsis-vertical").cls("message-menu").key("menu").onTap([open, id] {
      if (open) open(id);
    }));
  }
  addContent(body, message.content, context);
  if (message.is_edited) {
    auto history = context.actions.openHistory;
    body.add(box(icon("create-outline"), span(kEditedText)).cls("edited").key("edited").onTap([history, id] {
      if (history) history(id);
    }));
  }
  if (message.poll) body.add(box().cls("poll").key("poll"));
  if (auto receipts = readReceipts(message, context, lastOfList)) body.add(std::move(*receipts));
  // The time of day: the day itself is the heading above the day's first message.
  body.add(note(format::formatTimestamp(json::value(message.creation_datetime))).cls("message-time").key("time"));
  if (auto author = authorLine(message, context)) body.add(std::move(*author));
  if (auto reactions = reactionsRow(message, context)) body.add(std::move(*reactions));

  // One's own messages swipe to Edit at the start and Delete at the end; others' messages swipe to
  // Quote and Reply.
  Node sliding(Kind::ItemSliding);
  sliding.key("sliding");
  sliding.add(item(std::move(body)).cls("message-item").key("item"));
  sliding.add(swipeOptions("start", id, own ? kSwipeEdit : kSwipeQuote, context));
  sliding.add(swipeOptions("end", id, own ? kSwipeDelete : kSwipeReply, context));
  return sliding;
}

ui::Node actionRow(const MessageRecord& message) {
  using namespace ui;
  const auto& content = message.content;
  // An action without a user falls back to an empty one, giving an empty name and no picture.
  ContentUser user = content.user.value_or(ContentUser{});
  const std::string& name = user.fullname.empty() ? user.username : user.fullname;
  std::optional<Node> picture;
  if (!user.avatar.empty()) picture = avatar(user.avatar, name).key("avatar");
  // The action's timestamp is a string and is passed as a JSON string, where ordinary rows pass
  // the numeric creation time. A missing timestamp becomes an empty string.
  const json::value when = json::string(content.timestamp.value_or(std::string()));
  // Name and action are joined by one space: a user with no full name, "bob", who "left chat"
  // reads "bob left chat".
  return box(std::move(picture), span(name + " " + content.action.value_or(std::string())).key("text"),
             note(format::formatTimestamp(when)).key("time"))
      .cls("action-message")
      .key("action");
}

ui::Node kindRow(const MessageRecord& message, const RowContext& context, bool lastOfList) {
  using namespace ui;
  switch (kindOf(message)) {
    case MessageKind::Deleted:
      // Only a deleted message of one's own gets the extra "own" class; deleted polls never do.
      return box(span(kDeletedMessageText))
          .cls(message.author == context.currentUser ? "deleted own" : "deleted")
          .key("deleted");
    case MessageKind::DeletedPoll:
      return box(span(kDeletedPollText)).cls("deleted").key("deleted-poll");
    case MessageKind::Ordinary:
      return ordinaryRow(message, context, lastOfList);
    case MessageKind::Action:
      return actionRow(message);
    case MessageKind::Empty:
      break;
  }
  // Empty messages, and any kind the switch does not return for, become a bare box keyed "empty".
  return box().key("empty");
}

}  // namespace

std::string unviewedText(std::int64_t unread) { return "Unviewed activity (" + std::to_string(unread) + ")"; }

std::string dayHeading(const MessageRecord& message, const MessageRecord* previous, format::WallTime now) {
  // Undated messages never get a heading.
  if (message.creation_datetime == 0) return {};
  const json::value day(message.creation_datetime);
  // A previous message without a date cannot carry a day on, so the message after it still gets
  // its heading.
  if (previous && previous->creation_datetime != 0 && format::isSameDay(json::value(previous->creation_datetime), day)) return {};
  return format::formatMessageDay(day, now);
}

ui::Node messageRow(const MessageRecord& message, const MessageRecord* previous, const RowContext& context,
                    bool lastOfList) {
  using namespace ui;
  std::optional<Node> heading;
  if (auto day = dayHeading(message, previous, context.now); !day.empty()) {
    heading = box(span(std::move(day))).cls("day-heading").key("day");
  }
  std::optional<Node> divider;
  // The divider follows the message whose id is the last read one, and only while something is
  // unread. Its text counts them, as in "Unviewed activity (3)".
  if (context.unread > 0 && context.lastReadId && *context.lastReadId == message.message_id) {
    divider = box(span(unviewedText(context.unread))).cls("unviewed").key("unviewed");
  }
  // The order is heading, then row, then divider. The row's key comes from the message id.
  return box(std::move(heading), kindRow(message, context, lastOfList), std::move(divider))
      .cls("message-row")
      .key("message-" + idText(message.message_id));
}

// The same media, quote and text as in a row, without the menu, receipts, time or swipe actions.
ui::Node contentView(const MessageContent& content, const RowContext& context) {
  auto body = ui::box().cls("message-content").key("content");
  addContent(body, content, context);
  return body;
}

}  // namespace messaging::conversation
