#pragma once

#include "core/base/asio.hpp"
#include "core/base/signal.hpp"
#include "core/store/local_store.hpp"

namespace account {

// The fields of the account record copied into "localUserData", in the order they are stored.
inline constexpr const char* kProfileFields[] = {"username",   "avatar",        "first_name", "last_name",
                                                 "third_name", "main_email",    "main_phone", "timezone",
                                                 "week_start", "is_specialist", "showed_onboarding"};

// Copies the signed-in user's account record into the local store, field by field, so screens can
// show the user's name and avatar without asking the service. Does nothing without a stored access
// token or when the request answers nothing; a failed request throws api::RequestError and leaves
// the stored fields as they were.
asio::awaitable<void> getProfileInfo(store::LocalStore& store, base::Signal* signal = nullptr);

}  // namespace account
