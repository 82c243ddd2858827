#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/services.hpp"
#include "core/base/asio.hpp"
#include "core/base/signal.hpp"
#include "core/socket/channel.hpp"
#include "messaging/chat_record.hpp"
#include "messaging/message_record.hpp"

namespace messaging {

// The live side of one open conversation: the chat's message history, the "messages" channel that
// keeps it current, the chat record and participants that action messages make stale, and the
// last-read reports. The conversation screen owns one, forwards its willEnter/willLeave, draws
// `all_chat_messages()` and does what the hooks ask.
class MessageFeed {
 public:
  struct Hooks {
    // Runs one of the feed's steps as the screen runs its own (a failure is logged and reported).
    std::function<void(asio::awaitable<void>)> run;
    // The messages, the unread count, the chat or its participants changed.
    std::function<void()> changed;
    // The service deleted the chat: the screen shows "/chats" as the new root page.
    std::function<void()> chatDeleted;
    // The chat record and then its participants were loaded again: the call partners may differ.
    std::function<void()> chatReloaded;
    // Whether the message list is scrolled to its end right now.
    std::function<bool()> atEnd;
    // Scrolls the message list to its bottom.
    std::function<void()> scrollToBottom;
  };

  MessageFeed(app::Services& services, std::string chatId, Hooks hooks);
  ~MessageFeed();
  MessageFeed(const MessageFeed&) = delete;
  MessageFeed& operator=(const MessageFeed&) = delete;

  // Shown: opens the channel. Left: closes it, forgets the last id reported and drops a report
  // still waiting for its quiet second.
  void willEnter();
  void willLeave();

  // One GET of the whole history. The list is emptied first and replaced by the answer; frames
  // that arrive meanwhile land in the emptied list and are replaced with it.
  asio::awaitable<void> getMessages();
  // The chat record, then its participants.
  asio::awaitable<void> reloadChat();
  // Reports `messageId` as read once no other call came for 1000 ms, while the user has joined
  // the chat and only for an id above the last one reported since the screen was shown.
  void sendLastReadMessage(std::int64_t messageId);
  // One text of the "messages" channel.
  void handleFrame(const std::string& text);

  const std::string& chatId() const { return chatId_; }
  const std::vector<MessageRecord>& all_chat_messages() const { return messages_; }
  // The message with this id, for the screen's own changes (a reaction, a bookmark, a deletion);
  // null when it is not in the list.
  MessageRecord* findMessage(std::int64_t messageId);
  // A record the screen created or changed itself, as the service answered it: replaces the one
  // with its id or comes last.
  void applyOwnMessage(MessageRecord message) { applyMessage(std::move(message)); }
  std::int64_t unread() const { return unread_; }
  // The chat as last loaded; the screen keeps its flags current (a join sets is_subscribed).
  std::optional<ChatRecord>& chat() { return chat_; }
  const std::vector<ParticipantRecord>& participants() const { return participants_; }
  // The channel of this showing has been opened and the service accepted its token.
  bool listening() const { return listening_; }

  static constexpr base::Millis kLastReadQuiet{1000};
  static constexpr base::Millis kScrollDelay{500};

 private:
  asio::awaitable<void> initChatsWebSocket(std::uint64_t shown);
  asio::awaitable<void> reportLastReadAfterQuiet(std::uint64_t call);
  asio::awaitable<void> scrollToBottomLater();
  void closeChannel();
  void applyMessage(MessageRecord message);
  void changed();
  void run(asio::awaitable<void> step);
  bool joined() const;

  app::Services& services_;
  std::string chatId_;
  Hooks hooks_;
  std::vector<MessageRecord> messages_;
  std::int64_t unread_ = 0;
  std::optional<ChatRecord> chat_;
  std::vector<ParticipantRecord> participants_;

  std::shared_ptr<realtime::Channel> channel_;
  bool visible_ = false;
  bool listening_ = false;
  std::uint64_t shown_ = 0;

  std::int64_t lastSentId_ = 0;
  std::int64_t pendingId_ = 0;
  std::uint64_t lastReadCalls_ = 0;

  // Requests; the quiet second of a last-read report; waits that end when the screen is left.
  base::Signal signal_;
  base::Signal quiet_;
  base::Signal shownSignal_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace messaging
