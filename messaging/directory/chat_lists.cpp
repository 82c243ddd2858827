/*
 * Orders and keeps the directory's chat lists. The personal and public lists are sorted by last
 * message time, and events and favourites are split into sub-lists. Counters and flag changes are
 * written into every copy of a chat across all nine lists. The private listed(), favorites() and
 * all() give the lists each change walks, so a new list is reached only once it is added there.
 */
#include "messaging/directory/chat_lists.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/lenient/json.hpp"
#include "messaging/chat_id.hpp"

namespace messaging::directory {

namespace json = boost::json;

namespace {

void removeById(Chats& chats, const std::string& chatId) {
  std::erase_if(chats, [&](const ChatRecord& chat) { return chat.chat_id == chatId; });
}

// The counters' keys are chat ids written as object keys; they go through the same text form as
// the records' ids. Entries that are not objects say nothing about their chat.
std::unordered_map<std::string, const json::object*> entriesById(const json::object& eachChat) {
  // Built once per list, so each chat then needs only one lookup. When two keys convert to the
  // same id, the later key's entry wins.
  std::unordered_map<std::string, const json::object*> entries;
  for (const auto& [key, entry] : eachChat) {
    auto id = chatIdText(json::string(key));
    if (!id.empty() && entry.is_object()) entries[id] = &entry.get_object();
  }
  return entries;
}

void applyEntry(ChatRecord& chat, const json::object& entry) {
  // The count is overwritten on every entry; the header gives 0 when "messages" is absent.
  chat.unread_messages = lenient::number(entry, "messages");
  const auto* last = lenient::objectField(entry, "last_message");
  auto& message = chat.additional_data.most_recent_message;
  // A chat without a last message gets none from the entry. Only the content is swapped, so the
  // message's time and status stay as loaded.
  if (!last || !message) return;
  const auto* content = lenient::field(*last, "content");
  if (content) message->content = MessageContent::fromJson(*content);
}

}  // namespace

Chats sortedPersonal(Chats chats) {
  // Stable, so chats with equal times stay in the service's order, such as several with no message
  // (time 0). For example, times 0, 100, 300 give 300, 100, 0.
  std::stable_sort(chats.begin(), chats.end(), [](const ChatRecord& a, const ChatRecord& b) {
    return a.lastMessageTime() > b.lastMessageTime();
  });
  return chats;
}

Chats sortedPublic(Chats chats) {
  std::stable_sort(chats.begin(), chats.end(), [](const ChatRecord& a, const ChatRecord& b) {
    const bool aJoined = a.additional_data.is_subscribed;
    const bool bJoined = b.additional_data.is_subscribed;
    // Joined sorts before not joined whatever the time, e.g. a joined chat at 10 precedes an
    // unjoined one at 900.
    if (aJoined != bJoined) return aJoined;
    return a.lastMessageTime() > b.lastMessageTime();
  });
  return chats;
}

FavoriteGroup favoriteGroupOf(const ChatRecord& chat) {
  // Public is tested first, so a public event chat lands in the public favourites, not the events.
  if (chat.is_public) return FavoriteGroup::Public;
  return chat.is_event ? FavoriteGroup::Events : FavoriteGroup::Personal;
}

void ChatLists::setEvents(const Chats& events) {
  // Cleared first, so each call replaces the sub-lists rather than adding to them.
  futureEvents.clear();
  pastEvents.clear();
  repeatableEvents.clear();
  otherEvents.clear();
  for (const auto& chat : events) {
    const auto& event = chat.additional_data.event;
    // A chat without event data gets the empty type and so goes to otherEvents.
    const std::string type = event ? event->event_type : std::string();
    if (type == "future") futureEvents.push_back(chat);
    else if (type == "past") pastEvents.push_back(chat);
    else if (type == "repeatable") repeatableEvents.push_back(chat);
    else otherEvents.push_back(chat);
  }
}

void ChatLists::setFavorites(const Chats& chats) {
  favoritePersonal.clear();
  favoritePublic.clear();
  favoriteEvents.clear();
  for (const auto& chat : chats) {
    switch (favoriteGroupOf(chat)) {
      case FavoriteGroup::Personal: favoritePersonal.push_back(chat); break;
      case FavoriteGroup::Public: favoritePublic.push_back(chat); break;
      case FavoriteGroup::Events: favoriteEvents.push_back(chat); break;
    }
  }
}

bool ChatLists::hasEvents() const {
  return !futureEvents.empty() || !pastEvents.empty() || !repeatableEvents.empty() || !otherEvents.empty();
}

bool ChatLists::hasFavorites() const {
  return !favoritePersonal.empty() || !favoritePublic.empty() || !favoriteEvents.empty();
}

void ChatLists::applyCounters(const json::object& eachChat) {
  for (auto* chats : all()) directory::applyCounters(*chats, eachChat);
}

void ChatLists::setMuted(const std::string& chatId, bool muted) {
  // Walks the favourites too, so a favourite's row shows the same mute state as its listed copies.
  for (auto* chats : all()) {
    for (auto& chat : *chats) {
      if (chat.chat_id == chatId) chat.additional_data.is_muted = muted;
    }
  }
}

void ChatLists::setFavorite(const std::string& chatId, bool favorite) {
  // Only the listed lists: favourite rows are marked when addFavorite adds them and are removed by
  // removeFavorite.
  for (auto* chats : listed()) {
    for (auto& chat : *chats) {
      if (chat.chat_id == chatId) chat.additional_data.is_favorite = favorite;
    }
  }
}

// Taken by value, so the copy exists before removeFavorite erases rows, even when the argument is
// itself a row of a favourites list.
void ChatLists::addFavorite(ChatRecord chat) {
  removeFavorite(chat.chat_id);  // one row per chat, whatever the lists said before
  chat.additional_data.is_favorite = true;
  switch (favoriteGroupOf(chat)) {
    case FavoriteGroup::Personal: favoritePersonal.push_back(std::move(chat)); break;
    case FavoriteGroup::Public: favoritePublic.push_back(std::move(chat)); break;
    case FavoriteGroup::Events: favoriteEvents.push_back(std::move(chat)); break;
  }
}

void ChatLists::removeFavorite(const std::string& chatId) {
  for (auto* chats : favorites()) removeById(*chats, chatId);
}

void ChatLists::removeEverywhere(const std::string& chatId) {
  for (auto* chats : all()) removeById(*chats, chatId);
}

std::vector<Chats*> ChatLists::listed() {
  return {&personal, &publics, &futureEvents, &pastEvents, &repeatableEvents, &otherEvents};
}

std::vector<Chats*> ChatLists::favorites() { return {&favoritePersonal, &favoritePublic, &favoriteEvents}; }

std::vector<Chats*> ChatLists::all() {
  auto lists = listed();
  for (auto* chats : favorites()) lists.push_back(chats);
  return lists;
}

// Chats with no entry are left alone, and entries whose id no chat has are ignored.
void applyCounters(Chats& chats, const json::object& eachChat) {
  const auto entries = entriesById(eachChat);
  for (auto& chat : chats) {
    auto found = entries.find(chat.chat_id);
    if (found != entries.end()) applyEntry(chat, *found->second);
  }
}

ChatRecord* findChat(Chats& chats, const std::string& chatId) {
  auto found = std::find_if(chats.begin(), chats.end(), [&](const ChatRecord& chat) { return chat.chat_id == chatId; });
  // The pointer points into the vector, so it lasts only until the vector next grows or loses
  // elements.
  return found == chats.end() ? nullptr : &*found;
}

}  // namespace messaging::directory
