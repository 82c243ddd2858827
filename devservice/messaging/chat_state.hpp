#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

// The double's chats and messages as it keeps them, and the records it answers with. Records are
// made per viewer: the flags, the unread count and "is_my" of a reaction are the viewer's own.
namespace devservice::chats {

// A user's relation to one chat.
struct Member {
  bool participant = false;  // the chat is among the user's chats (personal and event chats)
  bool joined = false;
  bool favorite = false;
  bool muted = false;
  std::int64_t lastRead = 0;        // the last message id the user has read
  std::int64_t favoriteSince = 0;   // orders the favourites list
  std::int64_t serial = 0;          // the participant record's id
};

struct EditEntry {
  std::int64_t changeDatetime = 0;
  boost::json::object previousContent;
};

struct Message {
  std::int64_t id = 0;
  std::int64_t chat = 0;
  std::string author;
  std::int64_t created = 0;
  boost::json::object content;
  bool edited = false;
  bool deleted = false;
  std::vector<EditEntry> history;
  std::vector<std::pair<std::string, std::int64_t>> reactions;  // user -> reaction id, in the order given
  std::vector<std::string> tags;
  std::vector<std::string> bookmarkedBy;
};

struct Chat {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  std::string avatar;
  std::string creator;
  bool isPublic = false;
  bool isEvent = false;
  std::int64_t eventId = 0;
  std::string eventType;
  std::int64_t created = 0;
  std::map<std::string, Member> members;
  std::vector<Message> messages;  // ascending ids
  // A test's change to this chat's records as answered (a field removed, nulled, retyped).
  std::function<void(boost::json::object&)> shape;

  bool visibleTo(const std::string& user) const;
  bool joinedBy(const std::string& user) const;
  const Member* member(const std::string& user) const;
  Message* findMessage(std::int64_t id);
  // Messages the user has not read: newer than the last read one and not the user's own.
  std::int64_t unreadFor(const std::string& user) const;
};

// One reaction of the catalogue.
struct CatalogueReaction {
  std::int64_t id;
  const char* name;
  const char* emoji;
};
const std::vector<CatalogueReaction>& reactionCatalogue();
const CatalogueReaction* findReaction(std::int64_t id);

// Display names and avatars of users, for participants and action messages.
struct UserCard {
  std::string fullname;
  std::string avatar;
};
using UserCards = std::function<UserCard(const std::string& username)>;

boost::json::object messageRecord(const Chat& chat, const Message& message, const std::string& viewer,
                                  const UserCards& cards);
boost::json::object chatRecord(const Chat& chat, const std::string& viewer, const UserCards& cards);
// The chat search's form: the viewer's flags and the last message at the top level.
boost::json::object searchRecord(const Chat& chat, const std::string& viewer, const UserCards& cards);
boost::json::array reactionSummary(const Message& message, const std::string& viewer);

}  // namespace devservice::chats
