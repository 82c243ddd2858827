/*
 * Keeps one open conversation current: getMessages loads the history through historyFrom, and the
 * "messages" channel opened on willEnter feeds handleFrame. Each frame adds or replaces a record,
 * reloads the chat and its participants, or calls the chat-deleted hook. sendLastReadMessage
 * debounces read reports. The asynchronous steps are coroutines handed to hooks_.run; each holds a
 * weak_ptr to alive_ and returns after any await that finds the feed destroyed. The counters
 * shown_ and lastReadCalls_ let a step that resumes late see that a newer showing or call has
 * taken its place.
 */
#include "messaging/message_feed.hpp"

#include <boost/json/parse.hpp>

#include "core/api/answer.hpp"
#include "core/api/request_error.hpp"
#include "core/base/probe.hpp"
#include "core/log/debug_log.hpp"
#include "messaging/action_messages.hpp"
#include "messaging/chats_api.hpp"
#include "messaging/history.hpp"
#include "messaging/messages_api.hpp"

namespace messaging {

namespace json = boost::json;

namespace {

constexpr const char* kChannel = "messages";
// Frames that are plain text rather than records; handleFrame compares against them before trying
// to parse JSON.
constexpr const char* kAuthenticated = "Authentication successful.";
constexpr const char* kTokenInvalid = "Token is invalid or expired.";
constexpr const char* kNothingToReport = "[]";

json::object chatArgs(const std::string& chatId) { return {{"chat_id", chatId}}; }

json::object lastReadArgs(const std::string& chatId, std::int64_t messageId) {
  return {{"chat_id", chatId}, {"last_message_read", messageId}};
}

}  // namespace

MessageFeed::MessageFeed(app::Services& services, std::string chatId, Hooks hooks)
    : services_(services), chatId_(std::move(chatId)), hooks_(std::move(hooks)) {}

MessageFeed::~MessageFeed() {
  // Reset first, so any step resumed by the cancels below finds its life expired and touches no
  // member.
  alive_.reset();
  closeChannel();
  signal_.cancel();
  quiet_.cancel();
  shownSignal_.cancel();
}

void MessageFeed::run(asio::awaitable<void> step) {
  if (hooks_.run) hooks_.run(std::move(step));
}

void MessageFeed::changed() {
  if (hooks_.changed) hooks_.changed();
}

bool MessageFeed::joined() const { return chat_ && chat_->additional_data.is_subscribed; }

void MessageFeed::willEnter() {
  // Shown twice without being left: one channel, not two.
  closeChannel();
  visible_ = true;
  // ++shown_ tags this showing, so a channel that finishes opening after a later willEnter or
  // willLeave is closed and not kept.
  run(initChatsWebSocket(++shown_));
}

void MessageFeed::willLeave() {
  visible_ = false;
  closeChannel();
  // Forgetting the last reported id lets any id count as higher after the next willEnter, even 5
  // after 13 was reported.
  lastSentId_ = 0;
  // Bumping the call number makes a report still waiting for its quiet second drop out when it
  // resumes.
  ++lastReadCalls_;
  quiet_.renew();
  shownSignal_.renew();
}

void MessageFeed::closeChannel() {
  if (channel_) channel_->close();
  channel_.reset();
  listening_ = false;
}

asio::awaitable<void> MessageFeed::initChatsWebSocket(std::uint64_t shown) {
  std::weak_ptr<bool> life = alive_;
  std::string name = kChannel;
  std::shared_ptr<realtime::Channel> channel;
  try {
    channel = co_await services_.channels.openChannel(std::move(name));
  } catch (const api::RequestError& error) {
    logging::debugLog(json::string(error.what()), "initChatsWebSocket(): no channel");
  }
  if (!channel) co_return;
  // Left, or shown again, while the channel was being made: this one is not wanted any more.
  if (life.expired() || !visible_ || shown != shown_) {
    channel->close();
    co_return;
  }
  // The handler keeps `this` only behind `life`, so frames arriving after destruction are ignored.
  channel->onMessage([this, life](const std::string& text) {
    if (!life.expired()) handleFrame(text);
  });
  channel_ = std::move(channel);
}

void MessageFeed::handleFrame(const std::string& text) {
  if (text == kAuthenticated) {
    // Only this answer makes listening() true; until it arrives the token has not been accepted.
    listening_ = true;
    return;
  }
  if (text == kTokenInvalid || text == kNothingToReport) {
    logging::debugLog(json::string(text), "initChatsWebSocket()");
    return;
  }
  boost::system::error_code error;
  // A frame nests as deeply as a history answer does (quotes of quotes).
  auto value = json::parse(text, error, {}, api::answerParseOptions());
  // Text that does not parse, and JSON that is not an object (such as "42" or a list), is dropped
  // without a log.
  if (error || !value.is_object()) return;
  auto message = MessageRecord::fromJson(std::move(value.get_object()));
  if (!message.has_content) return;
  const auto& content = message.content;
  if (content.action == kDeletedChat) {
    // Whichever chat it names: the conversation closes.
    if (hooks_.chatDeleted) hooks_.chatDeleted();
    return;
  }
  // Any action other than a deleted chat reloads the chat and adds no row.
  if (content.action) {
    run(reloadChat());
    return;
  }
  // A content with no text, no media and no quote, such as the emptied content of a deleted
  // message, adds nothing. A quote alone is enough.
  if (!content.hasText() && !content.hasMedia() && !content.quote) return;
  if (message.chat == chatId_) applyMessage(std::move(message));
  // The scroll follows any frame that got this far, even another chat's, whenever the list is at
  // its end.
  if (hooks_.atEnd && hooks_.atEnd()) run(scrollToBottomLater());
}

void MessageFeed::applyMessage(MessageRecord message) {
  // New messages come last: looking from the end finds an edited one soonest.
  for (auto at = messages_.rbegin(); at != messages_.rend(); ++at) {
    if (at->message_id != message.message_id) continue;
    *at = std::move(message);
    changed();
    return;
  }
  messages_.push_back(std::move(message));
  changed();
}

MessageRecord* MessageFeed::findMessage(std::int64_t messageId) {
  for (auto at = messages_.rbegin(); at != messages_.rend(); ++at) {
    if (at->message_id == messageId) return &*at;
  }
  return nullptr;
}

asio::awaitable<void> MessageFeed::scrollToBottomLater() {
  std::weak_ptr<bool> life = alive_;
  bool waited = co_await services_.clock.sleep(kScrollDelay, &shownSignal_);
  if (!waited || life.expired()) co_return;
  // A reader who scrolled away meanwhile keeps his place.
  if (hooks_.atEnd && !hooks_.atEnd()) co_return;
  if (hooks_.scrollToBottom) hooks_.scrollToBottom();
}

asio::awaitable<void> MessageFeed::getMessages() {
  std::weak_ptr<bool> life = alive_;
  // Frames that arrive during the request append to this emptied list and are overwritten when the
  // answer is assigned.
  messages_.clear();
  changed();
  auto args = chatArgs(chatId_);
  // Read straight from the text: a long chat's records cost less that way than its JSON tree.
  base::probe::mark("history-request", chatId_);
  auto answer = co_await getChatMessages.callRaw(std::move(args), &signal_);
  if (life.expired() || !answer) co_return;
  base::probe::mark("history-answer", chatId_);
  logging::debugLog(json::string("messages of chat " + chatId_), "getMessages()");
  // A body that is not JSON throws api::RequestError here, and the list stays empty.
  auto history = historyFrom(answer->status, std::move(answer->body));
  base::probe::mark("history-read", chatId_);
  messages_ = std::move(history.messages);
  unread_ = history.unread;
  changed();
}

asio::awaitable<void> MessageFeed::reloadChat() {
  std::weak_ptr<bool> life = alive_;
  auto args = chatArgs(chatId_);
  auto record = co_await getChat.call(args, &signal_);
  if (life.expired() || !record) co_return;
  // The chat is loaded first and changed() is reported after each part, so the screen may briefly
  // show the new chat record with the old participants.
  chat_ = ChatRecord::fromJson(record->json);
  changed();
  auto people = co_await getChatParticipants.call(std::move(args), &signal_);
  if (life.expired() || !people) co_return;
  participants_ = participantsFrom(people->json);
  changed();
  if (hooks_.chatReloaded) hooks_.chatReloaded();
}

void MessageFeed::sendLastReadMessage(std::int64_t messageId) {
  // Only the latest id is kept: for calls with 10, 11 and 12 inside the quiet second, only 12 is
  // reported.
  pendingId_ = messageId;
  quiet_.renew();
  run(reportLastReadAfterQuiet(++lastReadCalls_));
}

asio::awaitable<void> MessageFeed::reportLastReadAfterQuiet(std::uint64_t call) {
  std::weak_ptr<bool> life = alive_;
  bool waited = co_await services_.clock.sleep(kLastReadQuiet, &quiet_);
  // A later call, or leaving the screen, takes this report's place.
  if (!waited || life.expired() || call != lastReadCalls_) co_return;
  const auto messageId = pendingId_;
  // After 12 has been reported, 12 and 5 are dropped and 13 is sent. lastSentId_ is set before the
  // request, so a failed request still counts as reported.
  if (!joined() || messageId <= lastSentId_) co_return;
  lastSentId_ = messageId;
  auto args = lastReadArgs(chatId_, messageId);
  auto answer = co_await setLastReadMessage.call(std::move(args), &signal_);
  if (life.expired() || !answer) co_return;
  logging::debugLog(answer->json, "sendLastReadMessage()");
}

}  // namespace messaging
