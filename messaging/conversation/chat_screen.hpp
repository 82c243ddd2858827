#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/array.hpp>

#include "core/api/operation.hpp"
#include "core/api/request_error.hpp"
#include "core/app/screen.hpp"
#include "files/attachment_upload.hpp"
#include "files/photo_gallery.hpp"
#include "core/app/page_blob.hpp"
#include "messaging/conversation/composer.hpp"
#include "messaging/conversation/message_row.hpp"
#include "messaging/message_feed.hpp"

namespace messaging::conversation {

inline constexpr int kPlaceholderRows = 15;
inline constexpr const char* kLeaveQuestion = "Are you sure you want to leave this chat?";
inline constexpr const char* kDeleteQuestion = "Are you sure you want to delete this message?";
inline constexpr const char* kConfirm = "Confirm";
inline constexpr const char* kJoinTheChat = "Join the chat";
inline constexpr const char* kReactionsHeader = "Reactions";
inline constexpr const char* kHistoryHeader = "Message history";
inline constexpr const char* kClose = "Close";
inline constexpr const char* kNoMessages = "No messages yet";

// "/chats/chat/:chat_id": one chat, its whole history kept live by the message channel, its header
// and the action sheets of the chat and of each message.
class ChatScreen final : public app::Screen, public app::PageBlobReceiver {
 public:
  explicit ChatScreen(const app::ScreenContext& context);
  ~ChatScreen() override;

  ui::Node view() const override;
  void willEnter() override;
  void willLeave() override;
  // The composer's recording; the gallery's camera stills and editor results.
  bool onPageBlob(const app::PageBlob& blob) override;

  // The first load, in this order, behind the progress bar.
  asio::awaitable<void> load();
  asio::awaitable<bool> getChatInfo();
  asio::awaitable<bool> getChatParticipants();
  void computeCallParticipants();

  const std::vector<MessageRecord>& all_chat_messages() const { return feed_.all_chat_messages(); }
  const std::vector<std::string>& call_participants() const { return callParticipants_; }
  bool is_reached_end() const { return reachedEnd_; }
  bool enablePreview() const { return enablePreview_; }
  const Composer& composer() const { return composer_; }

 private:
  bool joined() const;
  // The flags this screen changed itself, put back over a chat record reloaded meanwhile.
  void keepOwnFlags();
  bool isPublic() const;
  MessageRecord* findMessage(std::int64_t id);
  void reportFailure(const api::RequestError& error, const char* step);
  // Sends `op` with `args`; the answer when the service gave one while the screen still exists.
  asio::awaitable<std::optional<api::Answer>> request(const api::Op& op, boost::json::object args, const char* step);

  // Arrival.
  void chooseFirstPosition();
  void applyRouteQuery();
  // Every item still "uploading" in the loaded history: one chain per item, side by side.
  void resumeUploads();
  asio::awaitable<void> resumeUpload(std::int64_t messageId, MediaItem item);
  void scrollToIndex(std::size_t index);
  void scrollToBottom();
  void onRange(std::size_t first, std::size_t last);

  // Chat actions.
  asio::awaitable<void> openChatSheet();
  asio::awaitable<void> handleChatAction(std::string entry);
  asio::awaitable<void> markAsRead();
  asio::awaitable<void> makeCall();
  asio::awaitable<void> setFavorite(bool favorite);
  asio::awaitable<void> setMuted(bool muted);
  asio::awaitable<void> joinChatStep();
  asio::awaitable<void> leaveChatStep();

  // Message actions.
  asio::awaitable<void> openMessageSheet(std::int64_t id);
  asio::awaitable<void> handleMessageAction(std::string entry, MessageRecord message);
  asio::awaitable<void> manageReactions(std::int64_t id);
  asio::awaitable<void> addReactionStep(std::int64_t id, std::int64_t reactionId);
  asio::awaitable<void> removeReactionStep(std::int64_t id);
  asio::awaitable<void> handleQuoteMessage(MessageRecord message);
  void replyToUser(const std::string& author);
  void editMessage(std::int64_t id);
  asio::awaitable<void> setBookmark(MessageRecord message, bool bookmarked);
  asio::awaitable<void> viewMessageHistory(std::int64_t id);
  asio::awaitable<void> deleteMessageStep(std::int64_t id, bool confirmFirst);
  void copyMessage(const MessageRecord& message);
  asio::awaitable<void> saveMedia(MessageRecord message);
  void swipeAction(std::int64_t id, const std::string& action);
  void openProfile(const std::string& username);
  // One picture or video over the whole window; it goes on its close button, a click beside the
  // picture, or Escape.
  asio::awaitable<void> openViewer(std::string type, std::string url);

  // View.
  RowContext rowContext() const;
  ui::Node headerView() const;
  ui::Node listView() const;
  ui::Node footerView() const;
  Composer::Hooks composerHooks();
  asio::awaitable<Sent> composerRequest(const api::Op& op, boost::json::object args, const char* step);
  asio::awaitable<std::optional<std::string>> askAttachOption();
  asio::awaitable<std::pair<std::vector<files::AttachmentEntry>, std::string>> readChosen(std::vector<app::ChosenFile> chosen);
  asio::awaitable<void> addPhoto(files::GalleryFile photo);
  std::string draftKey() const;

  std::string chatId_;
  std::string currentUser_;
  MessageFeed feed_;
  std::vector<ParticipantRecord> participants_;
  std::vector<std::string> callParticipants_;
  std::int64_t unread_ = 0;
  bool chatLoaded_ = false;
  bool messagesLoaded_ = false;
  double progressBuffer_ = 0.1;
  double progressValue_ = 0;

  bool enablePreview_ = false;
  bool reachedEnd_ = false;
  std::string viewingDate_;
  std::int64_t lastVisibleId_ = 0;
  std::size_t scrollTo_ = 0;
  std::int64_t scrollSerial_ = 0;

  files::AttachmentUpload upload_;
  files::PhotoGallery gallery_;
  std::uint64_t photoSerial_ = 0;
  Composer composer_;
  // What the user last made of the chat here. An action message (the leave notice among them)
  // reloads the chat record; that answer can be sent before a join, leave, favourite or mute
  // request is handled and arrive after it, and must not undo what the user just did.
  std::optional<bool> ownJoined_;
  std::optional<bool> ownFavorite_;
  std::optional<bool> ownMuted_;
};

// Adds the conversation screen (Chat) to the routes.
void addScreens(app::ScreenRegistry& registry);

}  // namespace messaging::conversation
