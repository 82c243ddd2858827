/*
 * Runs the chat search screen: each change to the search bar text schedules a search after
 * kSearchDelay, and the answer is split into personal and public results by is_public. The view
 * shows one segment per list with its count, a spinner while waiting_ is set, and a virtual list
 * of rows for the selected segment. A row's menu opens a sheet, and handleResultAction carries out
 * the choice through chatRequest. A successful change is applied to the held results through
 * changeResult, with no new search. Each coroutine takes this->life() first and stops once the
 * screen is gone.
 */
#include "messaging/directory/chats_search_screen.hpp"

#include "core/api/url.hpp"
#include "core/app/web_pages.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"
#include "messaging/chats_api.hpp"
#include "messaging/directory/chat_row.hpp"
#include "messaging/directory/chat_sheets.hpp"
#include "messaging/directory/chats_screen.hpp"

namespace messaging::directory {

namespace json = boost::json;

namespace {

// Operation arguments are made outside the steps: g++ 12 mishandles braced lists in coroutines.
json::object searchArgs(const std::string& text) { return json::object{{"search_term", text}}; }

// Linear search by chat_id; returns nullptr when the chat is no longer among the results, for
// example after a later search refilled them.
const ChatSearchResult* findResult(const std::vector<ChatSearchResult>& results, const std::string& chatId) {
  for (const auto& result : results) {
    if (result.chat.chat_id == chatId) return &result;
  }
  return nullptr;
}

// countLabel("Public", 2) gives "Public (2)".
std::string countLabel(const char* name, std::size_t count) {
  return std::string(name) + " (" + std::to_string(count) + ")";
}

}  // namespace

ChatsSearchScreen::ChatsSearchScreen(const app::ScreenContext& context)
    : ChatActionsScreen(context, "ChatsSearch"), bottomMenu_(context) {}

// Clearing the text empties both lists at once, but a search is still scheduled;
// getChatsSearchResults then returns early on the empty text.
void ChatsSearchScreen::searchChanged(std::string text) {
  text_ = std::move(text);
  if (text_.empty()) {
    personal_.clear();
    public_.clear();
  }
  run(searchLater());
}

// Each change searches once, 500 ms later, with the text typed by then: typing three letters
// quickly sends three searches, each with all three letters.
asio::awaitable<void> ChatsSearchScreen::searchLater() {
  auto life = this->life();
  // The sleep is tied to signal_; when it reports that it did not complete, or the screen is gone,
  // no search is made.
  const bool waited = co_await services().clock.sleep(kSearchDelay, &signal_);
  if (!waited || !life) co_return;
  co_await getChatsSearchResults();
}

asio::awaitable<void> ChatsSearchScreen::getChatsSearchResults() {
  auto life = this->life();
  // Empty text leaves the lists as they are, which searchChanged has already cleared.
  if (text_.empty()) co_return;
  personal_.clear();
  public_.clear();
  // waiting_ swaps the result list for a spinner, and ui_.changed() redraws before the request
  // goes out.
  waiting_ = true;
  ui_.changed();
  auto args = searchArgs(text_);
  std::optional<api::Answer> answer;
  try {
    answer = co_await searchChats(args, signal_);
  } catch (const api::RequestError& error) {
    // A failure is reported only while the screen lives; answer stays empty, so the lists stay
    // cleared.
    if (life) reportFailure(error, "getChatsSearchResults()");
  }
  if (!life) co_return;
  // Reset on failure as well, so the spinner goes away once the request ends either way.
  waiting_ = false;
  if (!answer) co_return;
  logging::debugLog(answer->json, "ChatsSearch: getChatsSearchResults()");
  // Overlapping searches: the one that answers last fills the lists.
  personal_.clear();
  public_.clear();
  for (auto& result : searchResultsFrom(answer->json)) {
    (result.chat.is_public ? public_ : personal_).push_back(std::move(result));
  }
}

// ---- row sheets

asio::awaitable<void> ChatsSearchScreen::openResultSheet(bool isPublic, std::string chatId) {
  auto life = this->life();
  // The chat is looked up again by id because the lists may have changed since the row was drawn.
  // A copy is kept because they can change again while the sheet is open.
  const auto* found = findResult(isPublic ? public_ : personal_, chatId);
  if (!found) co_return;
  ChatSearchResult result = *found;
  auto sheet = searchSheet(sheetFacts(result.chat, isPublic ? ChatKind::Public : ChatKind::Personal, username_));
  auto chosen = co_await ui_.actionSheet(sheet.header, sheet.entries);
  // A dismissed sheet gives no choice and nothing is done.
  if (!life || !chosen) co_return;
  co_await handleResultAction(*chosen, std::move(result));
}

asio::awaitable<void> ChatsSearchScreen::handleResultAction(std::string entry, ChatSearchResult result) {
  const auto& chat = result.chat;
  const auto& id = chat.chat_id;
  if (entry == kJumpToChat) {
    // The id is encoded as a path segment, and an empty id does not navigate.
    if (!id.empty()) navigator().push("/chats/chat/" + api::encodePathSegment(id));
  } else if (entry == kMarkAsRead) {
    // Marking as read changes nothing in the held results.
    co_await chatRequest(r_markChatAsRead, chat, "r_markChatAsRead()");
  } else if (entry == kAddToFavorites || entry == kRemoveFromFavorites) {
    const bool add = entry == kAddToFavorites;
    const bool done = co_await chatRequest(add ? addChatToFavorites : removeChatFromFavorites, chat,
                                           add ? "addChatToFavorites()" : "removeChatFromFavorites()");
    // Only a successful request flips the flag, on every held copy of the chat.
    if (done) changeResult(id, [add](ChatAdditionalData& data) { data.is_favorite = add; });
  } else if (entry == kMute || entry == kUnmute) {
    const bool mute = entry == kMute;
    const bool done = co_await chatRequest(mute ? muteChat : unmuteChat, chat, mute ? "muteChat()" : "unmuteChat()");
    if (done) changeResult(id, [mute](ChatAdditionalData& data) { data.is_muted = mute; });
  } else if (entry == kJoin) {
    const bool done = co_await chatRequest(joinChat, chat, "joinChat()");
    if (done) changeResult(id, [](ChatAdditionalData& data) { data.is_subscribed = true; });
  } else if (entry == kLeave) {
    co_await leaveResult(std::move(result));
  } else if (entry == kDelete) {
    co_await deleteResult(std::move(result));
  }
}


// From the search a leave is only the request: no message in the chat, no navigation.
asio::awaitable<void> ChatsSearchScreen::leaveResult(ChatSearchResult result) {
  auto life = this->life();
  const bool confirmed = co_await ui_.confirmAction(kLeaveQuestion, kConfirm);
  if (!life || !confirmed) co_return;
  const bool left = co_await chatRequest(leaveChat, result.chat, "leaveChat()");
  if (left) changeResult(result.chat.chat_id, [](ChatAdditionalData& data) { data.is_subscribed = false; });
}

asio::awaitable<void> ChatsSearchScreen::deleteResult(ChatSearchResult result) {
  auto life = this->life();
  const bool confirmed = co_await ui_.confirmAction(kDeleteQuestion, kConfirm);
  if (!life || !confirmed) co_return;
  const bool deleted = co_await chatRequest(deleteChat, result.chat, "deleteChat()");
  if (!deleted) co_return;
  const auto& id = result.chat.chat_id;
  // Removes the chat from both lists by id, the same match changeResult uses.
  auto sameChat = [&](const ChatSearchResult& r) { return r.chat.chat_id == id; };
  std::erase_if(personal_, sameChat);
  std::erase_if(public_, sameChat);
}

void ChatsSearchScreen::changeResult(const std::string& chatId,
                                     const std::function<void(ChatAdditionalData&)>& change) {
  // Walks both lists and applies the change to every result with that id.
  for (auto* results : {&personal_, &public_}) {
    for (auto& result : *results) {
      if (result.chat.chat_id == chatId) change(result.chat.additional_data);
    }
  }
}

// ---- view

ui::Node ChatsSearchScreen::view() const {
  using namespace ui;
  auto* self = this->self<ChatsSearchScreen>();
  auto segmentControl =
      segments(selected_, {{"personal", label(countLabel("Personal", personal_.size()))},
                           {"public", label(countLabel("Public", public_.size()))}})
          .key("segments")
          .onChange([self](const Value& value) {
            auto chosen = value.text();
            // Any other value is ignored, which keeps the current segment.
            if (chosen == "personal" || chosen == "public") self->selected_ = chosen;
          });
  return page(header(toolbar(buttons("start", backButton().onTap([self] { self->navigator().handleGoBack(); })),
                             title("Chat search")),
                     toolbar(searchbar("search", "Search...", text_).onInput([self](std::string text) {
                       self->searchChanged(std::move(text));
                     })),
                     toolbar(std::move(segmentControl))),
              content(waiting_ ? spinner().key("waiting") : resultList()).key("content"), bottomMenu_.view())
      .key("chats-search");
}

ui::Node ChatsSearchScreen::resultList() const {
  // Any selected_ other than "public" shows the personal results.
  const bool isPublic = selected_ == "public";
  const auto* results = isPublic ? &public_ : &personal_;
  // Rows are built on demand by index; the lambda holds a pointer to the member list, so it reads
  // the list as it stands when a row is built.
  return ui::virtualList(isPublic ? "public-results" : "personal-results", results->size(),
                         [this, results, isPublic](std::size_t index) { return resultRow((*results)[index], isPublic); })
      .cls("chat-list");
}

ui::Node ChatsSearchScreen::resultRow(const ChatSearchResult& result, bool isPublic) const {
  auto* self = this->self<ChatsSearchScreen>();
  const auto& id = result.chat.chat_id;
  RowActions actions;
  actions.open = [self, id] {
    if (!id.empty()) self->navigator().push("/chats/chat/" + api::encodePathSegment(id));
  };
  actions.menu = [self, isPublic, id] { self->run(self->openResultSheet(isPublic, id)); };
  // Row content uses the default avatar at size 45 and the current wall time to format its date.
  auto content = searchRow(rowFacts(result), app::defaultAvatar(services().settings, 45), services().clock.wallNow());
  // Rows use the same "chat-<id>" key form as the directory rows.
  return chatRowNode("chat-" + id, result.chat.chat_name, content, std::move(actions));
}

}  // namespace messaging::directory
