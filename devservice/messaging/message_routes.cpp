// The double's message endpoints and the reaction catalogue.
#include <algorithm>
#include <cctype>

#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;
using chats::Chat;
using chats::Message;

namespace {

// Registers the message endpoints under one path prefix, each wrapped by authorized, so a handler
// runs under the messaging lock with the signed-in user's name and returns a reply together with
// the pushes to send. Handlers find the chat from the "chat_id" path parameter through findChat or
// visibleMessage. The tag routes carry no chat id and use messageById, which searches every chat.
// A chat or message the user cannot see answers the same 404 as one that does not exist. Handlers
// that change a chat edit the stored Chat or Message in place and collect pushes with announce;
// authorized sends them after releasing the lock.
constexpr const char* kMessages = "/api-general/messages/v1/";
constexpr const char* kNotFound = "Not found.";
constexpr const char* kForbidden = "You do not have permission to perform this action.";
constexpr const char* kTagAssigned = "This tag has already been assigned";

// Works byte by byte. The cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only JSON integers count. A double such as 5.0, a string, null or a missing field gives nullopt,
// and so does an unsigned value above INT64_MAX such as 18446744073709551615. Callers answer
// nullopt with a "required" error.
std::optional<std::int64_t> wholeNumber(const json::value* value) {
  if (!value) return std::nullopt;
  if (value->is_int64()) return value->get_int64();
  if (value->is_uint64() && value->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(value->get_uint64());
  }
  return std::nullopt;
}

// Gives null when the body is not an object (for example an array) and when the field is absent,
// so callers need only one check.
const json::value* bodyField(const json::value& body, const char* name) {
  const auto* fields = body.if_object();
  return fields ? fields->if_contains(name) : nullptr;
}

// The error body is keyed by the field name, e.g. {"content": ["This field is required."]}. It is
// used for a missing field and for one of the wrong type alike.
Reply required(const char* name) { return Reply::json(400, {{name, json::array{"This field is required."}}}); }

// A bare 204 with no body, for deletions.
Reply noContent() {
  Reply reply;
  reply.status = 204;
  return reply;
}

}  // namespace

void Messaging::addMessageRoutes() {
  const std::string base = kMessages;
  // Binds a member-function pointer into the authorized wrapper, so each handler below is called
  // with the lock held and its deliveries are sent afterwards.
  auto add = [this](const char* method, const std::string& path, auto member) {
    service_.addRoute(method, path, authorized([this, member](const std::string& user, const Request& request) {
                        return (this->*member)(user, request);
                      }));
  };
  add("GET", base + "{chat_id}/all/", &Messaging::history);
  add("PATCH", base + "{chat_id}/last-read/", &Messaging::lastRead);
  add("POST", base + "message/{chat_id}/create/", &Messaging::createMessage);
  add("GET", base + "{chat_id}/message/{message_id}/", &Messaging::messageAnswer);
  add("PATCH", base + "{chat_id}/message/{message_id}/update/", &Messaging::updateMessage);
  add("DELETE", base + "{chat_id}/message/{message_id}/delete/", &Messaging::deleteMessage);
  add("GET", base + "{chat_id}/message/{message_id}/history/", &Messaging::editHistory);
  add("POST", base + "{chat_id}/message/{message_id}/history/add/", &Messaging::addEditHistory);
  add("POST", base + "{chat_id}/message/{message_id}/reaction/add/", &Messaging::addReaction);
  // The parameters are matched by name, so placing the chat id before "reaction" here still feeds
  // visibleMessage correctly.
  add("DELETE", base + "message/{chat_id}/reaction/{message_id}/delete/", &Messaging::removeReaction);
  add("GET", base + "chat/{chat_id}/search/", &Messaging::searchMessages);
  // The tag routes name no chat; messageById finds the chat that holds the message.
  add("GET", base + "message/{message_id}/tag/{tag}/add/", &Messaging::addTag);
  add("DELETE", base + "message/{message_id}/tag/{tag}/remove/", &Messaging::removeTag);
  add("GET", base + "message/{message_id}/tags/all/", &Messaging::tags);
  // The catalogue is the same for every user; it needs only a signed-in caller and pushes nothing.
  service_.addRoute("GET", "/api-general/reactions/v1/get/all/", authorized([](const std::string&, const Request&) {
                      json::array list;
                      for (const auto& reaction : chats::reactionCatalogue()) {
                        list.push_back(json::object{{"reaction_id", reaction.id},
                                                    {"reaction_name", reaction.name},
                                                    {"reaction_data", json::object{{"emoji", reaction.emoji}}}});
                      }
                      return Guarded{Reply::json(200, list), {}};
                    }));
}

