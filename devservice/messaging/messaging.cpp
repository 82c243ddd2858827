/*
 * Holds every chat in chats_, keyed by id, together with the counters for new chat ids, message
 * ids and member serials, all guarded by mutex_. Routes reach this state through authorized, which
 * takes the lock, runs the handler, and pushes the handler's Deliveries only after the lock is
 * released. The public seeding and admin calls take the lock themselves. findChat, memberOf,
 * appendMessage, announce and seedChat expect the caller to hold it already. saved and readSaved
 * carry the whole state to and from JSON; readSaved parses outside the lock and returns a closure
 * that swaps the state in.
 */
#include "devservice/messaging/messaging.hpp"

#include <chrono>
#include <memory>

#include <boost/json/serialize.hpp>

#include "devservice/identity.hpp"
#include "devservice/messaging/link_previews.hpp"
#include "devservice/messaging/saved_chats.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;
using chats::Chat;
using chats::Member;
using chats::Message;

namespace {

constexpr const char* kNotSignedIn = "Authentication credentials were not provided.";

}  // namespace

// A created message's text gets the previews of its links, as the service adds them.
json::object Messaging::withLinkPreviews(json::object content) const {
  const auto* text = content.if_contains("text");
  // Content with no string text, or one that already has "ogp", is returned unchanged, so previews
  // are never computed twice.
  if (!text || !text->is_string() || content.contains("ogp")) return content;
  // Before the double listens its ports are not known yet: previews seeded then have no picture.
  const auto host = service_.apiHosts().front();
  // With an empty base the previews are built with no image link.
  const auto imageBase = host.ends_with(":0") ? std::string() : "https://" + host + std::string(chats::kLinkPreviewImagesPath);
  auto previews = chats::linkPreviews(text->get_string(), imageBase);
  // "ogp" is added only when at least one preview was found.
  if (!previews.empty()) content["ogp"] = std::move(previews);
  return content;
}

// Route registration happens here, once, so each Messaging must be built only once per service.
Messaging::Messaging(DevService& service, const Identity* identity) : service_(service), identity_(identity) {
  addChatRoutes();
  addMessageRoutes();
  addConversationRoutes();
  // Preview pictures are public, like the pages they come from, and the page reads them from its own origin.
  service_.addRoute("GET", std::string(chats::kLinkPreviewImagesPath) + "{name}", [](const Request& request) {
    auto image = chats::linkPreviewImage(request.params.at("name"));
    if (!image) return Reply::detail(404, "Not found.");
    Reply reply;
    reply.body = std::move(*image);
    reply.contentType = "image/svg+xml";
    reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return reply;
  });
}

std::int64_t Messaging::now() const {
  // Whole seconds since the epoch; message times, edit history and seeded times all use this
  // scale.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Handler Messaging::authorized(std::function<Guarded(const std::string& user, const Request& request)> handler) {
  return [this, handler = std::move(handler)](const Request& request) {
    // Unsigned requests get 401 before the lock is taken.
    const auto* user = service_.authorizedUser(request);
    if (!user) return Reply::detail(401, kNotSignedIn);
    Guarded answer;
    {
      std::lock_guard lock(mutex_);
      answer = handler(user->username, request);
    }
    // Pushing after the lock is released keeps pushTo from ever running while mutex_ is held.
    deliver(answer.second);
    return answer.first;
  };
}

void Messaging::deliver(const Deliveries& deliveries) {
  for (const auto& delivery : deliveries) service_.pushTo(delivery.channel, delivery.user, delivery.text);
}

chats::UserCard Messaging::cardOf(const std::string& user) const {
  auto profile = identity_ ? identity_->user(user) : std::nullopt;
  // Without an identity source, or for an unknown user, the card shows the username with an empty
  // avatar.
  if (!profile) return {user, ""};
  std::string fullname = profile->firstName;
  // The space is added only between two non-empty parts: "Ann" with no last name gives "Ann", and
  // an empty first name with "Lee" gives "Lee". If both are empty, the username is shown.
  if (!profile->lastName.empty()) fullname += (fullname.empty() ? "" : " ") + profile->lastName;
  return {fullname.empty() ? user : fullname, profile->avatar};
}

