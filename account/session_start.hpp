#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "core/api/request_error.hpp"
#include "core/base/asio.hpp"
#include "core/base/signal.hpp"
#include "core/store/local_store.hpp"

// What sign-in and registration share once a code is confirmed, and how they read rejections.
namespace account {

// Stores the tokens of a confirmation's answer ("refresh_token" first, then "access_token") and
// loads the profile. An answer without both tokens stores nothing and answers false: the user is
// never left signed in without them.
asio::awaitable<bool> startSession(store::LocalStore& store, const boost::json::value& answer, base::Signal* signal);

// "verify_id" of an answer when it holds a text; nothing otherwise.
std::optional<std::string> verifyIdOf(const boost::json::value& answer);

// Whether a rejection's body has the field.
bool hasField(const api::RequestError& error, std::string_view name);
// The field's text: the text itself, or the first text of a list; nothing when there is none.
std::optional<std::string> fieldText(const api::RequestError& error, std::string_view name);

inline constexpr const char* kInternalError = "Internal server error. Please try again later.";
// How long an error stays on screen.
inline constexpr int kErrorToastMs = 5000;

}  // namespace account
