#include "devservice/accounts.hpp"

#include "core/base/random.hpp"

namespace devservice {

Accounts::User& Accounts::userNamed(const std::string& username) {
  auto found = users_.find(username);
  if (found != users_.end()) return found->second;
  User user{nextId_++, username};
  names_[user.id] = username;
  return users_.emplace(username, user).first->second;
}

std::string Accounts::newToken(const char* kind) {
  return std::string(kind) + "-" + std::to_string(++issued_) + "-" + base::systemRandom().token(32);
}

Tokens Accounts::issue(const std::string& username, std::chrono::seconds accessLifetime,
                       std::chrono::seconds refreshLifetime) {
  auto& user = userNamed(username);
  Tokens tokens{newToken("access"), newToken("refresh")};
  auto now = Clock::now();
  access_[tokens.access] = {user.id, now + accessLifetime};
  refresh_[tokens.refresh] = {user.id, now + refreshLifetime};
  return tokens;
}

const Accounts::User* Accounts::userForAccess(const std::string& token) const {
  auto found = access_.find(token);
  if (found == access_.end() || found->second.expires <= Clock::now()) return nullptr;
  return find(names_.at(found->second.userId));
}

std::optional<Tokens> Accounts::refresh(const std::string& refreshToken) {
  auto found = refresh_.find(refreshToken);
  if (found == refresh_.end() || found->second.expires <= Clock::now()) return std::nullopt;
  auto username = names_.at(found->second.userId);
  refresh_.erase(found);
  return issue(username);
}

const Accounts::User* Accounts::find(const std::string& username) const {
  auto found = users_.find(username);
  return found == users_.end() ? nullptr : &found->second;
}

}  // namespace devservice
