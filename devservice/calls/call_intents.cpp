/*
 * Serves call intents from an in-memory list guarded by `mutex_`, under four routes. Each handler
 * first resolves the caller through `service_.authorizedUser` and answers 401 when there is none.
 * A change is made under the lock, and so are the lists each party will receive. These lists are
 * sent after the lock is released, on the "call-intent" channel through `service_.pushTo`, with
 * each party getting its whole current list. `addIntent` takes the same path for intents added
 * without a request.
 */
#include "devservice/calls/call_intents.hpp"

#include <algorithm>

#include <boost/json/serialize.hpp>

#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;

namespace {

constexpr const char* kChannel = "call-intent";
constexpr const char* kNotSignedIn = "Authentication credentials were not provided.";
const std::string kBase = "/api-general/calls/v1/";

json::object record(const CallIntent& intent) {
  return {{"to_user", intent.toUser},
          {"from_user", intent.fromUser},
          {"peer_id", intent.peerId},
          {"call_record_name", intent.callRecordName},
          {"is_accepted", intent.accepted}};
}

// The caller and the callee both see an intent.
bool takesPart(const CallIntent& intent, const std::string& user) {
  return intent.fromUser == user || intent.toUser == user;
}

// A text field of the request body; empty when absent or not text.
std::string textField(const json::value& body, std::string_view name) {
  if (!body.is_object()) return {};
  const auto* value = body.get_object().if_contains(name);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

json::array required() { return json::array{"This field is required."}; }

}  // namespace

CallIntents::CallIntents(DevService& service) : service_(service) {
  // `{peer_id}` arrives in `request.params`, where `accept` and `remove` read it.
  service_.addRoute("GET", kBase + "call-intents/", [this](const Request& request) { return list(request); });
  service_.addRoute("POST", kBase + "call-intent/", [this](const Request& request) { return create(request); });
  service_.addRoute("GET", kBase + "call-intent/{peer_id}/accept/",
                    [this](const Request& request) { return accept(request); });
  service_.addRoute("DELETE", kBase + "call-intent/{peer_id}/delete/",
                    [this](const Request& request) { return remove(request); });
}

// Appends without clearing the caller's earlier intent, which `create` does.
void CallIntents::addIntent(CallIntent intent) {
  std::vector<Note> notes;
  {
    std::lock_guard lock(mutex_);
    intents_.push_back(std::move(intent));
    notes = notesFor(intents_.back());
  }
  send(notes);
}

json::array CallIntents::intentsOf(const std::string& user) const {
  std::lock_guard lock(mutex_);
  return listFor(user);
}

json::array CallIntents::listFor(const std::string& user) const {
  json::array list;
  for (const auto& intent : intents_) {
    if (takesPart(intent, user)) list.push_back(record(intent));
  }
  return list;
}

// The caller always gets a note. The callee gets one only when it is someone else, so a call to
// oneself sends one note.
std::vector<CallIntents::Note> CallIntents::notesFor(const CallIntent& intent) const {
  std::vector<Note> notes{{intent.fromUser, json::serialize(listFor(intent.fromUser))}};
  if (intent.toUser != intent.fromUser) notes.push_back({intent.toUser, json::serialize(listFor(intent.toUser))});
  return notes;
}

// Runs outside the lock, after the change is complete.
void CallIntents::send(const std::vector<Note>& notes) {
  for (const auto& note : notes) service_.pushTo(kChannel, note.user, note.text);
}

Reply CallIntents::list(const Request& request) {
  const auto* user = service_.authorizedUser(request);
  if (!user) return Reply::detail(401, kNotSignedIn);
  return Reply::json(200, intentsOf(user->username));
}

Reply CallIntents::create(const Request& request) {
  const auto* user = service_.authorizedUser(request);
  if (!user) return Reply::detail(401, kNotSignedIn);
  const auto body = request.json();
  // The caller comes from the authorization, never from the body. A body that is not an object
  // leaves all three fields empty.
  CallIntent intent{user->username, textField(body, "to_user"), textField(body, "peer_id"),
                    textField(body, "call_record_name")};
  json::object missing;
  if (intent.toUser.empty()) missing["to_user"] = required();
  if (intent.peerId.empty()) missing["peer_id"] = required();
  if (intent.callRecordName.empty()) missing["call_record_name"] = required();
  // For example, a body of {"to_user":"bob"} gets 400 with `peer_id` and `call_record_name`, each
  // ["This field is required."].
  if (!missing.empty()) return Reply::json(400, missing);
  std::vector<Note> notes;
  {
    std::lock_guard lock(mutex_);
    // A caller has one pending call: a new intent replaces an earlier one.
    std::erase_if(intents_, [&](const CallIntent& old) { return old.fromUser == intent.fromUser; });
    intents_.push_back(std::move(intent));
    notes = notesFor(intents_.back());
  }
  send(notes);
  return Reply::json(201, json::object{{"detail", "ok"}});
}

Reply CallIntents::accept(const Request& request) {
  const auto* user = service_.authorizedUser(request);
  if (!user) return Reply::detail(401, kNotSignedIn);
  const auto& peerId = request.params.at("peer_id");
  std::vector<Note> notes;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    // Only the callee may accept, matched by peer id, and the first match wins. Accepting twice
    // just sets the flag again and sends the lists again.
    auto found = std::find_if(intents_.begin(), intents_.end(), [&](const CallIntent& intent) {
      return intent.peerId == peerId && intent.toUser == user->username;
    });
    if (found == intents_.end()) return Reply::detail(404, "Not found.");
    found->accepted = true;
    name = found->callRecordName;
    notes = notesFor(*found);
  }
  send(notes);
  return Reply::json(200, json::object{{"call_record_name", name}});
}

Reply CallIntents::remove(const Request& request) {
  const auto* user = service_.authorizedUser(request);
  if (!user) return Reply::detail(401, kNotSignedIn);
  const auto& peerId = request.params.at("peer_id");
  std::vector<Note> notes;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    // Either party may delete.
    auto found = std::find_if(intents_.begin(), intents_.end(), [&](const CallIntent& intent) {
      return intent.peerId == peerId && takesPart(intent, user->username);
    });
    if (found == intents_.end()) return Reply::detail(404, "Not found.");
    // A copy is taken because the element is erased. Its lists are built after the erase, so both
    // parties receive lists without it.
    const auto gone = *found;
    name = gone.callRecordName;
    intents_.erase(found);
    notes = notesFor(gone);
  }
  send(notes);
  return Reply::json(200, json::object{{"call_record_name", name}});
}

}  // namespace devservice