// Fills refusal with a 404 in three cases: the chat is missing, the chat is hidden from the user,
// or the message id is not in that chat. The chat pointer is still returned when only the message
// is missing. The whole id must parse: "12abc" stops after 2 of its 5 characters, so no lookup is
// made. Out-of-range text makes stoll throw, which the catch turns into the same 404.
std::pair<Chat*, Message*> Messaging::visibleMessage(const std::string& user, const std::string& chatId,
                                                     const std::string& messageId, std::optional<Reply>& refusal) {
  auto* chat = findChat(chatId);
  if (!chat || !chat->visibleTo(user)) {
    refusal = Reply::detail(404, kNotFound);
    return {nullptr, nullptr};
  }
  Message* message = nullptr;
  try {
    std::size_t used = 0;
    auto id = std::stoll(messageId, &used);
    if (used == messageId.size()) message = chat->findMessage(id);
  } catch (const std::exception&) {
  }
  if (!message) refusal = Reply::detail(404, kNotFound);
  return {chat, message};
}

// Tries the chats in map order and takes the first visible one that holds the id. Each failed chat
// leaves a 404 in refusal, so a hit must clear it before returning.
std::pair<Chat*, Message*> Messaging::messageById(const std::string& user, const std::string& messageId,
                                                  std::optional<Reply>& refusal) {
  for (auto& [id, chat] : chats_) {
    auto found = visibleMessage(user, std::to_string(id), messageId, refusal);
    if (found.second) {
      refusal.reset();
      return found;
    }
  }
  refusal = Reply::detail(404, kNotFound);
  return {nullptr, nullptr};
}

// Lists every stored message, deleted ones included, as messageRecord renders them for this user.
// One cards() cache serves the whole list, so each author is looked up once.
Messaging::Guarded Messaging::history(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  json::array data;
  data.reserve(chat->messages.size());
  const auto userCards = cards();
  for (const auto& message : chat->messages) data.push_back(chats::messageRecord(*chat, message, user, userCards));
  return {Reply::json(200, {{"data", std::move(data)}, {"unread", chat->unreadFor(user)}}), {}};
}

Messaging::Guarded Messaging::lastRead(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  // A missing or non-integer value is refused before the member entry is touched, so a bad request
  // creates no membership.
  auto id = wholeNumber(bodyField(request.json(), "last_message_read"));
  if (!id) return {required("last_message_read"), {}};
  auto& member = memberOf(*chat, user);
  const auto before = member.lastRead;
  // The read mark only moves forward. With lastRead 40, a request for 35 keeps 40, and the reply
  // reports 40. The id is not checked against existing messages.
  member.lastRead = std::max(member.lastRead, *id);
  Deliveries deliveries;
  // The counters signal goes to the reader even when the mark did not move.
  announceCounters(user, deliveries);
  // The chat's last message now has another reader: its record goes out again, so the author
  // sees the receipt in place.
  if (member.lastRead != before && !chat->messages.empty() && chat->messages.back().id <= member.lastRead) {
    announce(*chat, chat->messages.back(), deliveries, false);
  }
  return {Reply::json(200, {{"last_message_read", member.lastRead}}), std::move(deliveries)};
}

Messaging::Guarded Messaging::createMessage(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  // Seeing a chat is not enough to write in it: the user must have joined it.
  if (!chat->joinedBy(user)) return {Reply::detail(403, kForbidden), {}};
  const auto body = request.json();
  const auto* content = bodyField(body, "content");
  if (!content || !content->is_object()) return {required("content"), {}};
  const auto* text = content->get_object().if_contains("text");
  // Only a string text is length-checked. Content with no text, or with a non-string text, is
  // accepted as it is.
  if (text && text->is_string() && text->get_string().size() > kMaxMessageText) {
    return {Reply::detail(400, kMessageTooLong), {}};
  }
  // Time 0 makes appendMessage stamp the current time. It also moves the author's read mark to the
  // new message.
  const auto& message = appendMessage(*chat, user, withLinkPreviews(content->get_object()), 0);
  Deliveries deliveries;
  // true: a new message changes other members' unread counts, so each of them also gets a counters
  // signal.
  announce(*chat, message, deliveries, true);
  return {Reply::json(201, chats::messageRecord(*chat, message, user, cards())), std::move(deliveries)};
}

