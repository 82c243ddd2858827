/*
 * Handles sign-in and registration by one-time code for the double, plus account info. A login or
 * register request is checked against users_. deliver() then makes a code, records it in the inbox
 * (served at /dev/v1/inbox/ and optionally logged) and files a Pending entry under a fresh verify
 * id. A confirm request must bring that id and code under the same purpose; the entry is then
 * erased and accounts() issues tokens. mutex_ guards users_, pending_ and inbox_, and the find,
 * taken and deliver helpers expect the caller to hold it.
 */
#include "devservice/identity.hpp"

#include <algorithm>
#include <cctype>

#include <boost/json/value_to.hpp>

#include "core/base/random.hpp"
#include "devservice/service.hpp"

namespace devservice {

namespace json = boost::json;

namespace {

constexpr const char* kAuth = "/api-general/auth/v1/";
// Holds 32 characters, with no I, O, 0 or 1.
constexpr const char* kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kCodeLength = 6;

// Answers none for a body that is not an object, a missing key, or a value that is not a string.
// So {"data": 5} counts as missing and gets "This field is required."
std::optional<std::string> field(const json::value& body, const char* name) {
  const auto* fields = body.if_object();
  const auto* value = fields ? fields->if_contains(name) : nullptr;
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool validEmail(const std::string& text) {
  auto at = text.find('@');
  if (at == 0 || at == std::string::npos || text.find('@', at + 1) != std::string::npos) return false;
  auto dot = text.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || dot + 1 >= text.size()) return false;
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) || c < 0x20; });
}

bool validPhone(const std::string& text) {
  // '+' followed only by digits, 11 to 16 characters in all, so 10 to 15 digits: "+15550100001"
  // has 12 characters and passes.
  if (text.size() < 11 || text.size() > 16 || text[0] != '+') return false;
  return std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Draws each of the six characters separately: uniform() is scaled by the alphabet's 32 letters
// and truncated to an index.
std::string newCode() {
  std::string code;
  std::string_view alphabet = kCodeAlphabet;
  for (std::size_t i = 0; i < kCodeLength; ++i)
    code.push_back(alphabet[static_cast<std::size_t>(base::systemRandom().uniform() * alphabet.size())]);
  return code;
}

// Answers 400 with {name: [text]}, one message in an array under the field it concerns.
Reply rejected(const char* name, const std::string& text) {
  return Reply::json(400, json::object{{name, json::array{json::string(text)}}});
}

Reply required(const char* name) { return rejected(name, "This field is required."); }

}  // namespace

json::object Profile::record() const {
  return {{"username", username},        {"avatar", avatar},         {"first_name", firstName},
          {"last_name", lastName},       {"third_name", thirdName},  {"main_email", mainEmail},
          {"main_phone", mainPhone},     {"timezone", timezone},     {"week_start", weekStart},
          {"is_specialist", isSpecialist}, {"showed_onboarding", showedOnboarding}};
}

// Each key that record() writes must be present, with strings and booleans of the right type; at()
// or value_to throws otherwise. readSaved depends on this to reject a form it cannot read.
Profile Profile::fromRecord(const json::value& record) {
  const auto& fields = record.as_object();
  auto text = [&](const char* name) { return json::value_to<std::string>(fields.at(name)); };
  Profile profile;
  profile.username = text("username");
  profile.avatar = text("avatar");
  profile.firstName = text("first_name");
  profile.lastName = text("last_name");
  profile.thirdName = text("third_name");
  profile.mainEmail = text("main_email");
  profile.mainPhone = text("main_phone");
  profile.timezone = text("timezone");
  profile.weekStart = text("week_start");
  profile.isSpecialist = fields.at("is_specialist").as_bool();
  profile.showedOnboarding = fields.at("showed_onboarding").as_bool();
  return profile;
}

const std::vector<Profile>& Identity::demoUsers() {
  // Built once on first use. A function-local static is initialized only once even across threads,
  // and every Identity copies these profiles into its own users_.
  static const std::vector<Profile> users = [] {
    std::vector<Profile> out;
    Profile alice;
    alice.username = "alice";
    alice.firstName = "Alice";
    alice.lastName = "Archer";
    alice.mainEmail = "alice@demo.tessary.test";
    alice.mainPhone = "+15550100001";
    alice.timezone = "UTC +01:00";
    alice.showedOnboarding = true;
    out.push_back(alice);
    Profile bob;
    bob.username = "bob";
    bob.firstName = "Bob";
    bob.thirdName = "J.";
    bob.lastName = "Baker";
    bob.mainEmail = "bob@demo.tessary.test";
    bob.mainPhone = "+15550100002";
    bob.weekStart = "Sunday";
    bob.isSpecialist = true;
    bob.showedOnboarding = true;
    out.push_back(bob);
    Profile carol;
    carol.username = "carol";
    carol.firstName = "Carol";
    carol.lastName = "Chen";
    carol.mainEmail = "carol@demo.tessary.test";
    carol.mainPhone = "+15550100003";
    carol.showedOnboarding = true;
    out.push_back(carol);
    return out;
  }();
  return users;
}

