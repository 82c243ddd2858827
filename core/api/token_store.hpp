#pragma once

#include <optional>
#include <string>

namespace api {

// Where the gateway reads and writes the user's tokens. The application root adapts the local store
// to it; keeping it this small lets the gateway be tested without a database.
class TokenStore {
 public:
  virtual ~TokenStore() = default;
  // Empty when nothing (or an empty text) is stored.
  virtual std::optional<std::string> accessToken() const = 0;
  virtual std::optional<std::string> refreshToken() const = 0;
  virtual void setAccessToken(const std::string& token) = 0;
  virtual void setRefreshToken(const std::string& token) = 0;
  virtual void removeTokens() = 0;
};

class MemoryTokenStore final : public TokenStore {
 public:
  MemoryTokenStore() = default;
  MemoryTokenStore(std::string access, std::string refresh)
      : access_(std::move(access)), refresh_(std::move(refresh)) {}

  std::optional<std::string> accessToken() const override { return nonEmpty(access_); }
  std::optional<std::string> refreshToken() const override { return nonEmpty(refresh_); }
  void setAccessToken(const std::string& token) override { access_ = token; }
  void setRefreshToken(const std::string& token) override { refresh_ = token; }
  void removeTokens() override {
    access_.clear();
    refresh_.clear();
  }

 private:
  static std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
  }
  std::string access_;
  std::string refresh_;
};

}  // namespace api
