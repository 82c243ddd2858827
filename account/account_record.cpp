/*
 * Loads the account record through accountInfo and writes each listed profile field into the local
 * user data.
 */
#include "account/account_record.hpp"

#include "account/auth_api.hpp"
#include "core/log/debug_log.hpp"

namespace account {

asio::awaitable<void> getProfileInfo(store::LocalStore& store, base::Signal* signal) {
  auto token = store.getLocalUserData("access_token");
  if (!token || !token->is_string()) co_return;
  auto answer = co_await accountInfo.call({}, signal);
  if (!answer) co_return;
  logging::debugLog(answer->json, "getProfileInfo()");
  const auto* record = answer->json.if_object();
  for (const char* field : kProfileFields) {
    const auto* value = record ? record->if_contains(field) : nullptr;
    // A field absent from the answer, or an answer that is not an object, stores a null in its
    // place.
    store.setLocalUserData(field, value ? *value : boost::json::value());
  }
}

}  // namespace account
