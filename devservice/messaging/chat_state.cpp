/*
 * Implements the Chat queries and builds the per-viewer JSON records the routes answer with.
 * Member lookups are map finds. Message lookups and unread counts depend on `messages` staying in
 * ascending id order. `chatRecord` and `searchRecord` both start from `ownFields` and add the
 * newest message through `lastMessage`. Each then applies the chat's `shape` hook last, so a
 * test's change sees the finished record.
 */
#include "devservice/messaging/chat_state.hpp"

#include <algorithm>

namespace devservice::chats {

namespace json = boost::json;

// A public chat is visible to everyone. A private chat is visible only to a user whose member
// entry is a participant or has joined, so a non-member gets false.
bool Chat::visibleTo(const std::string& user) const {
  if (isPublic) return true;
  const auto* relation = member(user);
  return relation && (relation->participant || relation->joined);
}

bool Chat::joinedBy(const std::string& user) const {
  const auto* relation = member(user);
  return relation && relation->joined;
}

const Member* Chat::member(const std::string& user) const {
  auto found = members.find(user);
  return found == members.end() ? nullptr : &found->second;
}

// Binary search over `messages`, which must be in ascending id order. With ids 2, 5, 9, looking
// for 6 lands on 9; the id does not match, so the result is nullptr.
Message* Chat::findMessage(std::int64_t id) {
  auto found = std::lower_bound(messages.begin(), messages.end(), id,
                                [](const Message& message, std::int64_t wanted) { return message.id < wanted; });
  return found != messages.end() && found->id == id ? &*found : nullptr;
}

// With no member entry, lastRead counts as 0, so every other author's live message is unread. The
// walk starts at the newest message and stops at the first id not above lastRead. For ids 1 to 5,
// lastRead 3 and message 5 the user's own, only message 4 counts, giving 1.
std::int64_t Chat::unreadFor(const std::string& user) const {
  const auto* relation = member(user);
  const std::int64_t lastRead = relation ? relation->lastRead : 0;
  std::int64_t unread = 0;
  for (auto at = messages.rbegin(); at != messages.rend() && at->id > lastRead; ++at) {
    if (at->author != user && !at->deleted) ++unread;
  }
  return unread;
}

const std::vector<CatalogueReaction>& reactionCatalogue() {
  // Built once, on the first call, as a function-local static. The ids here are the ones
  // `findReaction` and `reactionSummary` match against.
  static const std::vector<CatalogueReaction> catalogue = {
      {1, "like", "\U0001F44D"},  {2, "love", "\u2764\uFE0F"}, {3, "laugh", "\U0001F602"},
      {4, "wow", "\U0001F62E"},   {5, "sad", "\U0001F622"},    {6, "fire", "\U0001F525"},
  };
  return catalogue;
}

// Linear scan of the catalogue; an id not in it yields nullptr.
const CatalogueReaction* findReaction(std::int64_t id) {
  for (const auto& reaction : reactionCatalogue()) {
    if (reaction.id == id) return &reaction;
  }
  return nullptr;
}

// Reactions are grouped by id in the order each id first appears. Ids unknown to the catalogue are
// dropped. For reactions (a,2), (b,1), (c,2) seen by c, the result is id 2 with count 2 and is_my
// true, then id 1 with count 1 and is_my false.
json::array reactionSummary(const Message& message, const std::string& viewer) {
  json::array summary;
  std::vector<std::int64_t> order;
  for (const auto& [user, id] : message.reactions) {
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  }
  for (auto id : order) {
    const auto* reaction = findReaction(id);
    if (!reaction) continue;
    std::int64_t count = 0;
    bool mine = false;
    for (const auto& [user, given] : message.reactions) {
      if (given != id) continue;
      ++count;
      mine = mine || user == viewer;
    }
    summary.push_back(json::object{{"reaction_id", id},
                                   {"emoji", json::object{{"emoji", reaction->emoji}}},
                                   {"count", count},
                                   {"is_my", mine}});
  }
  return summary;
}

json::object messageRecord(const Chat& chat, const Message& message, const std::string& viewer,
                           const UserCards& cards) {
  // A member counts as a reader once their lastRead reaches this message's id. The author is never
  // listed among the readers.
  json::array readers;
  for (const auto& [user, relation] : chat.members) {
    if (user == message.author || relation.lastRead < message.id) continue;
    readers.push_back(json::object{{"username", user}, {"user_avatar", cards(user).avatar}});
  }
  json::object record;
  record.reserve(12);
  record["message_id"] = message.id;
  record["chat"] = chat.id;
  record["author"] = message.author;
  record["author_avatar"] = cards(message.author).avatar;
  record["creation_datetime"] = message.created;
  // A deleted message keeps its stored content, but the record shows an empty object in its place.
  record["content"] = message.deleted ? json::object() : message.content;
  record["is_edited"] = message.edited;
  record["is_deleted"] = message.deleted;
  record["is_bookmarked"] = std::find(message.bookmarkedBy.begin(), message.bookmarkedBy.end(), viewer) != message.bookmarkedBy.end();
  record["reactions"] = reactionSummary(message, viewer);
  record["readed_by"] = std::move(readers);
  return record;
}

namespace {

// Needs a chat with at least one message. The newest message is "read" as soon as any member other
// than its author has read up to it.
json::object lastMessage(const Chat& chat, const std::string& viewer, const UserCards& cards) {
  const auto& last = chat.messages.back();
  auto record = messageRecord(chat, last, viewer, cards);
  bool read = false;
  for (const auto& [user, relation] : chat.members) read = read || (user != last.author && relation.lastRead >= last.id);
  record["status"] = read ? "read" : "delivered";
  return record;
}

json::object ownFields(const Chat& chat) {
  return {{"chat_id", chat.id},           {"chat_name", chat.name},     {"chat_avatar", chat.avatar},
          {"chat_description", chat.description}, {"creator", chat.creator}, {"is_public", chat.isPublic},
          {"is_event", chat.isEvent},     {"creation_datetime", chat.created}};
}

std::int64_t subscribers(const Chat& chat) {
  return std::count_if(chat.members.begin(), chat.members.end(), [](const auto& entry) { return entry.second.joined; });
}

}  // namespace

// A viewer with no member entry gets a default Member, so every flag is false and last_message_id
// is 0. Note that last_message_id is the viewer's last read id, not the newest message id.
json::object chatRecord(const Chat& chat, const std::string& viewer, const UserCards& cards) {
  const Member none;
  const auto* relation = chat.member(viewer);
  if (!relation) relation = &none;
  json::object data{{"is_subscribed", relation->joined},
                    {"is_favorite", relation->favorite},
                    {"is_muted", relation->muted},
                    {"last_message_id", relation->lastRead},
                    {"subscribers_count", subscribers(chat)}};
  if (!chat.messages.empty()) data["most_recent_message"] = lastMessage(chat, viewer, cards);
  if (chat.isEvent) data["event"] = json::object{{"event_id", chat.eventId}, {"event_type", chat.eventType}};
  auto record = ownFields(chat);
  record["additional_data"] = std::move(data);
  if (chat.shape) chat.shape(record);
  return record;
}

// Puts the viewer's flags at the top level. The unread count is given only to joined viewers;
// everyone else gets 0.
json::object searchRecord(const Chat& chat, const std::string& viewer, const UserCards& cards) {
  const Member none;
  const auto* relation = chat.member(viewer);
  if (!relation) relation = &none;
  auto record = ownFields(chat);
  record["is_subscribed"] = relation->joined;
  record["is_favorite"] = relation->favorite;
  record["is_muted"] = relation->muted;
  record["no_read"] = relation->joined ? chat.unreadFor(viewer) : 0;
  if (!chat.messages.empty()) record["most_recent_message"] = lastMessage(chat, viewer, cards);
  if (chat.shape) chat.shape(record);
  return record;
}

}  // namespace devservice::chats
