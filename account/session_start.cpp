/*
 * Turns a confirmation answer into a stored session, and reads named fields out of the bodies of
 * rejections. startSession pulls both tokens through nonEmptyText, which treats a missing key, a
 * non-object answer, a non-text value and an empty text all as absent. Only then does it write the
 * tokens and await getProfileInfo. fieldText accepts either a bare text or a list whose first item
 * is a text, the two shapes a rejection field may take.
 */
#include "account/session_start.hpp"

#include "account/account_record.hpp"

namespace account {

namespace {

std::optional<std::string> nonEmptyText(const boost::json::value& answer, std::string_view name) {
  const auto* fields = answer.if_object();
  const auto* value = fields ? fields->if_contains(name) : nullptr;
  // For example {"access": ""} and {"access": 5} both count as absent, the same as a missing key.
  if (!value || !value->is_string() || value->get_string().empty()) return std::nullopt;
  return std::string(value->get_string());
}

}  // namespace

asio::awaitable<bool> startSession(store::LocalStore& store, const boost::json::value& answer, base::Signal* signal) {
  auto access = nonEmptyText(answer, "access");
  auto refresh = nonEmptyText(answer, "refresh");
  // Both tokens are checked before either is written, so a half-valid answer leaves the store
  // untouched.
  if (!access || !refresh) co_return false;
  store.setLocalUserData("refresh_token", boost::json::string(*refresh));
  store.setLocalUserData("access_token", boost::json::string(*access));
  co_await getProfileInfo(store, signal);
  co_return true;
}

std::optional<std::string> verifyIdOf(const boost::json::value& answer) { return nonEmptyText(answer, "verify_id"); }

bool hasField(const api::RequestError& error, std::string_view name) {
  const auto* body = error.body().if_object();
  return body && body->contains(name);
}

std::optional<std::string> fieldText(const api::RequestError& error, std::string_view name) {
  const auto* body = error.body().if_object();
  const auto* value = body ? body->if_contains(name) : nullptr;
  if (!value) return std::nullopt;
  if (value->is_string()) return std::string(value->get_string());
  // For ["Too short", "Bad"] this returns "Too short". An empty list, or one whose first item is
  // not a text, returns nothing even if later items are texts.
  if (value->is_array() && !value->get_array().empty() && value->get_array().front().is_string())
    return std::string(value->get_array().front().get_string());
  return std::nullopt;
}

}  // namespace account
