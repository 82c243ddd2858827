/*
 * Drives one chat's screen. The constructor reads the chat id from the route and the user name
 * from the local store, then wires the message feed, upload tracker, photo gallery and composer
 * back to the screen through hook lambdas, and starts load(). load() fetches the chat, its
 * messages and its participants in turn, raising the progress bar at each stage, then applies
 * route query actions and resumes unfinished uploads. Menu and swipe actions run as coroutines
 * through run(); each sends its requests through request() and, while the screen still lives,
 * patches the feed's records in place. The own join, favourite and mute choices are kept in
 * optionals and laid over every reloaded chat by keepOwnFlags(), and view() rebuilds the header,
 * virtual list and footer from this state whenever ui_.changed() is called.
 */
#include "messaging/conversation/chat_screen.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/url.hpp"
#include "core/app/web_pages.hpp"
#include "core/base/probe.hpp"
#include "core/format/date_labels.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"
#include "files/attachment_upload.hpp"
#include "files/media_links.hpp"
#include "messaging/action_messages.hpp"
#include "messaging/chats_api.hpp"
#include "messaging/conversation/conversation_api.hpp"
#include "messaging/conversation/position.hpp"
#include "messaging/conversation/sheets.hpp"
#include "messaging/messages_api.hpp"

namespace messaging::conversation {

namespace json = boost::json;

namespace {

// Header picture used in place of any avatar when the chat is the saved-messages chat; see
// headerView().
constexpr const char* kSavedMessagesIcon = "/images/chats/saved_messages.svg";

// Returns an empty string when the key is missing or is not a JSON string, so currentUser_ and the
// draft key then start empty.
std::string storedUsername(store::LocalStore& store) {
  auto value = store.getLocalUserData("username");
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

// A missing route parameter yields an empty string rather than failing, so a route without chat_id
// builds a screen with an empty chatId_.
std::string paramOf(const app::RouteParams& params, const char* name) {
  auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

// Gives an empty string for a non-object value, a missing member or a non-string member alike, and
// callers treat empty as absent.
std::string textField(const json::value& value, const char* name) {
  const auto* object = value.if_object();
  const auto* field = object ? object->if_contains(name) : nullptr;
  return field && field->is_string() ? std::string(field->get_string()) : std::string();
}

// Made outside the steps: g++ 12 cannot build a braced default of a coroutine's argument.
ui::ModalSpec sheetSpec() { return ui::ModalSpec{}; }

// The viewer covers the whole window on its own dark backdrop, not as a sheet.
ui::ModalSpec viewerSpec() { return ui::ModalSpec{{}, 1, "viewer-modal"}; }

// Chat requests name only the chat, and message requests add the numeric id; for example, chat
// "abc" and 42 give {"chat_id":"abc","message_id":42}.
json::object chatArgs(const std::string& chatId) { return {{"chat_id", chatId}}; }
json::object messageArgs(const std::string& chatId, std::int64_t messageId) {
  return {{"chat_id", chatId}, {"message_id", messageId}};
}

}  // namespace

// The feed, gallery and composer report back only through these lambdas capturing this. A reload
// reapplies the own flags and the participants, a deleted chat returns to the chat list, and atEnd
// reports whether the list's last message is in view.
ChatScreen::ChatScreen(const app::ScreenContext& context)
    : Screen(context),
      chatId_(paramOf(context.params, "chat_id")),
      currentUser_(storedUsername(context.services.store)),
      feed_(context.services, chatId_,
            MessageFeed::Hooks{
                .run = [this](asio::awaitable<void> step) { run(std::move(step)); },
                .changed =
                    [this] {
                      // Own flag changes made on this screen override what the feed just loaded,
                      // before the redraw.
                      keepOwnFlags();
                      ui_.changed();
                    },
                .chatDeleted = [this] { navigator().setRoot("/chats"); },
                .chatReloaded =
                    [this] {
                      keepOwnFlags();
                      // A reload refreshes the participants, so the call partners are recomputed
                      // from them.
                      participants_ = feed_.participants();
                      computeCallParticipants();
                      ui_.changed();
                    },
                .atEnd = [this] { return reachedEnd_; },
                .scrollToBottom = [this] { scrollToBottom(); },
            }),
      upload_(context.services.store, context.services.clock, &signal_),
      gallery_(context.services, context.services.desktop, signal_,
               files::PhotoGallery::Hooks{.changed = [this] { ui_.changed(); },
                                          .run = [this](asio::awaitable<void> step) { run(std::move(step)); },
                                          .edited =
                                              [this](const std::string& before, const std::string& after,
                                                     const files::GalleryFile& result) {
                                                composer_.photoEdited(before, after, result);
                                              }}),
      composer_(chatId_, context.services.store, composerHooks()) {
  // Upload progress only needs a redraw; rowContext() reads the chunk counts.
  upload_.onProgress = [this] { ui_.changed(); };
  // A draft that willLeave() saved under user/chat is put back into the composer's input.
  if (auto draft = context_.shared.composerDrafts.find(draftKey()); draft != context_.shared.composerDrafts.end()) {
    composer_.handlenewMessageInput(draft->second);
  }
  // Loading starts at once as a screen-owned step and stops itself if the screen is gone between
  // requests.
  run(load());
}

ChatScreen::~ChatScreen() = default;

// Called each time the screen is about to show, so the preview setting is read again and a change
// made elsewhere takes effect on return.
void ChatScreen::willEnter() {
  feed_.willEnter();
  // A new profile's first screen comes before the default settings are written: unset is the
  // default, on.
  enablePreview_ = services().store.setting("enablePreview", "true") == "true";
}

void ChatScreen::willLeave() {
  feed_.willLeave();
  // Only new text is a draft: an edit in progress is kept under "oldMessage" instead.
  auto& drafts = context_.shared.composerDrafts;
  // An empty input removes any saved draft, so the next visit opens with an empty bar.
  if (composer_.isNewMessage() && !composer_.newMessageInput().empty()) drafts[draftKey()] = composer_.newMessageInput();
  else drafts.erase(draftKey());
  // Position and unread count are cleared so the next visit's list reports and loading set them
  // afresh.
  lastVisibleId_ = 0;
  unread_ = 0;
}

// False while no chat record exists. The feed's chat() accessor is non-const, hence the cast
// inside this const method.
bool ChatScreen::joined() const {
  const auto& chat = const_cast<MessageFeed&>(feed_).chat();
  return chat && chat->additional_data.is_subscribed;
}

bool ChatScreen::isPublic() const {
  const auto& chat = const_cast<MessageFeed&>(feed_).chat();
  return chat && chat->is_public;
}

MessageRecord* ChatScreen::findMessage(std::int64_t id) { return feed_.findMessage(id); }

// Each optional stays empty until the user changes that flag here; once set, it wins over the
// server in every reload. For example, after setMuted(true), a reload reporting is_muted false
// still shows the chat muted.
void ChatScreen::keepOwnFlags() {
  auto& chat = feed_.chat();
  if (!chat) return;
  auto& flags = chat->additional_data;
  if (ownJoined_) flags.is_subscribed = *ownJoined_;
  if (ownFavorite_) flags.is_favorite = *ownFavorite_;
  if (ownMuted_) flags.is_muted = *ownMuted_;
}

// Logs the error under the step name and hands it to the app-wide reporter when one is installed.
void ChatScreen::reportFailure(const api::RequestError& error, const char* step) {
  logging::debugLog(json::string(error.what()), std::string("Chat: ") + step + " failed");
  if (context_.shared.reportFailure) context_.shared.reportFailure(error);
}

// Sends one API call with the screen's signal. A RequestError, an empty answer and a screen gone
// during the call all become nullopt, so callers only test the optional; other exception types
// propagate.
asio::awaitable<std::optional<api::Answer>> ChatScreen::request(const api::Op& op, json::object args, const char* step) {
  // The token is taken before the await; after it, a false token means the screen is gone, and
  // then nothing is reported or logged.
  auto life = this->life();
  std::optional<api::Answer> answer;
  try {
    answer = co_await op(args, signal_);
  } catch (const api::RequestError& error) {
    if (life) reportFailure(error, step);
    co_return std::nullopt;
  }
  if (!life || !answer) co_return std::nullopt;
  logging::debugLog(answer->json, std::string("Chat: ") + step);
  co_return answer;
}

// ---- loading

asio::awaitable<void> ChatScreen::load() {
  auto life = this->life();
  // Buffer and value climb in steps: 0.1/0, then 0.35/0.25, 0.6/0.5, 0.85/0.75, and finally value
  // 1, at which view() hides the bar.
  progressBuffer_ = 0.1;
  progressValue_ = 0;
  ui_.changed();
  base::probe::mark("chat-request", chatId_);
  // A failed chat request leaves the bar at its first step and the list placeholders in place;
  // nothing later is loaded.
  const bool chat = co_await getChatInfo();
  if (!life || !chat) co_return;
  base::probe::mark("chat-answer", chatId_);
  progressBuffer_ = 0.35;
  progressValue_ = 0.25;
  ui_.changed();
  try {
    // The feed throws instead of going through request(), so its RequestError is caught and
    // reported here.
    co_await feed_.getMessages();
  } catch (const api::RequestError& error) {
    if (life) reportFailure(error, "getMessages()");
    co_return;
  }
  if (!life) co_return;
  // Taken before positioning, because chooseFirstPosition() passes it on as a fact.
  unread_ = feed_.unread();
  messagesLoaded_ = true;
  progressBuffer_ = 0.6;
  progressValue_ = 0.5;
  // The list's first frame already stands at its first position: shown at the top first, it would
  // report rows there and have the window built twice while the participants load.
  chooseFirstPosition();
  ui_.changed();
  base::probe::markNextFrame("list-frame");
  const bool people = co_await getChatParticipants();
  if (!life || !people) co_return;
  progressBuffer_ = 0.85;
  progressValue_ = 0.75;
  computeCallParticipants();
  // Lets the header show the real title and the footer choose between the join button and the
  // composer.
  chatLoaded_ = true;
  progressValue_ = 1;
  ui_.changed();
  // Route actions and upload resumption need the messages and the chat record, so they run last.
  applyRouteQuery();
  resumeUploads();
}

asio::awaitable<bool> ChatScreen::getChatInfo() {
  auto answer = co_await request(getChat, chatArgs(chatId_), "getChatInfo()");
  if (!answer) co_return false;
  // Replaces the feed's chat record wholesale with the parsed answer.
  feed_.chat() = ChatRecord::fromJson(answer->json);
  co_return true;
}

asio::awaitable<bool> ChatScreen::getChatParticipants() {
  auto answer = co_await request(messaging::getChatParticipants, chatArgs(chatId_), "getChatParticipants()");
  if (!answer) co_return false;
  participants_ = participantsFrom(answer->json);
  co_return true;
}

// Call partners are all participants except the current user; makeCall() rings the first of them.
void ChatScreen::computeCallParticipants() {
  callParticipants_.clear();
  for (const auto& participant : participants_) {
    if (participant.user != currentUser_) callParticipants_.push_back(participant.user);
  }
}

// firstPosition() picks the starting row from whether a last-read id exists, the unread count and
// the URL fragment; when it returns nothing, the list keeps its default position.
void ChatScreen::chooseFirstPosition() {
  const auto& chat = feed_.chat();
  PositionFacts facts;
  facts.hasLastReadId = chat && chat->additional_data.last_message_id.has_value();
  facts.unread = unread_;
  facts.fragment = context_.location.fragment;
  if (auto index = firstPosition(all_chat_messages(), facts)) {
    scrollToIndex(*index);
    base::probe::markNextFrame("position-frame");
  }
}

// Handles quote, edit and reply independently. Quote and reply require membership, quote and edit
// require the message to be loaded, and ids that messageIdFrom cannot read are ignored.
void ChatScreen::applyRouteQuery() {
  const auto& location = context_.location;
  if (auto quote = location.queryValue("quote")) {
    auto id = messageIdFrom(*quote);
    const auto* message = id ? findMessage(*id) : nullptr;
    if (message && joined()) run(handleQuoteMessage(*message));
  }
  if (auto edit = location.queryValue("edit")) {
    auto id = messageIdFrom(*edit);
    if (id && findMessage(*id)) editMessage(*id);
  }
  if (auto reply = location.queryValue("reply"); reply && !reply->empty() && joined()) replyToUser(*reply);
}

// Every media item still marked uploading gets its own resume step, so a message with two such
// items runs two chains.
void ChatScreen::resumeUploads() {
  for (const auto& message : all_chat_messages()) {
    for (const auto& item : message.content.media) {
      if (item.status == "uploading") run(resumeUpload(message.message_id, item));
    }
  }
}

// Each chain writes only its own item into the message as it is now and sends that whole content:
// chains finishing in any order then never send back an item another chain has already completed.
asio::awaitable<void> ChatScreen::resumeUpload(std::int64_t messageId, MediaItem item) {
  auto life = this->life();
  const auto* before = findMessage(messageId);
  if (!before) co_return;
  // Copied before the await, because the feed's records may change or go away while the upload
  // runs.
  const MessageRecord message = *before;
  auto result = co_await upload_.handleUploadinFile(message, item);
  if (!life || !result) co_return;
  // Found again after the upload: if the record is gone by then, nothing is written or sent.
  auto* current = findMessage(messageId);
  if (!current) co_return;
  const auto done = MessageContent::fromJson(result->new_content);
  // Only the finished item with this chain's id replaces the matching item in the current record;
  // items with other ids stay as other chains wrote them.
  for (const auto& finished : done.media) {
    if (finished.id != item.id) continue;
    for (auto& mine : current->content.media) {
      if (mine.id == item.id) mine = finished;
    }
  }
  auto args = messageArgs(chatId_, messageId);
  args["content"] = current->content.toJson();
  // The list already shows what was sent; answers of chains finishing together may come back in
  // another order than they were sent, so none of them is copied over it.
  co_await request(updateMessage, std::move(args), "updateMessage()");
}

// ---- scrolling

void ChatScreen::scrollToIndex(std::size_t index) {
  scrollTo_ = index;
  // The serial changes on every call, so the list scrolls again even when the index equals the
  // previous target.
  ++scrollSerial_;
  ui_.changed();
}

void ChatScreen::scrollToBottom() {
  const auto& messages = all_chat_messages();
  if (!messages.empty()) scrollToIndex(messages.size() - 1);
}

// last is one past the last visible index, as the messages[last - 1] access shows. For example,
// with 50 messages and rows 40 to 49 in view, last is 50, reachedEnd_ becomes true and message 49
// is sent as last read.
void ChatScreen::onRange(std::size_t, std::size_t last) {
  const auto& messages = all_chat_messages();
  const auto total = messages.size();
  if (total == 0) return;
  // The end is in view exactly when the last message is: clearing the flag only once the first
  // message came into view would hide the down arrow for good in a long chat scrolled up a little.
  reachedEnd_ = last >= total;
  // A last of 0, or one past total, names no visible message; the newest message is then sent as
  // last read instead.
  const MessageRecord* visible = last > 0 && last <= total ? &messages[last - 1] : nullptr;
  if (!visible) {
    feed_.sendLastReadMessage(messages.back().message_id);
    return;
  }
  // The date chip follows the lowest visible message; view() hides it for times of today.
  viewingDate_ = format::formatMessageDate(json::value(visible->creation_datetime), services().clock.wallNow());
  lastVisibleId_ = visible->message_id;
  feed_.sendLastReadMessage(visible->message_id);
}

// ---- the chat's actions

asio::awaitable<void> ChatScreen::openChatSheet() {
  // The facts decide which entries chatSheetEntries offers, and handleChatAction dispatches the
  // chosen label.
  auto life = this->life();
  const auto& chat = feed_.chat();
  if (!chat) co_return;
  ChatSheetFacts facts;
  facts.creator = chat->creator == currentUser_;
  facts.joined = chat->additional_data.is_subscribed;
  facts.isPublic = chat->is_public;
  facts.participants = participants_.size();
  facts.favorite = chat->additional_data.is_favorite;
  facts.muted = chat->additional_data.is_muted;
  std::vector<ui::SheetEntry> entries;
  for (auto& entry : chatSheetEntries(facts)) entries.emplace_back(std::move(entry));
  auto chosen = co_await ui_.actionSheet(kChatSheetHeader, std::move(entries));
  if (!life || !chosen) co_return;
  co_await handleChatAction(*chosen);
}

asio::awaitable<void> ChatScreen::handleChatAction(std::string entry) {
  // The chat id is path-encoded, so ids with reserved characters still form one path segment.
  const auto base = "/chats/chat/" + api::encodePathSegment(chatId_);
  if (entry == kSearch) navigator().push(base + "/chat-search");
  else if (entry == kChatDetails) navigator().push(base + "/details");
  else if (entry == kStatistics) navigator().push(base + "/chat-statistic");
  else if (entry == kInvite) navigator().push(base + "/details/participants");
  else if (entry == kMarkAsRead) co_await markAsRead();
  else if (entry == kMakeCall) co_await makeCall();
  else if (entry == kAddToFavorites || entry == kRemoveFromFavorites) co_await setFavorite(entry == kAddToFavorites);
  else if (entry == kMute || entry == kUnmute) co_await setMuted(entry == kMute);
  else if (entry == kJoin) co_await joinChatStep();
  else if (entry == kLeave) co_await leaveChatStep();
  // Share, Schedule a call, Tessary coins transfer, Create a poll and Report chat open dialogs that
  // do not exist yet: the entries only close the sheet.
}

asio::awaitable<void> ChatScreen::markAsRead() {
  auto life = this->life();
  // After marking as read, the messages are reloaded so the unread count comes from the server.
  auto answer = co_await request(r_markChatAsRead, chatArgs(chatId_), "r_markChatAsRead()");
  if (!answer || !life) co_return;
  co_await feed_.getMessages();
  if (life) unread_ = feed_.unread();
}

asio::awaitable<void> ChatScreen::makeCall() {
  auto life = this->life();
  if (callParticipants_.empty()) co_return;
  // Only the first partner is called, even when there are several.
  const auto partner = callParticipants_.front();
  json::object args{{"external_id", json::array{json::string(partner)}}};
  co_await request(sendCallPush, std::move(args), "sendCallPush()");
  // Whatever the push's outcome, the call screen rings the partner itself.
  if (life) navigator().push("/calls/call?to=" + api::encodeQueryComponent(partner));
}

asio::awaitable<void> ChatScreen::setFavorite(bool favorite) {
  auto life = this->life();
  auto answer = co_await request(favorite ? addChatToFavorites : removeChatFromFavorites, chatArgs(chatId_),
                                 favorite ? "addChatToFavorites()" : "removeChatFromFavorites()");
  if (!answer || !life) co_return;
  // Stored before keepOwnFlags so later reloads keep the new value; a failed request leaves the
  // old flag as it was.
  ownFavorite_ = favorite;
  keepOwnFlags();
}

asio::awaitable<void> ChatScreen::setMuted(bool muted) {
  auto life = this->life();
  auto answer = co_await request(muted ? muteChat : unmuteChat, chatArgs(chatId_), muted ? "muteChat()" : "unmuteChat()");
  if (!answer || !life) co_return;
  // Same pattern as setFavorite: only a successful answer updates the kept flag.
  ownMuted_ = muted;
  keepOwnFlags();
}

asio::awaitable<void> ChatScreen::joinChatStep() {
  auto life = this->life();
  auto answer = co_await request(joinChat, chatArgs(chatId_), "joinChat()");
  if (!answer || !life) co_return;
  // Redrawn at once so the footer swaps the join button for the composer before the messages
  // reload.
  ownJoined_ = true;
  keepOwnFlags();
  ui_.changed();
  co_await feed_.getMessages();
  if (life) unread_ = feed_.unread();
}

asio::awaitable<void> ChatScreen::leaveChatStep() {
  auto life = this->life();
  const bool confirmed = co_await ui_.confirmAction(kLeaveQuestion, kConfirm);
  if (!life || !confirmed) co_return;
  // The leave notice goes out first; if the screen is gone after it, leaveChat is never sent.
  co_await addChatLeaveMessage(services(), chatId_, signal_);
  if (!life) co_return;
  auto answer = co_await request(leaveChat, chatArgs(chatId_), "leaveChat()");
  if (!life) co_return;
  if (answer) {
    ownJoined_ = false;
    keepOwnFlags();
  }
  // Whatever the outcome: a personal chat the user tried to leave is not kept on screen.
  if (!isPublic()) navigator().setRoot("/chats");
}

// ---- a message's actions

asio::awaitable<void> ChatScreen::openMessageSheet(std::int64_t id) {
  auto life = this->life();
  const auto* found = findMessage(id);
  if (!found) co_return;
  // Copied, so the chosen action works on the message as it was when the sheet opened, even if the
  // feed changes while the sheet is up.
  MessageRecord message = *found;
  MessageSheetFacts facts;
  facts.hasText = message.content.hasText();
  // A poll may sit in the content or on the record itself; either one counts.
  facts.hasPoll = message.content.poll.has_value() || message.poll.has_value();
  facts.own = message.author == currentUser_;
  facts.chatPublic = isPublic();
  facts.bookmarked = message.is_bookmarked;
  facts.hasMedia = message.content.hasMedia();
  // Only the first media item decides the audio case; the hasMedia test guards front() on an empty
  // list.
  facts.firstMediaAudio = facts.hasMedia && message.content.media.front().type == "audio";
  facts.edited = message.is_edited;
  std::vector<ui::SheetEntry> entries;
  for (auto& entry : messageSheetEntries(facts)) entries.emplace_back(std::move(entry));
  auto chosen = co_await ui_.actionSheet(kMessageSheetHeader, std::move(entries));
  if (!life || !chosen) co_return;
  co_await handleMessageAction(*chosen, std::move(message));
}

asio::awaitable<void> ChatScreen::handleMessageAction(std::string entry, MessageRecord message) {
  const auto id = message.message_id;
  if (entry == kManageReactions) co_await manageReactions(id);
  else if (entry == kCopyMessage) copyMessage(message);
  else if (entry == kSaveMedia) co_await saveMedia(std::move(message));
  else if (entry == kQuoteMessage) co_await handleQuoteMessage(std::move(message));
  else if (entry == kReplyToUser) replyToUser(message.author);
  else if (entry == kAddToBookmarks || entry == kRemoveFromBookmarks) co_await setBookmark(std::move(message), entry == kAddToBookmarks);
  else if (entry == kViewHistory) co_await viewMessageHistory(id);
  else if (entry == kEditMessage) editMessage(id);
  else if (entry == kDeleteMessage) co_await deleteMessageStep(id, true);
  // Share message, Manage tags, Report message and the poll entries open
  // what does not exist yet: they only close the sheet.
}

asio::awaitable<void> ChatScreen::manageReactions(std::int64_t id) {
  auto life = this->life();
  json::object none;
  // The reaction catalogue is fetched each time the sheet opens.
  auto answer = co_await request(getAllReactions, std::move(none), "getAllReactions()");
  if (!answer || !life) co_return;
  auto catalogue = reactionCatalogueFrom(answer->json);
  auto* self = this;
  // The builder holds a raw pointer and its own copy of the catalogue. Each row closes the modal
  // with its reaction id as text, and that text is parsed back below.
  auto sheet = [self, catalogue] {
    using namespace ui;
    std::vector<Node> rows;
    for (const auto& reaction : catalogue) {
      const auto value = std::to_string(reaction.reaction_id);
      rows.push_back(item(label(reaction.emoji + " " + reaction.reaction_name))
                         .key("reaction-" + value)
                         .onTap([self, value] { self->ui_.closeModal(value); }));
    }
    return box(toolbar(title(kReactionsHeader), buttons("end", button(kClose).key("close").onTap([self] {
                 self->ui_.closeModal();
               }))),
               list(std::move(rows)).key("reactions"))
        .key("reaction-sheet");
  };
  auto chosen = co_await ui_.modal(sheetSpec(), sheet);
  // The close button closes without a value; no result and an empty one both end the step here.
  if (!life || !chosen || chosen->empty()) co_return;
  // A chosen text that is not a number yields no id, and no reaction is added.
  auto reactionId = messageIdFrom(*chosen);
  if (reactionId) co_await addReactionStep(id, *reactionId);
}

asio::awaitable<void> ChatScreen::addReactionStep(std::int64_t id, std::int64_t reactionId) {
  auto life = this->life();
  auto args = messageArgs(chatId_, id);
  args["reaction"] = reactionId;
  auto answer = co_await request(addReaction, std::move(args), "addReaction()");
  if (!answer || !life || !answer->json.is_object()) co_return;
  auto* message = findMessage(id);
  if (!message) co_return;
  // Only the reactions are taken from the answer; the rest of the local record stays as it is.
  message->reactions = MessageRecord::fromJson(answer->json).reactions;
}

asio::awaitable<void> ChatScreen::removeReactionStep(std::int64_t id) {
  auto life = this->life();
  auto answer = co_await request(removeReaction, messageArgs(chatId_, id), "removeReaction()");
  if (!answer || !life || !answer->json.is_object()) co_return;
  auto* message = findMessage(id);
  if (!message) co_return;
  message->reactions = MessageRecord::fromJson(answer->json).reactions;
}

asio::awaitable<void> ChatScreen::handleQuoteMessage(MessageRecord message) {
  auto life = this->life();
  QuoteDraft quote;
  // Both names start as @author. The full name gains the profile's first and last names only when
  // both are non-empty, as in "@user First Last".
  quote.username = "@" + message.author;
  quote.fullname = "@" + message.author;
  quote.avatar = message.author_avatar;
  quote.message_id = message.message_id;
  quote.text = message.content.text.value_or(std::string());
  json::object args{{"username", message.author}};
  auto profile = co_await request(getUserProfile, std::move(args), "getUserProfile()");
  if (!life) co_return;
  // A failed profile lookup still quotes, using the plain @author full name.
  if (profile) {
    const auto first = textField(profile->json, "first_name");
    const auto last = textField(profile->json, "last_name");
    if (!first.empty() && !last.empty()) quote.fullname += " " + first + " " + last;
  }
  composer_.handleQuoteMessage(std::move(quote));
}

void ChatScreen::replyToUser(const std::string& author) { composer_.replyTo(author); }

void ChatScreen::editMessage(std::int64_t id) {
  if (const auto* message = findMessage(id)) composer_.handleEditMessage(*message);
}

asio::awaitable<void> ChatScreen::setBookmark(MessageRecord message, bool bookmarked) {
  auto life = this->life();
  auto answer = co_await request(bookmarked ? addMessageBookmark : removeMessageBookmark,
                                 messageArgs(chatId_, message.message_id),
                                 bookmarked ? "addMessageBookmark()" : "removeMessageBookmark()");
  if (!answer || !life) co_return;
  // The flag is set on the feed's current record, not on the copy passed in, so the list shows the
  // change.
  if (auto* found = findMessage(message.message_id)) found->is_bookmarked = bookmarked;
}

asio::awaitable<void> ChatScreen::viewMessageHistory(std::int64_t id) {
  auto life = this->life();
  auto answer = co_await request(getMessageHistory, messageArgs(chatId_, id), "getMessageHistory()");
  if (!answer || !life) co_return;
  auto entries = editHistoryFrom(answer->json);
  // Built once here, so history entries render with the settings in force when the sheet opened.
  auto context = rowContext();
  auto* self = this;
  auto sheet = [self, entries, context] {
    using namespace ui;
    std::vector<Node> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      rows.push_back(item(box(note(format::formateDateToString(json::value(entries[i].change_datetime))).key("date"),
                              contentView(entries[i].previous_content, context)))
                         .key("entry-" + std::to_string(i)));
    }
    return box(toolbar(title(kHistoryHeader), buttons("end", button(kClose).key("close").onTap([self] {
                 self->ui_.closeModal();
               }))),
               list(std::move(rows)).key("history"))
        .key("history-sheet");
  };
  co_await ui_.modal(sheetSpec(), sheet);
}

// Swipe deletes pass false and skip the question; the menu entry asks first.
asio::awaitable<void> ChatScreen::deleteMessageStep(std::int64_t id, bool confirmFirst) {
  auto life = this->life();
  if (confirmFirst) {
    const bool confirmed = co_await ui_.confirmAction(kDeleteQuestion, kConfirm);
    if (!life || !confirmed) co_return;
  }
  auto answer = co_await request(deleteMessage, messageArgs(chatId_, id), "deleteMessage()");
  if (!answer || !life) co_return;
  // Read and written at once: uploads running beside this change the same caches.
  upload_.caches().forgetMessage(std::to_string(id));
  if (auto* message = findMessage(id)) {
    // The row stays in the list as a deleted entry with empty content, so list indexes do not
    // shift.
    message->content = MessageContent{};
    message->is_deleted = true;
  }
}

void ChatScreen::copyMessage(const MessageRecord& message) {
  // The clipboard is the window's: without one there is nothing to copy to.
  auto* desktop = services().desktop;
  if (!desktop || !desktop->copyText) return;
  desktop->copyText(message.content.text.value_or(std::string()));
}

// Items are downloaded one after another, and the loop stops if the screen goes away between
// downloads.
asio::awaitable<void> ChatScreen::saveMedia(MessageRecord message) {
  auto life = this->life();
  for (const auto& item : message.content.media) {
    if (item.url.empty()) continue;
    auto slash = item.url.find_last_of('/');
    // The file name is the URL's last path part, or the whole URL when it has no slash; for
    // example, ".../media/a.jpg" saves as "a.jpg".
    auto name = slash == std::string::npos ? item.url : item.url.substr(slash + 1);
    co_await gallery_.download(item.url, std::move(name));
    if (!life) co_return;
  }
}

// Unknown actions and ids no longer in the feed do nothing. Quote and delete run as steps because
// they await requests.
void ChatScreen::swipeAction(std::int64_t id, const std::string& action) {
  const auto* found = findMessage(id);
  if (!found) return;
  if (action == kSwipeQuote) run(handleQuoteMessage(*found));
  else if (action == kSwipeReply) replyToUser(found->author);
  else if (action == kSwipeEdit) editMessage(id);
  else if (action == kSwipeDelete) run(deleteMessageStep(id, false));
}

asio::awaitable<void> ChatScreen::openViewer(std::string type, std::string url) {
  auto* self = this;
  // type and url are captured by value, so the builder does not depend on this coroutine's
  // arguments across redraws.
  auto shown = [self, type, url] {
    using namespace ui;
    auto close = [self] { self->ui_.closeModal(); };
    // The backdrop is the media's sibling, not its parent: a click on the picture or on a video's
    // controls never reaches it.
    auto media = type == "video" ? video(url).cls("viewer-media").key("viewer-video")
                                 : image(url).cls("viewer-media").key("viewer-image");
    return box(box().cls("viewer-backdrop").key("viewer-backdrop").onTap(close), std::move(media),
               iconButton("close").prop("label", kClose).cls("viewer-close").key("viewer-close").onTap(close))
        .cls("viewer")
        .key("viewer");
  };
  co_await ui_.modal(viewerSpec(), shown);
}

// The user's own name resets the root to the account page; other profiles are pushed, with the
// name path-encoded.
void ChatScreen::openProfile(const std::string& username) {
  if (username.empty()) return;
  if (username == currentUser_) navigator().setRoot("/account");
  else navigator().push("/user/" + api::encodePathSegment(username));
}

// ---- view

RowContext ChatScreen::rowContext() const {
  // Built fresh on each call from the current screen state. The actions hold a pointer from
  // self<ChatScreen>() because this is const here.
  auto* self = this->self<ChatScreen>();
  RowContext context;
  context.currentUser = currentUser_;
  context.joined = joined();
  context.enablePreview = enablePreview_;
  const auto& chat = const_cast<MessageFeed&>(feed_).chat();
  if (chat) context.lastReadId = chat->additional_data.last_message_id;
  context.unread = unread_;
  // Author names are shown only when there are more than two participants, so a two-person chat
  // hides them.
  context.showAuthors = participants_.size() > 2;
  context.uploadValue = upload_.uploadedChunks();
  context.uploadBuffer = upload_.bufferUploadedChunks();
  context.now = services().clock.wallNow();
  context.defaultAvatar = app::defaultAvatar(services().settings, 45);
  context.actions.openMenu = [self](std::int64_t id) { self->run(self->openMessageSheet(id)); };
  context.actions.openProfile = [self](std::string username) { self->openProfile(username); };
  context.actions.removeReaction = [self](std::int64_t id) { self->run(self->removeReactionStep(id)); };
  context.actions.openHistory = [self](std::int64_t id) { self->run(self->viewMessageHistory(id)); };
  context.actions.swipe = [self](std::int64_t id, std::string action) { self->swipeAction(id, action); };
  context.actions.openViewer = [self](std::string type, std::string url) { self->run(self->openViewer(type, url)); };
  return context;
}

ui::Node ChatScreen::view() const {
  using namespace ui;
  std::optional<Node> bar;
  // The bar shows until load() sets the value to 1, and it stays at its last step if loading stops
  // early.
  if (progressValue_ != 1) bar = progress(progressValue_, progressBuffer_).key("progress");
  // The date of what is on screen stands under the header, outside the list, so it never covers
  // a message; times of today ("AM"/"PM") are not shown.
  std::optional<Node> date;
  if (!viewingDate_.empty() && viewingDate_.find("AM") == std::string::npos && viewingDate_.find("PM") == std::string::npos) {
    date = box(chip(viewingDate_).cls("viewing-date").key("viewing-date")).cls("viewing-date-band").key("viewing-date-band");
  }
  std::optional<Node> down;
  auto* self = this->self<ChatScreen>();
  // The down button appears only once messages are loaded, the list is non-empty and the last
  // message is out of view.
  if (!reachedEnd_ && messagesLoaded_ && !all_chat_messages().empty()) {
    down = fab("arrow-down").cls("scroll-down").key("down").onTap([self] { self->scrollToBottom(); });
  }
  return page(header(headerView(), std::move(bar), std::move(date)),
              content(listView(), std::move(down)).cls("chat-content").key("content"), footerView())
      .cls("chat-page")
      .key("chat");
}

ui::Node ChatScreen::headerView() const {
  using namespace ui;
  auto* self = this->self<ChatScreen>();
  auto back = buttons("start", backButton().onTap([self] { self->navigator().handleGoBack(); }));
  const auto& chat = const_cast<MessageFeed&>(feed_).chat();
  // The title stays a placeholder until chatLoaded_, even though the chat record arrives earlier.
  if (!chat || !chatLoaded_) return toolbar(std::move(back), skeleton(1).key("title-placeholder"));
  // Saved messages use the fixed icon; any other chat uses its avatar, or the default one at size
  // 45 when the avatar is empty.
  std::string picture = chat->isSavedMessages() ? std::string(kSavedMessagesIcon)
                        : chat->chat_avatar.empty() ? app::defaultAvatar(services().settings, 45)
                                                    : chat->chat_avatar;
  auto openDetails = [self] { self->navigator().push("/chats/chat/" + api::encodePathSegment(self->chatId_) + "/details"); };
  std::optional<Node> joinedCount;
  // The subscriber count is shown only to users who have not joined.
  if (!chat->additional_data.is_subscribed) {
    joinedCount = note(std::to_string(chat->additional_data.subscribers_count) + " joined").cls("chat-joined").key("joined");
  }
  std::optional<Node> phone;
  // callable() decides from publicity and participant count whether the phone button appears.
  if (callable(chat->is_public, participants_.size())) {
    phone = iconButton("call-outline").key("phone").onTap([self] { self->run(self->makeCall()); });
  }
  return toolbar(std::move(back),
                 box(avatar(std::move(picture), chat->chat_name).cls("chat-avatar").key("avatar"),
                     title(chat->chat_name).cls("chat-name").key("name"), std::move(joinedCount))
                     .cls("chat-title")
                     .key("title")
                     .onTap(openDetails),
                 buttons("end", std::move(phone),
                         iconButton("search-outline").key("search").onTap([self] {
                           self->navigator().push("/chats/chat/" + api::encodePathSegment(self->chatId_) + "/chat-search");
                         }),
                         iconButton("ellipsis-vertical").key("chat-menu").onTap([self] { self->run(self->openChatSheet()); })));
}

ui::Node ChatScreen::listView() const {
  using namespace ui;
  if (!messagesLoaded_) return skeleton(kPlaceholderRows).key("placeholders");
  // The builder holds a pointer to the feed's list rather than a copy, so rows read the messages
  // current when they are built.
  const auto* messages = &all_chat_messages();
  if (messages->empty()) return box(label(kNoMessages)).cls("chat-empty").key("no-messages");
  auto context = rowContext();
  auto* self = this->self<ChatScreen>();
  const auto total = messages->size();
  return virtualList("messages", total,
                     [messages, context, total](std::size_t index) {
                       const MessageRecord* previous = index > 0 ? &(*messages)[index - 1] : nullptr;
                       // Each row gets its predecessor, null for the first row, plus a flag that
                       // marks the last row.
                       return messageRow((*messages)[index], previous, context, index + 1 == total);
                     })
      .cls("message-list")
      .prop("scrollTo", static_cast<std::int64_t>(scrollTo_))
      .prop("scrollSerial", scrollSerial_)
      .onRange([self](std::size_t first, std::size_t last) { self->onRange(first, last); });
}

ui::Node ChatScreen::footerView() const {
  using namespace ui;
  auto* self = this->self<ChatScreen>();
  // Non-members of a loaded chat see only the join button; before loading finishes, the composer
  // is shown.
  if (chatLoaded_ && !joined()) {
    return footer(button(kJoinTheChat).cls("join-chat").key("join").onTap([self] { self->run(self->joinChatStep()); })).key("footer");
  }
  return footer(composer_.view(), gallery_.overlay()).cls("chat-footer").key("footer");
}

// Drafts are keyed by user and chat, as in "user/abc", so accounts on one device keep separate
// drafts.
std::string ChatScreen::draftKey() const { return currentUser_ + "/" + chatId_; }

bool ChatScreen::onPageBlob(const app::PageBlob& blob) {
  // Recording blobs go to the composer under the page file's name; all others are passed to the
  // gallery, and its answer is returned.
  if (blob.kind == app::kRecordingBlob) return composer_.recordingArrived(app::pageFileOf(blob).name, blob.body);
  return gallery_.onPageBlob(blob);
}

// Called while composer_ is being built. The lambdas only capture this and reach the feed,
// uploads, gallery, clock and UI when the composer calls them.
Composer::Hooks ChatScreen::composerHooks() {
  Composer::Hooks hooks;
  hooks.changed = [this] { ui_.changed(); };
  hooks.run = [this](asio::awaitable<void> step) { run(std::move(step)); };
  hooks.toast = [this](std::string text, int durationMs) { ui_.toast(std::move(text), durationMs); };
  hooks.request = [this](const api::Op& op, json::object args, const char* step) {
    return composerRequest(op, std::move(args), step);
  };
  hooks.apply = [this](MessageRecord message) { feed_.applyOwnMessage(std::move(message)); };
  hooks.find = [this](std::int64_t id) { return findMessage(id); };
  // Items the composer leaves to upload go through the same chain as uploads resumed after
  // loading.
  hooks.uploadItem = [this](std::int64_t messageId, MediaItem item) { run(resumeUpload(messageId, std::move(item))); };
  hooks.cache = [this](std::vector<files::AttachmentEntry> entries, std::int64_t messageId) {
    upload_.caches().addMessage(json::value(messageId), std::move(entries));
    };
  hooks.readFiles = [this](std::vector<app::ChosenFile> chosen) { return readChosen(std::move(chosen)); };
  hooks.chooseFiles = [this](app::FileChoice choice, std::function<void(std::vector<app::ChosenFile>)> then) {
    gallery_.chooseFiles(std::move(choice), std::move(then));
  };
  hooks.saveMedia = [this](files::GalleryFile file) { return gallery_.saveMedia(std::move(file)); };
  hooks.askOption = [this] { return askAttachOption(); };
  hooks.takePhoto = [this] {
    // The token is captured, so a photo that arrives after the screen has closed is dropped.
    gallery_.takePhoto([this, life = this->life()](std::optional<files::GalleryFile> photo) {
      if (life && photo) run(addPhoto(std::move(*photo)));
    });
  };
  hooks.editPhoto = [this](const std::string& id, const std::string& preview) {
    gallery_.editPhoto(files::GalleryItem{id, preview});
  };
  hooks.editorOpen = [this] { return gallery_.visible(); };
  hooks.report = [this](const std::exception& failure) {
    logging::debugLog(json::string(failure.what()), "Chat: composer failed");
    if (context_.shared.reportFailure) context_.shared.reportFailure(failure);
  };
  hooks.scrollToBottom = [this] { scrollToBottom(); };
  // Current wall time as whole seconds since the epoch.
  hooks.now = [this] { return std::chrono::duration_cast<std::chrono::seconds>(services().clock.wallNow().time_since_epoch()).count(); };
  // Sleeps are tied to the screen's signal, as requests are.
  hooks.sleep = [this](base::Millis delay) { return services().clock.sleep(delay, &signal_); };
  return hooks;
}

// Unlike request(), this returns failures to the composer: the error text is the body's detail
// field, or the exception's message when that is empty. If the screen is gone when the call fails,
// an empty Sent returns without any report.
asio::awaitable<Sent> ChatScreen::composerRequest(const api::Op& op, json::object args, const char* step) {
  auto life = this->life();
  Sent sent;
  try {
    sent.answer = co_await op(args, signal_);
  } catch (const api::RequestError& error) {
    if (!life) co_return sent;
    reportFailure(error, step);
    sent.error = textField(error.body(), "detail");
    if (sent.error.empty()) sent.error = error.what();
    co_return sent;
  }
  if (life && sent.answer) logging::debugLog(sent.answer->json, std::string("Chat: ") + step);
  co_return sent;
}

// Returns the chosen label, or nothing when no entry is chosen.
asio::awaitable<std::optional<std::string>> ChatScreen::askAttachOption() {
  std::vector<ui::SheetEntry> entries;
  entries.emplace_back(kTakePhoto);
  entries.emplace_back(kChooseFile);
  co_return co_await ui_.actionSheet(kAttachSheetHeader, std::move(entries));
}

asio::awaitable<std::pair<std::vector<files::AttachmentEntry>, std::string>> ChatScreen::readChosen(
    std::vector<app::ChosenFile> chosen) {
  std::vector<files::ChosenFile> files;
  for (auto& file : chosen) {
    // Pictures show a preview in the bar; the page reads it through a local link, never the path.
    std::string preview;
    if (files::mediaTypeOf(file.mimeType) == "image") preview = gallery_.previewOf(files::PhotoGallery::fileOf(file));
    files.push_back({file.path, file.name, file.mimeType, std::move(preview)});
  }
  // All chosen files are read in one call, and the upload tracker's entries and error text are
  // passed on as a pair.
  auto read = co_await upload_.uploadAllTypeFiles(std::move(files));
  co_return std::make_pair(std::move(read.entries), std::move(read.error));
}

asio::awaitable<void> ChatScreen::addPhoto(files::GalleryFile photo) {
  auto life = this->life();
  auto bytes = files::PhotoGallery::bytesOf(photo);
  // A photo without readable bytes is dropped silently.
  if (!bytes) co_return;
  files::AttachmentEntry entry;
  // The counter rises once per photo on this screen, so each camera photo gets a distinct id such
  // as photo-1, then photo-2.
  entry.id = "photo-" + std::to_string(++photoSerial_);
  entry.type = "image";
  // The gallery made this preview for the camera's picture and opened the editor on it.
  entry.url = gallery_.photo();
  entry.file = {photo.name, photo.type};
  // The bytes are split into data-URL chunks of the photo's type for the later upload.
  entry.chunks_list = files::dataUrlChunks(photo.type, *bytes);
  composer_.addPhoto(std::move(entry));
  co_return;
}

void addScreens(app::ScreenRegistry& registry) {
  // Registers the screen under the name "Chat"; each open builds a new ChatScreen from its
  // context.
  registry.add("Chat", [](const app::ScreenContext& context) { return std::make_unique<ChatScreen>(context); });
}

}  // namespace messaging::conversation
