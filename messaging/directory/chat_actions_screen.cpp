/*
 * Shared by the directory screens: it reads the signed-in user's name once, at construction, and
 * runs one-chat requests. Each answer or failure is logged under the screen's log name.
 */
#include "messaging/directory/chat_actions_screen.hpp"

#include "core/log/debug_log.hpp"

namespace messaging::directory {

namespace json = boost::json;

namespace {

// Operation arguments are made outside the steps: g++ 12 mishandles braced lists in coroutines.
json::object chatArgs(const ChatRecord& chat) { return json::object{{"chat_id", chat.chat_id}}; }

// Empty when nothing is stored under "username" or the stored value is not a string.
std::string storedUsername(store::LocalStore& store) {
  auto value = store.getLocalUserData("username");
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

}  // namespace

ChatActionsScreen::ChatActionsScreen(const app::ScreenContext& context, std::string logName)
    : Screen(context), username_(storedUsername(context.services.store)), logName_(std::move(logName)) {}

asio::awaitable<bool> ChatActionsScreen::chatRequest(const api::Op& op, const ChatRecord& chat, const char* step) {
  // Taken before the await and checked after it, so a screen that went away while the request ran
  // neither reports nor logs.
  auto life = this->life();
  auto args = chatArgs(chat);
  std::optional<api::Answer> answer;
  try {
    answer = co_await op(args, signal_);
  } catch (const api::RequestError& error) {
    if (life) reportFailure(error, step);
    co_return false;
  }
  // An empty answer counts as a failure and nothing is logged.
  if (!life || !answer) co_return false;
  logging::debugLog(answer->json, logName_ + ": " + step);
  co_return true;
}

void ChatActionsScreen::reportFailure(const api::RequestError& error, const char* step) {
  logging::debugLog(json::string(error.what()), logName_ + ": " + step + " failed");
  if (context_.shared.reportFailure) context_.shared.reportFailure(error);
}

}  // namespace messaging::directory