Identity::Identity(DevService& service, std::ostream* log) : service_(service), log_(log) {
  // Fills users_ with the demo profiles before the routes are registered, so a code can be sent to
  // them at once.
  for (const auto& profile : demoUsers()) users_[profile.username] = profile;
  addRoutes(service);
}

void Identity::addRoutes(DevService& service) {
  const std::string auth = kAuth;
  service.addRoute("POST", auth + "login-email/", [this](const Request& r) { return sendLoginCode(r, true); });
  service.addRoute("POST", auth + "login-phone/", [this](const Request& r) { return sendLoginCode(r, false); });
  service.addRoute("POST", auth + "login-email/confirm/", [this](const Request& r) { return confirmLogin(r, true); });
  service.addRoute("POST", auth + "login-phone/confirm/", [this](const Request& r) { return confirmLogin(r, false); });
  service.addRoute("POST", auth + "register/", [this](const Request& r) { return registerUser(r); });
  service.addRoute("POST", auth + "register/resend/", [this](const Request& r) { return resendRegistrationCode(r); });
  service.addRoute("POST", auth + "register/confirm/", [this](const Request& r) { return confirmRegistration(r); });
  service.addRoute("DELETE", auth + "logout/", [this](const Request& r) { return logout(r); });
  service.addRoute("GET", "/api-general/account/v1/info/", [this](const Request& r) { return accountInfo(r); });
  service.addRoute("POST", "/api-general/account/v1/track/", [this](const Request& r) { return track(r); });
  service.addRoute("GET", "/dev/v1/inbox/", [this](const Request&) { return inboxReply(); });
}

void Identity::addUser(Profile profile) {
  std::lock_guard lock(mutex_);
  // Emails are stored lowercased because findByEmail compares against the lowercased input.
  profile.mainEmail = lower(profile.mainEmail);
  users_[profile.username] = std::move(profile);
}

std::optional<Profile> Identity::user(const std::string& username) const {
  std::lock_guard lock(mutex_);
  auto found = users_.find(username);
  if (found == users_.end()) return std::nullopt;
  return found->second;
}

std::vector<DeliveredCode> Identity::inbox() const {
  std::lock_guard lock(mutex_);
  return inbox_;
}

std::optional<std::string> Identity::lastCodeFor(const std::string& to) const {
  std::lock_guard lock(mutex_);
  // Walks the inbox from its newest end, so a resent code wins over an earlier one to the same
  // address.
  for (auto at = inbox_.rbegin(); at != inbox_.rend(); ++at)
    if (at->to == to) return at->code;
  return std::nullopt;
}

// The caller holds mutex_. The code and address are written into the entry here, overwriting
// whatever the caller set. Login purposes appear in the inbox as "login" and "register" as itself.
// Each call files the entry under a new random verify id, which it answers.
std::string Identity::deliver(const std::string& purpose, const std::string& to, Pending pending) {
  auto verifyId = base::systemRandom().uuid4();
  pending.code = newCode();
  pending.to = to;
  inbox_.push_back({to, pending.code, purpose.starts_with("login") ? "login" : "register"});
  if (log_) {
    *log_ << "sign-in code for " << to << ": " << pending.code << "\n";
    log_->flush();
  }
  pending_[verifyId] = std::move(pending);
  return verifyId;
}

// The pointer points into users_ and stays good only while the caller keeps the lock. Users with
// no email are skipped, so an empty address never matches them.
const Profile* Identity::findByEmail(const std::string& email) const {
  for (const auto& [name, profile] : users_)
    if (!profile.mainEmail.empty() && profile.mainEmail == lower(email)) return &profile;
  return nullptr;
}

const Profile* Identity::findByPhone(const std::string& phone) const {
  for (const auto& [name, profile] : users_)
    if (!profile.mainPhone.empty() && profile.mainPhone == phone) return &profile;
  return nullptr;
}

bool Identity::taken(const std::string& username) const { return users_.contains(username); }

