/*
 * Builds the content of a chat action notice from the signed-in user's stored profile fields and
 * the clock, then posts it through createMessage. The three public coroutines differ only in the
 * action text and the log label they hand to postActionMessage. A RequestError from the request is
 * caught there and logged with its status and body. An empty answer ends the coroutine without
 * logging anything.
 */
#include "messaging/action_messages.hpp"

#include <chrono>

#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"
#include "messaging/messages_api.hpp"

namespace messaging {

namespace json = boost::json;

namespace {

// A missing value and a non-string value (a number, say) both give "", so a profile without a
// third name still builds.
std::string storedText(store::LocalStore& store, std::string_view key) {
  auto value = store.getLocalUserData(key);
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

// Whole seconds since the epoch by the wall clock; duration_cast truncates, so 1.9 s reads as 1.
std::int64_t secondsNow(base::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count();
}

json::object createArgs(app::Services& services, const std::string& chatId, const char* action) {
  return {{"chat_id", chatId}, {"content", actionMessageContent(services.store, action, secondsNow(services.clock))}};
}

// chatId is taken by value so the coroutine frame owns it across the co_await; signal must outlive
// the coroutine.
asio::awaitable<void> postActionMessage(app::Services& services, std::string chatId, const char* action,
                                        const char* label, base::Signal& signal) {
  auto args = createArgs(services, chatId, action);
  // Only api::RequestError is caught; any other exception from the call reaches the caller.
  try {
    auto answer = co_await createMessage.call(std::move(args), &signal);
    if (!answer) co_return;
    logging::debugLog(answer->json, label);
  } catch (const api::RequestError& error) {
    // The failure label extends the success one, e.g. "addChatLeaveMessage(): failed".
    logging::debugLog(json::object{{"status", error.status()}, {"body", error.body()}}, std::string(label) + ": failed");
  }
}

}  // namespace

json::object actionMessageContent(store::LocalStore& store, const std::string& action, std::int64_t nowSeconds) {
  // Missing parts still keep their spaces: first "Ann", no third name and last "Lee" give "Ann
  // Lee", and no names at all give two spaces.
  auto fullname = storedText(store, "first_name") + " " + storedText(store, "third_name") + " " +
                  storedText(store, "last_name");
  json::object user{{"username", storedText(store, "username")},
                    {"fullname", std::move(fullname)},
                    {"avatar", storedText(store, "avatar")}};
  // The timestamp goes out as decimal text, so 1700000000 becomes "1700000000" and not a JSON
  // number.
  return {{"user", std::move(user)}, {"action", action}, {"timestamp", std::to_string(nowSeconds)}};
}

asio::awaitable<void> addChatLeaveMessage(app::Services& services, std::string chatId, base::Signal& signal) {
  co_await postActionMessage(services, std::move(chatId), kLeftChat, "addChatLeaveMessage()", signal);
}

asio::awaitable<void> addChatCreationMessage(app::Services& services, std::string chatId, base::Signal& signal) {
  co_await postActionMessage(services, std::move(chatId), kCreatedChat, "addChatCreationMessage()", signal);
}

asio::awaitable<void> addChatJoiningMessage(app::Services& services, std::string chatId, base::Signal& signal) {
  co_await postActionMessage(services, std::move(chatId), kJoinedChat, "addChatJoiningMessage()", signal);
}

}  // namespace messaging
