#pragma once

#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "messaging/chat_record.hpp"

namespace messaging::directory {

using Chats = std::vector<ChatRecord>;

// Newest last message first; a chat without one counts as 0 and sinks to the end. Ties keep the
// service's order.
Chats sortedPersonal(Chats chats);
// Joined chats before the others, each group newest last message first.
Chats sortedPublic(Chats chats);

// The sub-list of the favourites a chat belongs to.
enum class FavoriteGroup { Personal, Public, Events };
FavoriteGroup favoriteGroupOf(const ChatRecord& chat);

// Every list the directory shows, as loaded, with the events and favourites split into the
// sub-lists they are drawn in. The same chat may be in several lists; the actions that change a
// chat's flag change every copy, so no list contradicts another until the next load.
class ChatLists {
 public:
  Chats personal;
  Chats publics;
  // Events by `event_type`; an event chat of a type this client does not know is kept in `otherEvents`
  // rather than dropped.
  Chats futureEvents;
  Chats pastEvents;
  Chats repeatableEvents;
  Chats otherEvents;
  Chats favoritePersonal;
  Chats favoritePublic;
  Chats favoriteEvents;

  // The service's order is kept within each sub-list.
  void setEvents(const Chats& events);
  void setFavorites(const Chats& favorites);

  bool hasEvents() const;
  bool hasFavorites() const;

  // applyCounters below, on every list and sub-list.
  void applyCounters(const boost::json::object& eachChat);

  void setMuted(const std::string& chatId, bool muted);
  void setFavorite(const std::string& chatId, bool favorite);
  // Appends the chat, marked favourite, to the favourites sub-list of its kind.
  void addFavorite(ChatRecord chat);
  void removeFavorite(const std::string& chatId);
  void removeEverywhere(const std::string& chatId);

 private:
  std::vector<Chats*> all();
  std::vector<Chats*> listed();  // personal, public and the event sub-lists
  std::vector<Chats*> favorites();
};

// `counters.each_chat` applied to the chats: a chat with an entry gets the entry's `messages` as its
// unread count (0 without one), and its last message takes the entry's `last_message.content` when
// both exist. Chats without an entry keep what they had.
void applyCounters(Chats& chats, const boost::json::object& eachChat);

// The first chat of `chats` with this id; null when there is none.
ChatRecord* findChat(Chats& chats, const std::string& chatId);

}  // namespace messaging::directory
