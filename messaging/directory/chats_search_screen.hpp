#pragma once

#include <string>
#include <vector>

#include "core/api/operation.hpp"
#include "core/api/request_error.hpp"
#include "core/app/bottom_menu.hpp"
#include "core/app/screen.hpp"
#include "messaging/directory/chat_actions_screen.hpp"
#include "messaging/chat_record.hpp"

namespace messaging::directory {

inline constexpr base::Millis kSearchDelay{500};

// "/chats/chats-search": chats found by name, personal and public apart.
class ChatsSearchScreen final : public ChatActionsScreen {
 public:
  explicit ChatsSearchScreen(const app::ScreenContext& context);

  ui::Node view() const override;

  // Searches for the text typed by now; nothing for an empty text.
  asio::awaitable<void> getChatsSearchResults();

  const std::vector<ChatSearchResult>& personalResults() const { return personal_; }
  const std::vector<ChatSearchResult>& publicResults() const { return public_; }

 private:
  using Results = std::vector<ChatSearchResult>;

  void searchChanged(std::string text);
  asio::awaitable<void> searchLater();
  asio::awaitable<void> openResultSheet(bool isPublic, std::string chatId);
  asio::awaitable<void> handleResultAction(std::string entry, ChatSearchResult result);
  asio::awaitable<void> leaveResult(ChatSearchResult result);
  asio::awaitable<void> deleteResult(ChatSearchResult result);
  // Every copy of the chat in both result lists.
  void changeResult(const std::string& chatId, const std::function<void(ChatAdditionalData&)>& change);

  ui::Node resultList() const;
  ui::Node resultRow(const ChatSearchResult& result, bool isPublic) const;

  app::BottomMenu bottomMenu_;
  std::string text_;
  std::string selected_ = "personal";
  Results personal_;
  Results public_;
  bool waiting_ = false;
};

}  // namespace messaging::directory
