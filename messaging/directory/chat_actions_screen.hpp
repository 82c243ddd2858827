#pragma once

#include <string>

#include "core/api/operation.hpp"
#include "core/api/request_error.hpp"
#include "core/app/screen.hpp"
#include "messaging/chat_record.hpp"

namespace messaging::directory {

// What the directory and its search share: the signed-in user's name, and requests about one chat
// whose failure is logged under the screen's name and reported, never shown.
class ChatActionsScreen : public app::Screen {
 protected:
  ChatActionsScreen(const app::ScreenContext& context, std::string logName);

  // Sends `op` for `chat`; answers whether it succeeded while the screen still exists.
  asio::awaitable<bool> chatRequest(const api::Op& op, const ChatRecord& chat, const char* step);
  void reportFailure(const api::RequestError& error, const char* step);

  std::string username_;

 private:
  std::string logName_;
};

}  // namespace messaging::directory
