#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "devservice/http_types.hpp"
#include "devservice/routes.hpp"
#include "devservice/messaging/chat_state.hpp"

namespace devservice {

class DevService;
class Identity;

// Whether `after` differs from `before` only by uploads that finished (links filled in).
bool onlyFinishesUploads(const boost::json::object& before, const boost::json::object& after);

// The longest text a created message may have, and the refusal of a longer one.
inline constexpr std::size_t kMaxMessageText = 10000;
inline constexpr const char* kMessageTooLong = "Ensure the message text has no more than 10000 characters.";

// The name of a user's chat with themselves.
inline constexpr const char* kSavedMessages = "Saved Messages";

// A message a test puts into a seeded chat.
struct MessageSeed {
  std::string author{};
  std::string text{};
  std::int64_t time = 0;  // seconds since the epoch; 0: now
  // A whole content (media, a quote, ...) instead of `text`; its links get previews as a posted
  // message's do.
  boost::json::object content{};
  bool edited = false;
  std::vector<std::pair<std::string, std::int64_t>> reactions{};  // user -> reaction id
};

// A chat a test seeds for one user, with that user's flags.
struct ChatSeed {
  std::string name{};
  std::string description{};
  std::string avatar{};
  std::string creator{};              // the user when empty
  std::vector<std::string> others{};  // further members, joined
  bool joined = true;
  bool favorite = false;
  bool muted = false;
  std::string eventType = "future";  // event chats: "future", "past" or "repeatable"
  std::int64_t eventId = 0;          // event chats; the chat's id when 0
  std::vector<MessageSeed> messages{};
  bool read = false;                 // the user has read every seeded message
};

// The user's side of a chat, for tests to check what a request changed.
struct ChatMembership {
  bool participant = false;
  bool joined = false;
  bool favorite = false;
  bool muted = false;
  std::int64_t lastRead = 0;
};

// The double's chats and messages: the chat lists, search, join/leave/favourite/mute/read, chat
// creation, update, deletion, participants and statistics; message history, creation, update,
// deletion, edit history, reactions, search, tags and last-read; the per-chat counters; and the
// "messages" channel, which carries every created, edited or deleted message (and the service's
// own action messages) to the chat's joined members, each with their own flags. Counters changes
// are announced on each affected user's "counters" channel. Made once per double, before it starts:
//   devservice::Messaging messaging(service, &identity);
class Messaging {
 public:
  explicit Messaging(DevService& service, const Identity* identity = nullptr);
  Messaging(const Messaging&) = delete;
  Messaging& operator=(const Messaging&) = delete;

  // Seeding, for tests and the program; each answers the new chat's id (ids start at 1).
  std::int64_t seedPersonalChat(const std::string& user, ChatSeed seed);
  std::int64_t seedPublicChat(const std::string& user, ChatSeed seed);
  std::int64_t seedEventChat(const std::string& user, ChatSeed seed);
  // Adds `user` to a chat with the given flags (a second user's side of a seeded chat).
  void setMembership(std::int64_t chatId, const std::string& user, ChatMembership membership);
  std::optional<ChatMembership> membership(std::int64_t chatId, const std::string& user) const;
  // Posts a message as `author` would (broadcast and counters included); answers its id.
  std::int64_t postMessage(std::int64_t chatId, const std::string& author, boost::json::object content);
  // Seeds `count` messages without announcing them, oldest first, ending now.
  void seedHistory(std::int64_t chatId, const std::vector<std::string>& authors, int count);
  // Changes every record of the chat as answered, for tests of odd records.
  void shapeChat(std::int64_t chatId, std::function<void(boost::json::object&)> shape);
  bool chatExists(std::int64_t chatId) const;
  std::size_t messageCount(std::int64_t chatId) const;
  std::vector<std::string> tagsOf(std::int64_t messageId) const;
  // The chat-related part of the user's counters object.
  boost::json::object countersFor(const std::string& user) const;

  // The demo users' chats: personal chats with each other and with themselves, public chats, an
  // event chat, and a long public chat of `longChatMessages` messages.
  void seedDemo(int longChatMessages = 10000);
  // The id of the demo's long chat (0 before seedDemo).
  std::int64_t longChatId() const;

  // Every chat with its members and messages, and the next ids. `readSaved` checks a saved form and
  // answers what puts it in place; it throws on a form it cannot read. A test's shaping of records
  // is not kept.
  boost::json::value saved() const;
  std::function<void()> readSaved(const boost::json::value& saved);