// The body is parsed before the lock is taken. The format is checked before the lookup, so a
// malformed address gets a field error and a well-formed unknown one gets "There is no user".
Reply Identity::sendLoginCode(const Request& request, bool byEmail) {
  auto data = field(request.json(), "data");
  if (!data) return required("data");
  std::lock_guard lock(mutex_);
  if (byEmail) {
    if (!validEmail(*data)) return rejected("email", "Enter a valid email address.");
    if (!findByEmail(*data)) return rejected("non_field_errors", "There is no user with this e-mail address.");
  } else {
    if (!validPhone(*data)) return rejected("phone", "Enter a valid phone number.");
    if (!findByPhone(*data)) return rejected("non_field_errors", "There is no user with this phone number.");
  }
  Pending pending;
  pending.purpose = byEmail ? "login-email" : "login-phone";
  // An email is delivered lowercased, so the lookup at confirmation finds the same profile.
  auto verifyId = deliver(pending.purpose, byEmail ? lower(*data) : *data, std::move(pending));
  return Reply::json(200, {{"verify_id", verifyId}});
}

// session_name and device_id must be present as strings. Only verify_id and verify_token are used
// to check the code.
Reply Identity::confirmLogin(const Request& request, bool byEmail) {
  auto body = request.json();
  for (const char* name : {"verify_id", "verify_token", "session_name", "device_id"})
    if (!field(body, name)) return required(name);
  std::string username;
  {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(*field(body, "verify_id"));
    // The purpose must match this route, so a code sent for email cannot confirm on the phone
    // route. On a wrong code the entry is kept, and the same id can be tried again.
    if (found == pending_.end() || found->second.purpose != (byEmail ? "login-email" : "login-phone") ||
        found->second.code != *field(body, "verify_token"))
      return rejected("non_field_errors", "Invalid verification code.");
    // Looks the user up again by the delivered address. A profile that no longer matches fails the
    // same way as a wrong code.
    const auto* profile = byEmail ? findByEmail(found->second.to) : findByPhone(found->second.to);
    if (!profile) return rejected("non_field_errors", "Invalid verification code.");
    username = profile->username;
    pending_.erase(found);
  }
  // Tokens are issued after the lock is released, so mutex_ is not held while accounts() runs.
  auto tokens = service_.accounts().issue(username);
  return Reply::json(200, {{"access", tokens.access}, {"refresh", tokens.refresh}});
}

Reply Identity::registerUser(const Request& request) {
  auto body = request.json();
  auto username = field(body, "username");
  if (!username || username->empty()) return required("username");
  // One leading '@' is dropped: "@bob" registers as "bob".
  if (username->front() == '@') username->erase(0, 1);
  auto email = field(body, "main_email");
  auto phone = field(body, "main_phone");
  auto accessCode = field(body, "access_code");
  std::lock_guard lock(mutex_);
  // A code that is present must match kInvitationCode. A matching code lifts the 3-character
  // minimum, so "jo" passes with it and fails without it.
  if (accessCode && *accessCode != kInvitationCode) return rejected("non_field_errors", "Invalid invitation code.");
  if (username->size() < 3 && !accessCode)
    return rejected("non_field_errors", "The username must be at least 3 characters long.");
  if (taken(*username)) return rejected("non_field_errors", "A user with that username already exists.");
  Pending pending;
  pending.purpose = "register";
  pending.newUser.username = *username;
  std::string to;
  // When both are given the email wins and the phone is ignored. Email errors come back under
  // "email" as a plain string, not in an array.
  if (email) {
    if (!validEmail(*email)) return Reply::json(400, {{"email", "Enter a valid email address."}});
    if (findByEmail(*email)) return Reply::json(400, {{"email", "A user with this e-mail address already exists."}});
    pending.newUser.mainEmail = to = lower(*email);
  } else if (phone) {
    if (!validPhone(*phone)) return rejected("non_field_errors", "Enter a valid phone number.");
    if (findByPhone(*phone)) return rejected("non_field_errors", "A user with this phone number already exists.");
    pending.newUser.mainPhone = to = *phone;
  } else {
    return rejected("non_field_errors", "An e-mail address or a phone number is required.");
  }
  auto verifyId = deliver("register", to, std::move(pending));
  return Reply::json(200, {{"verify_id", verifyId}});
}

Reply Identity::resendRegistrationCode(const Request& request) {
  auto verifyId = field(request.json(), "verify_id");
  std::lock_guard lock(mutex_);
  auto found = verifyId ? pending_.find(*verifyId) : pending_.end();
  // Only registration entries can be resent. A missing id, an unknown id and a login id all answer
  // BODY_NOT_VALID.
  if (found == pending_.end() || found->second.purpose != "register")
    return Reply::json(400, {{"ERR_CODE", "BODY_NOT_VALID"}});
  auto pending = std::move(found->second);
  // The old entry is erased and the same pending registration is delivered again with a new code
  // under a new id. Only the newest id and code can confirm.
  pending_.erase(found);
  auto to = pending.to;
  return Reply::json(200, {{"verify_id", deliver("register", to, std::move(pending))}});
}

