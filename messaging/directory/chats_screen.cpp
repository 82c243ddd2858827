/*
 * Drives the chats directory. It loads the personal, public, event and favourite lists one after
 * another into lists_, reloads them on a poll while the screen is shown, applies the shared live
 * unread counters, and draws the selected segment as one virtual list of rows. A row's menu opens
 * a sheet built from a copy of the chat taken at that moment; the chosen entry runs one step,
 * which sends a request and, once the service answers, patches lists_ locally. The poll is bound
 * to pollGeneration_ and pollSignal_ so that leaving the screen ends it, and the coroutines that
 * take life() stop once the screen is gone.
 */
#include "messaging/directory/chats_screen.hpp"

#include <algorithm>
#include <memory>

#include "core/api/url.hpp"
#include "core/app/notice.hpp"
#include "core/app/web_pages.hpp"
#include "core/base/probe.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"
#include "messaging/action_messages.hpp"
#include "messaging/chats_api.hpp"
#include "messaging/directory/chat_row.hpp"
#include "messaging/directory/segments.hpp"

namespace messaging::directory {

namespace json = boost::json;

namespace {

constexpr const char* kChatsSearch = "/chats/chats-search";
constexpr const char* kCreatePersonalChat = "/chats/create-chat?personal=true";
constexpr const char* kCreatePublicChat = "/chats/create-chat";

// Flags only the record findChat returns from the given list; if the id is not there, nothing
// changes. Copies of the chat in other lists keep their old flag until the next load replaces
// them.
void setSubscribed(Chats& chats, const std::string& chatId, bool joined) {
  if (auto* chat = findChat(chats, chatId)) chat->additional_data.is_subscribed = joined;
}

}  // namespace

ChatsScreen::ChatsScreen(const app::ScreenContext& context)
    : ChatActionsScreen(context, "Chats"), bottomMenu_(context) {
  // The stored setting decides whether favourites lead the segment order and which segment starts
  // selected; an absent setting is passed as null.
  auto setting = services().store.getLocalSettingsData("replaceFavoriteWithChatsValue");
  favoritesFirst_ = favoritesFirst(setting ? &*setting : nullptr);
  selected_ = initialSegment(favoritesFirst_);
  // The rows' unread badges follow the live counters, not only the next poll.
  countersListener_ = context_.shared.countersStore.onChange([this] { getUnreadMessagesCounters(); });
  // The first load shows progress, so every segment shows placeholders until its list answers.
  run(loadChats(true));
}

ChatsScreen::~ChatsScreen() {
  // The listener goes first so that a counters note cannot call into a screen being destroyed;
  // pollSignal_, which the poll's sleep waits on, is then cancelled.
  context_.shared.countersStore.removeListener(countersListener_);
  pollSignal_.cancel();
}

// Each visit starts a poll under a new generation. Example: enter (1), leave (2), enter (3): the
// generation-1 poll sees 3 at its next check and returns, so only one poll runs.
void ChatsScreen::willEnter() { run(pollChats(++pollGeneration_)); }

void ChatsScreen::willLeave() {
  // Raising the generation makes the running poll return at its next check; pollSignal_ is renewed
  // for the poll that the next willEnter starts.
  ++pollGeneration_;
  pollSignal_.renew();
}

asio::awaitable<void> ChatsScreen::pollChats(std::uint64_t generation) {
  auto life = this->life();
  auto& clock = services().clock;
  for (;;) {
    // In a variable first: g++ 12 miscompiles a co_await inside an if condition.
    const bool waited = co_await clock.sleep(kPollInterval, &pollSignal_);
    // The check runs again after the load because the screen may have left, or left and
    // re-entered, while the load ran.
    if (!waited || !life || generation != pollGeneration_) co_return;
    co_await loadChats(false);
    if (!life || generation != pollGeneration_) co_return;
    // Polled loads show no progress, so the live counters are applied again to the fresh lists
    // before the redraw.
    getUnreadMessagesCounters();
    ui_.changed();
  }
}

void ChatsScreen::setProgress(double buffer, double value) {
  progressBuffer_ = buffer;
  progressValue_ = value;
  ui_.changed();
}

// Any step whose request was not sent, or whose screen is gone, ends the whole load, but a failed
// list still counts as sent. With progress, the bar's value goes 0, 0.25, 0.5, 0.75, 1 while its
// buffer stays ahead at 0.1, 0.35, 0.6, 0.85. Each segment's loaded flag is cleared just before
// its request and set once it answers.
asio::awaitable<void> ChatsScreen::loadChats(bool withProgress) {
  auto life = this->life();
  if (withProgress) {
    setProgress(0.1, 0);
    personalLoaded_ = false;
  }
  bool sent = co_await getPersonalChatsList();
  if (!life || !sent) co_return;
  if (withProgress) {
    personalLoaded_ = true;
    setProgress(0.35, 0.25);
    publicLoaded_ = false;
    // When personal is the selected segment, the next frame is the first to draw its rows, so it
    // is marked for the probe.
    if (selected_ == kPersonal) base::probe::markNextFrame("list-frame");
  }
  sent = co_await getPublicChatsList();
  if (!life || !sent) co_return;
  if (withProgress) {
    publicLoaded_ = true;
    setProgress(0.6, 0.5);
    eventsLoaded_ = false;
  }
  sent = co_await getEventsChatsList();
  if (!life || !sent) co_return;
  if (withProgress) {
    eventsLoaded_ = true;
    setProgress(0.85, 0.75);
    favoritesLoaded_ = false;
  }
  sent = co_await getFavoriteChatsList();
  if (!life || !sent) co_return;
  if (withProgress) {
    favoritesLoaded_ = true;
    // A value of 1 hides the bar in view; the buffer keeps its last value.
    setProgress(progressBuffer_, 1);
  }
  ui_.changed();
}

// Gives Failed when the op throws a RequestError, which is reported only while the screen lives.
// Gives NotSent when the screen is gone or the op gives no answer. Gives Done once out is filled
// from the answer with the live counters applied, so out changes only on Done.
asio::awaitable<ChatsScreen::Fetch> ChatsScreen::fetchChats(const api::Op& op, const char* step, Chats& out) {
  auto life = this->life();
  std::optional<api::Answer> answer;
  base::probe::mark("list-request", step);
  try {
    answer = co_await op(signal_);
  } catch (const api::RequestError& error) {
    if (life) reportFailure(error, step);
    co_return Fetch::Failed;
  }
  if (!life || !answer) co_return Fetch::NotSent;
  base::probe::mark("list-answer", step);
  logging::debugLog(answer->json, std::string("Chats: ") + step);
  out = chatsFrom(answer->json);
  // The service's records carry no unread counts: a list drawn without the live ones would show
  // rows without their badges until the next counters note, or until the poll had loaded the
  // other lists too.
  if (const auto* eachChat = liveEachChat()) applyCounters(out, *eachChat);
  co_return Fetch::Done;
}

// A failed list keeps what was shown and the next list still loads: each answer replaces only its
// own list.
asio::awaitable<bool> ChatsScreen::getPersonalChatsList() {
  Chats chats;
  const auto fetched = co_await fetchChats(getPersonalChats, "getPersonalChatsList()", chats);
  // Personal and public lists are sorted here; the old list is replaced only on Done.
  if (fetched == Fetch::Done) lists_.personal = sortedPersonal(std::move(chats));
  co_return fetched != Fetch::NotSent;
}

asio::awaitable<bool> ChatsScreen::getPublicChatsList() {
  Chats chats;
  const auto fetched = co_await fetchChats(getPublicChats, "getPublicChatsList()", chats);
  if (fetched == Fetch::Done) lists_.publics = sortedPublic(std::move(chats));
  co_return fetched != Fetch::NotSent;
}

asio::awaitable<bool> ChatsScreen::getEventsChatsList() {
  Chats chats;
  const auto fetched = co_await fetchChats(getEventsChats, "getEventsChatsList()", chats);
  // Events and favourites arrive as one answer each; rows() then reads their sub-lists from
  // lists_.
  if (fetched == Fetch::Done) lists_.setEvents(chats);
  co_return fetched != Fetch::NotSent;
}

asio::awaitable<bool> ChatsScreen::getFavoriteChatsList() {
  Chats chats;
  const auto fetched = co_await fetchChats(getFavoriteChats, "getFavoriteChatsList()", chats);
  if (fetched == Fetch::Done) lists_.setFavorites(chats);
  co_return fetched != Fetch::NotSent;
}

void ChatsScreen::getUnreadMessagesCounters() {
  // With no each_chat object in the shared counters, the badges stay as they are.
  if (const auto* eachChat = liveEachChat()) lists_.applyCounters(*eachChat);
}

const json::object* ChatsScreen::liveEachChat() const {
  // A missing key or a value that is not an object gives null, never an error.
  const auto* eachChat = context_.shared.countersStore.value().if_contains("each_chat");
  return eachChat && eachChat->is_object() ? &eachChat->get_object() : nullptr;
}

// ---- rows and their sheets

Chats& ChatsScreen::rows(RowList list) {
  // Reuses the const lookup and drops the const from its result; the lists belong to this
  // non-const screen, so writing through the reference is allowed.
  return const_cast<Chats&>(static_cast<const ChatsScreen*>(this)->rows(list));
}

const Chats& ChatsScreen::rows(RowList list) const {
  switch (list) {
    case RowList::Personal: return lists_.personal;
    case RowList::Public: return lists_.publics;
    case RowList::FutureEvents: return lists_.futureEvents;
    case RowList::PastEvents: return lists_.pastEvents;
    case RowList::RepeatableEvents: return lists_.repeatableEvents;
    case RowList::OtherEvents: return lists_.otherEvents;
    case RowList::FavoritePersonal: return lists_.favoritePersonal;
    case RowList::FavoritePublic: return lists_.favoritePublic;
    // FavoriteEvents breaks to the shared return below, so every path returns a list.
    case RowList::FavoriteEvents: break;
  }
  return lists_.favoriteEvents;
}

ChatKind ChatsScreen::kindOf(RowList list) {
  // Favourite sub-lists take the kind of what they hold, so a favourite opens the sheet of its own
  // sub-list. Every event list, favourite events included, falls to default.
  switch (list) {
    case RowList::Personal:
    case RowList::FavoritePersonal:
      return ChatKind::Personal;
    case RowList::Public:
    case RowList::FavoritePublic:
      return ChatKind::Public;
    default:
      return ChatKind::Event;
  }
}

bool ChatsScreen::isFavoriteList(RowList list) {
  return list == RowList::FavoritePersonal || list == RowList::FavoritePublic || list == RowList::FavoriteEvents;
}

asio::awaitable<void> ChatsScreen::openChatSheet(RowList list, std::string chatId) {
  auto life = this->life();
  // The chat is looked up by id at the tap, because the lists may have been replaced since the row
  // was drawn; a chat that is no longer listed opens nothing.
  const auto* found = findChat(rows(list), chatId);
  if (!found) co_return;
  // The chat as it was when its sheet opened: a poll may replace the lists while the sheet is up.
  ChatRecord chat = *found;
  auto sheet = directorySheet(sheetFacts(chat, kindOf(list), username_));
  // While the sheet is up, rowNode disables the menus of favourite rows. The flag is cleared only
  // if the screen still lives when the sheet closes.
  rowSheetOpen_ = true;
  ui_.changed();
  auto chosen = co_await ui_.actionSheet(sheet.header, sheet.entries);
  if (!life) co_return;
  rowSheetOpen_ = false;
  ui_.changed();
  // A dismissed sheet gives no entry, so nothing runs.
  if (!chosen) co_return;
  co_await handleChatAction(*chosen, list, std::move(chat));
}

asio::awaitable<void> ChatsScreen::handleChatAction(std::string entry, RowList list, ChatRecord chat) {
  // Entries are matched by their text against the same constants the sheets are built from.
  if (entry == kJumpToChat) {
    openChat(chat.chat_id);
  } else if (entry == kJumpToEvent) {
    const auto& event = chat.additional_data.event;
    // The event page replaces this screen instead of stacking on it; a chat without an event, or
    // with an empty event id, goes nowhere.
    if (event && !event->event_id.empty()) navigator().replace("/events/event/" + api::encodePathSegment(event->event_id));
  } else if (entry == kJoin) {
    co_await joinChatStep(list, std::move(chat));
  } else if (entry == kLeave) {
    co_await leaveChatStep(list, std::move(chat));
  } else if (entry == kAddToFavorites) {
    co_await addToFavoritesStep(list, std::move(chat));
  } else if (entry == kRemoveFromFavorites) {
    co_await removeFromFavoritesStep(std::move(chat));
  } else if (entry == kMute || entry == kUnmute) {
    // One step serves both entries; mute is true only for "Mute".
    co_await muteStep(std::move(chat), entry == kMute);
  } else if (entry == kMarkAsRead) {
    co_await markAsReadStep(std::move(chat));
  } else if (entry == kDelete) {
    co_await deleteChatStep(std::move(chat));
  }
  // "Report chat": the report dialog is not built yet, so the entry only closes the sheet.
}

asio::awaitable<void> ChatsScreen::joinChatStep(RowList list, ChatRecord chat) {
  const bool joined = co_await chatRequest(joinChat, chat, "joinChat()");
  if (!joined) co_return;
  // Only the copy in the row's own list is marked joined; other lists catch up on the next load.
  setSubscribed(rows(list), chat.chat_id, true);
}

asio::awaitable<void> ChatsScreen::leaveChatStep(RowList list, ChatRecord chat) {
  auto life = this->life();
  // Declining the confirmation, or a screen gone by the time it closes, ends the leave with
  // nothing sent.
  const bool confirmed = co_await ui_.confirmAction(kLeaveQuestion, kConfirm);
  if (!life || !confirmed) co_return;
  // The notice goes first, while the user may still post in the chat; it never stops the leave.
  co_await addChatLeaveMessage(services(), chat.chat_id, signal_);
  if (!life) co_return;
  const bool left = co_await chatRequest(leaveChat, chat, "leaveChat()");
  if (!life) co_return;
  if (left) {
    setSubscribed(rows(list), chat.chat_id, false);
    // A personal chat the user has left drops out of the personal list; a public one stays listed,
    // marked as not joined.
    if (!chat.is_public) std::erase_if(lists_.personal, [&](const ChatRecord& c) { return c.chat_id == chat.chat_id; });
  }
  // Whatever the outcome: a personal chat the user tried to leave is not kept on screen.
  if (!chat.is_public) navigator().setRoot("/chats");
}

asio::awaitable<void> ChatsScreen::addToFavoritesStep(RowList list, ChatRecord chat) {
  const bool added = co_await chatRequest(addChatToFavorites, chat, "addChatToFavorites()");
  if (!added) co_return;
  // The row's own copy is flagged, and the chat as copied at sheet time joins the favourites, so
  // the Favourites segment shows it before the next load.
  if (auto* row = findChat(rows(list), chat.chat_id)) row->additional_data.is_favorite = true;
  lists_.addFavorite(std::move(chat));
}

asio::awaitable<void> ChatsScreen::removeFromFavoritesStep(ChatRecord chat) {
  const bool removed = co_await chatRequest(removeChatFromFavorites, chat, "removeChatFromFavorites()");
  if (!removed) co_return;
  // Takes no list: the flag is cleared in the lists and the chat is taken out of the favourites,
  // wherever its row was.
  lists_.setFavorite(chat.chat_id, false);
  lists_.removeFavorite(chat.chat_id);
}

asio::awaitable<void> ChatsScreen::muteStep(ChatRecord chat, bool mute) {
  const bool done = co_await chatRequest(mute ? muteChat : unmuteChat, chat, mute ? "muteChat()" : "unmuteChat()");
  if (!done) co_return;
  // The muted flag changes only after the service answers, so a failed request leaves the offer of
  // Mute or Unmute as it was.
  lists_.setMuted(chat.chat_id, mute);
}

// The lists stay as they are: the next poll brings the counters the service now has.
asio::awaitable<void> ChatsScreen::markAsReadStep(ChatRecord chat) {
  co_await chatRequest(r_markChatAsRead, chat, "r_markChatAsRead()");
}

// Confirmed like a leave but with no notice sent first; a deleted chat is removed from every list
// it appears in.
asio::awaitable<void> ChatsScreen::deleteChatStep(ChatRecord chat) {
  auto life = this->life();
  const bool confirmed = co_await ui_.confirmAction(kDeleteQuestion, kConfirm);
  if (!life || !confirmed) co_return;
  const bool deleted = co_await chatRequest(deleteChat, chat, "deleteChat()");
  if (!deleted) co_return;
  lists_.removeEverywhere(chat.chat_id);
}

asio::awaitable<void> ChatsScreen::openListSheet() {
  auto life = this->life();
  // Creating and searching push their pages, exploring only switches to the public segment, and
  // marking all as read waits for its request and the reload.
  auto chosen = co_await ui_.actionSheet(kListSheetHeader, listSheetEntries());
  if (!life || !chosen) co_return;
  if (*chosen == kCreatePersonal) navigator().push(kCreatePersonalChat);
  else if (*chosen == kCreatePublic) navigator().push(kCreatePublicChat);
  else if (*chosen == kSearchChat) navigator().push(kChatsSearch);
  else if (*chosen == kExplorePublic) selected_ = kPublic;
  else if (*chosen == kMarkAllAsRead) co_await handleMakrAllAsRead();
}

asio::awaitable<void> ChatsScreen::handleMakrAllAsRead() {
  auto life = this->life();
  try {
    // The answer is only logged; a RequestError is reported and does not stop the reload.
    auto answer = co_await markAllChatsAsRead(signal_);
    if (answer && life) logging::debugLog(answer->json, "Chats: handleMakrAllAsRead()");
  } catch (const api::RequestError& error) {
    if (life) reportFailure(error, "handleMakrAllAsRead()");
  }
  if (!life) co_return;
  // Whatever the outcome, the lists show what the service has now.
  co_await loadChats(false);
}

void ChatsScreen::openChat(const std::string& chatId) {
  // An empty id pushes nothing; the id is passed through encodePathSegment before it joins the
  // path.
  if (chatId.empty()) return;
  navigator().push("/chats/chat/" + api::encodePathSegment(chatId));
}

// ---- view

ui::Node ChatsScreen::view() const {
  using namespace ui;
  std::optional<Node> bar;
  // The bar shows only while progressValue_ is not 1. It starts at 1 and only a load with progress
  // lowers it, so a polled load never shows it.
  if (progressValue_ != 1) bar = progress(progressValue_, progressBuffer_).key("progress");
  // view is const, but its handlers start coroutines that change the screen, so they capture self
  // instead of this.
  auto* self = this->self<ChatsScreen>();
  return page(header(toolbarView(), std::move(bar)),
              content(refresher().onRefresh([self] { self->run(self->loadChats(true)); }), segmentsView(),
                      selectedList(), addButton())
                  .key("content"),
              bottomMenu_.view())
      .key("chats");
}

ui::Node ChatsScreen::toolbarView() const {
  using namespace ui;
  auto* self = this->self<ChatsScreen>();
  auto* navigator = &this->navigator();
  return toolbar(title("Chats"),
                 buttons("end", iconButton("search-outline").key("search").onTap([navigator] {
                   navigator->push(kChatsSearch);
                 }),
                         iconButton("ellipsis-vertical").key("list-menu").onTap([self] {
                           self->run(self->openListSheet());
                         })));
}

bool ChatsScreen::segmentShown(const std::string& segment) const {
  // A segment shows only when it has rows; any name other than the first three counts as
  // favourites.
  if (segment == kPersonal) return !lists_.personal.empty();
  if (segment == kPublic) return !lists_.publics.empty();
  if (segment == kEvents) return lists_.hasEvents();
  return lists_.hasFavorites();
}

bool ChatsScreen::loaded(const std::string& segment) const {
  if (segment == kPersonal) return personalLoaded_;
  if (segment == kPublic) return publicLoaded_;
  if (segment == kEvents) return eventsLoaded_;
  return favoritesLoaded_;
}

ui::Node ChatsScreen::segmentsView() const {
  using namespace ui;
  std::vector<std::pair<std::string, Node>> shown;
  const auto& counters = context_.shared.countersStore;
  // segmentOrder sets the order, and each label carries that segment's counter from the shared
  // counters; when no segment has rows, an empty box keeps the "segments" key.
  for (const auto& segment : segmentOrder(favoritesFirst_)) {
    if (!segmentShown(segment)) continue;
    shown.emplace_back(segment, label(segmentLabel(segment, counters.count(segmentCounter(segment)))));
  }
  if (shown.empty()) return box().key("segments");
  auto* self = this->self<ChatsScreen>();
  return segments(selected_, std::move(shown)).key("segments").onChange([self](const Value& value) {
    auto chosen = value.text();
    // Only the four known segment names are accepted; any other value leaves the selection as it
    // was.
    if (chosen == kPersonal || chosen == kPublic || chosen == kEvents || chosen == kFavorites) self->selected_ = chosen;
  });
}

ui::Node ChatsScreen::selectedList() const {
  using namespace ui;
  // Placeholders show until the selected segment's list has answered at least once.
  if (!loaded(selected_)) return skeleton(kPlaceholderRows).key("placeholders");
  if (!segmentShown(selected_)) {
    // Whether there are chats at all is known once every list has answered.
    const auto segments = segmentOrder(false);
    if (!std::ranges::all_of(segments, [this](const auto& s) { return loaded(s); })) {
      return skeleton(kPlaceholderRows).key("placeholders");
    }
    const bool anyChats = std::ranges::any_of(segments, [this](const auto& s) { return segmentShown(s); });
    // anyChats picks the text: an empty segment among other chats, or no chats at all.
    auto text = emptySegmentText(selected_, anyChats);
    return app::notice("chatbubbles-outline", std::move(text.heading), std::move(text.line)).key("empty-list");
  }
  if (selected_ == kPublic) return listView("public-list", {RowList::Public});
  if (selected_ == kEvents) {
    return listView("events-list", {RowList::FutureEvents, RowList::PastEvents, RowList::RepeatableEvents,
                                    RowList::OtherEvents});
  }
  if (selected_ == kFavorites) {
    return listView("favorites-list", {RowList::FavoritePersonal, RowList::FavoritePublic, RowList::FavoriteEvents});
  }
  return listView("personal-list", {RowList::Personal});
}

// A segment's lists one after another in one long list: only the rows in view are built.
ui::Node ChatsScreen::listView(std::string key, std::vector<RowList> lists) const {
  struct Entry {
    RowList list;
    const ChatRecord* chat;
  };
  // The entries are shared with the row builder that the virtual list keeps. They point into
  // lists_, so they are valid only while those lists stay unchanged.
  auto entries = std::make_shared<std::vector<Entry>>();
  for (auto list : lists) {
    for (const auto& chat : rows(list)) entries->push_back({list, &chat});
  }
  // The time and the fallback avatar are taken once per list, so every row built for this list
  // shares them.
  const auto now = services().clock.wallNow();
  auto fallbackAvatar = app::defaultAvatar(services().settings, 45);
  return ui::virtualList(std::move(key), entries->size(),
                         [this, entries, now, fallbackAvatar](std::size_t index) {
                           const auto& entry = (*entries)[index];
                           return rowNode(entry.list, *entry.chat, now, fallbackAvatar);
                         })
      .cls("chat-list");
}

ui::Node ChatsScreen::rowNode(RowList list, const ChatRecord& chat, format::WallTime now,
                              const std::string& fallbackAvatar) const {
  auto* self = this->self<ChatsScreen>();
  RowActions actions;
  actions.open = [self, id = chat.chat_id] { self->openChat(id); };
  actions.menu = [self, list, id = chat.chat_id] { self->run(self->openChatSheet(list, id)); };
  // Only favourite rows lose their menu while a row sheet is open; rows in the other lists keep
  // it.
  actions.menuDisabled = isFavoriteList(list) && rowSheetOpen_;
  // A row is drawn as public only in the public lists, following kindOf rather than the chat's own
  // flag.
  auto content = directoryRow(rowFacts(chat, kindOf(list) == ChatKind::Public), fallbackAvatar, now);
  return chatRowNode("chat-" + chat.chat_id, chat.chat_name, content, std::move(actions));
}

std::optional<ui::Node> ChatsScreen::addButton() const {
  auto* navigator = &this->navigator();
  // Only the personal and public segments get an add button, and each opens its own create page.
  if (selected_ == kPersonal) {
    return ui::fab("add").key("add-chat").onTap([navigator] { navigator->push(kCreatePersonalChat); });
  }
  if (selected_ == kPublic) {
    return ui::fab("add").key("add-chat").onTap([navigator] { navigator->push(kCreatePublicChat); });
  }
  return std::nullopt;
}

}  // namespace messaging::directory