chats::UserCards Messaging::cards() const {
  // One look-up per user and answer: a history names the same few authors thousands of times.
  auto known = std::make_shared<std::map<std::string, chats::UserCard>>();
  return [this, known](const std::string& user) {
    auto found = known->find(user);
    if (found == known->end()) found = known->emplace(user, cardOf(user)).first;
    return found->second;
  };
}

Chat* Messaging::findChat(std::int64_t id) {
  auto found = chats_.find(id);
  return found == chats_.end() ? nullptr : &found->second;
}

Chat* Messaging::findChat(const std::string& idText) {
  try {
    std::size_t used = 0;
    // The whole text must parse, so "7x" finds nothing; stoll throws on "" and on out-of-range
    // text, and the catch returns null.
    auto id = std::stoll(idText, &used);
    return used == idText.size() ? findChat(id) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

Member& Messaging::memberOf(Chat& chat, const std::string& user) {
  // Creates the member entry if it is missing. A member whose serial is still 0 gets the next
  // serial once, so serials follow the order in which users first appear.
  auto& member = chat.members[user];
  if (member.serial == 0) member.serial = nextSerial_++;
  return member;
}

Message& Messaging::appendMessage(Chat& chat, const std::string& author, json::object content, std::int64_t time) {
  Message message;
  // Ids come from one counter shared by all chats, so ids rise across the whole service, not per
  // chat.
  message.id = nextMessageId_++;
  message.chat = chat.id;
  message.author = author;
  message.created = time ? time : now();
  message.content = std::move(content);
  chat.messages.push_back(std::move(message));
  // Whoever writes has read the chat up to their own message.
  auto& writer = memberOf(chat, author);
  writer.lastRead = chat.messages.back().id;
  // The reference points into the chat's message list; it must not be kept across another append
  // to the same chat.
  return chat.messages.back();
}

void Messaging::announce(const Chat& chat, const Message& message, Deliveries& out, bool countersChange) const {
  for (const auto& [user, member] : chat.members) {
    // Only joined members are told, plus the author even if the author is not joined. Each one
    // gets the record rendered from their own point of view.
    if (!member.joined && user != message.author) continue;
    out.push_back({"messages", user, json::serialize(chats::messageRecord(chat, message, user, cards()))});
    // The author's own counts do not change, so the author gets no counters signal.
    if (countersChange && user != message.author) announceCounters(user, out);
  }
}

void Messaging::announceCounters(const std::string& user, Deliveries& out) const {
  // Only a "changed" signal is pushed; clients fetch the numbers themselves.
  out.push_back({"counters", user, json::serialize(json::object{{"counters", "changed"}})});
}

json::object Messaging::countersFor(const std::string& user) const {
  std::int64_t personal = 0;
  std::int64_t publicChats = 0;
  std::int64_t events = 0;
  std::int64_t favorite = 0;
  json::object eachChat;
  for (const auto& [id, chat] : chats_) {
    const auto* member = chat.member(user);
    // Only chats the user has joined count.
    if (!member || !member->joined) continue;
    const auto unread = chat.unreadFor(user);
    json::object entry{{"messages", unread}};
    if (!chat.messages.empty()) entry["last_message"] = chats::messageRecord(chat, chat.messages.back(), user, cards());
    eachChat[std::to_string(id)] = std::move(entry);
    // A muted chat still appears in each_chat with its unread count, but adds nothing to the
    // totals.
    if (member->muted) continue;
    if (chat.isEvent) {
      events += unread;
    } else if (chat.isPublic) {
      publicChats += unread;
    } else {
      personal += unread;
    }
    // Favorite is counted in addition to the category. An unmuted favorite personal chat with 3
    // unread adds 3 to personal, to favorite and to the "chats" total, which itself excludes
    // favorite.
    if (member->favorite) favorite += unread;
  }
  return {{"chats", personal + publicChats + events}, {"chats_personal", personal}, {"chats_public", publicChats},
          {"chats_events", events},                   {"chats_favorite", favorite}, {"each_chat", std::move(eachChat)}};
}

Messaging::Guarded Messaging::counters(const std::string& user) {
  json::object all;
  for (const char* name : {"notifications", "timeline", "events", "events_personal", "events_public", "blogs",
                           "blogs_feed", "blogs_moments", "calls"})
    all[name] = 0;
  // The fixed keys start at 0, and the keys from countersFor overwrite the matching ones.
  for (auto& field : countersFor(user)) all[field.key()] = field.value();
  return {Reply::json(200, all), {}};
}

// Seeding.

std::int64_t Messaging::seedChat(const std::string& user, ChatSeed seed, bool isPublic, bool isEvent) {
  Chat chat;
  chat.id = nextChatId_++;
  chat.name = std::move(seed.name);
  chat.description = std::move(seed.description);
  chat.avatar = std::move(seed.avatar);
  // An empty creator in the seed makes the seeding user the creator.
  chat.creator = seed.creator.empty() ? user : seed.creator;
  chat.isPublic = isPublic;
  chat.isEvent = isEvent;
  chat.created = now();
  if (isEvent) {
    // An event chat without a seeded event id uses its own chat id.
    chat.eventId = seed.eventId ? seed.eventId : chat.id;
    chat.eventType = seed.eventType;
  }
  auto& stored = chats_[chat.id] = std::move(chat);
  // The seeding user is added before the others, so that user gets the lower serial.
  auto& mine = memberOf(stored, user);
  for (const auto& other : seed.others) {
    auto& member = memberOf(stored, other);
    member.participant = true;
    member.joined = true;
  }
  // The seeding user is a participant only in non-public chats. The listed others are always
  // joined participants.
  mine.participant = !isPublic;
  mine.joined = seed.joined;
  mine.favorite = seed.favorite;
  mine.favoriteSince = seed.favorite ? nextSerial_++ : 0;
  mine.muted = seed.muted;
  for (auto& message : seed.messages) {
    // A seed message without content becomes plain text and gets no link previews. Seeded content
    // does get them.
    json::object content = message.content.empty() ? json::object{{"text", message.text}}
                                                   : withLinkPreviews(std::move(message.content));
    // Time 0 in a seed means the current time.
    auto& appended = appendMessage(stored, message.author.empty() ? user : message.author, std::move(content), message.time);
    appended.edited = message.edited;
    appended.reactions = std::move(message.reactions);
  }
  // Seeded messages after the user's own last one are unread, unless the seed says they were read.
  if (seed.read && !stored.messages.empty()) memberOf(stored, user).lastRead = stored.messages.back().id;
  return stored.id;
}

std::int64_t Messaging::seedPersonalChat(const std::string& user, ChatSeed seed) {
  std::lock_guard lock(mutex_);
  return seedChat(user, std::move(seed), false, false);
}

std::int64_t Messaging::seedPublicChat(const std::string& user, ChatSeed seed) {
  std::lock_guard lock(mutex_);
  return seedChat(user, std::move(seed), true, false);
}

std::int64_t Messaging::seedEventChat(const std::string& user, ChatSeed seed) {
  std::lock_guard lock(mutex_);
  return seedChat(user, std::move(seed), false, true);
}

// An unknown chat is ignored. Unlike the lastRead route, this sets the read mark directly, so it
// can move it backwards.
void Messaging::setMembership(std::int64_t chatId, const std::string& user, ChatMembership membership) {
  std::lock_guard lock(mutex_);
  auto* chat = findChat(chatId);
  if (!chat) return;
  auto& member = memberOf(*chat, user);
  member.participant = membership.participant;
  member.joined = membership.joined;
  // favoriteSince takes a new serial only when a member becomes a favorite, not when a favorite is
  // set again.
  if (membership.favorite && !member.favorite) member.favoriteSince = nextSerial_++;
  member.favorite = membership.favorite;
  member.muted = membership.muted;
  member.lastRead = membership.lastRead;
}

std::optional<ChatMembership> Messaging::membership(std::int64_t chatId, const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto found = chats_.find(chatId);
  // Gives nullopt both for an unknown chat and for a user who was never a member.
  if (found == chats_.end()) return std::nullopt;
  const auto* member = found->second.member(user);
  if (!member) return std::nullopt;
  return ChatMembership{member->participant, member->joined, member->favorite, member->muted, member->lastRead};
}

std::int64_t Messaging::postMessage(std::int64_t chatId, const std::string& author, json::object content) {
  Deliveries deliveries;
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    auto* chat = findChat(chatId);
    // Returns 0 when the chat does not exist.
    if (!chat) return 0;
    const auto& message = appendMessage(*chat, author, withLinkPreviews(std::move(content)), 0);
    id = message.id;
    announce(*chat, message, deliveries, true);
  }
  deliver(deliveries);
  return id;
}

void Messaging::seedHistory(std::int64_t chatId, const std::vector<std::string>& authors, int count) {
  static const char* const kPhrases[] = {
      "Good morning, everyone!",
      "Has anyone seen the notes from yesterday's meeting?",
      "I pushed the new draft, have a look when you can.",
      "Sounds good to me.",
      "Let's talk about it after lunch. I think the second option is simpler, but the first one scales "
      "better if the group keeps growing the way it did this spring.",
      "Thanks!",
      "Here is the link: https://tessary.example/notes/weekly",
      "Can we move the call to 4 pm?",
  };
  std::lock_guard lock(mutex_);
  auto* chat = findChat(chatId);
  // An empty author list adds nothing, which also keeps the modulo below from dividing by zero.
  if (!chat || authors.empty()) return;
  // Messages are 37 seconds apart and end shortly before now. For 100 messages, the first is at
  // now-3700 and the last at now-37.
  const std::int64_t start = now() - static_cast<std::int64_t>(count) * 37;
  chat->messages.reserve(chat->messages.size() + static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto& author = authors[static_cast<std::size_t>(i) % authors.size()];
    std::string text = kPhrases[i % std::size(kPhrases)];
    // Every tenth message gets its 1-based number appended: i = 10 gives "(11)". This keeps
    // repeated phrases apart.
    if (i % 10 == 0) text += " (" + std::to_string(i + 1) + ")";
    appendMessage(*chat, author, json::object{{"text", std::move(text)}}, start + static_cast<std::int64_t>(i) * 37);
  }
}

void Messaging::shapeChat(std::int64_t chatId, std::function<void(json::object&)> shape) {
  std::lock_guard lock(mutex_);
  // An unknown chat is ignored.
  if (auto* chat = findChat(chatId)) chat->shape = std::move(shape);
}

bool Messaging::chatExists(std::int64_t chatId) const {
  std::lock_guard lock(mutex_);
  return chats_.contains(chatId);
}

std::size_t Messaging::messageCount(std::int64_t chatId) const {
  std::lock_guard lock(mutex_);
  auto found = chats_.find(chatId);
  return found == chats_.end() ? 0 : found->second.messages.size();
}

std::vector<std::string> Messaging::tagsOf(std::int64_t messageId) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, chat] : chats_) {
    for (const auto& message : chat.messages) {
      // Scans every chat; an unknown id gives an empty list.
      if (message.id == messageId) return message.tags;
    }
  }
  return {};
}