Reply Identity::confirmRegistration(const Request& request) {
  auto body = request.json();
  for (const char* name : {"verify_id", "verify_token", "session", "device_id"})
    if (!field(body, name)) return Reply::json(400, {{"ERR_CODE", "BODY_NOT_VALID"}});
  Profile profile;
  {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(*field(body, "verify_id"));
    if (found == pending_.end() || found->second.purpose != "register" ||
        found->second.code != *field(body, "verify_token"))
      return Reply::json(400, json::object{{"ERR_CODE", "BODY_NOT_VALID"},
                                           {"non_field_errors", json::array{"Invalid verification code."}}});
    profile = found->second.newUser;
    // The entry is erased before the name is checked again, since another registration may have
    // taken it meanwhile. A clash therefore ends this registration.
    pending_.erase(found);
    if (taken(profile.username)) return rejected("non_field_errors", "A user with that username already exists.");
    users_[profile.username] = profile;
  }
  auto tokens = service_.accounts().issue(profile.username);
  return Reply::json(200, {{"access", tokens.access}, {"refresh", tokens.refresh}});
}

Reply Identity::accountInfo(const Request& request) {
  const auto* user = service_.authorizedUser(request);
  if (!user) return Reply::detail(401, "Authentication credentials were not provided.");
  std::lock_guard lock(mutex_);
  auto found = users_.find(user->username);
  // A user can hold a token without a profile here, for instance one made by another part of the
  // double. Such a user gets a record with only the username, every other field at its default.
  if (found != users_.end()) return Reply::json(200, found->second.record());
  Profile plain;
  plain.username = user->username;
  return Reply::json(200, plain.record());
}

Reply Identity::track(const Request& request) {
  if (!service_.authorizedUser(request)) return Reply::detail(401, "Authentication credentials were not provided.");
  auto type = field(request.json(), "type");
  static const std::vector<std::string> kTypes = {"chat", "blog", "post", "call", "all"};
  // Any value outside the five types, or a type that is not a string, is rejected.
  if (!type || std::find(kTypes.begin(), kTypes.end(), *type) == kTypes.end())
    return rejected("type", "Not a valid choice.");
  return Reply::json(200, {{"status", "ok"}});
}

Reply Identity::logout(const Request& request) {
  // Only the token is checked; nothing here changes state.
  if (!service_.authorizedUser(request)) return Reply::detail(401, "Authentication credentials were not provided.");
  return Reply::json(200, {{"detail", "Logged out."}});
}

Reply Identity::inboxReply() const {
  json::array codes;
  for (const auto& entry : inbox()) codes.push_back({{"to", entry.to}, {"code", entry.code}, {"purpose", entry.purpose}});
  return Reply::json(200, codes);
}

// Writes users, pending entries by verify id and the inbox as one object under the lock, in the
// shape readSaved reads back.
json::value Identity::saved() const {
  std::lock_guard lock(mutex_);
  json::array users;
  for (const auto& [name, profile] : users_) users.push_back(profile.record());
  json::object pending;
  for (const auto& [verifyId, entry] : pending_) {
    pending[verifyId] = json::object{{"purpose", entry.purpose}, {"to", entry.to}, {"code", entry.code},
                                     {"new_user", entry.newUser.record()}};
  }
  json::array inbox;
  for (const auto& entry : inbox_) inbox.push_back({{"to", entry.to}, {"code", entry.code}, {"purpose", entry.purpose}});
  return json::object{{"users", std::move(users)}, {"pending", std::move(pending)}, {"inbox", std::move(inbox)}};
}

std::function<void()> Identity::readSaved(const json::value& saved) {
  // Everything is parsed into locals first, and any unreadable part throws before a member is
  // touched. The returned function then swaps all three maps under the lock in one step.
  const auto& fields = saved.as_object();
  auto text = [](const json::value& object, const char* name) { return json::value_to<std::string>(object.at(name)); };
  std::map<std::string, Profile> users;
  for (const auto& record : fields.at("users").as_array()) {
    auto profile = Profile::fromRecord(record);
    users[profile.username] = std::move(profile);
  }
  std::map<std::string, Pending> pending;
  for (const auto& [verifyId, entry] : fields.at("pending").as_object()) {
    // Braced in Pending's field order: purpose, address, code, new user.
    pending[std::string(verifyId)] = {text(entry, "purpose"), text(entry, "to"), text(entry, "code"),
                                      Profile::fromRecord(entry.at("new_user"))};
  }
  std::vector<DeliveredCode> inbox;
  for (const auto& entry : fields.at("inbox").as_array())
    inbox.push_back({text(entry, "to"), text(entry, "code"), text(entry, "purpose")});
  return [this, users = std::move(users), pending = std::move(pending), inbox = std::move(inbox)]() mutable {
    std::lock_guard lock(mutex_);
    users_ = std::move(users);
    pending_ = std::move(pending);
    inbox_ = std::move(inbox);
  };
}

}  // namespace devservice
