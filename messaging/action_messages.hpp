#pragma once

#include <string>

#include <boost/json/object.hpp>

#include "core/app/services.hpp"
#include "core/base/asio.hpp"
#include "core/base/signal.hpp"

// The one-line notices clients post into a chat when a user leaves it, creates it or joins it
// through an invitation. Each builds the content from the signed-in user's stored profile and posts
// it with the message create request. The answer is only logged; a failure is logged too and does
// not reach the caller, so that the leave, creation or join the notice is about goes on without it.
// Called with a chat id held in a variable (not a literal: coroutine arguments must be values):
//   co_await addChatLeaveMessage(services(), chatId, signal_);
namespace messaging {

asio::awaitable<void> addChatLeaveMessage(app::Services& services, std::string chatId, base::Signal& signal);
asio::awaitable<void> addChatCreationMessage(app::Services& services, std::string chatId, base::Signal& signal);
asio::awaitable<void> addChatJoiningMessage(app::Services& services, std::string chatId, base::Signal& signal);

// The content of an action message: `user` (username, fullname, avatar), `action` and
// `timestamp` (whole seconds since the epoch, as text). The full name is the stored first, third
// and last names joined by single spaces, a missing one counting as empty text.
boost::json::object actionMessageContent(store::LocalStore& store, const std::string& action, std::int64_t nowSeconds);

inline constexpr const char* kLeftChat = "left chat";
inline constexpr const char* kCreatedChat = "created chat";
inline constexpr const char* kJoinedChat = "joined chat";
inline constexpr const char* kDeletedChat = "deleted chat";

}  // namespace messaging
