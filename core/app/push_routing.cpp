/*
 * Turns a tapped notification's data and action id into a PushRoute, and runs the push hook that
 * acts on it. A link goes to PushLink to be shown at once, and a chat id starts a detached
 * mark-read request. routePushNotification parses text data, reads notificationType and hands off
 * to route, which builds each address from payload fields. init only logs, once per instance, that
 * no bridge exists, and the destructor cancels the signal given to pending mark-read requests.
 */
#include "core/app/push_routing.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"

namespace app {

namespace json = boost::json;

namespace {

const api::Op markChatAsRead{api::Get, "/chats/v1/chat/{chat_id}/mark-as-read/"};

// A payload field as the text that goes into an address: texts as they are, numbers in decimal.
std::optional<std::string> field(const json::object& data, std::string_view name) {
  const auto* value = data.if_contains(name);
  if (!value) return std::nullopt;
  if (value->is_string()) return std::string(value->get_string());
  // Integers are serialised in decimal, so a chat_id of 12 becomes "12".
  if (value->is_int64() || value->is_uint64()) return json::serialize(*value);
  // Any other JSON kind, such as a double or a boolean, yields nothing, so a route that needs the
  // field leads nowhere.
  return std::nullopt;
}

PushRoute linkTo(std::initializer_list<std::optional<std::string>> parts) {
  std::string link;
  for (const auto& part : parts) {
    // One missing part voids the whole link: {text("/chats/chat/"), nullopt} gives an empty
    // PushRoute rather than "/chats/chat/".
    if (!part) return {};
    link += *part;
  }
  return {link, std::nullopt};
}

std::optional<std::string> text(const char* literal) { return std::string(literal); }

// Lets one route serve both a tap on the notification itself and one named action.
bool noneOr(std::string_view action, std::string_view accepted) { return action.empty() || action == accepted; }

PushRoute route(const json::object& data, std::string_view type, std::string_view action) {
  auto get = [&data](std::string_view name) { return field(data, name); };
  if (type == "new_message") {
    if (action.empty()) return linkTo({text("/chats/chat/"), get("chat_id")});
    if (action == "new_chat_message_go_to_message")
      return linkTo({text("/chats/chat/"), get("chat_id"), text("#"), get("message_id")});
    // The mark-read action leads to no screen, only to the chat id; a missing chat_id leaves both
    // fields unset.
    if (action == "new_chat_message_mark_as_read") return {std::nullopt, get("chat_id")};
    // An unknown action of a known type leads nowhere, as does an unknown type at the end.
    return {};
  }
  if (type == "new_comment") {
    if (action.empty()) return linkTo({text("/blogs/blog/"), get("blog_id"), text("/post/"), get("post_id")});
    if (action == "new_post_comment_go_to_comment")
      return linkTo({text("/blogs/blog/"), get("blog_id"), text("/post/"), get("post_id"), text("#"), get("comment_id")});
    return {};
  }
  if (type == "new_invite_blog") {
    if (action.empty()) return linkTo({text("/timeline")});
    if (action == "blog_invite_accept") return linkTo({text("/blogs/blog/"), get("blog_id")});
    return {};
  }
  if (type == "new_invite_event") {
    if (noneOr(action, "event_invite_accept")) return linkTo({text("/events/event/"), get("event_id")});
    return {};
  }
  if (type == "new_invite_chat") {
    if (action.empty()) return linkTo({text("/timeline")});
    if (action == "chat_invite_accept") return linkTo({text("/chats/chat/"), get("chat_id")});
    return {};
  }
  if (type == "incomming_call") {
    // For example, sender "bob" gives "/calls/call?from=bob".
    if (noneOr(action, "incoming_call_accept")) return linkTo({text("/calls/call?from="), get("sender")});
    return {};
  }
  if (type == "missed_call") {
    if (action.empty()) return linkTo({text("/calls")});
    if (action == "missed_call_call_back") return linkTo({text("/calls/call?to="), get("username")});
    return {};
  }
  if (type == "event_will_begin") {
    if (noneOr(action, "event_will_begin_go_to_event")) return linkTo({text("/events/event/"), get("event_id")});
    return {};
  }
  if (type == "event_started") {
    if (noneOr(action, "go_to_event")) return linkTo({text("/events/event/"), get("event_id")});
    return {};
  }
  return {};
}

asio::awaitable<void> markRead(std::string chatId, base::Signal* signal) {
  json::object args{{"chat_id", std::move(chatId)}};
  try {
    // The signal lets the hook's destructor cancel a request that is still running; only
    // RequestError is caught, and it is logged.
    co_await markChatAsRead.call(std::move(args), signal);
  } catch (const api::RequestError& error) {
    logging::debugLog(json::string(error.what()), "Push: marking the chat read failed");
  }
}

}  // namespace

PushRoute routePushNotification(const json::value& additionalData, std::string_view actionId) {
  json::value parsed;
  const json::value* data = &additionalData;
  // Text data is parsed into the local parsed and data is pointed at it, so parsed must outlive
  // the call to route.
  if (additionalData.is_string()) {
    boost::system::error_code error;
    parsed = json::parse(additionalData.get_string(), error);
    if (error) {
      logging::debugLog(additionalData, "Error during parsing push_event_data");
      return {};
    }
    data = &parsed;
  }
  // A value that is not an object, such as text that parses to an array, leads nowhere, and so
  // does an object without notificationType.
  if (!data->is_object()) return {};
  const auto type = field(data->get_object(), "notificationType");
  if (!type) return {};
  return route(data->get_object(), *type, actionId);
}

PushNotifications::PushNotifications(const base::Settings& settings, PushLink& pushLink,
                                     asio::any_io_executor executor)
    : settings_(settings), pushLink_(pushLink), executor_(std::move(executor)) {}

PushNotifications::~PushNotifications() { signal_.cancel(); }

void PushNotifications::init() {
  // Only the first call logs. Each sign-in builds a new hook, so the failure is logged once per
  // sign-in.
  if (initTried_) return;
  initTried_ = true;
  // The application id would go to the native bridge, with the permission request; without the
  // bridge neither can be made.
  json::object detail{{"app_id_length", settings_.pushAppId.size()}, {"reason", "no push bridge on this platform"}};
  logging::debugLog(detail, "Error during OneSignal initialization");
}

void PushNotifications::notificationTapped(const json::value& additionalData, std::string_view actionId) {
  auto routed = routePushNotification(additionalData, actionId);
  // setPnLink shows the link at once through PushLink's redirect and then clears it.
  if (routed.link) pushLink_.setPnLink(std::move(*routed.link));
  // Runs detached on the executor; the coroutine gets the signal by pointer, and the destructor
  // cancels it.
  if (routed.markReadChatId) asio::co_spawn(executor_, markRead(std::move(*routed.markReadChatId), &signal_), asio::detached);
}

}  // namespace app