Messaging::Guarded Messaging::messageAnswer(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  return {Reply::json(200, chats::messageRecord(*chat, *message, user, cards())), {}};
}

namespace {

// The content without what an upload fills in when it ends: each item that was still uploading
// loses its link, state and poster, so two contents that differ only there compare equal.
json::object withoutUploadResults(json::object content, const json::object& before) {
  // Items are matched by position. Only an item whose old status is exactly "uploading" is
  // stripped. Items beyond the shorter array are left alone, so a removed or added item still
  // makes the two contents differ.
  auto* media = content.if_contains("media");
  const auto* old = before.if_contains("media");
  if (!media || !media->is_array() || !old || !old->is_array()) return content;
  auto& items = media->get_array();
  const auto& oldItems = old->get_array();
  for (std::size_t i = 0; i < items.size() && i < oldItems.size(); ++i) {
    const auto* oldItem = oldItems[i].if_object();
    const auto* state = oldItem ? oldItem->if_contains("status") : nullptr;
    if (!state || *state != "uploading" || !items[i].is_object()) continue;
    // Example: old item a is "uploading", and the new a has status "upload", a url and a poster.
    // Both copies of a end up without these three fields and compare equal.
    for (const char* field : {"url", "status", "poster"}) items[i].get_object().erase(field);
  }
  return content;
}

}  // namespace

// An upload finishing PATCHes its link into the message; the author has not edited anything, so
// the message is not marked edited (a picture just sent would show "Edited").
bool onlyFinishesUploads(const json::object& before, const json::object& after) {
  // Both sides are stripped against the stored content, so the stored copy loses the same fields
  // as the incoming one.
  return withoutUploadResults(after, before) == withoutUploadResults(before, before);
}

Messaging::Guarded Messaging::updateMessage(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  // Only the author may edit, and a deleted message cannot be edited.
  if (message->author != user || message->deleted) return {Reply::detail(403, kForbidden), {}};
  const auto body = request.json();
  const auto* content = bodyField(body, "content");
  if (!content || !content->is_object()) return {required("content"), {}};
  // The flag is only ever set here, never cleared: a real edit after an upload finishes still
  // marks the message edited.
  if (!onlyFinishesUploads(message->content, content->get_object())) message->edited = true;
  // The content is replaced as sent. withLinkPreviews is not applied, so previews are kept or
  // dropped exactly as the client sends them.
  message->content = content->get_object();
  Deliveries deliveries;
  announce(*chat, *message, deliveries, false);
  return {Reply::json(200, chats::messageRecord(*chat, *message, user, cards())), std::move(deliveries)};
}

Messaging::Guarded Messaging::deleteMessage(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  // The author or the chat's creator may delete.
  if (message->author != user && chat->creator != user) return {Reply::detail(403, kForbidden), {}};
  // The message stays in the list with empty content and the deleted flag, so ids and positions do
  // not shift. It is announced with counters because unread counts may change.
  message->deleted = true;
  message->content = json::object();
  Deliveries deliveries;
  announce(*chat, *message, deliveries, true);
  return {noContent(), std::move(deliveries)};
}

// Any user who can see the message may read its edit history.
Messaging::Guarded Messaging::editHistory(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  json::array list;
  for (const auto& entry : message->history) {
    list.push_back(json::object{{"change_datetime", entry.changeDatetime}, {"previous_content", entry.previousContent}});
  }
  return {Reply::json(200, list), {}};
}

Messaging::Guarded Messaging::addEditHistory(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  if (message->author != user) return {Reply::detail(403, kForbidden), {}};
  const auto body = request.json();
  const auto* previous = bodyField(body, "previous_content");
  if (!previous || !previous->is_object()) return {required("previous_content"), {}};
  // The entry is stamped with the server time. Its previous content is taken from the client.
  message->history.push_back({now(), previous->get_object()});
  return {Reply::json(201, {{"change_datetime", message->history.back().changeDatetime},
                            {"previous_content", message->history.back().previousContent}}),
          {}};
}