std::int64_t Messaging::longChatId() const {
  std::lock_guard lock(mutex_);
  return longChatId_;
}

void Messaging::seedDemo(int longChatMessages) {
  const std::string alice = "alice";
  const std::string bob = "bob";
  const std::string carol = "carol";
  // One timestamp keeps the seeded messages' relative ages fixed.
  const auto t = now();
  // Chat 1 is the service's own public chat, which nobody may delete.
  seedPublicChat(alice, {.name = "General",
                                        .description = "Everyone's chat",
                                        .others = {bob, carol},
                                        .messages = {{bob, "Welcome to tessary!", t - 86400},
                                                     {carol, "Hi all, glad to be here.", t - 7200}}});
  // A saved-messages chat for each of the three demo users, seeded as read.
  seedPersonalChat(alice, {.name = kSavedMessages, .read = true});
  seedPersonalChat(bob, {.name = kSavedMessages, .read = true});
  seedPersonalChat(carol, {.name = kSavedMessages, .read = true});
  seedPersonalChat(alice, {.name = "Alice & Bob",
                           .others = {bob},
                           .favorite = true,
                           .messages = {{alice, "Are we still on for Friday?", t - 5400},
                                        {bob, "Yes! 7 pm at the usual place.", t - 3600},
                                        {bob, "I'll bring the tickets.", t - 3500}}});
  seedPersonalChat(alice, {.name = "Alice & Carol",
                           .others = {carol},
                           .messages = {{carol, "Could you review my slides?", t - 172800}},
                           .read = true});
  seedPersonalChat(bob, {.name = "Bob & Carol", .others = {carol}});
  seedPublicChat(bob, {.name = "Announcements",
                       .description = "News about the service",
                       .others = {alice},
                       .messages = {{bob, "Version 2.2 is out.", t - 600}}});
  seedPublicChat(carol, {.name = "Book club", .description = "What we read this month"});
  seedEventChat(alice, {.name = "Spring meetup",
                        .description = "Chat of the spring meetup",
                        .others = {bob, carol},
                        .eventType = "future",
                        .messages = {{carol, "Who brings the projector?", t - 900}}});
  auto longChat = seedPublicChat(alice, {.name = "Long talk",
                                         .description = "A chat with a long history",
                                         .others = {bob, carol},
                                         .read = true});
  seedHistory(longChat, {alice, bob, carol}, longChatMessages);
  std::lock_guard lock(mutex_);
  // The long chat's id is recorded so it can be found again through longChatId and kept in saved
  // state.
  longChatId_ = longChat;
  // The long chat reads as read up to its last 25 messages.
  auto* chat = findChat(longChat);
  // Sets the read mark on the 26th message from the end, leaving the last 25 unread. With 1000
  // messages, index 974 is marked, and indexes 975 to 999 stay unread.
  if (chat && chat->messages.size() > 25) chat->members[alice].lastRead = chat->messages[chat->messages.size() - 26].id;
}

