#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

namespace devservice {

struct Tokens {
  std::string access;
  std::string refresh;
};

// The double's users and their tokens. Tokens expire in real time: the double is a separate
// server and keeps its own clock.
class Accounts {
 public:
  using Clock = std::chrono::steady_clock;

  struct User {
    std::int64_t id = 0;
    std::string username;
  };

  // Makes the user when new, and issues a fresh pair of tokens.
  Tokens issue(const std::string& username) { return issue(username, accessLifetime_, refreshLifetime_); }
  Tokens issue(const std::string& username, std::chrono::seconds accessLifetime, std::chrono::seconds refreshLifetime);
  // Lifetimes of the tokens issued from now on without explicit ones (refreshes included).
  void setLifetimes(std::chrono::seconds access, std::chrono::seconds refresh) {
    accessLifetime_ = access;
    refreshLifetime_ = refresh;
  }
  // The user whose access token this is, while it is valid.
  const User* userForAccess(const std::string& token) const;
  // A new pair for a valid refresh token, which is spent by it.
  std::optional<Tokens> refresh(const std::string& refreshToken);
  const User* find(const std::string& username) const;

  // The users and the tokens still valid, with their ends as wall time: a restarted double has a new
  // steady clock. `readSaved` checks a saved form and answers what puts it in place (it throws on a
  // form it cannot read, and changes nothing until its answer runs).
  boost::json::value saved() const;
  std::function<void()> readSaved(const boost::json::value& saved);

 private:
  struct Grant {
    std::int64_t userId;
    Clock::time_point expires;
  };
  User& userNamed(const std::string& username);
  std::string newToken(const char* kind);

  std::map<std::string, User> users_;
  std::map<std::int64_t, std::string> names_;
  std::map<std::string, Grant> access_;
  std::map<std::string, Grant> refresh_;
  std::chrono::seconds accessLifetime_ = std::chrono::minutes(30);
  std::chrono::seconds refreshLifetime_ = std::chrono::hours(24);
  std::int64_t nextId_ = 1;
  std::uint64_t issued_ = 0;
};

}  // namespace devservice