Messaging::Guarded Messaging::addReaction(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  auto id = wholeNumber(bodyField(request.json(), "reaction"));
  if (!id) return {required("reaction"), {}};
  if (!chats::findReaction(*id)) return {Reply::json(400, {{"reaction", json::array{"No such reaction."}}}), {}};
  auto& given = message->reactions;
  // Each user holds at most one reaction per message. A second reaction replaces the first: a user
  // who had 3 and posts 5 keeps a single entry, now 5.
  auto mine = std::find_if(given.begin(), given.end(), [&](const auto& entry) { return entry.first == user; });
  if (mine != given.end()) {
    mine->second = *id;
  } else {
    given.emplace_back(user, *id);
  }
  Deliveries deliveries;
  announce(*chat, *message, deliveries, false);
  return {Reply::json(200, {{"reactions", chats::reactionSummary(*message, user)}}), std::move(deliveries)};
}

Messaging::Guarded Messaging::removeReaction(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = visibleMessage(user, request.params.at("chat_id"), request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  auto& given = message->reactions;
  // Removing when the user has no reaction still answers 200 and announces the unchanged message.
  given.erase(std::remove_if(given.begin(), given.end(), [&](const auto& entry) { return entry.first == user; }),
              given.end());
  Deliveries deliveries;
  announce(*chat, *message, deliveries, false);
  return {Reply::json(200, {{"reactions", chats::reactionSummary(*message, user)}}), std::move(deliveries)};
}

Messaging::Guarded Messaging::searchMessages(const std::string& user, const Request& request) {
  auto* chat = findChat(request.params.at("chat_id"));
  if (!chat || !chat->visibleTo(user)) return {Reply::detail(404, kNotFound), {}};
  auto term = request.query.find("search_term");
  // An empty term is refused like a missing one.
  if (term == request.query.end() || term->second.empty()) return {required("search_term"), {}};
  auto oldest = request.query.find("oldest_first");
  // Only the exact value "1" selects oldest first; any other value keeps the default order.
  const bool oldestFirst = oldest != request.query.end() && oldest->second == "1";
  const auto wanted = lower(term->second);
  json::array data;
  for (const auto& message : chat->messages) {
    if (message.deleted) continue;
    const auto* text = message.content.if_contains("text");
    // A case-insensitive substring match on the text, so "Look" finds "looked". Deleted messages
    // and messages without a string text never match.
    if (!text || !text->is_string() || lower(std::string(text->get_string())).find(wanted) == std::string::npos) continue;
    data.push_back(chats::messageRecord(*chat, message, user, cards()));
  }
  // Messages are stored oldest first, so reversing gives the default newest-first order.
  if (!oldestFirst) std::reverse(data.begin(), data.end());
  return {Reply::json(200, {{"data", std::move(data)}}), {}};
}

Messaging::Guarded Messaging::addTag(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = messageById(user, request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  const auto& tag = request.params.at("tag");
  // Tags belong to the message, not to the user: a second user adding the same tag also gets the
  // 400.
  if (std::find(message->tags.begin(), message->tags.end(), tag) != message->tags.end()) {
    return {Reply::detail(400, kTagAssigned), {}};
  }
  message->tags.push_back(tag);
  return {Reply::json(200, {{"tag_name", tag}}), {}};
}

Messaging::Guarded Messaging::removeTag(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = messageById(user, request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  auto& tags = message->tags;
  // Removes the first matching tag; an unknown tag answers 404.
  auto found = std::find(tags.begin(), tags.end(), request.params.at("tag"));
  if (found == tags.end()) return {Reply::detail(404, kNotFound), {}};
  tags.erase(found);
  return {noContent(), {}};
}

Messaging::Guarded Messaging::tags(const std::string& user, const Request& request) {
  std::optional<Reply> refusal;
  auto [chat, message] = messageById(user, request.params.at("message_id"), refusal);
  if (refusal) return {*refusal, {}};
  json::array list;
  for (const auto& tag : message->tags) list.push_back(json::object{{"tag_name", tag}});
  return {Reply::json(200, list), {}};
}

}  // namespace devservice