json::value Messaging::saved() const {
  std::lock_guard lock(mutex_);
  json::array chats;
  for (const auto& [id, chat] : chats_) chats.push_back(chats::savedChat(chat));
  // The id and serial counters are saved too, so new ids after a reload continue past the loaded
  // ones.
  return json::object{{"chats", std::move(chats)},        {"next_chat_id", nextChatId_},
                      {"next_message_id", nextMessageId_}, {"next_serial", nextSerial_},
                      {"long_chat_id", longChatId_}};
}

std::function<void()> Messaging::readSaved(const json::value& saved) {
  // Malformed input throws here or in the lines below, before any live state is touched.
  const auto& fields = saved.as_object();
  std::map<std::int64_t, Chat> chats;
  for (const auto& entry : fields.at("chats").as_array()) {
    auto chat = chats::chatFromSaved(entry);
    auto id = chat.id;
    chats[id] = std::move(chat);
  }
  auto next = [&](const char* name) { return fields.at(name).to_number<std::int64_t>(); };
  auto nextChatId = next("next_chat_id");
  auto nextMessageId = next("next_message_id");
  auto nextSerial = next("next_serial");
  auto longChatId = next("long_chat_id");
  // The closure must run while this Messaging still exists. It replaces the chats and counters
  // under the lock in one step.
  return [=, this, chats = std::move(chats)]() mutable {
    std::lock_guard lock(mutex_);
    chats_ = std::move(chats);
    nextChatId_ = nextChatId;
    nextMessageId_ = nextMessageId;
    nextSerial_ = nextSerial;
    longChatId_ = longChatId;
  };
}

}  // namespace devservice
