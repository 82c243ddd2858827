/*
 * Keeps users under two maps, one by name and one from id back to name, and keeps access and
 * refresh tokens as grants that map a token to a user id and a steady-clock end. `issue` finds or
 * makes the user through `userNamed` and stores a fresh pair of tokens. `userForAccess` and
 * `refresh` look a token up, reject it once its end is at or before now, and go back through
 * `names_` to the user. `saved` writes users, unexpired grants with ends in wall-clock
 * milliseconds, and both counters as JSON. `readSaved` parses that form into locals and answers a
 * closure that swaps them in.
 */
#include "devservice/accounts.hpp"

#include <stdexcept>

#include <boost/json.hpp>

#include "core/base/random.hpp"

namespace devservice {

namespace json = boost::json;

// Ids come from `nextId_` post-incremented, so the first user gets 1. Both maps are filled so that
// the id-to-name lookups in `userForAccess` and `refresh` find every user made here.
Accounts::User& Accounts::userNamed(const std::string& username) {
  auto found = users_.find(username);
  if (found != users_.end()) return found->second;
  User user{nextId_++, username};
  names_[user.id] = username;
  return users_.emplace(username, user).first->second;
}

// The pre-increment numbers the first token 1. `issue` builds its pair left to right, so a first
// call gives "access-1-…" and "refresh-2-…". The counter keeps tokens distinct even if two random
// parts matched.
std::string Accounts::newToken(const char* kind) {
  return std::string(kind) + "-" + std::to_string(++issued_) + "-" + base::systemRandom().token(32);
}

Tokens Accounts::issue(const std::string& username, std::chrono::seconds accessLifetime,
                       std::chrono::seconds refreshLifetime) {
  auto& user = userNamed(username);
  Tokens tokens{newToken("access"), newToken("refresh")};
  // One `now` serves both grants, so their ends differ by exactly the difference of the two
  // lifetimes.
  auto now = Clock::now();
  access_[tokens.access] = {user.id, now + accessLifetime};
  refresh_[tokens.refresh] = {user.id, now + refreshLifetime};
  return tokens;
}

const Accounts::User* Accounts::userForAccess(const std::string& token) const {
  auto found = access_.find(token);
  // The test is `<=`, so a token is already dead at its exact end instant. An expired grant is
  // refused here but is left in the map.
  if (found == access_.end() || found->second.expires <= Clock::now()) return nullptr;
  // `at` throws for an id that has no name; `readSaved` refuses grants whose user is unknown.
  return find(names_.at(found->second.userId));
}

std::optional<Tokens> Accounts::refresh(const std::string& refreshToken) {
  auto found = refresh_.find(refreshToken);
  // An unknown or expired refresh token gives no pair and spends nothing.
  if (found == refresh_.end() || found->second.expires <= Clock::now()) return std::nullopt;
  auto username = names_.at(found->second.userId);
  // The token is erased before the new pair is issued, so each refresh token works once. The new
  // pair takes the current default lifetimes.
  refresh_.erase(found);
  return issue(username);
}

const Accounts::User* Accounts::find(const std::string& username) const {
  auto found = users_.find(username);
  return found == users_.end() ? nullptr : &found->second;
}

namespace {

using WallClock = std::chrono::system_clock;

// Moves a steady end onto the wall clock by adding the time left to wall now. For example, 90 s
// left at wall 1,000,000 ms gives 1,090,000.
std::int64_t wallMilliseconds(Accounts::Clock::time_point expires) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(expires - Accounts::Clock::now());
  return std::chrono::duration_cast<std::chrono::milliseconds>((WallClock::now() + left).time_since_epoch()).count();
}

// This is the inverse of `wallMilliseconds` on a fresh steady clock. With 1,090,000 saved and wall
// now at 1,030,000, the grant gets 60 s from steady now. A past end gives a time already gone,
// which use then refuses.
Accounts::Clock::time_point steadyFrom(std::int64_t wallMs) {
  auto left = std::chrono::milliseconds(wallMs) -
              std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now().time_since_epoch());
  return Accounts::Clock::now() + left;
}

}  // namespace

json::value Accounts::saved() const {
  json::array users;
  for (const auto& [name, user] : users_) users.push_back(json::object{{"id", user.id}, {"username", name}});
  auto grants = [](const std::map<std::string, Grant>& all) {
    json::array out;
    for (const auto& [token, grant] : all) {
      // Expired grants are dropped, so a reload never carries tokens that are already dead.
      if (grant.expires <= Clock::now()) continue;
      out.push_back(json::object{{"token", token}, {"user_id", grant.userId}, {"expires_ms", wallMilliseconds(grant.expires)}});
    }
    return out;
  };
  return json::object{{"users", std::move(users)},      {"access", grants(access_)}, {"refresh", grants(refresh_)},
                      {"next_id", nextId_},             {"issued", issued_}};
}

// Every read goes into locals, and `at`, `as_object` and `as_int64` throw on a missing key or a
// wrong type. A throw here therefore leaves the members as they were.
std::function<void()> Accounts::readSaved(const json::value& saved) {
  const auto& fields = saved.as_object();
  std::map<std::string, User> users;
  std::map<std::int64_t, std::string> names;
  for (const auto& entry : fields.at("users").as_array()) {
    User user{entry.at("id").as_int64(), json::value_to<std::string>(entry.at("username"))};
    names[user.id] = user.username;
    users[user.username] = user;
  }
  auto grants = [&](const char* name) {
    std::map<std::string, Grant> out;
    for (const auto& entry : fields.at(name).as_array()) {
      auto userId = entry.at("user_id").as_int64();
      if (!names.contains(userId)) throw std::runtime_error("a token of an unknown user");
      out[json::value_to<std::string>(entry.at("token"))] = {userId, steadyFrom(entry.at("expires_ms").as_int64())};
    }
    return out;
  };
  auto access = grants("access");
  auto refresh = grants("refresh");
  auto nextId = fields.at("next_id").as_int64();
  auto issued = json::value_to<std::uint64_t>(fields.at("issued"));
  // The closure holds `this` and copies of every parsed map. `mutable` lets it move those maps
  // into the members instead of copying them again.
  return [=, this]() mutable {
    users_ = std::move(users);
    names_ = std::move(names);
    access_ = std::move(access);
    refresh_ = std::move(refresh);
    nextId_ = nextId;
    issued_ = issued;
  };
}

}  // namespace devservice
