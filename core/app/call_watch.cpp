/*
 * Keeps one realtime channel open for call intents. When a message signals a change, it fetches
 * the intents and pushes the call screen for the first caller. openChannel, channelClosed,
 * channelFailed and reopenLater form a reconnect loop: a failed open or a closed channel waits
 * kCallsReopenDelay on signal_ and then opens again. channelId_ numbers the current channel so
 * that callbacks from a replaced one are ignored. alive_ lets coroutines and callbacks that
 * outlive the watch return without touching it.
 */
#include "core/app/call_watch.hpp"

#include <array>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/parse.hpp>

#include "core/api/request_error.hpp"
#include "core/app/counters_service.hpp"
#include "core/log/debug_log.hpp"

namespace app {

namespace json = boost::json;

// The request callStatus sends whenever the channel reports a change.
const api::Op getCallIntents{api::Get, "/calls/v1/call-intents/"};

namespace {

constexpr const char* kChannel = "call-intent";
constexpr const char* kAuthenticated = "Authentication successful.";
constexpr const char* kTokenInvalid = "Token is invalid or expired.";
constexpr const char* kNothingToReport = "[]";
constexpr std::string_view kCallScreen = "/calls/call";

// Screens an incoming call must not take over: before sign-in, and the call screen itself.
constexpr std::array<std::string_view, 5> kQuietPrefixes{"/splash/", "/login", "/register", "/onboarding",
                                                         "/calls/call/"};

// Prefix match only. "/calls/call/" ends in a slash, so "/calls/call?from=x" is not quiet here;
// callStatus catches that case with its own check.
bool onQuietScreen(std::string_view path) {
  for (auto prefix : kQuietPrefixes) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

CallWatch::CallWatch(Services& services, Navigator& navigator, const std::string& username,
                     asio::any_io_executor executor)
    : services_(services), navigator_(navigator), username_(username), executor_(std::move(executor)) {}

CallWatch::~CallWatch() {
  // Reset first, so any callback or coroutine resuming later finds its weak copy expired.
  alive_.reset();
  // Moving the id on makes close events from the channel being closed here look stale, so they
  // schedule no reopen.
  ++channelId_;
  if (channel_) channel_->close();
  signal_.cancel();
}

void CallWatch::initCallsWebSocket() { asio::co_spawn(executor_, openChannel(), asio::detached); }

asio::awaitable<void> CallWatch::openChannel() {
  // Taken before the first co_await, because the watch may be destroyed while this coroutine is
  // suspended.
  std::weak_ptr<bool> life = alive_;
  std::string name = kChannel;
  std::shared_ptr<realtime::Channel> channel;
  std::string failure;
  try {
    channel = co_await services_.channels.openChannel(std::move(name));
    // A null channel without an exception is still a failure and is retried like one.
    if (!channel) failure = "no access token";
  } catch (const api::RequestError& error) {
    failure = error.what();
  }
  // If the watch went away during the open, the new channel is closed so it does not outlive the
  // watch.
  if (life.expired()) {
    if (channel) channel->close();
    co_return;
  }
  if (!channel) {
    logging::debugLog(json::string(failure), "Failed to initialize WebSocket:");
    // Each failed attempt costs one delay before the next open, through reopenLater.
    co_await reopenLater();
    co_return;
  }
  // One calls channel at a time, whatever opened this one.
  if (channel_) channel_->close();
  // Callbacks capture this id, so anything a later channel replaces can be told apart.
  const auto id = ++channelId_;
  channel->onMessage([this, life](const std::string& text) {
    if (!life.expired()) handleMessage(text);
  });
  channel->onClose([this, life, id](const realtime::CloseEvent&) {
    if (!life.expired()) channelClosed(id);
  });
  channel->onError([this, life, id](const std::string& event) {
    if (!life.expired()) channelFailed(id, event);
  });
  channel_ = std::move(channel);
}

void CallWatch::channelClosed(std::uint64_t id) {
  // A stale id or an already removed channel does nothing, so one closing leads to at most one
  // reopen.
  if (id != channelId_ || !channel_) return;
  logging::debugLog("WebSocket connection closed. Attempting to reconnect...");
  // The channel would reconnect by itself; the watch replaces it instead, so it is stopped here.
  auto closed = std::move(channel_);
  // Moved out and renumbered before close(), so the close event that close() itself raises is
  // ignored.
  ++channelId_;
  closed->close();
  asio::co_spawn(executor_, reopenLater(), asio::detached);
}

void CallWatch::channelFailed(std::uint64_t id, const std::string& event) {
  logging::debugLog(json::string(event), "WebSocket error:");
  // Closing leads to the reopening; a channel already replaced has nothing left to close.
  if (id != channelId_ || !channel_) return;
  // Whether close reports back now or later, only the first channelClosed for this id still finds
  // channel_ and schedules the reopen.
  channel_->close();
  channelClosed(id);
}

asio::awaitable<void> CallWatch::reopenLater() {
  std::weak_ptr<bool> life = alive_;
  // signal_ is the one the destructor cancels; a sleep that did not complete ends the loop.
  const bool waited = co_await services_.clock.sleep(kCallsReopenDelay, &signal_);
  if (!waited || life.expired()) co_return;
  co_await openChannel();
}

void CallWatch::handleMessage(const std::string& text) {
  // The authentication and status notes are not changes; the latter two are only logged.
  if (text == kAuthenticated) return;
  if (text == kNothingToReport || text == kTokenInvalid) {
    logging::debugLog(json::string(text), "initCallsWebSocket()");
    return;
  }
  boost::system::error_code error;
  auto value = json::parse(text, error);
  // Only that something changed matters: the intents are read again.
  if (error || !isTruthy(value)) return;
  callStatusExecute();
}

void CallWatch::callStatusExecute() {
  // On a quiet screen no fetch is made at all.
  if (onQuietScreen(navigator_.currentPath())) return;
  asio::co_spawn(executor_, callStatus(), asio::detached);
}

asio::awaitable<void> CallWatch::callStatus() {
  std::weak_ptr<bool> life = alive_;
  std::optional<api::Answer> answer;
  try {
    // Passing signal_ lets destruction cancel the request.
    answer = co_await getCallIntents(signal_);
  } catch (const api::RequestError& error) {
    // The next note on the channel tries again.
    logging::debugLog(json::string(error.what()), "callStatus()");
  }
  if (!answer || life.expired()) co_return;
  const auto& list = answer->json;
  if (!list.is_array() || list.get_array().empty()) co_return;
  // Only the first intent counts: for [{"from_user":"u1"}] the watch pushes "/calls/call?from=u1".
  const auto& first = list.get_array().front();
  const auto* from = first.is_object() ? first.get_object().if_contains("from_user") : nullptr;
  if (!from || !from->is_string()) co_return;
  const std::string caller(from->get_string());
  // The user's own outgoing call, or a call already on screen (a check that overlapped another).
  if (caller == username_) co_return;
  // A substring check, so a call screen already pushed with a query (which the quiet prefixes
  // miss) also stops a second push.
  if (navigator_.currentPath().find(kCallScreen) != std::string::npos) co_return;
  navigator_.push("/calls/call?from=" + caller);
}

}  // namespace app
