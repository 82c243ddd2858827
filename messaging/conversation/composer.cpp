/*
 * Keeps the draft in the conversation's bottom bar (text, quote, edit target, attachments, voice
 * recording and poll) and turns it into createMessage or updateMessage service calls. Everything
 * outside the composer comes through Hooks: service requests, toasts, file picking, media saving,
 * uploads and the clock. Each handler that changes state ends with changed(), so the screen
 * rebuilds from view(). Every coroutine copies alive_ into a weak_ptr before awaiting and returns
 * at once if it has expired. An edit first writes the old content to the edit history and only
 * then updates the message. Voice recording uses a serial number to end stale timer loops.
 */
#include "messaging/conversation/composer.hpp"

#include <algorithm>
#include <ctime>

#include "core/ui/builders.hpp"
#include "files/attachment_upload.hpp"
#include "messaging/messages_api.hpp"

namespace messaging::conversation {

namespace json = boost::json;

namespace {

// Local store key for the message being edited: handleEditMessage writes it, and a cancel or a
// finished edit removes it.
constexpr const char* kOldMessageKey = "oldMessage";
constexpr const char* kRecorderClass = "tessary-voice-recorder";
constexpr const char* kEmojiPickerClass = "tessary-emoji-picker";
constexpr const char* kRecordingType = "audio/wav";

// Pads to at least two characters: 7 gives "07", 12 stays "12".
std::string twoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// 75 seconds gives "01:15"; from 100 minutes on, the minutes part has three digits.
std::string timer(int seconds) { return twoDigits(seconds / 60) + ":" + twoDigits(seconds % 60); }

// Carries only id and type, with no url. After the service answers, items it returns still marked
// "uploading" are handed to uploadItem one by one.
MediaItem uploadingItem(const files::AttachmentEntry& entry) {
  MediaItem item;
  item.id = entry.id;
  item.type = entry.type;
  item.status = "uploading";
  return item;
}

// The record's own serialiser writes only what it read as raw JSON: the fields the composer sets
// are added here.
json::object contentJson(const MessageContent& content) {
  auto out = content.toJson();
  if (content.user) {
    out["user"] = json::object{{"username", content.user->username},
                               {"fullname", content.user->fullname},
                               {"avatar", content.user->avatar}};
  }
  if (content.message_id) out["message_id"] = *content.message_id;
  // Only the quoted text goes under "quote"; the quoted author is written to "user" and
  // "message_id".
  if (content.quote) out["quote"] = json::object{{"text", content.quote->text}};
  if (content.poll) out["poll"] = *content.poll;
  return out;
}

}  // namespace

// Removes breaks without inserting a space, so "a\r\nb" becomes "ab".
std::string withoutLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// Strips the same six blank characters from both ends, so "  hi \n" gives "hi"; all-blank input
// gives an empty string.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Formats in local time; when hooks_.now is unset the caller passes 0, so the name is built from
// the epoch itself.
std::string recordingName(std::int64_t epochSeconds) {
  std::time_t time = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[64];
  std::strftime(text, sizeof text, "rec_%b_%d_%Y_%H_%M_%S.wav", &local);
  return text;
}

// The store is held by reference and must outlive the composer.
Composer::Composer(std::string chatId, store::LocalStore& store, Hooks hooks)
    : chatId_(std::move(chatId)), store_(store), hooks_(std::move(hooks)) {}

// Does nothing when the screen gave no changed hook.
void Composer::changed() const {
  if (hooks_.changed) hooks_.changed();
}

// ---- typing, quote, reply, edit

void Composer::handlenewMessageInput(std::string text) {
  // Only non-blank text switches the bar to text mode, so typing spaces while in audio mode leaves
  // the audio controls up.
  newMessageInput_ = withoutLineBreaks(std::move(text));
  if (!trimmed(newMessageInput_).empty()) bottonMenuType_ = "text";
  changed();
}

void Composer::handleQuoteMessage(QuoteDraft quote) {
  quote_ = std::move(quote);
  changed();
}

// Does not notify; every caller calls changed() itself or leaves it to a later step.
void Composer::clearQuote() { quote_.reset(); }

void Composer::handleQuoteCancel() {
  clearQuote();
  changed();
}

void Composer::replyTo(const std::string& author) {
  // Replaces whatever was typed: author "ann" gives "@ann, ".
  newMessageInput_ = "@" + author + ", ";
  bottonMenuType_ = "text";
  changed();
}

void Composer::handleEditMessage(const MessageRecord& message) {
  oldMessage_ = message;
  // Keeps a copy of the message under kOldMessageKey in the local store while the edit is open.
  store_.setLocalUserData(kOldMessageKey, message.toJson());
  isNewMessage_ = false;
  newMessageInput_ = message.content.text.value_or(std::string());
  bottonMenuType_ = "text";
  clearQuote();
  const auto& content = message.content;
  if (content.quote) {
    std::string name = content.user ? content.user->username : std::string();
    // Strips a leading '@' and adds one back, so "@ann" and "ann" both become "@ann".
    if (!name.empty() && name.front() == '@') name.erase(0, 1);
    QuoteDraft quote;
    quote.username = "@" + name;
    // Without a full name the username is shown in its place; a missing message_id becomes 0.
    quote.fullname = content.user && !content.user->fullname.empty() ? content.user->fullname : quote.username;
    quote.avatar = content.user ? content.user->avatar : std::string();
    quote.message_id = content.message_id.value_or(0);
    quote.text = content.quote->text;
    quote_ = std::move(quote);
  }
  attachments_.clear();
  // Rebuilt entries carry only id, type and url and have no chunks_list, so
  // handleSendEditedMessage recognises them as existing media and keeps them as they are.
  for (const auto& item : content.media) {
    files::AttachmentEntry entry;
    entry.id = item.id;
    entry.type = item.type;
    entry.url = item.url;
    attachments_.push_back(std::move(entry));
  }
  changed();
}

// Leaves attachments_, oldMessage_ and isNewMessage_ alone and does not notify; callers handle
// those.
void Composer::clearDraft() {
  newMessageInput_.clear();
  clearQuote();
  showEmojiPicker_ = false;
  fileVoiceRecording_.reset();
  photo_.clear();
  recordingTime_ = 0;
  isRecordingAudio_ = false;
  bottonMenuType_ = "text";
}

void Composer::handleIsNewMessageCancel() {
  clearDraft();
  attachments_.clear();
  isNewMessage_ = true;
  oldMessage_.reset();
  store_.removeLocalUserData(kOldMessageKey);
  changed();
}

void Composer::handleEmojiPicker() {
  showEmojiPicker_ = !showEmojiPicker_;
  changed();
}

void Composer::insertEmoji(const std::string& emoji) {
  // Goes through handlenewMessageInput, so line breaks are removed and the bar switches to text
  // mode.
  handlenewMessageInput(newMessageInput_ + emoji);
}

void Composer::addQuoteFields(MessageContent& content) const {
  if (!quote_) return;
  // The quoted author, not the sender, fills content.user.
  content.user = ContentUser{quote_->username, quote_->fullname, quote_->avatar};
  content.message_id = quote_->message_id;
  Quote quoted;
  quoted.text = quote_->text;
  content.quote = std::move(quoted);
}

// ---- a new message

asio::awaitable<void> Composer::handleSendMessage() {
  // isMessageSended_ is false while a create is running, so a second tap or Return in that time
  // does nothing.
  if (!isMessageSended_) co_return;
  std::weak_ptr<bool> life = alive_;
  const bool sent = co_await addMessage();
  if (life.expired()) co_return;
  // A create the service refused keeps what the user prepared for another try.
  if (sent) {
    bottonMenuType_ = "text";
    recordingTime_ = 0;
    fileVoiceRecording_.reset();
    photo_.clear();
    newMessageInput_.clear();
    showEmojiPicker_ = false;
  }
  // The quote is dropped whether or not the create succeeded, and the send button is enabled again
  // in both cases.
  clearQuote();
  isMessageSended_ = true;
  changed();
  if (hooks_.scrollToBottom) hooks_.scrollToBottom();
}

asio::awaitable<bool> Composer::addMessage() {
  std::weak_ptr<bool> life = alive_;
  // The immediate changed() lets view() show the disabled spinner while the request runs.
  isMessageSended_ = false;
  changed();
  const auto text = trimmed(newMessageInput_);
  // A poll id alone counts as content.
  if (text.empty() && attachments_.empty() && !fileVoiceRecording_ && pollId_.empty()) {
    fileVoiceRecording_.reset();
    if (hooks_.toast) hooks_.toast(kEmptyMessage, kEmptyToastMs);
    // Returning true makes handleSendMessage clear the draft as it would after a send.
    co_return true;
  }
  MessageContent content;
  content.text = text;
  // The recording is saved only when there are no attachments, and its saved url becomes a single
  // audio item.
  if (fileVoiceRecording_ && attachments_.empty()) {
    std::string url;
    try {
      url = co_await hooks_.saveMedia(*fileVoiceRecording_);
    } catch (const std::exception& failure) {
      if (!life.expired() && hooks_.report) hooks_.report(failure);
      co_return false;
    }
    if (life.expired()) co_return false;
    MediaItem audio;
    audio.type = "audio";
    audio.url = url;
    content.media.push_back(std::move(audio));
  }
  addQuoteFields(content);
  if (!attachments_.empty()) {
    // With attachments, the media list holds only their "uploading" placeholders.
    content.media.clear();
    for (const auto& entry : attachments_) content.media.push_back(uploadingItem(entry));
  }
  if (!pollId_.empty()) {
    // A poll replaces the text with kPollText.
    content.text = kPollText;
    content.poll = pollId_;
  }
  json::object args{{"chat_id", chatId_}, {"content", contentJson(content)}};
  auto sent = co_await hooks_.request(createMessage, std::move(args), "createMessage()");
  if (life.expired()) co_return false;
  auto& answer = sent.answer;
  // An answer that is not a JSON object is treated as a failure.
  if (!answer || !answer->json.is_object()) {
    failed(sent.error);
    co_return false;
  }
  auto record = MessageRecord::fromJson(answer->json);
  const auto messageId = record.message_id;
  hooks_.apply(record);
  pollId_.clear();
  if (!attachments_.empty()) {
    // The entries go to the cache before any uploadItem call, because uploadItem reads them from
    // the caches. The moved-from vector is cleared so it is left empty.
    hooks_.cache(std::move(attachments_), messageId);
    attachments_.clear();
    photo_.clear();
    for (const auto& item : record.content.media) {
      if (item.status == "uploading") hooks_.uploadItem(messageId, item);
    }
  }
  co_return true;
}

// ---- an edit

asio::awaitable<void> Composer::handleSendEditedMessage() {
  std::weak_ptr<bool> life = alive_;
  // Poll ids play no part in an edit, and with no message under edit nothing is sent.
  const auto text = trimmed(newMessageInput_);
  if (!oldMessage_) co_return;
  if (text.empty() && !fileVoiceRecording_ && attachments_.empty()) {
    if (hooks_.toast) hooks_.toast(kEmptyMessage, kEmptyToastMs);
    co_return;
  }
  const auto messageId = oldMessage_->message_id;
  // The previous content goes to the history first: an edit is never applied without its trace.
  const bool recorded = co_await addMessageToEditHistory(oldMessage_->content.toJson(), messageId);
  if (life.expired() || !recorded) co_return;
  MessageContent content;
  content.text = text;
  addQuoteFields(content);
  std::vector<files::AttachmentEntry> fresh;
  // An entry is kept as old media when an old item has the same id and the entry has no chunks.
  // For example, with old media [a, b] and attachments [a, c], the content becomes [a as before, c
  // uploading] and fresh holds [c]. Photos changed in the editor have chunks and therefore count
  // as fresh.
  for (const auto& entry : attachments_) {
    const MediaItem* kept = nullptr;
    for (const auto& item : oldMessage_->content.media) {
      if (item.id == entry.id && entry.chunks_list.empty()) kept = &item;
    }
    if (kept) {
      content.media.push_back(*kept);
      continue;
    }
    content.media.push_back(uploadingItem(entry));
    fresh.push_back(entry);
  }
  json::object args{{"chat_id", chatId_}, {"message_id", messageId}, {"content", contentJson(content)}};
  auto sent = co_await hooks_.request(updateMessage, std::move(args), "updateMessage()");
  if (life.expired()) co_return;
  auto& answer = sent.answer;
  if (!answer || !answer->json.is_object()) {
    failed(sent.error);
    co_return;
  }
  auto record = MessageRecord::fromJson(answer->json);
  // Marked as edited on the local record before it is applied.
  record.is_edited = true;
  hooks_.apply(record);
  if (!attachments_.empty()) {
    // Only the fresh entries are cached; kept media needs no upload.
    if (!fresh.empty()) hooks_.cache(std::move(fresh), messageId);
    attachments_.clear();
    for (const auto& item : record.content.media) {
      if (item.status == "uploading") hooks_.uploadItem(messageId, item);
    }
  }
  store_.removeLocalUserData(kOldMessageKey);
  oldMessage_.reset();
  clearDraft();
  isNewMessage_ = true;
  changed();
}

// Any answer counts as recorded, even one that is not an object.
asio::awaitable<bool> Composer::addMessageToEditHistory(json::object previous, std::int64_t messageId) {
  json::object args{{"chat_id", chatId_}, {"message_id", messageId}, {"previous_content", std::move(previous)}};
  std::weak_ptr<bool> life = alive_;
  auto sent = co_await hooks_.request(addMessageHistory, std::move(args), "addMessageToEditHistory()");
  if (life.expired()) co_return false;
  if (!sent.answer) failed(sent.error);
  co_return sent.answer.has_value();
}

void Composer::failed(const std::string& error) {
  // An empty error text shows no toast.
  if (!error.empty() && hooks_.toast) hooks_.toast(error, kEmptyToastMs);
}

// ---- attachments

void Composer::handleChooseFile() {
  if (!hooks_.chooseFiles) return;
  std::weak_ptr<bool> life = alive_;
  app::FileChoice choice;
  choice.multiple = true;
  // The picker may call back after the composer is gone; life guards that, and an empty choice is
  // ignored.
  hooks_.chooseFiles(choice, [this, life](std::vector<app::ChosenFile> chosen) {
    if (life.expired() || chosen.empty()) return;
    hooks_.run(addChosen(std::move(chosen)));
  });
}

asio::awaitable<void> Composer::addChosen(std::vector<app::ChosenFile> chosen) {
  std::weak_ptr<bool> life = alive_;
  auto read = co_await hooks_.readFiles(std::move(chosen));
  if (life.expired()) co_return;
  // A single unreadable file drops the whole choice, and nothing is added.
  if (!read.second.empty()) {
    if (hooks_.toast) hooks_.toast(read.second, kEmptyToastMs);
    co_return;
  }
  for (auto& entry : read.first) attachments_.push_back(std::move(entry));
  bottonMenuType_ = "text";
  changed();
}

void Composer::addEntry(files::AttachmentEntry entry) {
  attachments_.push_back(std::move(entry));
  bottonMenuType_ = "text";
  changed();
}

void Composer::handleAttachDelete(const std::string& id) {
  auto found = std::find_if(attachments_.begin(), attachments_.end(), [&](const auto& entry) { return entry.id == id; });
  if (found == attachments_.end()) return;
  // A picture added twice has one preview: deleting it takes every copy.
  const auto preview = found->url;
  std::erase_if(attachments_, [&](const files::AttachmentEntry& entry) {
    return entry.id == id || (!preview.empty() && entry.url == preview);
  });
  // Clears the editor preview whichever entry was deleted.
  photo_.clear();
  changed();
}

void Composer::handleTakePhoto() {
  if (hooks_.takePhoto) hooks_.takePhoto();
}

void Composer::addPhoto(files::AttachmentEntry entry) {
  // Set before addEntry so the changed() call inside it already sees the preview.
  photo_ = entry.url;
  addEntry(std::move(entry));
}

void Composer::handleAttachEdit(const std::string& id) {
  for (const auto& entry : attachments_) {
    // Only the first image entry with this id and a preview is opened.
    if (entry.id != id || entry.type != "image" || entry.url.empty()) continue;
    photo_ = entry.url;
    if (hooks_.editPhoto) hooks_.editPhoto(entry.id, entry.url);
    changed();
    return;
  }
}

void Composer::photoEdited(const std::string& before, const std::string& after, const files::GalleryFile& result) {
  // Every entry with the old preview is updated, which covers a picture added twice. The new
  // chunks make the edit path upload it again.
  if (before.empty()) return;
  auto bytes = files::PhotoGallery::bytesOf(result);
  if (!bytes || bytes->empty()) return;
  // An empty result type falls back to "image/png".
  const auto type = result.type.empty() ? std::string("image/png") : result.type;
  bool found = false;
  for (auto& entry : attachments_) {
    if (entry.url != before) continue;
    entry.url = after;
    entry.file.type = type;
    entry.chunks_list = files::dataUrlChunks(type, *bytes);
    found = true;
  }
  if (!found) return;
  photo_ = after;
  changed();
}

// ---- voice

void Composer::handlerStartRecording() {
  bottonMenuType_ = "audio";
  isRecordingAudio_ = true;
  recordingTime_ = 0;
  fileVoiceRecording_.reset();
  pendingRecording_.clear();
  // Incrementing the serial before starting the loop ends any earlier loop. For example, start
  // gives serial 1, stop gives 2, a restart gives 3; the loop for 1 wakes, sees 1 ≠ 3 and ends, so
  // only one loop counts.
  hooks_.run(tick(++recordingSerial_));
  changed();
}

asio::awaitable<void> Composer::tick(std::uint64_t serial) {
  std::weak_ptr<bool> life = alive_;
  while (true) {
    const bool waited = co_await hooks_.sleep(base::Millis(1000));
    // A loop stops when the sleep reports the screen gone, the composer is destroyed, the serial
    // changed, or recording stopped.
    if (!waited || life.expired() || serial != recordingSerial_ || !isRecordingAudio_) co_return;
    ++recordingTime_;
    changed();
  }
}

void Composer::recordingRefused() {
  // Ignored unless recording, so a late report after stopping changes nothing.
  if (!isRecordingAudio_) return;
  isRecordingAudio_ = false;
  ++recordingSerial_;
  recordingTime_ = 0;
  pendingRecording_.clear();
  if (hooks_.toast) hooks_.toast(kMicrophoneRefused, kEmptyToastMs);
  changed();
}

void Composer::handleStopAudioRecording() {
  if (!isRecordingAudio_) return;
  isRecordingAudio_ = false;
  ++recordingSerial_;
  // The page posts the recording under this name once it has stopped.
  pendingRecording_ = recordingName(hooks_.now ? hooks_.now() : 0);
  changed();
}

bool Composer::recordingArrived(const std::string& name, std::string bytes) {
  // A post under an older name, or with nothing pending, returns false and is ignored.
  if (pendingRecording_.empty() || name != pendingRecording_) return false;
  files::GalleryFile file;
  file.name = pendingRecording_;
  file.type = kRecordingType;
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
  fileVoiceRecording_ = std::move(file);
  pendingRecording_.clear();
  changed();
  return true;
}

// Increments the serial so a running timer loop ends. Clears both the finished recording and any
// still expected.
void Composer::handleCleanRecord() {
  bottonMenuType_ = "text";
  isRecordingAudio_ = false;
  ++recordingSerial_;
  recordingTime_ = 0;
  fileVoiceRecording_.reset();
  pendingRecording_.clear();
  changed();
}

void Composer::handlerWriteMessage() { handleCleanRecord(); }

// ---- view

ui::Node Composer::view() const {
  using namespace ui;
  // Tap handlers capture a non-const pointer so they can call mutating methods; some handlers also
  // check life first.
  auto* self = const_cast<Composer*>(this);
  std::weak_ptr<bool> life = alive_;
  std::optional<Node> editing;
  if (!isNewMessage_) {
    editing = box(span(kEditingBanner), button("Cancel").key("edit-cancel").onTap([self] { self->handleIsNewMessageCancel(); }))
                  .cls("editing-banner")
                  .key("editing");
  }
  std::optional<Node> quote;
  if (quote_) {
    std::optional<Node> cancel;
    // In edit mode the quote can't be cancelled from here.
    if (isNewMessage_) cancel = button("Cancel").key("quote-cancel").onTap([self] { self->handleQuoteCancel(); });
    quote = box(span("Quoting " + quote_->username + ": ").key("name"), span(quote_->text).key("text"), std::move(cancel))
                .cls("quote-preview")
                .key("quote-preview");
  }
  std::optional<Node> strip;
  const bool editorOpen = hooks_.editorOpen && hooks_.editorOpen();
  // The attachment strip is hidden while the emoji picker or the image editor is open.
  if (!attachments_.empty() && !showEmojiPicker_ && !editorOpen) {
    std::vector<Node> entries;
    for (const auto& entry : attachments_) {
      const auto id = entry.id;
      const bool picture = entry.type == "image" && !entry.url.empty();
      auto shown = picture ? thumbnail(entry.url) : icon("document-outline");
      std::optional<Node> edit;
      if (picture) edit = iconButton("create-outline").cls("attachment-edit").key("edit").onTap([self, id] { self->handleAttachEdit(id); });
      entries.push_back(box(std::move(shown), span(entry.file.name).cls("attachment-name"), std::move(edit),
                            iconButton("close-circle").cls("attachment-delete").key("delete").onTap([self, id] {
                              self->handleAttachDelete(id);
                            }))
                            .cls("attachment")
                            .key("attachment-" + id));
    }
    // The entries scroll sideways on their own row, under the count.
    strip = box(span("Attachments to your message (" + std::to_string(attachments_.size()) + "): ").cls("attachments-label"),
                box(std::move(entries)).cls("attachment-list").key("attachment-list"))
                .cls("attachments")
                .key("attachments");
  }
  std::optional<Node> picker;
  if (showEmojiPicker_) {
    picker = box().cls(kEmojiPickerClass).key("emoji-picker").onChange([self, life](const Value& chosen) {
      if (!life.expired()) self->insertEmoji(chosen.text());
    });
  }
  const bool textMode = bottonMenuType_ == "text";
  const bool hasText = !trimmed(newMessageInput_).empty();
  std::vector<Node> bar;
  if (textMode) {
    bar.push_back(iconButton("add").key("attach").onTap([self] { self->hooks_.run(self->handleAttachFile()); }));
    // The field has the keyboard whenever it appears, and Return sends as the send button would.
    bar.push_back(input("composer", kComposerPlaceholder, newMessageInput_)
                      .prop("autofocus", true)
                      .onInput([self, life](std::string text) {
                        if (!life.expired()) self->handlenewMessageInput(std::move(text));
                      })
                      .onEnter([self, life] {
                        if (!life.expired()) self->handleReturnKey();
                      }));
    bar.push_back(iconButton("happy-outline").key("emoji").onTap([self] { self->handleEmojiPicker(); }));
  } else {
    // In audio mode the timer is always shown; stop appears only while recording, and trash only
    // once recording has stopped.
    if (isRecordingAudio_) bar.push_back(span("●").cls("recording-mark").key("recording-mark"));
    bar.push_back(span(timer(recordingTime_)).cls("recording-time").key("recording-time"));
    if (isRecordingAudio_) bar.push_back(iconButton("stop").key("stop").onTap([self] { self->handleStopAudioRecording(); }));
    // Also without a recording: a refused microphone or a recording the page never delivered
    // must not leave the bar without a way back to text.
    if (!isRecordingAudio_) {
      bar.push_back(iconButton("trash-outline").key("trash").onTap([self] { self->handleCleanRecord(); }));
    }
    // Going back to writing is offered only during a recording that has not produced a file yet.
    if (isRecordingAudio_ && !fileVoiceRecording_) {
      bar.push_back(iconButton("create-outline").key("write").onTap([self] { self->handlerWriteMessage(); }));
    }
  }
  // The microphone appears only in text mode with no text, recording, editor preview or expected
  // recording.
  if (!isRecordingAudio_ && !hasText && !fileVoiceRecording_ && photo_.empty() && pendingRecording_.empty() &&
      bottonMenuType_ == "text") {
    bar.push_back(iconButton("mic-outline").key("microphone").onTap([self] { self->handlerStartRecording(); }));
  }
  const bool sendable = canSend();
  if (sendable && isNewMessage_) {
    // While a create is running, a disabled spinner takes the send button's place.
    auto send = isMessageSended_ ? iconButton("send").key("send") : spinner().key("send");
    bar.push_back(std::move(send).disabled(!isMessageSended_).onTap([self] { self->hooks_.run(self->handleSendMessage()); }));
  } else if (sendable) {
    bar.push_back(iconButton("checkmark").key("send-edit").onTap([self] { self->hooks_.run(self->handleSendEditedMessage()); }));
  }
  std::optional<Node> recorder;
  // Stays mounted after stop until the page's recording arrives, so the page can post it under the
  // given name.
  if (isRecordingAudio_ || !pendingRecording_.empty()) {
    recorder = box()
                   .cls(kRecorderClass)
                   .key("voice-recorder")
                   .prop("recording", isRecordingAudio_)
                   .prop("name", pendingRecording_)
                   .onChange([self, life](const Value& report) {
                     if (!life.expired() && report.text() == "refused") self->recordingRefused();
                   });
  }
  return box(std::move(editing), std::move(quote), std::move(strip), std::move(picker), box(std::move(bar)).cls("composer-bar"),
             std::move(recorder))
      .cls("composer")
      .key("composer-box");
}

bool Composer::canSend() const {
  const bool hasText = !trimmed(newMessageInput_).empty();
  // Text counts only when not recording; a poll id alone does not enable sending.
  return (!isRecordingAudio_ && hasText) || !attachments_.empty() || fileVoiceRecording_.has_value();
}

void Composer::handleReturnKey() {
  // Only what a visible send button would do: Return in an empty field says nothing.
  if (!canSend() || !isMessageSended_) return;
  if (isNewMessage_) hooks_.run(handleSendMessage());
  else hooks_.run(handleSendEditedMessage());
}

asio::awaitable<void> Composer::handleAttachFile() {
  std::weak_ptr<bool> life = alive_;
  // Does nothing without a sheet; any answer other than the two option labels is ignored.
  if (!hooks_.askOption) co_return;
  auto chosen = co_await hooks_.askOption();
  if (life.expired() || !chosen) co_return;
  if (*chosen == kChooseFile) handleChooseFile();
  else if (*chosen == kTakePhoto) handleTakePhoto();
}

}  // namespace messaging::conversation
