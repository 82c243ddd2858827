/*
 * Adapts the local store to the gateway's token interface. Reads give back the stored string, or
 * nothing when the record is missing, unreadable or not a string. Writes and removal act on the
 * two keys of the user data.
 */
#pragma once

#include "core/api/token_store.hpp"
#include "core/store/local_store.hpp"

namespace app {

// The gateway's tokens as the local store keeps them: "access_token" and "refresh_token" of
// "localUserData".
class StoreTokens final : public api::TokenStore {
 public:
  explicit StoreTokens(store::LocalStore& store) : store_(store) {}

  std::optional<std::string> accessToken() const override { return text("access_token"); }
  std::optional<std::string> refreshToken() const override { return text("refresh_token"); }
  void setAccessToken(const std::string& token) override { store_.setLocalUserData("access_token", token.c_str()); }
  void setRefreshToken(const std::string& token) override { store_.setLocalUserData("refresh_token", token.c_str()); }
  // Removes both keys one after the other. After this, reads answer nothing for either token.
  void removeTokens() override {
    store_.removeLocalUserData("access_token");
    store_.removeLocalUserData("refresh_token");
  }

 private:
  std::optional<std::string> text(const char* key) const;

  store::LocalStore& store_;
};

}  // namespace app