 private:
  // A created message's content with the link previews of its text added (`ogp`), their pictures
  // on this double's first host once it listens.
  boost::json::object withLinkPreviews(boost::json::object content) const;

  // A frame to send once the lock is released: the channel's handlers must not wait on it.
  struct Delivery {
    std::string channel;
    std::string user;
    std::string text;
  };
  using Deliveries = std::vector<Delivery>;
  using Guarded = std::pair<Reply, Deliveries>;

  void addChatRoutes();
  void addMessageRoutes();
  void addConversationRoutes();
  // Runs `handler` for a signed-in user with the lock held, then sends its deliveries.
  Handler authorized(std::function<Guarded(const std::string& user, const Request& request)> handler);
  void deliver(const Deliveries& deliveries);

  // With the lock held.
  std::int64_t seedChat(const std::string& user, ChatSeed seed, bool isPublic, bool isEvent);
  chats::Chat* findChat(const std::string& idText);
  chats::Chat* findChat(std::int64_t id);
  chats::Member& memberOf(chats::Chat& chat, const std::string& user);
  chats::UserCard cardOf(const std::string& user) const;
  chats::UserCards cards() const;
  chats::Message& appendMessage(chats::Chat& chat, const std::string& author, boost::json::object content,
                                std::int64_t time);
  // The message record to every joined member, and a counters note to the members it concerns.
  void announce(const chats::Chat& chat, const chats::Message& message, Deliveries& out, bool countersChange) const;
  void announceCounters(const std::string& user, Deliveries& out) const;
  boost::json::array chatList(const std::string& user, const std::function<bool(const chats::Chat&)>& wanted) const;
  std::int64_t now() const;

  // Chat handlers.
  Guarded chatLists(const std::string& user, const std::string& kind);
  Guarded searchChats(const std::string& user, const Request& request);
  Guarded chatsWithUser(const std::string& user, const Request& request);
  Guarded chatAnswer(const std::string& user, const Request& request);
  Guarded chatInfo(const std::string& user, const Request& request);
  Guarded setFlag(const std::string& user, const Request& request, bool chats::Member::*flag, bool value);
  Guarded markRead(const std::string& user, const Request& request);
  Guarded markAllRead(const std::string& user);
  Guarded createChat(const std::string& user, const Request& request);
  Guarded updateChat(const std::string& user, const Request& request);
  Guarded deleteChat(const std::string& user, const Request& request);
  Guarded participants(const std::string& user, const Request& request);
  Guarded removeParticipant(const std::string& user, const Request& request);
  Guarded statistics(const std::string& user, const Request& request);
  Guarded counters(const std::string& user);

  // Message handlers.
  Guarded history(const std::string& user, const Request& request);
  Guarded lastRead(const std::string& user, const Request& request);
  Guarded createMessage(const std::string& user, const Request& request);
  Guarded messageAnswer(const std::string& user, const Request& request);
  Guarded updateMessage(const std::string& user, const Request& request);
  Guarded deleteMessage(const std::string& user, const Request& request);
  Guarded editHistory(const std::string& user, const Request& request);
  Guarded addEditHistory(const std::string& user, const Request& request);
  Guarded addReaction(const std::string& user, const Request& request);
  Guarded removeReaction(const std::string& user, const Request& request);
  Guarded searchMessages(const std::string& user, const Request& request);
  Guarded addTag(const std::string& user, const Request& request);
  Guarded removeTag(const std::string& user, const Request& request);
  Guarded tags(const std::string& user, const Request& request);
  // The message of a chat the user may see, or the reply that says why not.
  std::pair<chats::Chat*, chats::Message*> visibleMessage(const std::string& user, const std::string& chatId,
                                                         const std::string& messageId, std::optional<Reply>& refusal);
  std::pair<chats::Chat*, chats::Message*> messageById(const std::string& user, const std::string& messageId,
                                                      std::optional<Reply>& refusal);

  DevService& service_;
  const Identity* identity_;
  mutable std::mutex mutex_;
  std::map<std::int64_t, chats::Chat> chats_;
  std::int64_t nextChatId_ = 1;
  std::int64_t nextMessageId_ = 1;
  std::int64_t nextSerial_ = 1;
  std::int64_t longChatId_ = 0;
};

}  // namespace devservice
