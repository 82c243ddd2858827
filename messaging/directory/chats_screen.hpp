#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api/operation.hpp"
#include "core/api/request_error.hpp"
#include "core/app/bottom_menu.hpp"
#include "core/app/screen.hpp"
#include "core/format/local_time.hpp"
#include "messaging/directory/chat_actions_screen.hpp"
#include "messaging/directory/chat_lists.hpp"
#include "messaging/directory/chat_sheets.hpp"

namespace messaging::directory {

inline constexpr base::Millis kPollInterval{10000};
inline constexpr int kPlaceholderRows = 15;
inline constexpr const char* kLeaveQuestion = "Are you sure you want to leave this chat?";
inline constexpr const char* kDeleteQuestion = "Are you sure you want to delete this chat?";
inline constexpr const char* kConfirm = "Confirm";

// "/chats": the user's chats in four segments (personal, public, event chats, favourites), kept
// fresh by a poll while shown, with each chat's actions in its row sheet.
class ChatsScreen final : public ChatActionsScreen {
 public:
  explicit ChatsScreen(const app::ScreenContext& context);
  ~ChatsScreen() override;

  ui::Node view() const override;
  void willEnter() override;
  void willLeave() override;

  // The four loads, one after the other; with progress on first display and on refresh.
  asio::awaitable<void> loadChats(bool withProgress);
  asio::awaitable<bool> getPersonalChatsList();
  asio::awaitable<bool> getPublicChatsList();
  asio::awaitable<bool> getEventsChatsList();
  asio::awaitable<bool> getFavoriteChatsList();
  // The live counters applied to every list.
  void getUnreadMessagesCounters();
  asio::awaitable<void> handleMakrAllAsRead();

  const ChatLists& lists() const { return lists_; }
  const std::string& selected() const { return selected_; }

 private:
  // The list a row is drawn in: it decides the row's sheet and which copy an action changes.
  enum class RowList { Personal, Public, FutureEvents, PastEvents, RepeatableEvents, OtherEvents,
                       FavoritePersonal, FavoritePublic, FavoriteEvents };
  enum class Fetch { Done, Failed, NotSent };

  asio::awaitable<Fetch> fetchChats(const api::Op& op, const char* step, Chats& out);
  asio::awaitable<void> pollChats(std::uint64_t generation);
  asio::awaitable<void> openChatSheet(RowList list, std::string chatId);
  asio::awaitable<void> openListSheet();
  asio::awaitable<void> handleChatAction(std::string entry, RowList list, ChatRecord chat);
  asio::awaitable<void> joinChatStep(RowList list, ChatRecord chat);
  asio::awaitable<void> leaveChatStep(RowList list, ChatRecord chat);
  asio::awaitable<void> addToFavoritesStep(RowList list, ChatRecord chat);
  asio::awaitable<void> removeFromFavoritesStep(ChatRecord chat);
  asio::awaitable<void> muteStep(ChatRecord chat, bool mute);
  asio::awaitable<void> markAsReadStep(ChatRecord chat);
  asio::awaitable<void> deleteChatStep(ChatRecord chat);
  // Runs a chat request; answers whether the service answered it. A failure is logged and
  // reported, and answers false.

  void setProgress(double buffer, double value);
  Chats& rows(RowList list);
  const Chats& rows(RowList list) const;
  static ChatKind kindOf(RowList list);
  static bool isFavoriteList(RowList list);
  // The shared counters' entries by chat; null when they hold none.
  const boost::json::object* liveEachChat() const;

  void openChat(const std::string& chatId);
  ui::Node toolbarView() const;
  ui::Node segmentsView() const;
  ui::Node selectedList() const;
  ui::Node listView(std::string key, std::vector<RowList> lists) const;
  ui::Node rowNode(RowList list, const ChatRecord& chat, format::WallTime now, const std::string& fallbackAvatar) const;
  std::optional<ui::Node> addButton() const;
  bool segmentShown(const std::string& segment) const;
  bool loaded(const std::string& segment) const;

  app::BottomMenu bottomMenu_;
  bool favoritesFirst_ = false;
  std::string selected_;
  ChatLists lists_;
  bool personalLoaded_ = false;
  bool publicLoaded_ = false;
  bool eventsLoaded_ = false;
  bool favoritesLoaded_ = false;
  double progressBuffer_ = 1.0;
  double progressValue_ = 1.0;
  bool rowSheetOpen_ = false;
  base::Signal pollSignal_;
  std::uint64_t pollGeneration_ = 0;
  std::uint64_t countersListener_ = 0;
};

}  // namespace messaging::directory
