#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "devservice/http_types.hpp"

namespace devservice {

class DevService;

// A user's account record as the double keeps it.
struct Profile {
  std::string username;
  std::string avatar;
  std::string firstName;
  std::string lastName;
  std::string thirdName;
  std::string mainEmail;
  std::string mainPhone;
  std::string timezone = "UTC +00:00";
  std::string weekStart = "Monday";
  bool isSpecialist = false;
  bool showedOnboarding = false;

  boost::json::object record() const;
  // The profile of a record as `record` writes it; throws on one it cannot read.
  static Profile fromRecord(const boost::json::value& record);
};

// A sign-in or registration code as the double "sent" it.
struct DeliveredCode {
  std::string to;       // the e-mail address or phone number
  std::string code;
  std::string purpose;  // "login" or "register"
};

// Sign-in and registration by one-time code, the account record, location reports and logout,
// with a few demo users who have finished onboarding. Codes go to the double's log and to an inbox
// that tests (and GET /dev/v1/inbox/) read. Made once per double, before it starts:
//   devservice::Identity identity(service, &std::cout);
class Identity {
 public:
  explicit Identity(DevService& service, std::ostream* log = nullptr);
  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;

  static const std::vector<Profile>& demoUsers();
  // The invitation code registrations may give.
  static constexpr const char* kInvitationCode = "WELCOME";

  void addUser(Profile profile);
  std::optional<Profile> user(const std::string& username) const;
  // Every code sent so far, oldest first.
  std::vector<DeliveredCode> inbox() const;
  // The newest code sent to this address or number.
  std::optional<std::string> lastCodeFor(const std::string& to) const;

  // The profiles, the codes waiting for confirmation and the inbox. `readSaved` checks a saved form
  // and answers what puts it in place; it throws on a form it cannot read.
  boost::json::value saved() const;
  std::function<void()> readSaved(const boost::json::value& saved);

 private:
  struct Pending {
    std::string purpose;  // "login-email", "login-phone" or "register"
    std::string to;
    std::string code;
    Profile newUser;  // for a registration
  };

  void addRoutes(DevService& service);
  Reply sendLoginCode(const Request& request, bool byEmail);
  Reply confirmLogin(const Request& request, bool byEmail);
  Reply registerUser(const Request& request);
  Reply resendRegistrationCode(const Request& request);
  Reply confirmRegistration(const Request& request);
  Reply accountInfo(const Request& request);
  Reply track(const Request& request);
  Reply logout(const Request& request);
  Reply inboxReply() const;

  // Call with the mutex held.
  std::string deliver(const std::string& purpose, const std::string& to, Pending pending);
  const Profile* findByEmail(const std::string& email) const;
  const Profile* findByPhone(const std::string& phone) const;
  bool taken(const std::string& username) const;

  DevService& service_;
  std::ostream* log_;
  mutable std::mutex mutex_;
  std::map<std::string, Profile> users_;
  std::map<std::string, Pending> pending_;
  std::vector<DeliveredCode> inbox_;
};

}  // namespace devservice
