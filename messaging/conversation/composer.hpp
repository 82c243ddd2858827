#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "core/api/operation.hpp"
#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/store/local_store.hpp"
#include "core/ui/node.hpp"
#include "files/attachment_caches.hpp"
#include "files/photo_gallery.hpp"
#include "messaging/conversation/message_row.hpp"
#include "messaging/message_record.hpp"

namespace messaging::conversation {

inline constexpr const char* kEmptyMessage = "Your message cannot be empty";
inline constexpr const char* kEditingBanner = "Message editing mode";
inline constexpr const char* kComposerPlaceholder = "Send a message";
inline constexpr const char* kAttachSheetHeader = "Select attachment option";
inline constexpr const char* kTakePhoto = "Take a photo";
inline constexpr const char* kChooseFile = "Choose file";
inline constexpr const char* kMicrophoneRefused = "The microphone is not available: allow it to record a voice message";
inline constexpr int kEmptyToastMs = 5000;

// A quote the composer sends with the next message.
struct QuoteDraft {
  std::string username;  // "@" + author
  std::string fullname;  // "@" + author, then the first and last name when the profile has both
  std::string avatar;
  std::int64_t message_id = 0;
  std::string text;
};

// A service call's answer, or the failure's text (the service's detail when it gave one).
struct Sent {
  std::optional<api::Answer> answer;
  std::string error;
};

// Messages are single-line: every line break goes.
std::string withoutLineBreaks(std::string text);
// Blank: empty or only white space.
std::string trimmed(const std::string& text);
// rec_Sep_11_2024_10_20_30.wav for that local time.
std::string recordingName(std::int64_t epochSeconds);

// The bar at the foot of the conversation screen: text, quote, edit mode, attachments and the
// voice recording, and the two send paths. The screen owns it and lends it what reaches outside.
class Composer {
 public:
  struct Hooks {
    std::function<void()> changed;
    std::function<void(asio::awaitable<void>)> run;
    std::function<void(std::string text, int durationMs)> toast;
    // A service call of the screen: the answer, or what the service said when it failed.
    std::function<asio::awaitable<Sent>(const api::Op&, boost::json::object, const char*)> request;
    // A message this user created or changed, as the service answered it.
    std::function<void(MessageRecord)> apply;
    std::function<MessageRecord*(std::int64_t)> find;
    // Uploads one item of a sent message from the caches and sends the message again with it.
    std::function<void(std::int64_t messageId, MediaItem item)> uploadItem;
    std::function<void(std::vector<files::AttachmentEntry> entries, std::int64_t messageId)> cache;
    // Reads chosen files into attachment entries; the error text when one could not be read.
    std::function<asio::awaitable<std::pair<std::vector<files::AttachmentEntry>, std::string>>(std::vector<app::ChosenFile>)>
        readFiles;
    std::function<void(app::FileChoice, std::function<void(std::vector<app::ChosenFile>)>)> chooseFiles;
    std::function<asio::awaitable<std::string>(files::GalleryFile)> saveMedia;
    std::function<void()> scrollToBottom;
    // The attach sheet's choice; none when cancelled.
    std::function<asio::awaitable<std::optional<std::string>>()> askOption;
    std::function<void()> takePhoto;
    // Opens the image editor on an attachment's preview; whether it is open now.
    std::function<void(const std::string& id, const std::string& preview)> editPhoto;
    std::function<bool()> editorOpen;
    std::function<void(const std::exception&)> report;
    std::function<std::int64_t()> now;  // seconds since the epoch
    // Waits; false when the screen went meanwhile.
    std::function<asio::awaitable<bool>(base::Millis)> sleep;
  };

  Composer(std::string chatId, store::LocalStore& store, Hooks hooks);

  // State.
  const std::string& newMessageInput() const { return newMessageInput_; }
  const std::string& bottonMenuType() const { return bottonMenuType_; }
  bool isRecordingAudio() const { return isRecordingAudio_; }
  int recordingTime() const { return recordingTime_; }
  const std::optional<files::GalleryFile>& fileVoiceRecording() const { return fileVoiceRecording_; }
  const std::vector<files::AttachmentEntry>& attachments() const { return attachments_; }
  // The preview of the picture in the image editor, or empty.
  const std::string& photo() const { return photo_; }
  const std::optional<QuoteDraft>& quote() const { return quote_; }
  bool isNewMessage() const { return isNewMessage_; }
  bool isMessageSended() const { return isMessageSended_; }
  bool showEmojiPicker() const { return showEmojiPicker_; }
  const std::string& pollId() const { return pollId_; }
  void setPollId(std::string id) { pollId_ = std::move(id); }

  // Typing and the pieces other parts of the screen start.
  void handlenewMessageInput(std::string text);
  void handleQuoteMessage(QuoteDraft quote);
  void handleQuoteCancel();
  void replyTo(const std::string& author);
  void handleEditMessage(const MessageRecord& message);
  void handleIsNewMessageCancel();
  void handleEmojiPicker();
  void insertEmoji(const std::string& emoji);

  // Sending.
  asio::awaitable<void> handleSendMessage();
  asio::awaitable<void> handleSendEditedMessage();
  // Return in the text field.
  void handleReturnKey();

  // Attachments.
  asio::awaitable<void> handleAttachFile();
  void handleChooseFile();
  void handleTakePhoto();
  // A camera photo as an attachment; the editor is already open on its preview.
  void addPhoto(files::AttachmentEntry entry);
  void handleAttachEdit(const std::string& id);
  // The editor's result for the picture whose preview was `before`: it becomes that entry's
  // preview and its data.
  void photoEdited(const std::string& before, const std::string& after, const files::GalleryFile& result);
  asio::awaitable<void> addChosen(std::vector<app::ChosenFile> chosen);
  void handleAttachDelete(const std::string& id);
  void addEntry(files::AttachmentEntry entry);

  // Voice.
  void handlerStartRecording();
  // The page could not record (permission refused, no microphone).
  void recordingRefused();
  void handleStopAudioRecording();
  // The page's recording posted under `name`; taken only when it is the one asked for.
  bool recordingArrived(const std::string& name, std::string bytes);
  void handleCleanRecord();
  void handlerWriteMessage();
  // Whether the page should be capturing the microphone now.
  bool microphoneWanted() const { return isRecordingAudio_; }

  ui::Node view() const;

 private:
  bool canSend() const;
  asio::awaitable<bool> addMessage();
  asio::awaitable<bool> addMessageToEditHistory(boost::json::object previous, std::int64_t messageId);
  asio::awaitable<void> tick(std::uint64_t serial);
  void addQuoteFields(MessageContent& content) const;
  void clearQuote();
  void failed(const std::string& error);
  void clearDraft();
  void changed() const;

  std::string chatId_;
  store::LocalStore& store_;
  Hooks hooks_;

  std::string newMessageInput_;
  std::string bottonMenuType_ = "text";
  bool isRecordingAudio_ = false;
  int recordingTime_ = 0;
  std::uint64_t recordingSerial_ = 0;
  std::string pendingRecording_;
  std::optional<files::GalleryFile> fileVoiceRecording_;
  std::vector<files::AttachmentEntry> attachments_;
  std::string photo_;
  std::optional<QuoteDraft> quote_;
  bool isNewMessage_ = true;
  std::optional<MessageRecord> oldMessage_;
  bool isMessageSended_ = true;
  bool showEmojiPicker_ = false;
  std::string pollId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace messaging::conversation
