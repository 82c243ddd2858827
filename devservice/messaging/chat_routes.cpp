// The double's chat endpoints.
#include <algorithm>
#include <cctype>

#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;
using chats::Chat;
using chats::Member;

namespace {

constexpr const char* kChats = "/api-general/chats/v1/";
constexpr const char* kNotFound = "Not found.";
constexpr const char* kForbidden = "You do not have permission to perform this action.";

std::string lower(std::string text) {
  // The cast to unsigned char keeps `std::tolower` defined for bytes above 127.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Treats a body that is not an object, a missing field and a JSON null all as absent, so callers
// need only check for nullptr.
const json::value* bodyField(const json::value& body, const char* name) {
  const auto* fields = body.if_object();
  const auto* value = fields ? fields->if_contains(name) : nullptr;
  return value && !value->is_null() ? value : nullptr;
}

Reply done(const char* detail) { return Reply::json(200, {{"detail", detail}}); }

Reply noContent() {
  Reply reply;
  reply.status = 204;
  return reply;
}

}  // namespace

void Messaging::addChatRoutes() {
  const std::string base = kChats;
  // Registers a route that calls a member handler on this instance. The handler receives the user
  // name that `authorized` passes it.
  auto add = [this](const char* method, const std::string& path, auto member) {
    service_.addRoute(method, path, authorized([this, member](const std::string& user, const Request& request) {
                        return (this->*member)(user, request);
                      }));
  };
  // Each kind gets its own route, with the kind copied into the closure. `chatLists` picks its
  // filter from that copy.
  for (const char* kind : {"private", "public", "events", "favorites"}) {
    std::string which = kind;
    service_.addRoute("GET", base + kind + "/", authorized([this, which](const std::string& user, const Request&) {
                        return chatLists(user, which);
                      }));
  }
  add("GET", base + "search/", &Messaging::searchChats);
  add("GET", base + "private/{username}/", &Messaging::chatsWithUser);
  add("GET", base + "chat/{chat_id}/", &Messaging::chatAnswer);
  add("GET", base + "chat/{chat_id}/info/", &Messaging::chatInfo);
  // Each call registers one route that sets or clears a single Member flag through `setFlag`.
  // `base` is captured by reference; that is fine only because `flag` runs before this function
  // returns.
  auto flag = [this, &base](const char* method, const char* action, bool Member::*field, bool value) {
    service_.addRoute(method, base + "chat/{chat_id}/" + action + "/",
                      authorized([this, field, value](const std::string& user, const Request& request) {
                        return setFlag(user, request, field, value);
                      }));
  };
  flag("POST", "join", &Member::joined, true);
  flag("DELETE", "leave", &Member::joined, false);
  flag("GET", "add-to-favorites", &Member::favorite, true);
  flag("DELETE", "remove-from-favorites", &Member::favorite, false);
  flag("GET", "mute", &Member::muted, true);
  flag("DELETE", "unmute", &Member::muted, false);
  service_.addRoute("GET", base + "mark-as-read/",
                    authorized([this](const std::string& user, const Request&) { return markAllRead(user); }));
  add("GET", base + "chat/{chat_id}/mark-as-read/", &Messaging::markRead);
  add("POST", base + "chat/create/", &Messaging::createChat);
  add("PATCH", base + "chat/{chat_id}/update/", &Messaging::updateChat);
  add("DELETE", base + "chat/{chat_id}/delete/", &Messaging::deleteChat);
  add("GET", base + "chat/{chat_id}/participants/", &Messaging::participants);
  add("DELETE", base + "chat/{chat_id}/participant/{username}/delete/", &Messaging::removeParticipant);
  add("GET", base + "chat/{chat_id}/statistics/", &Messaging::statistics);
  service_.addRoute("GET", "/api-general/counters/v1/get/all/",
                    authorized([this](const std::string& user, const Request&) { return counters(user); }));
  // Counts are made from the chats at every read: recalculating only tells the user's counters channel.
  service_.addRoute("GET", "/api-general/counters/v1/sync/",
                    authorized([this](const std::string& user, const Request&) {
                      Deliveries deliveries;
                      announceCounters(user, deliveries);
                      return Guarded{done("ok"), std::move(deliveries)};
                    }));
}

json::array Messaging::chatList(const std::string& user, const std::function<bool(const Chat&)>& wanted) const {
  json::array list;
  for (const auto& [id, chat] : chats_) {
    if (wanted(chat)) list.push_back(chats::chatRecord(chat, user, cards()));
  }
  return list;
}

Messaging::Guarded Messaging::chatLists(const std::string& user, const std::string& kind) {
  // Counts the user as in a chat when they are a participant or have joined. A bare favourite or
  // mute entry does not count.
  auto participant = [&user](const Chat& chat) {
    const auto* member = chat.member(user);
    return member && (member->participant || member->joined);
  };
  // The private list holds non-public, non-event chats the user is in. The public list holds every
  // public non-event chat, whatever the membership. The events list holds event chats that are
  // public or that the user is in.
  if (kind == "private") {
    return {Reply::json(200, chatList(user, [&](const Chat& chat) {
              return !chat.isPublic && !chat.isEvent && participant(chat);
            })),
            {}};
  }
  if (kind == "public") {
    return {Reply::json(200, chatList(user, [](const Chat& chat) { return chat.isPublic && !chat.isEvent; })), {}};
  }
  if (kind == "events") {
    return {Reply::json(200, chatList(user, [&](const Chat& chat) {
              return chat.isEvent && (chat.isPublic || participant(chat));
            })),
            {}};
  }
  // Favourites in the order they were chosen.
  std::vector<std::pair<std::int64_t, const Chat*>> favorites;
  for (const auto& [id, chat] : chats_) {
    const auto* member = chat.member(user);
    // Only favourites the user can still see are listed, so a private chat they have left drops
    // out even if the flag stays set.
    if (member && member->favorite && chat.visibleTo(user)) favorites.emplace_back(member->favoriteSince, &chat);
  }
  // Oldest choice first: favouriteSince 3 sorts before 7. The stable sort keeps `chats_` order
  // between equal stamps.
  std::stable_sort(favorites.begin(), favorites.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json::array list;
  for (const auto& [since, chat] : favorites) list.push_back(chats::chatRecord(*chat, user, cards()));
  return {Reply::json(200, list), {}};
}

Messaging::Guarded Messaging::searchChats(const std::string& user, const Request& request) {
  auto term = request.query.find("search_term");
  // An absent term and an empty term both get the same 400 answer.
  if (term == request.query.end() || term->second.empty()) {
    return {Reply::json(400, {{"search_term", json::array{"This field is required."}}}), {}};
  }
  const auto wanted = lower(term->second);
  json::array data;
  for (const auto& [id, chat] : chats_) {
    if (!chat.visibleTo(user) || chat.isEvent) continue;
    // Case-insensitive substring match on the chat name. Event chats and chats the user cannot see
    // are skipped before this check.
    if (lower(chat.name).find(wanted) == std::string::npos) continue;
    data.push_back(chats::searchRecord(chat, user, cards()));
  }
  return {Reply::json(200, {{"data", std::move(data)}}), {}};
}

Messaging::Guarded Messaging::chatsWithUser(const std::string& user, const Request& request) {
  // Needs the participant flag on both sides; having joined is not enough. A private, non-event
  // chat qualifies only if both users have that flag.
  const auto& other = request.params.at("username");
  return {Reply::json(200, chatList(user, [&](const Chat& chat) {
            const auto* mine = chat.member(user);
            const auto* theirs = chat.member(other);
            return !chat.isPublic && !chat.isEvent && mine && mine->participant && theirs && theirs->participant;
          })),
          {}};
}

Messaging::Guarded Messaging::chatAnswer(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  // A chat that exists but is hidden from the user gets the same 404 as a missing one. The other
  // chat handlers follow the same rule.
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  return {Reply::json(200, chats::chatRecord(*chat, user, cards())), {}};
}

Messaging::Guarded Messaging::chatInfo(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  json::array people;
  for (const auto& [name, member] : chat->members) {
    // Only joined members are listed. Members who are only participants are left out.
    if (member.joined) people.push_back(json::object{{"username", name}});
  }
  return {Reply::json(200, {{"chat_name", chat->name},
                            {"chat_avatar", chat->avatar},
                            {"creator", chat->creator},
                            {"creation_datetime", chat->created},
                            {"users_participants", std::move(people)}}),
          {}};
}

Messaging::Guarded Messaging::setFlag(const std::string& user, const Request& request, bool Member::*flag, bool value) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  auto& member = memberOf(*chat, user);
  // The favourite time is stamped only when the flag turns from false to true. Favouriting a chat
  // that is already a favourite therefore keeps its place in the list.
  if (flag == &Member::favorite && value && !member.favorite) member.favoriteSince = nextSerial_++;
  member.*flag = value;
  // Joining shows the chat as read up to now: the history before the user came is not news to them.
  if (flag == &Member::joined && value && !chat->messages.empty()) member.lastRead = chat->messages.back().id;
  Deliveries deliveries;
  // Each flag change is followed by the user's counters, carried back as deliveries with the
  // reply.
  announceCounters(user, deliveries);
  return {done("ok"), std::move(deliveries)};
}

Messaging::Guarded Messaging::markRead(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  // With no messages, lastRead stays as it was.
  if (!chat->messages.empty()) memberOf(*chat, user).lastRead = chat->messages.back().id;
  Deliveries deliveries;
  announceCounters(user, deliveries);
  return {done("ok"), std::move(deliveries)};
}

Messaging::Guarded Messaging::markAllRead(const std::string& user) {
  for (auto& [id, chat] : chats_) {
    auto found = chat.members.find(user);
    // Only joined chats are marked read. A chat where the user is only a participant keeps its
    // unread messages.
    if (found == chat.members.end() || !found->second.joined || chat.messages.empty()) continue;
    found->second.lastRead = chat.messages.back().id;
  }
  Deliveries deliveries;
  announceCounters(user, deliveries);
  return {done("ok"), std::move(deliveries)};
}

Messaging::Guarded Messaging::createChat(const std::string& user, const Request& request) {
  const auto body = request.json();
  const auto* name = bodyField(body, "chat_name");
  // A missing, non-string or empty name gets a 400 answer before anything is stored.
  if (!name || !name->is_string() || name->get_string().empty()) {
    return {Reply::json(400, {{"chat_name", json::array{"This field is required."}}}), {}};
  }
  ChatSeed seed;
  seed.name = std::string(name->get_string());
  if (const auto* text = bodyField(body, "chat_description"); text && text->is_string()) {
    seed.description = std::string(text->get_string());
  }
  if (const auto* text = bodyField(body, "chat_avatar"); text && text->is_string()) {
    seed.avatar = std::string(text->get_string());
  }
  if (const auto* people = bodyField(body, "participants"); people && people->is_array()) {
    for (const auto& person : people->get_array()) {
      // Non-string entries and the creator's own name are skipped.
      if (!person.is_string() || person.get_string() == user) continue;
      auto username = std::string(person.get_string());
      // A name is accepted if either the identity source or the service's accounts knows it.
      const bool known = (identity_ && identity_->user(username)) || service_.accounts().find(username);
      if (!known) {
        // One unknown name rejects the whole request. No chat is created, because `seedChat` runs
        // only after every name has passed.
        return {Reply::json(400, {{"participants", json::array{"No user named " + username + "."}}}), {}};
      }
      seed.others.push_back(std::move(username));
    }
  }
  const auto* isPublic = bodyField(body, "is_public");
  const bool publicChat = isPublic && isPublic->is_bool() && isPublic->get_bool();
  auto id = seedChat(user, std::move(seed), publicChat, false);
  auto* chat = findChat(id);
  return {Reply::json(201, chats::chatRecord(*chat, user, cards())), {}};
}

Messaging::Guarded Messaging::updateChat(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  // Visibility is checked before ownership. A non-creator who can see the chat gets 403; one who
  // cannot gets 404.
  if (chat->creator != user) return {Reply::detail(403, kForbidden), {}};
  const auto body = request.json();
  // A field that is absent or not a string leaves the stored value as it is. Unlike creation, an
  // empty name is accepted here.
  auto take = [&](const char* name, std::string& into) {
    const auto* value = bodyField(body, name);
    if (value && value->is_string()) into = std::string(value->get_string());
  };
  take("chat_name", chat->name);
  take("chat_description", chat->description);
  take("chat_avatar", chat->avatar);
  return {Reply::json(200, chats::chatRecord(*chat, user, cards())), {}};
}

Messaging::Guarded Messaging::deleteChat(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  // Chat 1 is refused to everyone, its creator included.
  if (chat->creator != user || chat->id == 1) return {Reply::detail(403, kForbidden), {}};
  // The members' open conversations learn of it through the service's own action message.
  auto card = cardOf(user);
  json::object content{{"action", "deleted chat"},
                       {"user", json::object{{"username", user}, {"fullname", card.fullname}, {"avatar", card.avatar}}},
                       {"timestamp", std::to_string(now())}};
  // The action message is appended and announced while the chat still exists, so its members can
  // be reached. The counters of joined members follow, and only after that is the chat erased.
  const auto& notice = appendMessage(*chat, user, std::move(content), 0);
  Deliveries deliveries;
  announce(*chat, notice, deliveries, false);
  for (const auto& [name, member] : chat->members) {
    if (member.joined) announceCounters(name, deliveries);
  }
  chats_.erase(chat->id);
  return {noContent(), std::move(deliveries)};
}

Messaging::Guarded Messaging::participants(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  std::vector<std::pair<std::int64_t, std::string>> order;
  for (const auto& [name, member] : chat->members) {
    // Only joined members are listed, ordered by serial. The serial is also reported as the
    // record's id.
    if (member.joined) order.emplace_back(member.serial, name);
  }
  std::sort(order.begin(), order.end());
  json::array list;
  for (const auto& [serial, name] : order) {
    auto card = cardOf(name);
    list.push_back(json::object{{"id", serial},
                                {"user", name},
                                {"user_data", json::object{{"avatar", card.avatar}, {"fullname", card.fullname}}}});
  }
  return {Reply::json(200, list), {}};
}

Messaging::Guarded Messaging::removeParticipant(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  if (chat->creator != user) return {Reply::detail(403, kForbidden), {}};
  auto found = chat->members.find(request.params.at("username"));
  // Only a joined member can be removed; a participant who never joined gets 404.
  if (found == chat->members.end() || !found->second.joined) return {Reply::detail(404, kNotFound), {}};
  // Clearing both flags takes the chat out of that user's lists. For a private chat it also takes
  // away their visibility.
  found->second.joined = false;
  found->second.participant = false;
  return {noContent(), {}};
}

Messaging::Guarded Messaging::statistics(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  auto members = std::count_if(chat->members.begin(), chat->members.end(),
                               [](const auto& entry) { return entry.second.joined; });
  auto messages = std::count_if(chat->messages.begin(), chat->messages.end(),
                                [](const auto& message) { return !message.deleted; });
  return {Reply::json(200, {{"chat_avatar", chat->avatar},
                            {"chat_messages", messages},
                            {"chat_polls", 0},
                            {"participants", members},
                            {"is_public", chat->isPublic},
                            {"creation_datetime", chat->created}}),
          {}};
}

}  // namespace devservice
