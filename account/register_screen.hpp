#pragma once

#include <optional>
#include <string>

#include "account/resend_countdown.hpp"
#include "core/api/request_error.hpp"
#include "core/app/screen.hpp"

namespace account {

// "/register": a new account with a user name and an e-mail address or phone number, confirmed by
// a one-time code; an invitation code lifts the user-name length rule.
class RegisterScreen final : public app::Screen {
 public:
  enum class Step { Form, Code };

  explicit RegisterScreen(const app::ScreenContext& context);

  ui::Node view() const override;
  void willEnter() override;
  void willLeave() override;

  asio::awaitable<void> sendRegistrationCode();
  asio::awaitable<void> resendCode();
  asio::awaitable<void> registerConfirmation();

  Step step() const { return step_; }
  const std::string& username() const { return username_; }

 private:
  void showRejection(const api::RequestError& error);
  void showCodeRejection(const api::RequestError& error);
  void setProgress(std::optional<double> value);
  ui::Node formStep() const;
  ui::Node codeStep() const;
  ui::Node usernameHint() const;

  Step step_ = Step::Form;
  std::string username_ = "@";
  std::string invitation_;
  bool invitationShown_ = false;
  std::string contact_;
  std::string code_;
  std::string verifyId_;
  bool waiting_ = false;
  std::optional<double> progress_;
  ResendCountdown countdown_;
  bool shownBefore_ = false;
};

inline constexpr const char* kInvalidContact = "Invalid phone or E-mail.";
inline constexpr const char* kShortUsername = "Username must be at least 3 characters.";
inline constexpr const char* kInvalidCode = "Invalid code. Please try again.";

}  // namespace account
